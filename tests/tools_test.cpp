// The tools around veldran: recinfo on inputs and outputs, rec2nc read back through
// netCDF-C, and the files rec2nc writes as the climate toolchain (CDO, xarray,
// ncdump) sees them. A test of an outside tool says that it skipped when the tool is
// missing; .ci/run installs them. The rec2nc tests skip in a build without rec2nc
// (REC2NC_EXE empty, VELDRAN_HAVE_NETCDF 0).
#include <gtest/gtest.h>
#if VELDRAN_HAVE_NETCDF
#include <netcdf.h>
#endif

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <veldran/insolation.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <set>
#include <sstream>
#include <string_view>

#include "core/gauss.h"
#include "core/sun.h"
#include "driver/eccent.h"
#include "driver/sdet2.h"
#include "fields.h"
#include "harness.h"
#include "packing/packing.h"
#include "records/records.h"
#include "veldran/version.h"

namespace {

namespace fs = std::filesystem;

// A card for day 172 at 06 UTC with a 30-minute step: with six-hour records every
// interval lies within day 172.
const std::string CARD = "           172.   6.     1800.    1   1361.\n";
constexpr double SOLARC = 1361.0;

Result tool(const std::string& exe, std::vector<std::string> args,
            std::map<std::string, std::string> files = {},
            std::vector<std::pair<std::string, std::string>> env = {}) {
  return runveldran(
      {.args = std::move(args), .files = std::move(files), .env = std::move(env), .exe = exe});
}

// The output of veldran on a grid, with its card (the input's steps, its density).
std::string fso(word ilg1, word ilat, const std::vector<word>& steps = {12, 24, 36},
                const std::string& cardline = CARD, word npack = 2) {
  const Result r =
      runveldran({.args = {"in.grd", "out.fso", "card"},
                  .files = {{"in.grd", gridfile(ilg1, ilat, steps, npack)}, {"card", cardline}}});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return r.files.count("out.fso") ? r.files.at("out.fso") : "";
}

// The bytes of a little-endian file with the word k of the label of its first pair
// replaced (the label record starts after a 4-byte marker).
std::string relabel(std::string bytes, std::size_t k, word value) {
  bytes.replace(4 + 8 * k, 8, testutil::le8(value));
  return bytes;
}

// Whether text is exactly one line (standard error of a refusal).
bool oneline(const std::string& text) {
  return !text.empty() && text.back() == '\n' && std::count(text.begin(), text.end(), '\n') == 1;
}

// The columns of the pair lines of recinfo (those that begin with a pair number).
std::vector<std::vector<std::string>> pairlines(const std::string& out) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream s(out);
  for (std::string l; std::getline(s, l);) {
    std::istringstream w(l);
    std::vector<std::string> cols;
    for (std::string c; w >> c;) cols.push_back(c);
    if (cols.size() > 9 && std::isdigit(static_cast<unsigned char>(cols[0][0])) &&
        cols[1] != "pairs,")
      rows.push_back(cols);
  }
  return rows;
}

double distancefactor(double day) {
  double c = 0, s = 0;
  word m = 0;
  sdet2(c, s, m, day);
  return eccent.RRSQ;
}

bool have(const char* exe) {
  return fs::exists(exe);
}

}  // namespace

TEST(Recinfo, SameStatisticsAtEveryDensityAndByteOrder) {
  std::vector<double> ref;
  for (const char* order : {"little", "big"}) {
    for (int np = 0; np <= 4; ++np) {
      SCOPED_TRACE(std::string(order) + " density " + std::to_string(np));
      const Result g =
          tool(MKGRID_EXE, {"g.grd", "33", "16", "2", "6", "6", std::to_string(np), order});
      ASSERT_EQ(g.status, 0) << g.err;
      const Result r = tool(RECINFO_EXE, {"g.grd"}, {{"g.grd", g.files.at("g.grd")}});
      ASSERT_EQ(r.status, 0) << r.err;
      const auto rows = pairlines(r.out);
      ASSERT_EQ(rows.size(), 2u) << r.out;
      EXPECT_EQ(rows[0][8], std::to_string(np));
      EXPECT_NE(
          r.out.find(std::string("2 pairs, ") + order + "-endian, grid 33 x 16, steps 6..12 by 6"),
          std::string::npos)
          << r.out;
      // min, mean, max and area mean: within one step of the 16-bit quantisation
      // (a range of 60 in 65535 steps) of the exact values.
      std::vector<double> v;
      for (int c = 10; c < 14; ++c) v.push_back(std::stod(rows[0][static_cast<std::size_t>(c)]));
      if (ref.empty()) ref = v;
      for (std::size_t c = 0; c < v.size(); ++c) EXPECT_NEAR(v[c], ref[c], 60.0 / 65535.0) << c;
    }
  }
}

TEST(Recinfo, AreaMeanOfTheFluxIsTheSolarConstantTimesTheDistanceFactorOverFour) {
  const Result r = tool(RECINFO_EXE, {"out.fso"}, {{"out.fso", fso(65, 48)}});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = pairlines(r.out);
  ASSERT_EQ(rows.size(), 3u);
  const double want = SOLARC * distancefactor(172.0) / 4.0;
  for (const auto& row : rows) {
    EXPECT_EQ(row[1], "GRID");
    EXPECT_EQ(row[3], "FSO");
    EXPECT_NEAR(std::stod(row[13]), want, 1e-4 * want);
  }
}

TEST(Recinfo, BrokenFileNamesThePairAndItsOffset) {
  const std::string whole = gridfile(9, 4, {6, 12, 18});
  const std::size_t pair = whole.size() / 3;
  struct Case {
    const char* what;
    std::string bytes;
    std::string line;
  } cases[] = {
      {"cut inside the third data record", whole.substr(0, whole.size() - 5),
       "pair 3 at byte offset " + std::to_string(2 * pair) +
           ": the data record is cut short: the label asks for 20 words, more than the file "
           "holds"},
      {"a bad end marker on the third data record",
       whole.substr(0, whole.size() - 4) + testutil::le4(7),
       "pair 3 at byte offset " + std::to_string(2 * pair) +
           ": the data record is truncated, short or badly framed"},
      {"cut inside the second label record", whole.substr(0, pair + 30),
       "pair 2 at byte offset " + std::to_string(pair) +
           ": the label record is truncated or badly framed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* flag : {"", "-l"}) {
      std::vector<std::string> args = {"f"};
      if (*flag) args.insert(args.begin(), flag);
      const Result r = tool(RECINFO_EXE, args, {{"f", c.bytes}});
      EXPECT_EQ(r.status, 1);
      const bool labelcut = c.line.find("label record") != std::string::npos;
      if (*flag && !labelcut) continue;  // -l passes over the data record by its markers
      EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    }
  }
  // The good pairs come first.
  const Result r = tool(RECINFO_EXE, {"f"}, {{"f", whole.substr(0, whole.size() - 5)}});
  EXPECT_EQ(pairlines(r.out).size(), 2u);
}

TEST(Recinfo, TextAndOtherKindsAreListedWhole) {
  const std::string bytes = recfile({{.kind = "LABL", .step = 0, .n1 = 5, .n2 = 2, .npack = 1},
                                     {.kind = "GRID", .step = 6, .n1 = 9, .n2 = 4},
                                     {.kind = "ZONL", .step = 6, .n1 = 1, .n2 = 4, .npack = 1},
                                     {.kind = "CHAR", .step = 0, .n1 = 2, .n2 = 1, .npack = 1}});
  const Result r = tool(RECINFO_EXE, {"f"}, {{"f", bytes}});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto rows = pairlines(r.out);
  ASSERT_EQ(rows.size(), 4u) << r.out;
  EXPECT_EQ(rows[0][1], "LABL");
  EXPECT_EQ(rows[1][1], "GRID");
  EXPECT_EQ(rows[2][1], "ZONL");
  EXPECT_EQ(rows[3][1], "CHAR");
  EXPECT_EQ(rows[0][10].front(), '"');  // text shown, not statistics
  EXPECT_EQ(rows[1].size(), 14u);       // on the Gaussian grid: with its area mean
  EXPECT_EQ(rows[2].size(), 13u);       // a zonal field: no area mean
}

TEST(Recinfo, PointsOfOnePair) {
  const Result r = tool(RECINFO_EXE, {"-r", "2", "out.fso"}, {{"out.fso", fso(9, 4)}});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = readfields(fso(9, 4));
  std::istringstream s(r.out);
  int n = 0;
  for (double lat, lon, v; s >> lat >> lon >> v; ++n) {
    const int j = n / 8, i = n % 8;
    EXPECT_DOUBLE_EQ(lon, 45.0 * i);
    EXPECT_EQ(v, rows[1].value[static_cast<std::size_t>(j * 9 + i)]);
    EXPECT_GT(lat, -90.0);
    EXPECT_LT(lat, 90.0);
  }
  EXPECT_EQ(n, 8 * 4);
}

namespace {

#if VELDRAN_HAVE_NETCDF

// A NetCDF file opened through netCDF-C, from its bytes.
struct Nc {
  int id = -1;
  explicit Nc(const std::string& bytes) {
    const auto p = testutil::tmpname("veldran_nc_");
    testutil::spit(p, bytes);
    EXPECT_EQ(nc_open(p.c_str(), NC_NOWRITE, &id), NC_NOERR);
    fs::remove(p);  // the open file stays readable
  }
  ~Nc() { nc_close(id); }
  std::vector<double> values(const char* name) {
    int v = -1, nd = 0;
    EXPECT_EQ(nc_inq_varid(id, name, &v), NC_NOERR) << name;
    int dims[NC_MAX_VAR_DIMS];
    nc_inq_var(id, v, nullptr, nullptr, &nd, dims, nullptr);
    std::size_t n = 1;
    for (int d = 0; d < nd; ++d) {
      std::size_t len = 0;
      nc_inq_dimlen(id, dims[d], &len);
      n *= len;
    }
    std::vector<double> out(n);
    EXPECT_EQ(nc_get_var_double(id, v, out.data()), NC_NOERR);
    return out;
  }
  std::string text(const char* var, const char* att) {
    int v = NC_GLOBAL;
    if (var != nullptr) nc_inq_varid(id, var, &v);
    std::size_t len = 0;
    if (nc_inq_attlen(id, v, att, &len) != NC_NOERR) return "(none)";
    std::string s(len, '\0');
    nc_get_att_text(id, v, att, s.data());
    return s;
  }
  // Whether variable var is stored in single precision.
  bool single(const char* var) {
    int v = -1;
    nc_type type = NC_NAT;
    EXPECT_EQ(nc_inq_varid(id, var, &v), NC_NOERR) << var;
    nc_inq_vartype(id, v, &type);
    return type == NC_FLOAT;
  }
};

#else

// This build has no netCDF-C, and no rec2nc: the Rec2nc fixture skips each test
// before it could read a file, so reaching this is a failure.
struct Nc {
  explicit Nc(const std::string&) { ADD_FAILURE() << "NetCDF read in a build without netCDF-C"; }
  std::vector<double> values(const char*) { return {}; }
  std::string text(const char*, const char*) { return {}; }
  bool single(const char*) { return false; }
};

#endif

class Rec2nc : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string_view(REC2NC_EXE).empty())
      GTEST_SKIP() << "rec2nc is not built (VELDRAN_NETCDF is OFF or netCDF-C is missing)";
  }
};

// rec2nc of the flux of a 65 x 48 grid: the file's bytes.
std::string exported(const std::vector<std::string>& flags = {}) {
  std::vector<std::string> args = flags;
  for (const char* a : {"out.fso", "out.nc", "card"}) args.push_back(a);
  const Result r = tool(REC2NC_EXE, args, {{"out.fso", fso(65, 48)}, {"card", CARD}});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.files.count("out.nc") ? r.files.at("out.nc") : "";
}

}  // namespace

TEST_F(Rec2nc, ReadBackThroughNetcdf) {
  Nc f(exported());
  EXPECT_EQ(f.text(nullptr, "Conventions"), "CF-1.8");
  EXPECT_EQ(f.text("rsdt", "standard_name"), "toa_incoming_shortwave_flux");
  EXPECT_EQ(f.text("rsdt", "units"), "W m-2");
  EXPECT_EQ(f.text("rsdt", "cell_methods"), "time: mean (interval: 1800 s)");
  EXPECT_EQ(f.text("rsdt", "cell_measures"), "area: cell_area");
  EXPECT_EQ(f.text("rsdt", "original_name"), "FSO");
  EXPECT_EQ(f.text("time", "calendar"), "365_day");
  EXPECT_EQ(f.text("time", "units"), "seconds since 0001-01-01 00:00:00");
  EXPECT_EQ(f.text("time", "comment"), "(none)");  // the day advances
  EXPECT_EQ(f.text("gw", "long_name"), "(none)");  // only with --gw

  // Latitudes: the sines of the run's Gaussian rows; bounds whose sines differ by
  // the weights. The weights of a hemisphere add up to 1 within 1E-14 only: the
  // row at each pole takes the rest.
  const auto lat = f.values("lat"), latb = f.values("lat_bnds");
  std::vector<double> SINL(48), W(48), COSL(48), RAD(48), WOCS(48);
  gaussg(24, SINL, W, COSL, RAD, WOCS);
  trigl(24, SINL, W, COSL, RAD, WOCS);
  ASSERT_EQ(lat.size(), 48u);
  constexpr double RADS = std::numbers::pi / 180.0;
  for (std::size_t j = 0; j < 48; ++j) {
    EXPECT_NEAR(std::sin(lat[j] * RADS), SINL[j], 1e-15) << j;
    const bool polar = j == 0 || j == 47;
    EXPECT_NEAR(std::sin(latb[2 * j + 1] * RADS) - std::sin(latb[2 * j] * RADS), W[j],
                polar ? 2e-14 : 1e-15)
        << j;
  }
  EXPECT_EQ(latb.front(), -90.0);
  EXPECT_EQ(latb.back(), 90.0);
  const auto lon = f.values("lon");
  ASSERT_EQ(lon.size(), 64u);  // the repeated last column left out
  EXPECT_EQ(lon[1], 5.625);

  // Values: the decoded doubles, bit for bit.
  const auto rsdt = f.values("rsdt");
  const auto recs = readfields(fso(65, 48));
  ASSERT_EQ(rsdt.size(), 3u * 48 * 64);
  for (std::size_t t = 0; t < 3; ++t)
    for (std::size_t j = 0; j < 48; ++j)
      for (std::size_t i = 0; i < 64; ++i)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(rsdt[(t * 48 + j) * 64 + i]),
                  std::bit_cast<std::uint64_t>(recs[t].value[j * 65 + i]));

  // Time: the six hours of day 172 (day 1 is 1 January) that end at 06, 12 and 18
  // UTC, each stamped at its middle.
  const auto time = f.values("time"), tb = f.values("time_bnds");
  ASSERT_EQ(time.size(), 3u);
  for (std::size_t t = 0; t < 3; ++t) {
    const double end = 171 * 86400.0 + 6 * 3600.0 * double(t + 1);
    EXPECT_EQ(tb[2 * t], end - 6 * 3600.0);
    EXPECT_EQ(tb[2 * t + 1], end);
    EXPECT_EQ(time[t], end - 3 * 3600.0);
  }
}

// The stamps come from the run's own time axis: whole days of DAY (a fractional
// DAY moves only the Sun) and GMT in whole seconds; a card and steps the program
// would refuse are refused.
TEST_F(Rec2nc, StampsFromTheRunsTimeAxis) {
  const std::string out = fso(9, 4);
  // DAY 172.7 and GMT 6.001 (21603.6 s): day 172 from 21603 s, the first record
  // the six hours that end then; stamped at the middle of each, or with --stamp end
  // at its end.
  const struct {
    std::vector<std::string> flags;
    double offset;  // of the stamp from the interval's end, seconds
  } stamps[] = {{{}, -3 * 3600.0}, {{"--stamp", "middle"}, -3 * 3600.0}, {{"--stamp", "end"}, 0.0}};
  for (const auto& c : stamps) {
    SCOPED_TRACE(c.flags.empty() ? "default" : c.flags[1]);
    std::vector<std::string> args = c.flags;
    for (const char* a : {"out.fso", "out.nc", "card"}) args.push_back(a);
    const Result r =
        tool(REC2NC_EXE, args,
             {{"out.fso", out}, {"card", card("172.7", "6.001", "1800.", "1", "1361.")}});
    ASSERT_EQ(r.status, 0) << r.err;
    Nc f(r.files.at("out.nc"));
    const auto time = f.values("time"), tb = f.values("time_bnds");
    ASSERT_EQ(time.size(), 3u);
    for (std::size_t t = 0; t < 3; ++t) {
      const double end = 171 * 86400.0 + 21603.0 + 6 * 3600.0 * double(t);
      EXPECT_EQ(time[t], end + c.offset);
      EXPECT_EQ(tb[2 * t], end - 6 * 3600.0);
      EXPECT_EQ(tb[2 * t + 1], end);
    }
  }
  const Result refused = tool(REC2NC_EXE, {"out.fso", "out.nc", "card"},
                              {{"out.fso", out}, {"card", card("172.", "6.", "86400.", "1")}});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("make no time axis the program would run (it ends such a run with "
                             "code -1)"),
            std::string::npos)
      << refused.err;
}

TEST_F(Rec2nc, Options) {
  Nc f(exported({"--gw", "--float", "--year", "2001"}));
  EXPECT_EQ(f.text("gw", "long_name"), "Gaussian weights");
  EXPECT_EQ(f.text("time", "units"), "seconds since 2001-01-01 00:00:00");
  EXPECT_TRUE(f.single("rsdt"));
  EXPECT_FALSE(Nc(exported()).single("rsdt"));
  const Result bad = tool(REC2NC_EXE, {"missing.fso", "out.nc", "card"}, {{"card", CARD}});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("rec2nc: cannot open file missing.fso"), std::string::npos) << bad.err;
}

TEST_F(Rec2nc, TheClimateToolchainReadsIt) {
  const std::string nc = exported();
  if (!have("/usr/bin/cdo") || !have("/usr/bin/ncdump")) GTEST_SKIP() << "cdo or ncdump missing";
  const Result info = tool("/usr/bin/cdo", {"sinfon", "out.nc"}, {{"out.nc", nc}});
  EXPECT_EQ(info.status, 0) << info.err;
  for (const char* s : {"gaussian", "circular", "Calendar = 365_day", "Bounds = true", "rsdt"})
    EXPECT_NE(info.out.find(s), std::string::npos) << s << "\n" << info.out;
  const Result mean =
      tool("/usr/bin/cdo", {"-s", "outputtab,value", "-fldmean", "out.nc"}, {{"out.nc", nc}});
  EXPECT_EQ(mean.status, 0) << mean.err;
  std::istringstream s(mean.out);
  std::string head;
  std::getline(s, head);
  const double want = SOLARC * distancefactor(172.0) / 4.0;
  int n = 0;
  for (double v; s >> v; ++n) EXPECT_NEAR(v, want, 1e-4 * want);
  EXPECT_EQ(n, 3);
  const Result dump = tool("/usr/bin/ncdump", {"-h", "out.nc"}, {{"out.nc", nc}});
  for (const char* a : {":Conventions = \"CF-1.8\"", "rsdt:units = \"W m-2\"",
                        ":solar_constant = 1361.", "time:calendar = \"365_day\""})
    EXPECT_NE(dump.out.find(a), std::string::npos) << a << "\n" << dump.out;
}

TEST_F(Rec2nc, XarrayOpensItWithWarningsAsErrors) {
  if (!have("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 missing";
  const std::string nc = exported();
  const Result r = tool("/usr/bin/python3",
                        {"-W", "error", "-c",
                         "import xarray as xr\n"
                         "ds = xr.open_dataset('out.nc', use_cftime=True)\n"
                         "assert ds.rsdt.attrs['units'] == 'W m-2'\n"
                         "print(ds.rsdt.shape, ds.time.values[0])\n"},
                        {{"out.nc", nc}});
  if (r.err.find("No module named") != std::string::npos) GTEST_SKIP() << "xarray missing";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("(3, 48, 64) 0001-06-21 03:00:00"), std::string::npos) << r.out;
}

namespace {

// FSO records of the library's run, written as the program writes its output (a
// record pair each, density npack): the values of a program other than veldran,
// on any grid the library computes.
std::string libfso(const veldran::Grid& grid, const veldran::Card& c, const veldran::Steps& s,
                   word npack) {
  const auto n = static_cast<std::size_t>(grid.ilat()) * static_cast<std::size_t>(grid.ilg1());
  std::vector<double> all(n * static_cast<std::size_t>(s.nout));
  veldran::fso(grid, c, s, all);
  const auto p = testutil::tmpname("veldran_libfso_");
  constexpr int UNIT = 93;
  uopenx(UNIT, p.string(), Form::unformatted);
  for (std::int64_t k = 0; k < s.nout; ++k) {
    std::vector<double> g(all.begin() + static_cast<std::ptrdiff_t>(n * k),
                          all.begin() + static_cast<std::ptrdiff_t>(n * (k + 1)));
    std::vector<word> buf = {
        nc4to8("GRID"), s.nt1 + k * s.nt3, nc4to8(" FSO"), 1, grid.ilg1(), grid.ilat(), 0, npack};
    buf.resize(8 + n);
    putfld2(UNIT, g, buf, static_cast<word>(n));
  }
  uclose(UNIT);
  std::string bytes = testutil::slurp(p);
  fs::remove(p);
  return bytes;
}

// The files a run left, less those it was given.
std::vector<std::string> leftover(const Result& r,
                                  const std::map<std::string, std::string>& given) {
  std::vector<std::string> v;
  for (const auto& [name, bytes] : r.files)
    if (given.count(name) == 0) v.push_back(name);
  return v;
}

}  // namespace

namespace {

// Writes a GRID pair of ilg1 x ilat values at density npack, any of 2 to 32 (the
// program's writer packs at 4 at most), to f: XMIN 220, XMAX 280 and code words of
// arbitrary bits, written a piece at a time. Returns the data words when keep.
std::vector<word> packedpair(std::ostream& f, word ilg1, word ilat, word npack, bool keep) {
  const word per = std::max<word>(1, 2 * (32 / (64 / npack)));  // codes a word
  const word D = (ilg1 * ilat + per - 1) / per + 2;
  f << relabel(relabel(relabel(gridfile(9, 4, {6}, 1), 4, ilg1), 5, ilat), 7, npack).substr(0, 72);
  f << testutil::le4(static_cast<std::int32_t>(8 * D));
  std::vector<word> data = {std::bit_cast<word>(220.0), std::bit_cast<word>(280.0)};
  std::uint64_t x = 0x9E3779B97F4A7C15u;
  for (word k = 2; k < D; ++k) {
    x = x * 6364136223846793005u + 1442695040888963407u;
    data.push_back(static_cast<word>(x));
    if (data.size() == 8192 || k + 1 == D) {
      for (const word w : data) f << testutil::le8(w);
      if (!keep) data.clear();
    }
  }
  f << testutil::le4(static_cast<std::int32_t>(8 * D));
  return data;
}

}  // namespace

TEST(Recinfo, ValuesDecodedAPieceAtATimeAreTheWholeRecords) {
  // 193 x 96 values: pieces of the decoder and of recinfo end inside the record.
  // Densities 0 to 4 as the program writes them, higher ones made here.
  for (const word np : {0, 1, 2, 3, 4, 5, 8, 11, 16, 32}) {
    SCOPED_TRACE("density " + std::to_string(np));
    std::vector<double> want;
    std::string bytes;
    if (np <= 4) {
      bytes = gridfile(193, 96, {6}, np);
      want = readfields(bytes)[0].value;
    } else {
      std::ostringstream f;
      std::vector<word> data = packedpair(f, 193, 96, np, true);
      bytes = f.str();
      want.resize(193 * 96);
      std::vector<word> codes(want.size());
      double xmin = 220.0, xmax = 280.0;
      pavorm(want, codes, std::span<word>(data).subspan(2), 193 * 96, 64 / np, xmin, xmax, -1);
    }
    const Result r = tool(RECINFO_EXE, {"-r", "1", "f"}, {{"f", bytes}});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream s(r.out);
    std::size_t n = 0;
    for (std::string lat, lon, v; s >> lat >> lon >> v; ++n) {
      const std::size_t j = n / 192, i = n % 192;
      ASSERT_EQ(std::strtod(v.c_str(), nullptr), want[j * 193 + i]) << j << " " << i;
    }
    EXPECT_EQ(n, 192u * 96u);
  }
  // A "SPEC" record packs its values from the second on, after its first.
  const std::string spec = recfile({{.kind = "SPEC", .step = 6, .n1 = 3000, .n2 = 2, .npack = 3}});
  const Result r = tool(RECINFO_EXE, {"f"}, {{"f", spec}});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<word> data((spec.size() - 72 - 8) / 8);
  std::memcpy(data.data(), spec.data() + 76, data.size() * 8);
  std::vector<double> x(12000);
  std::vector<word> codes(x.size());
  x[0] = std::bit_cast<double>(data[2]);
  double xmin = std::bit_cast<double>(data[0]), xmax = std::bit_cast<double>(data[1]);
  pavorm(std::span<double>(x).subspan(1), codes, std::span<word>(data).subspan(3), 11999, 21, xmin,
         xmax, -1);
  double lo = x[0], hi = x[0], sum = 0.0;
  for (double v : x) {
    lo = std::fmin(lo, v);
    hi = std::fmax(hi, v);
    sum += v;
  }
  char stats[64];
  std::snprintf(stats, sizeof stats, " %13.6E %13.6E %13.6E\n", lo, sum / 12000.0, hi);
  EXPECT_NE(r.out.find(stats), std::string::npos) << stats << r.out;
}

// A label's claims cost no memory beyond the bytes the file holds: a data record
// longer than the file is refused before it is read, and a record packed at density
// 32 (32 values a word) is decoded a piece at a time. (The resident sizes include
// the test's own at the start of the run: the files are written a piece at a time.)
TEST(Recinfo, MemoryFollowsTheBytesOfTheFile) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine make resident sizes meaningless";
#endif
  const std::string small = gridfile(9, 4, {6}, 1);
  const Result base = tool(RECINFO_EXE, {"f"}, {{"f", small}});
  ASSERT_EQ(base.status, 0) << base.err;
  // 4096 x 4096 values at density 1 claim a data record of 128 MiB.
  const Result r = tool(RECINFO_EXE, {"f"}, {{"f", relabel(relabel(small, 4, 4096), 5, 4096)}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("pair 1 at byte offset 0: the data record is cut short: the label asks "
                       "for 16777216 words, more than the file holds"),
            std::string::npos)
      << r.out;
  EXPECT_LT(r.maxrss - base.maxrss, 8 * 1024) << "KiB for a claim of 128 MiB";
  // 4097 x 4096 values at density 32: a data record of 4 MiB, 128 MiB of values and
  // as much of codes when decoded whole.
  const Result dense =
      runveldran({.args = {"f"}, .exe = RECINFO_EXE, .prepare = [](const fs::path& dir) {
                    std::ofstream f(dir / "f", std::ios::binary);
                    packedpair(f, 4097, 4096, 32, false);
                  }});
  EXPECT_EQ(dense.status, 0) << dense.err;
  ASSERT_EQ(pairlines(dense.out).size(), 1u) << dense.out;
  EXPECT_EQ(pairlines(dense.out)[0][8], "32");
  EXPECT_LT(dense.maxrss - base.maxrss, 12 * 1024) << "KiB for 4 MiB of codes";
}

// Steps anywhere in the word range: the summary's interval exact, without overflow.
TEST(Recinfo, StepIntervalsAtTheEndsOfTheWordRange) {
  constexpr word LO = std::numeric_limits<word>::min(), HI = std::numeric_limits<word>::max();
  const struct {
    std::vector<word> steps;
    const char* summary;
  } cases[] = {
      {{0, 6, 12}, "steps 0..12 by 6,"},
      {{LO, HI}, "steps -9223372036854775808..9223372036854775807 by 18446744073709551615,"},
      {{HI, LO}, "steps 9223372036854775807..-9223372036854775808 by -18446744073709551615,"},
      {{LO, HI, LO}, "(uneven)"},
      {{HI, 0, LO}, "(uneven)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    const Result r = tool(RECINFO_EXE, {"-l", "f"}, {{"f", gridfile(9, 4, c.steps)}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
  }
}

// --help and --version on recinfo and rec2nc as on every tool, anywhere among the
// arguments; a wrong call gives the usage line, status 2.
TEST(ToolsHelp, RecinfoAndRec2nc) {
  struct Tool {
    const char* name;
    std::string exe;
    std::vector<const char*> mentions;
  };
  std::vector<Tool> tools = {{"recinfo", RECINFO_EXE, {"-l", "-r N"}}};
  if (!std::string_view(REC2NC_EXE).empty())
    tools.push_back(
        {"rec2nc",
         REC2NC_EXE,
         {"--float", "--gw", "--year YEAR", "--stamp middle", "--stamp end", "--trust-card"}});
  for (const auto& t : tools) {
    SCOPED_TRACE(t.name);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"a", "--help", "b"}}) {
      const Result help = tool(t.exe, args);
      EXPECT_EQ(help.status, 0);
      EXPECT_EQ(help.out.rfind(std::string("usage: ") + t.name + " ", 0), 0u) << help.out;
      EXPECT_NE(help.out.find("Exit status:\n  0 "), std::string::npos) << help.out;
      for (const char* m : t.mentions) EXPECT_NE(help.out.find(m), std::string::npos) << m;
      EXPECT_EQ(help.err, "");
      EXPECT_TRUE(help.files.empty());
    }
    const Result version = tool(t.exe, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string(t.name) + " (VELDRAN) " VELDRAN_VERSION "\n");
    const Result wrong = tool(t.exe, {});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err.rfind(std::string("usage: ") + t.name + " ", 0), 0u) << wrong.err;
    EXPECT_TRUE(oneline(wrong.err)) << wrong.err;
  }
}

// The output may not be the input or the card under any name: refused, both kept
// byte for byte and nothing left behind.
TEST_F(Rec2nc, RefusesToWriteOverItsInput) {
  const std::map<std::string, std::string> given = {{"out.fso", fso(9, 4)}, {"card", CARD}};
  const auto link = [](const char* name, bool hard, const char* to) {
    return [=](const fs::path& dir) {
      if (hard)
        fs::create_hard_link(dir / to, dir / name);
      else
        fs::create_symlink(to, dir / name);
    };
  };
  const std::string exe = REC2NC_EXE;
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::function<void(const fs::path&)> prepare;
    const char* err;
  } cases[] = {
      {"the same name", {"out.fso", "out.fso", "card"}, {}, "out.fso is the input file out.fso"},
      {"./name", {"out.fso", "./out.fso", "card"}, {}, "./out.fso is the input file out.fso"},
      {"symbolic link",
       {"out.fso", "link.nc", "card"},
       link("link.nc", false, "out.fso"),
       "link.nc is the input file out.fso"},
      {"hard link",
       {"out.fso", "hard.nc", "card"},
       link("hard.nc", true, "out.fso"),
       "hard.nc is the input file out.fso"},
      {"the card", {"out.fso", "card", "card"}, {}, "card is the card card"},
      {"absolute path",
       {"-c", "exec \"$0\" out.fso \"$PWD/out.fso\" card", exe},
       {},
       "/out.fso is the input file out.fso"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool shell = c.args[0] == "-c";
    const Result r = runveldran(
        {.args = c.args, .files = given, .exe = shell ? "/bin/sh" : exe, .prepare = c.prepare});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(oneline(r.err)) << r.err;
    EXPECT_NE(r.err.find(std::string(c.err) + ": nothing written"), std::string::npos) << r.err;
    for (const auto& [name, bytes] : given) EXPECT_EQ(r.files.at(name), bytes) << name;
    for (const auto& name : leftover(r, given))
      EXPECT_TRUE(name == "hard.nc" || name == "link.nc") << name << " left behind";
  }
}

// Whatever ends an export after the file was begun leaves no part of it: the
// temporary file is gone and an older OUT.nc is kept byte for byte, or there is
// none. A file-size limit (ulimit -f) is a write error, not death by SIGXFSZ.
TEST_F(Rec2nc, AFailureLeavesNoPartOfTheFileAndKeepsTheOlder) {
  const std::string older = "an older out.nc\n";
  const struct {
    const char* what;
    std::string cardline;
    long fsize;
    const char* err;
  } cases[] = {
      {"file-size limit", CARD, 16384, "rec2nc: cannot write out.nc: File too large\n"},
      {"a card the data refute", card("172.", "6.", "1800.", "1", "1370."), 0, "is not this run's"},
  };
  for (const auto& c : cases) {
    for (const bool keep : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (keep ? ", an older out.nc" : ""));
      std::map<std::string, std::string> given = {{"out.fso", fso(65, 48)}, {"card", c.cardline}};
      if (keep) given["out.nc"] = older;
      const Result r = runveldran({.args = {"out.fso", "out.nc", "card"},
                                   .files = given,
                                   .exe = REC2NC_EXE,
                                   .fsize = c.fsize});
      EXPECT_EQ(r.status, 2);
      EXPECT_TRUE(oneline(r.err)) << r.err;
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
      EXPECT_EQ(r.has("out.nc"), keep);
      if (keep) {
        EXPECT_EQ(r.files.at("out.nc"), older);
      }
      EXPECT_EQ(leftover(r, given), std::vector<std::string>{});
    }
  }
  // Written whole, the new file takes the name, with the mode of a new file; a
  // symbolic link is followed and its target replaced.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const Result r = runveldran(
      {.args = {"out.fso", "link.nc", "card"},
       .files = {{"out.fso", fso(9, 4)}, {"card", CARD}, {"real.nc", older}},
       .exe = REC2NC_EXE,
       .prepare = [](const fs::path& dir) { fs::create_symlink("real.nc", dir / "link.nc"); }});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.files.at("real.nc"), older);
  EXPECT_EQ(Nc(r.files.at("real.nc")).values("time").size(), 3u);
  EXPECT_EQ(r.files.size(), 4u);  // out.fso, card, real.nc and link.nc
  const auto made = fs::temp_directory_path() / testutil::tmpname("veldran_mode_").filename();
  const Result m = runveldran({.args = {"out.fso", made.string(), "card"},
                               .files = {{"out.fso", fso(9, 4)}, {"card", CARD}},
                               .exe = REC2NC_EXE});
  ASSERT_EQ(m.status, 0) << m.err;
  EXPECT_EQ(static_cast<mode_t>(fs::status(made).permissions()), 0666 & ~mask);
  fs::remove(made);
}

// Errors are one line on standard error, status 2, saying why, and nothing written.
TEST_F(Rec2nc, ErrorsAreOneLineSayingWhy) {
  const std::string grid = gridfile(9, 4, {6, 12});
  constexpr word HI = std::numeric_limits<word>::max();
  const struct {
    const char* what;
    std::vector<std::string> flags;
    std::string in, cardline, err;
  } cases[] = {
      {"odd rows",
       {},
       gridfile(9, 5, {6, 12}),
       CARD,
       "pair 1 (GRID \"ST\" step 6) is not a field on a Gaussian grid: grid 9 x 5: an odd number "
       "of rows; a Gaussian grid has as many rows north of the equator as south of it"},
      {"more rows than the library's",
       {},
       gridfile(3, 2562, {6}),
       CARD,
       "grid 3 x 2562: more rows than the 2560 of the largest Gaussian grid the tools compute"},
      {"one point a row", {}, gridfile(1, 4, {6}), CARD, "grid 1 x 4: a Gaussian grid has 2"},
      {"two grids",
       {},
       grid + gridfile(17, 8, {18}),
       CARD,
       "pair 3 (GRID \"ST\" step 18) is on a grid of 17 x 8 points, pair 1 on one of 9 x 4"},
      {"steps out of order",
       {},
       gridfile(9, 4, {12, 6}),
       CARD,
       "pair 2 (GRID \"ST\" step 6) does not follow step 12 of the record of its name before it"},
      {"names at other steps",
       {},
       grid + recfile({{.step = 6, .n1 = 9, .n2 = 4, .name = "  T2"},
                       {.step = 18, .n1 = 9, .n2 = 4, .name = "  T2"}}),
       CARD,
       "the records named \"T2\" of out.fso are not at the steps of those named \"ST\""},
      {"a label that claims more than the file",
       {},
       relabel(grid, 4, 1 << 20),
       CARD,
       "pair 1 at byte offset 0 of out.fso: the data record is cut short: the label asks for "
       "2097154 words, more than the file holds"},
      {"no field", {}, "", CARD, "out.fso holds no GRID record"},
      {"a card field that is not a number",
       {},
       grid,
       card("17x.", "6.", "1800.", "1"),
       "card: cannot read DAY from card columns 11-15 \" 17x.\": not a number"},
      {"no card", {}, grid, "", "no card in card"},
      {"one record at the last step",
       {},
       gridfile(9, 4, {HI}),
       CARD,
       "make no time axis the program would run (it ends such a run with code -6)"},
      {"DELT 0",
       {},
       grid,
       card("172.", "6.", "0.", "1"),
       "(it ends such a run with code -1): DELT outside 1 to 86399 seconds (DELT 0)"},
      {"DELT 0.4",
       {},
       grid,
       card("172.", "6.", "0.4", "1"),
       "(it ends such a run with code -1): DELT outside 1 to 86399 seconds (DELT 0.4)"},
      {"DELT negative",
       {},
       grid,
       card("172.", "6.", "-1800.", "1"),
       "(it ends such a run with code -1): DELT outside 1 to 86399 seconds (DELT -1800)"},
      {"DELT of a day",
       {},
       grid,
       card("172.", "6.", "86400.", "1"),
       "(it ends such a run with code -1): DELT outside 1 to 86399 seconds (DELT 86400)"},
      {"unknown option", {"--floats"}, grid, CARD, "unknown option --floats"},
      {"--stamp", {"--stamp", "start"}, grid, CARD, "--stamp wants middle or end"},
      {"--year", {"--year", "12x"}, grid, CARD, "--year wants a year from 0 to 9999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.flags;
    for (const char* a : {"out.fso", "out.nc", "card"}) args.push_back(a);
    const Result r = tool(REC2NC_EXE, args, {{"out.fso", c.in}, {"card", c.cardline}});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(oneline(r.err)) << r.err;
    EXPECT_EQ(r.err.rfind("rec2nc: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_FALSE(r.has("out.nc"));
    EXPECT_EQ(r.files.size(), 2u);
  }
}

// Names NetCDF cannot take become names it can, the name itself kept in
// original_name; records of other kinds are passed over with a line each.
TEST_F(Rec2nc, NamesAndKinds) {
  const struct {
    const char* name;  // the label's
    const char* var;
    const char* original;
  } names[] = {
      {"  ST", "ST", "ST"},          {"  2T", "v2T", "2T"},       {" A/B", "A_B", "A/B"},
      {" A_B", "A_B_", "A_B"},       {" lat", "lat_", "lat"},     {"    ", "unnamed", ""},
      {"x\x01y ", "x_y", "x\\x01y"}, {"_u\\", "v_u_", "_u\\x5C"},
  };
  std::vector<Pair> pairs = {{.kind = "LABL", .step = 0, .n1 = 5, .n2 = 2, .npack = 1}};
  for (const word step : {6, 12}) {
    for (const auto& n : names) pairs.push_back({.step = step, .n1 = 9, .n2 = 4, .name = n.name});
    pairs.push_back({.kind = "ZONL", .step = step, .n1 = 1, .n2 = 4, .npack = 1});
  }
  pairs.push_back({.kind = "CHAR", .step = 12, .n1 = 2, .n2 = 1, .npack = 1});
  const Result r = tool(REC2NC_EXE, {"out.fso", "out.nc", "card"},
                        {{"out.fso", recfile(pairs)}, {"card", CARD}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "rec2nc: pair 1 (LABL \"ST\" step 0) is not a field: passed over\n"
            "rec2nc: pair 10 (ZONL \"ST\" step 6) is not a field: passed over\n"
            "rec2nc: pair 19 (ZONL \"ST\" step 12) is not a field: passed over\n"
            "rec2nc: pair 20 (CHAR \"ST\" step 12) is not a field: passed over\n");
  Nc f(r.files.at("out.nc"));
  const auto want = readfields(recfile({pairs[1]}))[0].value;
  for (const auto& n : names) {
    SCOPED_TRACE(n.var);
    EXPECT_EQ(f.text(n.var, "original_name"), n.original);
    const auto v = f.values(n.var);
    ASSERT_EQ(v.size(), 2u * 4 * 8);
    for (std::size_t j = 0; j < 4; ++j) EXPECT_EQ(v[j * 8 + 3], want[j * 9 + 3]);
  }
}

// A Gaussian grid of more rows than the program's, as another program (here the
// library) writes it: its coordinates are the library's, and its card is checked.
TEST_F(Rec2nc, GridsBeyondTheProgramsRows) {
  const auto grid = veldran::Grid::gaussian(128, 129);
  const veldran::Card c{.day = 300, .gmt = 6, .delt = 3600, .incday = 1, .solarc = 1361};
  const std::string bytes = libfso(grid, c, {.nt1 = 6, .nt3 = 6, .nout = 3}, 1);
  const Result r = tool(REC2NC_EXE, {"in", "out.nc", "card"},
                        {{"in", bytes}, {"card", card("300.", "6.", "3600.", "1", "1361.")}});
  ASSERT_EQ(r.status, 0) << r.err;
  Nc f(r.files.at("out.nc"));
  const auto lat = f.values("lat");
  ASSERT_EQ(lat.size(), 128u);
  for (std::size_t j = 0; j < 128; ++j)
    EXPECT_NEAR(std::sin(lat[j] * std::numbers::pi / 180.0), grid.sinl()[j], 1e-15) << j;
  const auto rsdt = f.values("rsdt");
  const auto recs = readfields(bytes);
  ASSERT_EQ(rsdt.size(), 3u * 128 * 128);
  for (std::size_t j = 0; j < 128; ++j)
    EXPECT_EQ(rsdt[(2 * 128 + j) * 128 + 5], recs[2].value[j * 129 + 5]) << j;
  // The same file with another solar constant on the card is refused.
  const Result other = tool(REC2NC_EXE, {"in", "out.nc", "card"},
                            {{"in", bytes}, {"card", card("300.", "6.", "3600.", "1", "1365.")}});
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.err.find("SOLARC 1365 x distance factor"), std::string::npos) << other.err;
}

// The card against the data: each FSO record's area mean is SOLARC x the distance
// factor / 4. Runs of the program pass on coarse and fine grids at their worst (the
// equinox, one-step means at the hours where the grid cuts the day-night edge
// worst); another solar constant or another day is refused with the record and the
// two means, unless --trust-card.
TEST_F(Rec2nc, ChecksTheCardAgainstTheFlux) {
  std::vector<word> hours;
  for (word h = 1; h <= 24; ++h) hours.push_back(h);
  const struct {
    word ilg1, ilat;
    std::string cardline;
    word npack;
  } runs[] = {
      {9, 4, card("81.", "0.", "3600.", "1", "1361."), 2},
      {17, 8, card("81.", "19.5", "3600.", "1", "1361."), 2},
      {65, 48, card("81.", "19.5", "3600.", "1", "1361."), 4},
      {65, 32, card("81.", "0.", "3600.", "0", "1361."), 1},
      {193, 96, card("81.", ".25", "3600.", "1", "1361."), 1},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(std::to_string(run.ilg1) + " x " + std::to_string(run.ilat));
    const Result r = tool(REC2NC_EXE, {"out.fso", "out.nc", "card"},
                          {{"out.fso", fso(run.ilg1, run.ilat, hours, run.cardline, run.npack)},
                           {"card", run.cardline}});
    EXPECT_EQ(r.status, 0) << r.err;
  }

  const std::string out = fso(65, 48);
  const struct {
    const char* what;
    std::string cardline;
    std::vector<std::string> flags;
    double solarc, day;  // what the refusal says the card implies
  } cases[] = {
      {"another solar constant", card("172.", "6.", "1800.", "1", "1370."), {}, 1370, 172},
      {"another day", card("355.", "6.", "1800.", "1", "1361."), {}, 1361, 355},
      {"--trust-card", card("355.", "6.", "1800.", "1", "1370."), {"--trust-card"}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.flags;
    for (const char* a : {"out.fso", "out.nc", "card"}) args.push_back(a);
    const Result r = tool(REC2NC_EXE, args, {{"out.fso", out}, {"card", c.cardline}});
    if (c.solarc == 0) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(oneline(r.err)) << r.err;
    double mean = 0, implied = 0, solarc = 0, factor = 0;
    ASSERT_EQ(std::sscanf(r.err.c_str(),
                          "rec2nc: FSO record 1 (pair 1, step 12): its area mean is %lf, the card "
                          "implies %lf (SOLARC %lf x distance factor %lf / 4)",
                          &mean, &implied, &solarc, &factor),
              4)
        << r.err;
    EXPECT_NE(r.err.find("--trust-card"), std::string::npos) << r.err;
    const double have = SOLARC * distancefactor(172.0) / 4.0;
    EXPECT_NEAR(mean, have, 1.2e-3 * have);
    EXPECT_EQ(solarc, c.solarc);
    EXPECT_NEAR(factor, distancefactor(c.day), 1e-5);
    EXPECT_NEAR(implied, c.solarc * distancefactor(c.day) / 4.0, 1e-3);
  }
}

// The export streams record by record: its memory does not grow with the number
// of records (it held every record before: some 700 bytes each on a 9 x 4 grid).
// (The resident sizes include the test's own at the start of the run: the input is
// written a piece at a time.)
TEST_F(Rec2nc, MemoryDoesNotGrowWithTheRecords) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine make resident sizes meaningless";
#endif
  const auto run = [](word records) {
    return runveldran({.args = {"in", "out.nc", "card"},
                       .files = {{"card", CARD}},
                       .exe = REC2NC_EXE,
                       .prepare = [records](const fs::path& dir) {
                         std::ofstream f(dir / "in", std::ios::binary);
                         constexpr word BATCH = 10000;
                         for (word k = 0; k < records; k += BATCH) {
                           std::vector<word> steps;
                           for (word s = k; s < std::min(records, k + BATCH); ++s)
                             steps.push_back(6 * (s + 1));
                           f << gridfile(9, 4, steps);
                         }
                       }});
  };
  const Result few = run(5000), many = run(100000);
  ASSERT_EQ(few.status, 0) << few.err;
  ASSERT_EQ(many.status, 0) << many.err;
  EXPECT_EQ(Nc(many.files.at("out.nc")).values("time").size(), 100000u);
  EXPECT_LT(many.maxrss, 64 * 1024) << "KiB";
  EXPECT_LT(many.maxrss - few.maxrss, 8 * 1024) << "KiB more for 95000 more records";
}

// Stamped at the middle of their intervals, a year of six-hourly means falls in
// twelve months for CDO's monmean and xarray's monthly resampling; stamped at their
// ends (the last of each month at midnight of the next) in thirteen.
TEST_F(Rec2nc, AYearOfMeansInTwelveMonths) {
  std::vector<word> steps;
  for (word s = 6; s <= 6 * 1460; s += 6) steps.push_back(s);
  const std::string cardline = card("1.", "6.", "3600.", "1", "1361.");
  const std::string out = fso(9, 4, steps, cardline);
  const bool cdo = have("/usr/bin/cdo"), python = have("/usr/bin/python3");
  if (!cdo && !python) GTEST_SKIP() << "cdo and /usr/bin/python3 missing";
  for (const auto& [stamp, months] : {std::pair{"middle", 12}, std::pair{"end", 13}}) {
    SCOPED_TRACE(stamp);
    const Result r = tool(REC2NC_EXE, {"--stamp", stamp, "out.fso", "out.nc", "card"},
                          {{"out.fso", out}, {"card", cardline}});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<std::string, std::string> nc = {{"out.nc", r.files.at("out.nc")}};
    if (cdo) {
      const Result m = tool("/usr/bin/cdo", {"-s", "ntime", "-monmean", "out.nc"}, nc);
      EXPECT_EQ(m.status, 0) << m.err;
      EXPECT_EQ(std::atoi(m.out.c_str()), months) << m.out;
    }
    if (python) {
      const Result x = tool("/usr/bin/python3",
                            {"-c",
                             "import xarray as xr\n"
                             "ds = xr.open_dataset('out.nc', use_cftime=True)\n"
                             "print(ds.rsdt.resample(time='1MS').mean().sizes['time'])\n"},
                            nc);
      if (x.err.find("No module named") != std::string::npos) continue;
      EXPECT_EQ(x.status, 0) << x.err;
      EXPECT_EQ(std::atoi(x.out.c_str()), months) << x.out;
    }
  }
}

// ---- hostile surroundings: signals, outputs that are not files, pipes, huge claims ----

namespace {

// Seconds after which a started tool gets SIGALRM: a guard that turns a hang into a
// failure, not a measure of speed.
constexpr unsigned GUARD = 300;

// A tool running in the folder dir, not waited for: for what must happen while it
// runs. Its standard error goes to err.
struct Started {
  pid_t pid = -1;
  fs::path err;
};

// exe with args in dir, without a core file; data: its RLIMIT_DATA in bytes, or 0.
Started start(const std::string& exe, const std::vector<std::string>& args, const fs::path& dir,
              rlim_t data = 0) {
  Started s{.err = testutil::tmpname("veldran_err_")};
  std::vector<std::string> argv = {exe};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> av;
  for (auto& a : argv) av.push_back(a.data());
  av.push_back(nullptr);
  s.pid = fork();
  if (s.pid == 0) {
    const int e = ::open(s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const rlimit nocore{0, 0}, lim{data, data};
    if (e < 0 || dup2(e, 2) < 0 || chdir(dir.c_str()) != 0 ||
        setrlimit(RLIMIT_CORE, &nocore) != 0 || (data > 0 && setrlimit(RLIMIT_DATA, &lim) != 0))
      _exit(120);
    std::signal(SIGPIPE, SIG_DFL);
    alarm(GUARD);
    execv(exe.c_str(), av.data());
    _exit(121);
  }
  return s;
}

// Its exit status, or 128 + the signal that ended it; err gets its standard error.
int finish(const Started& s, std::string& err) {
  int status = 0;
  waitpid(s.pid, &status, 0);
  err = testutil::slurp(s.err);
  fs::remove(s.err);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// The FIFO path opened for writing once the tool pid has opened it for reading;
// -1 when the tool ends first.
int openwriter(const fs::path& path, pid_t pid) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO || waitpid(pid, nullptr, WNOHANG) != 0) return -1;
    usleep(1000);
  }
}

// Whether the tool pid holds open a file in dir other than its input (its output or
// the output's temporary, named or not).
bool writesin(pid_t pid, const fs::path& dir, const fs::path& input) {
  const std::string d = fs::canonical(dir).string() + "/";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string to = fs::read_symlink(e.path(), ec).string();
    if (!ec && to.rfind(d, 0) == 0 && to != fs::canonical(input).string()) return true;
  }
  return false;
}

// Every name in dir, hidden ones too.
std::set<std::string> names(const fs::path& dir) {
  std::set<std::string> n;
  for (const auto& e : fs::directory_iterator(dir)) n.insert(e.path().filename().string());
  return n;
}

// The tools that write an output: recselect, and rec2nc when it is built; their
// arguments for IN, OUT and the card file "card".
struct Writer {
  std::string name, exe;
  std::vector<std::string> args(const std::string& in, const std::string& out) const {
    return {in, out, name == "rec2nc" ? "card" : "FSO"};
  }
};
std::vector<Writer> writers() {
  std::vector<Writer> w = {{"recselect", RECSELECT_EXE}};
  if (!std::string_view(REC2NC_EXE).empty()) w.push_back({"rec2nc", REC2NC_EXE});
  return w;
}

}  // namespace

// A signal that ends recselect or rec2nc while OUT is being written leaves no part of
// it, named or not, and an older OUT as it was; the tool ends by that signal. IN is
// a FIFO fed more than a pipe holds: when the write returns, the tool has read IN,
// which it does only once its output is begun.
TEST(ToolsOutput, ASignalLeavesNoPartOfOutAndTheOlderOut) {
  const std::string older = "an older OUT\n";
  const auto was = std::signal(SIGPIPE, SIG_IGN);
  for (const Writer& t : writers()) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1}) {
      for (const bool keep : {true, false}) {
        SCOPED_TRACE(t.name + ", " + strsignal(sig) + (keep ? ", an older OUT" : ""));
        const fs::path dir = testutil::mktempdir("veldran_sig_");
        ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
        testutil::spit(dir / "card", CARD);
        if (keep) testutil::spit(dir / "out", older);
        const Started s = start(t.exe, t.args("pipe", "out"), dir);
        const int w = openwriter(dir / "pipe", s.pid);
        EXPECT_GE(w, 0);
        if (w >= 0) {
          const std::string zeros(static_cast<std::size_t>(::fcntl(w, F_GETPIPE_SZ)) + 4096, '\0');
          EXPECT_EQ(::write(w, zeros.data(), zeros.size()), static_cast<ssize_t>(zeros.size()));
          EXPECT_TRUE(writesin(s.pid, dir, dir / "pipe"));
        }
        kill(s.pid, sig);
        std::string err;
        EXPECT_EQ(finish(s, err), 128 + sig) << err;
        if (w >= 0) ::close(w);
        std::set<std::string> want = {"card", "pipe"};
        if (keep) want.insert("out");
        EXPECT_EQ(names(dir), want);
        if (keep) {
          EXPECT_EQ(testutil::slurp(dir / "out"), older);
        }
        fs::remove_all(dir);
      }
    }
  }
  std::signal(SIGPIPE, was);
}

// OUT that is not a regular file: a device or a FIFO is written in place by
// recselect and refused by rec2nc (NetCDF needs a file it can seek in), never
// replaced by a regular file; a symbolic link loop is refused. A symbolic link to a
// file has its target replaced; an OUT with another hard link is replaced, the other
// name keeping the older file; an OUT name of 250 characters leaves room for the
// temporary.
TEST(ToolsOutput, OutputsThatAreNotRegularFilesAndLinks) {
  const std::string older = "an older OUT\n";
  const std::string in = fso(9, 4);
  const std::string longname(250, 'o');
  const auto type = [](const fs::path& p) { return fs::symlink_status(p).type(); };
  using T = fs::file_type;
  const struct {
    const char* what;
    std::function<void(const fs::path&)> prepare;
    bool root;  // the row needs root (mknod)
    std::string out;
    int recselect, rec2nc;           // status
    const char* refused;             // what the line of a refusal says
    std::map<std::string, T> after;  // each name left beside in and card, and its type
    std::string made, kept;          // the file that holds the output, one that keeps the older
  } cases[] = {
      {"a FIFO with a reader",
       [](const fs::path& d) { EXPECT_EQ(mkfifo((d / "out").c_str(), 0600), 0); },
       false,
       "out",
       0,
       2,
       "cannot write out: not a regular file, and NetCDF needs one it can seek in: nothing "
       "written",
       {{"out", T::fifo}},
       "",
       ""},
      {"a FIFO without a reader",
       [](const fs::path& d) { EXPECT_EQ(mkfifo((d / "out").c_str(), 0600), 0); },
       false,
       "out",
       2,
       2,
       "",
       {{"out", T::fifo}},
       "",
       ""},
      {"a character device",
       [](const fs::path& d) {
         EXPECT_EQ(mknod((d / "out").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);  // a null
       },
       true,
       "out",
       0,
       2,
       "cannot write out: not a regular file",
       {{"out", T::character}},
       "",
       ""},
      {"a symbolic link loop",
       [](const fs::path& d) { fs::create_symlink("loop", d / "loop"); },
       false,
       "loop",
       2,
       2,
       "loop: Too many levels of symbolic links",
       {{"loop", T::symlink}},
       "",
       ""},
      {"a symbolic link to a file",
       [&](const fs::path& d) {
         testutil::spit(d / "real", older);
         fs::create_symlink("real", d / "out");
       },
       false,
       "out",
       0,
       0,
       "",
       {{"out", T::symlink}, {"real", T::regular}},
       "real",
       ""},
      {"a file with a second hard link",
       [&](const fs::path& d) {
         testutil::spit(d / "out", older);
         fs::create_hard_link(d / "out", d / "other");
       },
       false,
       "out",
       0,
       0,
       "",
       {{"out", T::regular}, {"other", T::regular}},
       "out",
       "other"},
      {"a name of 250 characters",
       {},
       false,
       longname,
       0,
       0,
       "",
       {{longname, T::regular}},
       longname,
       ""},
  };
  for (const Writer& t : writers()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(t.name + ", " + c.what);
      if (c.root && geteuid() != 0) {
        std::printf("[ SKIPPED  ] %s, %s: mknod needs root\n", t.name.c_str(), c.what);
        continue;
      }
      const fs::path dir = testutil::mktempdir("veldran_out_");
      testutil::spit(dir / "in", in);
      testutil::spit(dir / "card", CARD);
      if (c.prepare) c.prepare(dir);
      // The FIFO's reader, opened before the tool opens it for writing.
      const int reader = type(dir / "out") == T::fifo && c.recselect == 0
                             ? ::open((dir / "out").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                             : -1;
      std::string err;
      const int status = t.name == "rec2nc" ? c.rec2nc : c.recselect;
      EXPECT_EQ(finish(start(t.exe, t.args("in", c.out), dir), err), status) << err;
      std::string got;  // what the FIFO's reader got
      if (reader >= 0) {
        char b[4096];
        for (ssize_t n; (n = ::read(reader, b, sizeof b)) > 0;)
          got.append(b, static_cast<std::size_t>(n));
        ::close(reader);
        if (status == 0) {
          EXPECT_TRUE(got == in) << got.size() << " bytes";  // written in place
        }
      }
      std::map<std::string, T> after = c.after;
      after["in"] = after["card"] = T::regular;
      std::map<std::string, T> left;
      for (const auto& name : names(dir)) left[name] = type(dir / name);
      EXPECT_EQ(left, after);
      if (status == 2) {
        EXPECT_TRUE(oneline(err)) << err;
        EXPECT_EQ(err.rfind(t.name + ": ", 0), 0u) << err;
        EXPECT_NE(err.find(c.refused), std::string::npos) << err;
      }
      if (!c.made.empty() && status == 0) {
        const std::string made = testutil::slurp(dir / c.made);
        EXPECT_TRUE(t.name == "recselect" ? made == in : made.substr(1, 3) == "HDF");
      }
      if (!c.kept.empty()) {
        EXPECT_EQ(testutil::slurp(dir / c.kept), older);
      }
      fs::remove_all(dir);
    }
  }
}

// A replaced OUT keeps its mode; a new one gets 0666 less the umask.
TEST(ToolsOutput, AReplacedOutKeepsItsMode) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (const Writer& t : writers()) {
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0}}) {
      SCOPED_TRACE(t.name + ", mode " + std::to_string(mode));
      const fs::path dir = testutil::mktempdir("veldran_mode_");
      testutil::spit(dir / "in", fso(9, 4));
      testutil::spit(dir / "card", CARD);
      if (mode != 0) {
        testutil::spit(dir / "out", "an older OUT\n");
        ASSERT_EQ(::chmod((dir / "out").c_str(), mode), 0);
      }
      std::string err;
      EXPECT_EQ(finish(start(t.exe, t.args("in", "out"), dir), err), 0) << err;
      struct stat st {};
      ASSERT_EQ(::stat((dir / "out").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode != 0 ? mode : 0666 & ~mask);
      fs::remove_all(dir);
    }
  }
}

// Inputs that are pipes or FIFOs are read once, from their start, read-only (a tool
// that opened one for writing too would wait for ever for its end): recinfo lists
// what it lists of the file, in either byte order (the order's sniff takes no byte
// of the pipe), recselect copies the same bytes and rec2nc exports the same values.
TEST(ToolsInput, PipesAndFifosAreReadOnce) {
  const std::vector<Pair> pairs = {{.step = 6, .n1 = 9, .n2 = 4}, {.step = 12, .n1 = 9, .n2 = 4}};
  const std::string little = recfile(pairs), big = recfile(pairs, true);
  // The command line of sh: the tool on "in" as a pipe, or as a FIFO, with a guard
  // that ends it when it waits for ever.
  const auto piped = [](const std::string& exe, const std::string& args, bool fifo) {
    const std::string guard = "exec timeout -s KILL " + std::to_string(GUARD) + " " + exe + " ";
    return fifo ? "mkfifo fifo || exit 9; cat in > fifo & " + guard + args
                : "cat in | " + guard + args;
  };
  for (const bool fifo : {false, true}) {
    const std::string src = fifo ? "fifo" : "/dev/stdin";
    for (const std::string* bytes : {&little, &big}) {
      SCOPED_TRACE(std::string(fifo ? "a FIFO" : "a pipe") + (bytes == &big ? ", big-endian" : ""));
      const Result direct = tool(RECINFO_EXE, {"in"}, {{"in", *bytes}});
      ASSERT_EQ(direct.status, 0) << direct.err;
      const Result r = tool("/bin/sh", {"-c", piped(RECINFO_EXE, src, fifo)}, {{"in", *bytes}});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, direct.out);
      const Result sel =
          tool("/bin/sh", {"-c", piped(RECSELECT_EXE, src + " out ST", fifo)}, {{"in", *bytes}});
      EXPECT_EQ(sel.status, 0) << sel.err;
      EXPECT_TRUE(sel.has("out") && sel.files.at("out") == *bytes);
    }
    if (std::string_view(REC2NC_EXE).empty()) continue;
    const Result nc = tool("/bin/sh", {"-c", piped(REC2NC_EXE, src + " out.nc card", fifo)},
                           {{"in", little}, {"card", CARD}});
    EXPECT_EQ(nc.status, 0) << nc.err;
    if (nc.status != 0) continue;
    const Result direct =
        tool(REC2NC_EXE, {"in", "out.nc", "card"}, {{"in", little}, {"card", CARD}});
    ASSERT_EQ(direct.status, 0) << direct.err;
    Nc a(nc.files.at("out.nc")), b(direct.files.at("out.nc"));
    for (const char* v : {"ST", "time", "time_bnds", "cell_area"})
      EXPECT_EQ(a.values(v), b.values(v)) << v;
  }
}

namespace {

// A file of one GRID pair whose label claims a grid of ilg1 x ilat at density npack,
// with the data record of the length the label asks for: zeros, left as a hole, so
// that the file takes next to no room.
void claim(const fs::path& path, word ilg1, word ilat, word npack) {
  const std::string one = gridfile(9, 4, {6}, 1);
  std::string label = one.substr(0, 4 + 8 * LHEAD + 4);
  label = relabel(relabel(relabel(label, 4, ilg1), 5, ilat), 7, npack);
  word IBUF[8] = {nc4to8("GRID"), 6, nc4to8("  ST"), 1, ilg1, ilat, 0, npack};
  word LEN = 0, NWDS = 0, NPACK = 0;
  lblchk(LEN, NWDS, NPACK, IBUF);
  const auto bytes = static_cast<std::int32_t>(8 * (LEN - LHEAD));
  std::ofstream f(path, std::ios::binary);
  f << label << testutil::le4(bytes);
  f.seekp(bytes, std::ios::cur);
  f << testutil::le4(bytes);
}

}  // namespace

// A label that claims a grid beyond what rec2nc exports is refused with one line
// naming the record, before anything is sized by it; a record too large for the
// memory rec2nc may have is named with its values and the memory it needs.
TEST_F(Rec2nc, GridsAndRecordsBeyondWhatItExports) {
  const fs::path dir = testutil::mktempdir("veldran_claim_");
  testutil::spit(dir / "card", CARD);
  // 10241 x 2560 points at density 32: 6.6 MB of data words, 210 MB of areas.
  claim(dir / "wide", 10241, 2560, 32);
  std::string err;
  EXPECT_EQ(finish(start(REC2NC_EXE, {"wide", "out.nc", "card"}, dir), err), 2);
  EXPECT_TRUE(oneline(err)) << err;
  EXPECT_EQ(err,
            "rec2nc: pair 1 (GRID \"ST\" step 6) is on a grid of 10241 x 2560 points, more than "
            "the 13109760 rec2nc exports (2560 rows of 5121)\n");
  std::set<std::string> left = {"card", "wide"};  // and no output, no temporary
#if defined(__SANITIZE_ADDRESS__)
  std::printf("[ SKIPPED  ] a memory limit: the sanitizers' shadow memory does not fit one\n");
#else
  // 4097 x 2048 points at density 1: 67 MB of data words in a process allowed 48 MiB.
  claim(dir / "big", 4097, 2048, 1);
  left.insert("big");
  EXPECT_EQ(finish(start(REC2NC_EXE, {"big", "out.nc", "card"}, dir, rlim_t{48} << 20), err), 2);
  EXPECT_EQ(err,
            "rec2nc: pair 1 (GRID \"ST\" step 6), 4097 x 2048 values: reading its 8390656 data "
            "words needs 67125248 bytes of memory, more than rec2nc could have\n");
#endif
  EXPECT_EQ(names(dir), left);
  fs::remove_all(dir);
}

// A card file whose first line never ends (/dev/zero) ends the export as it ends the
// program, naming the file and the bound.
TEST_F(Rec2nc, ACardLineThatNeverEnds) {
  const fs::path dir = testutil::mktempdir("veldran_zero_");
  testutil::spit(dir / "in", fso(9, 4));
  std::string err;
  EXPECT_EQ(finish(start(REC2NC_EXE, {"in", "out.nc", "/dev/zero"}, dir), err), 2);
  EXPECT_EQ(err, "rec2nc: a line of file /dev/zero has not ended within 268435456 bytes\n");
  EXPECT_EQ(names(dir), std::set<std::string>{"in"});
  fs::remove_all(dir);
}
