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
// The test runs each case and compares all of them byte for byte. With the
// environment variable VELDRAN_REGOLDEN set it writes expect/ instead: only after a
// deliberate, reviewed change of the output (scripts/regolden).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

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
