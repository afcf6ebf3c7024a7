// The program's front door: --help and --version without a file touched, and the
// lines on standard error that tell a person what went wrong where the listing, the
// output and the exit status stay as they always were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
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

// Cards out of their columns, each with the lines it writes on standard error (a
// card typed free-form reads DELT 0 and ends the run there); nothing goes into the
// listing.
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
        "veldran: the card: DELT outside 1 to 86399 seconds: DELT 0 (columns 21-30)"}},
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

// Inputs and card files a person got wrong: each run ends as it always did, with one
// line more on standard error that says why.
TEST(FrontDoor, InputsThatAreNotWhatTheyShouldBeAreNamed) {
  const std::string CARD = card("172.", "0.", "3600.", "1", "1361.");
  const std::string five = gridfile(9, 4, {6, 12, 18, 24, 30}, 1);
  const std::size_t pair = five.size() / 5;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> files;
    int status;
    std::string line;
  } cases[] = {
      {"an input name mistyped",
       {"typo.grd", "out.fso"},
       {{"Input_Cards", CARD}},
       134,
       "veldran: the input file typo.grd did not exist: opening it made it, empty"},
      {"an empty input",
       {"in.grd", "out.fso"},
       {{"in.grd", ""}, {"Input_Cards", CARD}},
       134,
       "veldran: the input file in.grd is empty"},
      {"a text file",
       {"in.grd", "out.fso"},
       {{"in.grd", "DAY GMT DELT\n172 0 3600\n"}, {"Input_Cards", CARD}},
       134,
       "veldran: the input file in.grd holds no record: its first bytes are not a record's "
       "length"},
      {"a file cut 100 bytes short",
       {"in.grd", "out.fso"},
       {{"in.grd", five.substr(0, five.size() - 100)}, {"Input_Cards", CARD}},
       0,
       "veldran: the input file in.grd is damaged or cut short at pair 5, byte offset " +
           std::to_string(4 * pair) + ": the run uses the 4 GRID records before it"},
      {"a later GRID record of another grid",
       {"in.grd", "out.fso"},
       {{"in.grd", recfile({{.step = 6, .n1 = 9, .n2 = 4},
                            {.step = 12, .n1 = 9, .n2 = 4},
                            {.step = 18, .n1 = 17, .n2 = 8}})},
        {"Input_Cards", CARD}},
       0,
       "veldran: GRID record 3 (step 18) is 17 x 8, the first 9 x 4: the output is on the "
       "first's grid (GRID records of another grid: 1 of 3)"},
      {"no Input_Cards",
       {"in.grd", "out.fso"},
       {{"in.grd", five}},
       134,
       "veldran: the card file Input_Cards did not exist: opening it made it, empty"},
      {"a card file mistyped",
       {"in.grd", "out.fso", "input=crads"},
       {{"in.grd", five}},
       134,
       "veldran: the card file crads did not exist: opening it made it, empty"},
      {"an empty card file",
       {"in.grd", "out.fso", "cards"},
       {{"in.grd", five}, {"cards", ""}},
       134,
       "veldran: the card file cards holds no card"},
      {"one GRID record",
       {"in.grd", "out.fso"},
       {{"in.grd", gridfile(9, 4, {6})}, {"Input_Cards", CARD}},
       134,
       "veldran: the input file in.grd holds one GRID record: the time axis needs two"},
      {"records of other kinds only",
       {"in.grd", "out.fso"},
       {{"in.grd", recfile({{.kind = "ZONL", .step = 6, .n1 = 9, .n2 = 4},
                            {.kind = "ZONL", .step = 12, .n1 = 9, .n2 = 4}})},
        {"Input_Cards", CARD}},
       134,
       "veldran: the input file in.grd holds records, but no GRID record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = runveldran({.args = c.args, .files = c.files});
    EXPECT_EQ(r.status, c.status);
    const auto got = notices(r);
    ASSERT_EQ(got.size(), 1u) << r.err;
    EXPECT_EQ(got[0].rfind(c.line, 0), 0u) << got[0];
  }
}

// Each refusal of the command line names the argument it objects to.
TEST(FrontDoor, CommandLineRefusalsNameTheArgument) {
  const std::map<std::string, std::string> files = {
      {"in.grd", gridfile(9, 4, {6, 12}, 1)}, {"cards", card("172.", "0.", "3600.", "1", "1361.")}};
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string line;
  } cases[] = {
      {{"in.grd", "out.fso", "cards", "in.grd"},
       -4,
       "argument 4 \"in.grd\" repeats argument 1 \"in.grd\""},
      {{"input=cards", "in.grd", "out.fso"},
       -5,
       "argument 3 \"out.fso\" binds the card file, which argument 1 \"input=cards\" bound "
       "already"},
      {{"in.grd", "out.fso", "cards", "list", "extra"},
       -2,
       "5 arguments, at most 4: argument 5 \"extra\" has no file to bind"},
      {{"in.grd", "out.fso", std::string(130, 'x')}, -7, "argument 3 \"xxxxxxxx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Result r = runveldran({.args = c.args, .files = files});
    EXPECT_EQ(r.status, 134);
    ASSERT_FALSE(r.lines().empty());
    EXPECT_EQ(r.lines().back(), termline("JCLPNT", c.code));
    const auto got = notices(r);
    ASSERT_EQ(got.size(), 1u) << r.err;
    EXPECT_EQ(got[0].rfind("veldran: the command line: " + c.line, 0), 0u) << got[0];
  }
}

// One file bound to two units, one of them written (the output or the listing), under
// any spelling: refused before anything is written, the files as they were.
TEST(FrontDoor, OneFileBoundTwiceIsRefused) {
  const std::string in = gridfile(9, 4, {6, 12}, 1);
  const std::string CARD = card("172.", "0.", "3600.", "1", "1361.");
  const auto links = [](const std::filesystem::path& dir) {
    std::filesystem::create_symlink("in.grd", dir / "sym.grd");
    std::filesystem::create_hard_link(dir / "in.grd", dir / "hard.grd");
  };
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"in.grd", "./in.grd", "cards"},
       "argument 2 \"./in.grd\" is the same file as argument 1 \"in.grd\""},
      {{"in.grd", "sym.grd", "cards"},
       "argument 2 \"sym.grd\" is the same file as argument 1 \"in.grd\""},
      {{"in.grd", "hard.grd", "cards"},
       "argument 2 \"hard.grd\" is the same file as argument 1 \"in.grd\""},
      {{"in.grd", "out.fso", "cards", "output=./in.grd"},
       "argument 4 \"output=./in.grd\" is the same file as argument 1 \"in.grd\""},
      {{"in.grd", "out.fso", "cards", "./out.fso"},
       "argument 4 \"./out.fso\" is the same file as argument 2 \"out.fso\""},
      {{"in.grd", "./cards", "cards"},
       "argument 3 \"cards\" is the same file as argument 2 \"./cards\""},
      {{"in.grd", "Input_Cards"},
       "the card file Input_Cards is the same file as argument 2 \"Input_Cards\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Result r = runveldran({.args = c.args,
                                 .files = {{"in.grd", in}, {"cards", CARD}, {"Input_Cards", CARD}},
                                 .prepare = links});
    EXPECT_EQ(r.status, 134);
    ASSERT_FALSE(r.lines().empty());
    EXPECT_EQ(r.lines().back(), termline("JCLPNT", -8));
    const auto got = notices(r);
    ASSERT_EQ(got.size(), 1u) << r.err;
    EXPECT_EQ(got[0].rfind("veldran: the command line: " + c.line, 0), 0u) << got[0];
    // The listing (on standard output: never the file refused) names both, first
    // bound first.
    const std::string SAME = " is the same file as ";
    const std::size_t at = c.line.find(SAME);
    ASSERT_NE(at, std::string::npos);
    ASSERT_GE(r.lines().size(), 2u);
    EXPECT_EQ(r.lines()[r.lines().size() - 2],
              " ONE FILE BOUND TWICE: " + c.line.substr(at + SAME.size()) + " AND " +
                  c.line.substr(0, at));
    EXPECT_EQ(r.files.at("in.grd"), in);
    EXPECT_EQ(r.files.at("cards"), CARD);
    EXPECT_EQ(r.files.at("Input_Cards"), CARD);
  }
}

// An output that is a FIFO is opened write-only: with no reader the run ends at once
// naming it, where read-write it took the records and gave them to no one (status 0)
// or waited for ever; /dev/null serves the output and the listing.
TEST(FrontDoor, OutputsThatAreNotFiles) {
  const std::map<std::string, std::string> files = {
      {"in.grd", gridfile(9, 4, {6, 12}, 1)}, {"cards", card("172.", "0.", "3600.", "1", "1361.")}};
  const auto fifo = [](const std::filesystem::path& dir) {
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  };
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"in.grd", "pipe", "cards"}, {"in.grd", "out.fso", "cards", "output=pipe"}}) {
    SCOPED_TRACE(args[1] + " " + args.back());
    const Result r = runveldran({.args = args, .files = files, .prepare = fifo});
    EXPECT_NE(r.err.find("pipe: No such device or address"), std::string::npos) << r.err;
    if (args.size() == 3) {
      EXPECT_EQ(r.status, 2);
    } else {
      EXPECT_EQ(r.status, 0);  // the listing stays on standard output
    }
  }
  const Result r =
      runveldran({.args = {"in.grd", "/dev/null", "cards", "output=/dev/null"}, .files = files});
  EXPECT_EQ(r.status, 0) << r.err;
}

// A reader that takes one byte of the output and goes away: the run ends through
// RECPUT at its next write, where read-write it kept the pipe open itself and, the
// pipe full, waited for ever. The output (some 1.5 MB) is many times a pipe's room.
TEST(FrontDoor, OutputReaderThatGoesAway) {
  int reader = -1;
  std::thread take;
  const auto withreader = [&](const std::filesystem::path& dir) {
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    reader = ::open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    take = std::thread([&reader] {
      pollfd p{reader, POLLIN, 0};
      char c = 0;
      while (::poll(&p, 1, -1) == 1 && ::read(reader, &c, 1) < 0) {
      }
      ::close(reader);
    });
  };
  const Result r =
      runveldran({.args = {"in.grd", "pipe", "cards"},
                  .files = {{"in.grd", gridfile(193, 96, {6, 12, 18, 24, 30, 36, 42, 48, 54, 60})},
                            {"cards", card("172.", "0.", "3600.", "1", "1361.")}},
                  .prepare = withreader});
  if (take.joinable()) take.join();
  EXPECT_EQ(r.status, 134) << r.err;
  ASSERT_FALSE(r.lines().empty());
  const std::string end = r.lines().back();
  EXPECT_TRUE(end == termline("RECPUT", -1) || end == termline("RECPUT", -2)) << end;
  EXPECT_EQ(r.err.rfind("veldran: cannot write file pipe: Broken pipe (RECPUT ", 0), 0u) << r.err;
}

// Arguments in the wrong order: an existing output that holds something else than
// FSO records is refused before a byte of it (or of Input_Cards) changes; the files
// a run may overwrite are written as ever.
TEST(FrontDoor, OutputThatHoldsOtherDataIsRefused) {
  const std::string grid = gridfile(9, 4, {6, 12}, 1);
  const std::string cards = card("172.", "0.", "3600.", "1", "1361.");
  const std::string fso = oldoutput();
  const std::string bigfso = recfile({{.step = 1, .n1 = 3, .n2 = 2, .name = " FSO"}}, true);
  const std::string inputcards = cards + "+W 00 next program\n" + cards;
  const std::string refusal =
      ": nothing written; remove it to write there, or check the order of the arguments "
      "(veldran INPUT OUTPUT CARDS)";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> files;
    std::string line;  // the notice, or "" for a run written as ever
  };
  // A run in order, over an output that holds old.
  const auto over = [&](const char* what, const std::string& old, const std::string& line) {
    return Case{what,
                {"in.grd", "out.fso", "cards"},
                {{"in.grd", grid}, {"cards", cards}, {"out.fso", old}},
                line};
  };
  const Case cases[] = {
      {"the output and the input swapped",
       {"out.fso", "in.grd", "cards"},
       {{"out.fso", fso}, {"in.grd", grid}, {"cards", cards}},
       "veldran: the output file in.grd holds records of another field: pair 1 is GRID ST at "
       "step 6" +
           refusal},
      {"the card file given as the output",
       {"in.grd", "cards"},
       {{"in.grd", grid}, {"cards", cards}, {"Input_Cards", inputcards}},
       "veldran: the output file cards holds text, no labelled records (it begins \"" +
           cards.substr(0, 40) + "\")" + refusal},
      over("a file of other bytes", std::string("\x01\x02\x03\xff", 4),
           "veldran: the output file out.fso holds no labelled records (its first bytes are no "
           "record's length)" +
               refusal),
      over("an empty output", "", ""),
      over("an earlier output", fso, ""),
      over("an earlier output cut short by a killed run", fso + fso.substr(0, fso.size() - 9), ""),
      over("an earlier output cut within its first data record (a full disk)", fso.substr(0, 100),
           ""),
      over("an earlier output cut within its first label", fso.substr(0, 40), ""),
      over("an earlier output in the other byte order", bigfso, ""),
      over("a record file of another field in the other byte order",
           recfile({{.step = 6, .n1 = 9, .n2 = 4}}, true),
           "veldran: the output file out.fso holds labelled records of another field or another "
           "byte order" +
               refusal),
      {"not a regular file",
       {"in.grd", "/dev/null", "cards"},
       {{"in.grd", grid}, {"cards", cards}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = runveldran({.args = c.args, .files = c.files});
    if (c.line.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      continue;
    }
    EXPECT_EQ(r.status, 134);
    EXPECT_EQ(notices(r), std::vector<std::string>{c.line});
    const auto l = r.lines();
    ASSERT_EQ(l.size(), 3u) << r.out;  // the command line, the refusal, the end
    EXPECT_EQ(l[1], " THE OUTPUT FILE HOLDS OTHER DATA THAN FSO RECORDS: NOTHING WRITTEN");
    EXPECT_EQ(l[2], termline("VELDRAN", -9));
    for (const auto& [name, bytes] : c.files) EXPECT_EQ(r.files.at(name), bytes) << name;
    EXPECT_FALSE(r.has("Ftn_Unit_5")) << "the card section was cut";
  }
}

// Every run the program refuses says why on standard error, in one line that names
// the values and, where there is one, the way on; the listing is as it was.
TEST(FrontDoor, EveryRefusalSaysWhyOnStandardError) {
  const std::string cards = card("172.", "0.", "3600.", "1", "1361.");
  // The first label's density word (word 8, after the record's 4-byte length) made 33.
  std::string density33 = gridfile(9, 4, {6, 12}, 1);
  const word d33 = 33;
  std::memcpy(density33.data() + 4 + 7 * 8, &d33, sizeof d33);
  struct Case {
    const char* what;
    std::string input, cards;
    word code;
    std::string line;  // the start of the last notice
    const char* routine = "VELDRAN";
  } cases[] = {
      {"a card typed free-form: DELT 0", gridfile(9, 4, {6, 12}), "1 6 1800 1 1361\n", -1,
       "veldran: the card: DELT outside 1 to 86399 seconds: DELT 0 (columns 21-30)"},
      {"DELT 0.4", gridfile(9, 4, {6, 12}), card("172.", "0.", "0.4", "1"), -1,
       "veldran: the card: DELT outside 1 to 86399 seconds: DELT 0.4 (columns 21-30)"},
      {"a negative DELT", gridfile(9, 4, {6, 12}), card("172.", "0.", "-900.", "1"), -1,
       "veldran: the card: DELT outside 1 to 86399 seconds: DELT -900 (columns 21-30)"},
      {"DELT of a day", gridfile(9, 4, {6, 12}), card("172.", "0.", "86400.", "1"), -1,
       "veldran: the card: DELT outside 1 to 86399 seconds: DELT 86400 (columns 21-30)"},
      {"an interval before step 0", gridfile(9, 4, {6, 18}), cards, -3,
       "veldran: the first GRID record is at step 6, fewer than the 12 steps of one interval"},
      {"a T85 grid", gridfile(257, 128, {12, 24}, 2), cards, -5,
       "veldran: the first GRID record's grid is 257 x 128 (points a row x rows): veldran takes "
       "2 to 96 rows, 2 or more points a row and at most 18528 points; the library and the "
       "Python package take Gaussian grids of up to 2560 rows"},
      {"two fields a step",
       recfile({{.step = 6, .n1 = 9, .n2 = 4}, {.step = 6, .n1 = 9, .n2 = 4, .name = "  TT"}}),
       cards, -6,
       "veldran: the steps of the first two GRID records, 6 and 6, do not increase: the input "
       "holds more than one field a step, and veldran takes its time axis from one (recselect "
       "IN OUT NAME copies the records of one field)"},
      {"a time axis beyond a word", gridfile(9, 4, {word{1} << 62, 3 * (word{1} << 61)}), cards, -7,
       "veldran: the time axis leaves the range of a 64-bit word"},
      {"more records than a disk holds",
       recfile({{.step = 6, .n1 = 9, .n2 = 4},
                {.step = 12, .n1 = 9, .n2 = 4},
                {.kind = "ZONL", .step = word{1} << 60, .n1 = 9, .n2 = 4}}),
       cards, -8, "veldran: the 192153584101141162 output records need "},
      {"a record beyond the program's buffer", gridfile(193, 97, {6, 12}, 1), cards, -1,
       "veldran: the data record of GRID at step 6 (193 x 97) holds 18721 words, more than the "
       "18528 the program's buffer holds",
       "RECGET"},
      {"a density beyond 32", density33, cards, -1,
       "veldran: a record label (GRID at step 6) asks for packing density 33, beyond 32: is the "
       "file damaged, or not a file of labelled records?",
       "LBLCHK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = runveldran({.args = {"in.grd", "out.fso", "cards"},
                                 .files = {{"in.grd", c.input}, {"cards", c.cards}}});
    EXPECT_EQ(r.status, 134);
    ASSERT_FALSE(r.lines().empty());
    EXPECT_EQ(r.lines().back(), termline(c.routine, c.code));
    const auto got = notices(r);
    ASSERT_FALSE(got.empty()) << r.err;
    EXPECT_EQ(got.back().rfind(c.line, 0), 0u) << got.back();
    EXPECT_EQ(r.files.at("out.fso"), "");
  }
}

// A failure of the person's making is one line that names the file or field and the
// reason, status 2, no call stack; a fault of the program still reports its stack,
// with the routines' names as the source spells them.
TEST(FrontDoor, OrdinaryFailuresAreOneLine) {
  const std::string grid = gridfile(9, 4, {6, 12}, 1);
  const std::string cards = card("172.", "0.", "3600.", "1", "1361.");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> files;
    std::string line;
  } cases[] = {
      {"an output in a folder that is not there",
       {"in.grd", "nodir/out.fso", "cards"},
       {{"in.grd", grid}, {"cards", cards}},
       "veldran: cannot open file nodir/out.fso: No such file or directory"},
      {"a card field that is not a number",
       {"in.grd", "out.fso", "cards"},
       {{"in.grd", grid}, {"cards", card("172.", "0.", "18OO.", "1")}},
       "veldran: cannot read DELT from card columns 21-30 \"     18OO.\": not a number"},
      {"a record file given as the card",
       {"in.grd", "out.fso", "copy.grd"},
       {{"in.grd", grid}, {"copy.grd", grid}},
       "veldran: the card file copy.grd looks like a file of labelled records, not a card: check "
       "the order of the arguments (veldran INPUT OUTPUT CARDS)"},
      {"a card value no word holds",
       {"in.grd", "out.fso", "cards"},
       {{"in.grd", grid}, {"cards", card("1E30", "0.", "1800.", "1")}},
       "veldran: DAY of 1.000000E+30 does not fit an integer word"},
      {"a card line that never ends",
       {"in.grd", "out.fso", "/dev/zero"},
       {{"in.grd", grid}},
       "veldran: a line of file /dev/zero has not ended within 268435456 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = runveldran({.args = c.args, .files = c.files});
    EXPECT_EQ(r.status, 2);
    // The last line on standard error (warnings about the card may stand before it).
    ASSERT_GE(r.err.size(), c.line.size() + 1) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - c.line.size() - 1), c.line + "\n") << r.err;
    EXPECT_EQ(r.err.find("Call stack"), std::string::npos) << r.err;
  }
  // A SOLARC whose flux overflows traps: the program's own fault.
  const Result r = runveldran(
      {.args = {"in.grd", "out.fso", "cards"},
       .files = {{"in.grd", grid}, {"cards", card("172.", "0.", "3600.", "1", "1.7E308")}}});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("floating-point exception: overflow\nCall stack:\n", 0), 0u) << r.err;
  // The run's routine (main only forwards to it, and a tail call may leave no frame).
  EXPECT_NE(r.err.find("veldranrun(int, char**, bool)+0x"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("recordflux("), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("_Z"), std::string::npos) << "a mangled name\n" << r.err;
}

// Inputs that are pipes, and work files a person could have planted links at.
TEST(FrontDoor, PipesAndPlantedLinks) {
  std::signal(SIGPIPE, SIG_IGN);  // a writer of a FIFO whose reader went away
  const std::string grid = gridfile(9, 4, {6, 12}, 1);
  const std::string cards = card("172.", "0.", "3600.", "1", "1361.");
  // The reference: the same run from files.
  const Result ref = runveldran(
      {.args = {"in.grd", "out.fso", "cards"}, .files = {{"in.grd", grid}, {"cards", cards}}});
  ASSERT_EQ(ref.status, 0) << ref.err;

  // A card file that is a FIFO is read once: the run is the same.
  const auto cardfifo = [&](const std::filesystem::path& dir) {
    ASSERT_EQ(::mkfifo((dir / "cardpipe").c_str(), 0600), 0);
    std::thread([p = dir / "cardpipe", cards] { testutil::spit(p, cards); }).detach();
  };
  const Result fromfifo = runveldran({.args = {"in.grd", "out.fso", "cardpipe"},
                                      .files = {{"in.grd", grid}},
                                      .prepare = cardfifo});
  EXPECT_EQ(fromfifo.status, 0) << fromfifo.err;
  EXPECT_TRUE(fromfifo.files.at("out.fso") == ref.files.at("out.fso"));

  // An input that is a FIFO is refused at once, not waited on for ever.
  const auto inputfifo = [&](const std::filesystem::path& dir) {
    ASSERT_EQ(::mkfifo((dir / "inpipe").c_str(), 0600), 0);
    std::thread([p = dir / "inpipe", grid] { testutil::spit(p, grid); }).detach();
  };
  const auto nowriter = [&](const std::filesystem::path& dir) {
    ASSERT_EQ(::mkfifo((dir / "inpipe").c_str(), 0600), 0);
  };
  using Prepare = std::function<void(const std::filesystem::path&)>;
  for (const Prepare& prepare : {Prepare(inputfifo), Prepare(nowriter)}) {
    const Result pipein = runveldran(
        {.args = {"inpipe", "out.fso", "cards"}, .files = {{"cards", cards}}, .prepare = prepare});
    EXPECT_EQ(pipein.status, 2);
    EXPECT_EQ(pipein.err,
              "veldran: the input file inpipe is a pipe or FIFO: veldran reads its input again "
              "from the start, so it takes a file (for example: zcat in.grd.gz > in.grd)\n");
    EXPECT_EQ(pipein.files.at("cards"), cards);
  }

  // A device that holds no record is said to be one.
  const Result dev =
      runveldran({.args = {"/dev/urandom", "out.fso", "cards"}, .files = {{"cards", cards}}});
  EXPECT_EQ(dev.status, 134);
  EXPECT_NE(dev.err.find("veldran: the input file /dev/urandom is not a regular file and holds "
                         "no labelled record"),
            std::string::npos)
      << dev.err;

  // Links planted at the program's work files: the files they point at keep their
  // bytes, and the run is the same.
  for (const char* name : {"Ftn_Unit_5", "Scratch"}) {
    SCOPED_TRACE(name);
    for (const bool hard : {false, true}) {
      SCOPED_TRACE(hard ? "hard link" : "symbolic link");
      const auto plant = [&](const std::filesystem::path& dir) {
        if (hard)
          std::filesystem::create_hard_link(dir / "victim", dir / name);
        else
          std::filesystem::create_symlink("victim", dir / name);
      };
      const Result r = runveldran({.args = {"in.grd", "out.fso"},
                                   .files = {{"in.grd", grid},
                                             {"victim", "precious"},
                                             {"Input_Cards", cards + "+W 00\n" + cards}},
                                   .prepare = plant});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.files.at("victim"), "precious");
      EXPECT_TRUE(r.files.at("out.fso") == ref.files.at("out.fso"));
    }
  }
  // The default file of a unit the run writes, a link: refused, not followed. Of a
  // unit it only reads, a link gives the unit its data, as job scripts do.
  const Result linkedout =
      runveldran({.args = {"in.grd", "_", "cards"},
                  .files = {{"in.grd", grid}, {"cards", cards}, {"victim", "precious"}},
                  .prepare = [](const std::filesystem::path& dir) {
                    std::filesystem::create_symlink("victim", dir / "Ftn_Unit_2");
                  }});
  EXPECT_EQ(linkedout.status, 2);
  EXPECT_EQ(linkedout.err,
            "veldran: Ftn_Unit_2 is a link: veldran makes this file itself and writes no file "
            "through a link; name the file on the command line, or remove the link\n");
  EXPECT_EQ(linkedout.files.at("victim"), "precious");
  const Result linkedin =
      runveldran({.args = {"_", "out.fso", "cards"},
                  .files = {{"in.grd", grid}, {"cards", cards}},
                  .prepare = [](const std::filesystem::path& dir) {
                    std::filesystem::create_symlink("in.grd", dir / "Ftn_Unit_1");
                  }});
  EXPECT_EQ(linkedin.status, 0) << linkedin.err;
  EXPECT_TRUE(linkedin.files.at("out.fso") == ref.files.at("out.fso"));
}
