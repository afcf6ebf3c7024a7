// The tools around veldran: recinfo on inputs and outputs, rec2nc read back through
// netCDF-C, and the files rec2nc writes as the climate toolchain (CDO, xarray,
// ncdump) sees them. A test of an outside tool says that it skipped when the tool is
// missing; .ci/run installs them. The rec2nc tests skip in a build without rec2nc
// (REC2NC_EXE empty, VELDRAN_HAVE_NETCDF 0).
#include <gtest/gtest.h>
#if VELDRAN_HAVE_NETCDF
#include <netcdf.h>
#endif

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string_view>

#include "fields.h"
#include "geometry/geometry.h"
#include "harness.h"
#include "include/eccent.h"
#include "records/records.h"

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

// The output of veldran on a grid, with its card.
std::string fso(word ilg1, word ilat) {
  const Result r =
      runveldran({.args = {"in.grd", "out.fso", "card"},
                  .files = {{"in.grd", gridfile(ilg1, ilat, {12, 24, 36})}, {"card", CARD}}});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return r.files.at("out.fso");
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
      const bool labelcut = c.line.find("label") != std::string::npos;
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

  // Time: day 172 (day 1 is 1 January) at 06, 12 and 18 UTC, each the end of six hours.
  const auto time = f.values("time"), tb = f.values("time_bnds");
  ASSERT_EQ(time.size(), 3u);
  for (std::size_t t = 0; t < 3; ++t) {
    EXPECT_EQ(time[t], 171 * 86400.0 + 6 * 3600.0 * double(t + 1));
    EXPECT_EQ(tb[2 * t], time[t] - 6 * 3600.0);
    EXPECT_EQ(tb[2 * t + 1], time[t]);
  }
}

// The stamps come from the run's own time axis: whole days of DAY (a fractional
// DAY moves only the Sun) and GMT in whole seconds; a card and steps the program
// would refuse are refused.
TEST_F(Rec2nc, StampsFromTheRunsTimeAxis) {
  const std::string out = fso(9, 4);
  // DAY 172.7 and GMT 6.001 (21603.6 s): day 172 from 21603 s.
  const Result r =
      tool(REC2NC_EXE, {"out.fso", "out.nc", "card"},
           {{"out.fso", out}, {"card", card("172.7", "6.001", "1800.", "1", "1361.")}});
  ASSERT_EQ(r.status, 0) << r.err;
  Nc f(r.files.at("out.nc"));
  const auto time = f.values("time");
  ASSERT_EQ(time.size(), 3u);
  for (std::size_t t = 0; t < 3; ++t)
    EXPECT_EQ(time[t], 171 * 86400.0 + 21603.0 + 6 * 3600.0 * double(t));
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
  EXPECT_NE(r.out.find("(3, 48, 64) 0001-06-21 06:00:00"), std::string::npos) << r.out;
}
