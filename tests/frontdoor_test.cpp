// The program's front door: --help and --version without a file touched, and the
// lines on standard error that tell a person what went wrong where the listing, the
// output and the exit status stay as they always were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fields.h"
#include "tests/harness.h"

namespace {

// The lines of standard error that the program's notices make.
std::vector<std::string> notices(const Result& r) {
  std::vector<std::string> v;
  std::size_t a = 0;
  while (a < r.err.size()) {
    const std::size_t b = r.err.find('\n', a);
    const std::string line = r.err.substr(a, b == std::string::npos ? std::string::npos : b - a);
    if (line.rfind("veldran: ", 0) == 0) v.push_back(line);
    if (b == std::string::npos) break;
    a = b + 1;
  }
  return v;
}

}  // namespace

TEST(FrontDoor, HelpAndVersionOpenNothing) {
  struct Case {
    const char* arg;
    const char* says;
  } cases[] = {{"--help", "usage: veldran [INPUT [OUTPUT [CARDS [LISTING]]]]"},
               {"--version", "veldran (VELDRAN) "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    const Result r = runveldran({.args = {c.arg}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(c.says, 0), 0u) << r.out;
    EXPECT_TRUE(r.files.empty()) << r.files.begin()->first;
    EXPECT_EQ(r.err, "");
  }
  // Beside other arguments it is a file name, as it always was.
  const Result r = runveldran({.args = {"in.grd", "--help"},
                               .files = {{"in.grd", gridfile(9, 4, {6, 12}, 1)},
                                         {"Input_Cards", card("172.", "0.", "3600.", "1")}}});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.has("--help"));
}

// Cards the program reads all the same, each with the lines it now writes on
// standard error; the listing and the output do not change.
TEST(FrontDoor, CardsOutOfTheirColumnsAreNamed) {
  struct Case {
    const char* what;
    std::string card;
    std::vector<std::string> lines;  // the start of each notice, in order
  } cases[] = {
      {"in its columns", card("172.", "0.", "3600.", "1", "1361."), {}},
      {"typed free-form: DAY 113, GMT 61, DELT 0",
       "172 0 3600 1 1361",
       {"veldran: the card: digits in columns 1-10 (\"172 0 3600\")",
        "veldran: the card: DAY in columns 11-15 (\" 1 13\") has blanks between",
        "veldran: the card: GMT 61 is outside 0 to 24 hours",
        "veldran: the card: DELT 0 is not a positive number of seconds"}},
      {"a value past column 45",
       card("172.", "0.", "3600.", "1", "1361.").substr(0, 45) + "    1361.\n",
       {"veldran: the card: digits past column 45 (\"    1361.\")"}},
      {"DAY 0, GMT 25",
       card("0.", "25.", "3600.", "1"),
       {"veldran: the card: DAY 0 is outside 1 to 366",
        "veldran: the card: GMT 25 is outside 0 to 24 hours"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r =
        runveldran({.args = {"in.grd", "out.fso"},
                    .files = {{"in.grd", gridfile(9, 4, {6, 12}, 1)}, {"Input_Cards", c.card}}});
    const auto got = notices(r);
    ASSERT_EQ(got.size(), c.lines.size()) << r.err;
    for (std::size_t k = 0; k < got.size(); ++k)
      EXPECT_EQ(got[k].rfind(c.lines[k], 0), 0u) << got[k];
    EXPECT_EQ(r.out.find("veldran:"), std::string::npos) << "a notice in the listing";
  }
}
