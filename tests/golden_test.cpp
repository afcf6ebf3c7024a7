// Golden whole runs: every output byte of the program, held by files.
//
// Each folder under tests/golden is one run:
//   in/             the files the working directory starts with (committed bytes)
//   args            the arguments after the program name, separated by blanks
//   env             optional: NAME=VALUE lines added to the clean environment
//   expect/status   the exit status
//   expect/listing  standard output
//   expect/stderr   standard error
//   expect/files/   every file the working directory holds after the run
// The test runs each case and compares all of them byte for byte; library.txt holds
// the digests of the library's means that the program does not write. With the
// environment variable VELDRAN_REGOLDEN set it writes expect/ instead: only after a
// deliberate, reviewed change of the output (scripts/regolden).
#include <gtest/gtest.h>
#include <veldran/insolation.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "harness.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::slurp;
using testutil::spit;

std::vector<fs::path> cases() {
  std::vector<fs::path> v;
  for (const auto& e : fs::directory_iterator(GOLDEN_DIR))
    if (e.is_directory()) v.push_back(e.path());
  std::sort(v.begin(), v.end());
  return v;
}

Run setup(const fs::path& dir) {
  Run run;
  std::istringstream args(slurp(dir / "args"));
  for (std::string a; args >> a;) run.args.push_back(a);
  std::istringstream env(fs::exists(dir / "env") ? slurp(dir / "env") : "");
  for (std::string l; std::getline(env, l);)
    if (const auto eq = l.find('='); eq != std::string::npos)
      run.env.emplace_back(l.substr(0, eq), l.substr(eq + 1));
  for (const auto& e : fs::directory_iterator(dir / "in"))
    run.files[e.path().filename().string()] = slurp(e.path());
  return run;
}

void regolden(const fs::path& dir, const Result& r) {
  const fs::path x = dir / "expect";
  fs::remove_all(x);
  fs::create_directories(x / "files");
  spit(x / "status", std::to_string(r.status) + "\n");
  spit(x / "listing", r.out);
  spit(x / "stderr", r.err);
  for (const auto& [name, data] : r.files) spit(x / "files" / name, data);
}

// Equal bytes, or a failure naming the first byte that differs.
void expectbytes(const std::string& what, const std::string& got, const std::string& want) {
  if (got == want) return;
  const auto at = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  ADD_FAILURE() << what << ": " << got.size() << " bytes, expected " << want.size()
                << "; first difference at byte " << (at.first - got.begin());
}

}  // namespace

TEST(GoldenRuns, EveryByteOfListingAndFiles) {
  const auto all = cases();
  ASSERT_GE(all.size(), 4u) << "no golden cases under " << GOLDEN_DIR;
  const bool write = std::getenv("VELDRAN_REGOLDEN") != nullptr;
  for (const fs::path& dir : all) {
    SCOPED_TRACE(dir.filename().string());
    if (write) {
      regolden(dir, runveldran(setup(dir)));
      continue;
    }
    // Every vector path writes the same bytes.
    for (const std::string& path : simdruns()) {
      SCOPED_TRACE(path);
      ::Run run = setup(dir);
      run.env.emplace_back("VELDRAN_SIMD", path);
      const Result r = runveldran(run);
      const fs::path x = dir / "expect";
      EXPECT_EQ(std::to_string(r.status) + "\n", slurp(x / "status"));
      EXPECT_EQ(r.out, slurp(x / "listing"));
      EXPECT_EQ(r.err, slurp(x / "stderr"));
      std::map<std::string, std::string> want;
      for (const auto& e : fs::directory_iterator(x / "files"))
        want[e.path().filename().string()] = slurp(e.path());
      for (const auto& [name, data] : want) {
        if (!r.has(name)) {
          ADD_FAILURE() << name << " is missing after the run";
          continue;
        }
        expectbytes(name, r.files.at(name), data);
      }
      for (const auto& [name, data] : r.files)
        if (!want.count(name)) ADD_FAILURE() << name << " is left by the run but not expected";
    }
  }
}

namespace {

// 64-bit FNV-1a of the bit patterns of values, least significant byte first: the
// same digest of the same doubles on every machine.
std::uint64_t digest(const std::vector<double>& values) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (const double v : values) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int b = 0; b < 64; b += 8) h = (h ^ ((bits >> b) & 0xff)) * 0x100000001b3u;
  }
  return h;
}

}  // namespace

// The library's means that no run of the program writes, held by digests of their
// bits (tests/golden/library.txt): the continuous mean on rows and at points, on each
// orbit, of each quantity, and the step mean at points. CI runs this on emulated
// processors and on aarch64 too.
TEST(GoldenRuns, TheLibrarysOtherMeans) {
  std::vector<double> lat, lon;
  for (int i = 0; i < 600; ++i) {
    lat.push_back(-90.0 + 180.0 * i / 599.0);
    lon.push_back(-400.0 + 137.508 * i);
  }
  const veldran::Grid rows = veldran::Grid::gaussian(32, 65);
  const veldran::Grid points = veldran::Grid::points(lat, lon);
  using veldran::Mean, veldran::Orbit, veldran::Quantity;
  struct Case {
    const char* name;
    const veldran::Grid& grid;
    veldran::Card card;
    veldran::Steps steps;
    Orbit orbit;
    Quantity quantity;
    Mean mean;
  };
  const Case cases[] = {
      {"rows-6hourly-legacy-fso-continuous",
       rows,
       {172, 6, 1800, 1, 1361},
       {12, 12, 8},
       Orbit::legacy,
       Quantity::fso,
       Mean::continuous},
      {"rows-6hourly-almanac-cosz-continuous",
       rows,
       {80, 3, 900, 1, 1361},
       {24, 24, 8},
       Orbit::almanac(2000),
       Quantity::cosz,
       Mean::continuous},
      {"points-daily-elements-lit-continuous-incday0",
       points,
       {300.5, 0, 3600, 0, 0},
       {24, 24, 4},
       Orbit::elements(0.05, 40.0, 90.0),
       Quantity::lit_fraction,
       Mean::continuous},
      {"points-3hourly-almanac-fso-step",
       points,
       {365, 21, 1200, 1, 1361},
       {9, 9, 8},
       Orbit::almanac(1999, veldran::Calendar::proleptic_gregorian),
       Quantity::fso,
       Mean::step},
  };
  std::ostringstream got;
  for (const Case& c : cases) {
    std::vector<double> out(static_cast<std::size_t>(c.steps.nout) * c.grid.size());
    veldran::fso(c.grid, c.card, c.steps, out, 0, -1, nullptr, 2, c.orbit, {}, c.quantity, c.mean);
    double sum = 0.0;  // in order, for a reader: the digest holds the bits
    for (const double v : out) sum = sum + v;
    char line[160];
    std::snprintf(line, sizeof line, "%s %zu %016llx %a\n", c.name, out.size(),
                  static_cast<unsigned long long>(digest(out)), sum);
    got << line;
  }
  const fs::path file = fs::path(GOLDEN_DIR) / "library.txt";
  if (std::getenv("VELDRAN_REGOLDEN") != nullptr) {
    spit(file, got.str());
    return;
  }
  EXPECT_EQ(got.str(), slurp(file));
}
