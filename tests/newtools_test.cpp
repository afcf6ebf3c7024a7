// mkcard (the input card from its values, and how the program reads a card),
// recselect (one field of a file of record pairs) and the --help and --version of
// the tools, each checked against what veldran itself does with their files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/timeaxis.h"
#include "fields.h"
#include "harness.h"
#include "veldran/version.h"

namespace {

namespace fs = std::filesystem;

Result run(const char* exe, std::vector<std::string> args,
           std::map<std::string, std::string> files = {},
           std::function<void(const fs::path&)> prepare = {}) {
  return runveldran(
      {.args = std::move(args), .files = std::move(files), .exe = exe, .prepare = prepare});
}

// The card as the program reads it (the fields are known to read).
Cardvalues readcard(const std::string& line) {
  Cardvalues C;
  const Cardfail F = cardreadline(line, C);
  EXPECT_FALSE(F) << cardfailtext(line, F);
  return C;
}

// The listing line in which veldran echoes the card C.
std::string echo(const Cardvalues& C) {
  Line l;
  l.text(" DAY,GMT,DELT,INCDAY,SOLARC...").f(C.DAY, 10, 2).f(C.GMT, 10, 2).f(C.DELT, 10, 2);
  l.i(C.INCDAY, 6).es(solarconstant(C.SOLARC), 12, 4);
  return std::string(l.view());
}

// veldran's listing line that begins with head, or "" when there is none.
std::string listed(const Result& r, const std::string& head) {
  for (const std::string& l : r.lines())
    if (l.rfind(head, 0) == 0) return l;
  return "";
}

// Two GRID steps six apart: a run every card below makes with a step of NT3 = 6.
const std::string GRID2 = gridfile(9, 4, {6, 12});

}  // namespace

// The card holds each value, in its columns and in the shortest text, that the
// program reads back bit for bit; veldran echoes those values.
TEST(ToolsMkcard, CardsReadBackAsTheirValues) {
  struct Case {
    std::vector<std::string> args;
    std::string card;
  } cases[] = {
      {{"172", "0", "1800", "1", "1361"}, "            172    0      1800    1      1361"},
      {{"364.5", "23.75", "900.7", "0", "1367.5"}, "          364.523.75     900.7    0    1367.5"},
      {{"172", "6", "1800"}, "            172    6      1800    1         0"},  // the defaults
      {{"1", "0.5", "60", "-1", "1.5e-7"}, "              1   .5        60   -1     15E-8"},
      {{"032.250", "1e1", "3600.000", "+2", "1E22"},
       "          32.25   10      3600    2      1E22"},
      {{"0.1", "-0", "1.3", "1", "5e-324"}, "             .1   -0       1.3    1    5E-324"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    const Result r = run(MKCARD_EXE, c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.card + "\n");
    const Cardvalues C = readcard(c.card);
    const double given[] = {std::strtod(c.args[0].c_str(), nullptr),
                            std::strtod(c.args[1].c_str(), nullptr),
                            std::strtod(c.args[2].c_str(), nullptr),
                            c.args.size() > 4 ? std::strtod(c.args[4].c_str(), nullptr) : 0.0};
    EXPECT_BITEQ(C.DAY, given[0]);
    EXPECT_BITEQ(C.GMT, given[1]);
    EXPECT_BITEQ(C.DELT, given[2]);
    EXPECT_BITEQ(C.SOLARC, given[3]);
    EXPECT_EQ(C.INCDAY, c.args.size() > 3 ? std::atoll(c.args[3].c_str()) : 1);
    const Result v = runveldran(
        {.args = {"in.grd", "out.fso", "card"}, .files = {{"in.grd", GRID2}, {"card", r.out}}});
    EXPECT_EQ(listed(v, " DAY,GMT"), echo(C)) << v.out;
  }
}

// A value no text of its field gives: one line naming it, status 2 and no card.
TEST(ToolsMkcard, ValuesThatCannotBeWritten) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"1000.25", "0", "1800"},
       "DAY 1000.25 cannot be written in columns 11-15: its shortest exact form \"1000.25\" takes "
       "7 columns, the field 5"},
      {{"172", "abc", "1800"}, "GMT abc cannot be written in columns 16-20: not a number"},
      {{"172", "0", "1800x"}, "DELT 1800x cannot be written in columns 21-30: not a number"},
      {{"172", "0", ".1234567891"},
       "DELT .1234567891 cannot be written in columns 21-30: its shortest exact form "
       "\".1234567891\" takes 11 columns, the field 10"},
      {{"172", "0", "1800", "1.5"},
       "INCDAY 1.5 cannot be written in columns 31-35: not a whole number, and the field holds an "
       "integer"},
      {{"172", "0", "1800", "100000"},
       "INCDAY 100000 cannot be written in columns 31-35: its shortest exact form \"100000\" takes "
       "6 columns, the field 5"},
      {{"172", "0", "1800", "1", "1e400"},
       "SOLARC 1e400 cannot be written in columns 36-45: beyond the largest real"},
      {{"172", "0", "nan"}, "DELT nan cannot be written in columns 21-30: not a finite number"},
      {{"172", "0", "1e-400"},
       "DELT 1e-400 cannot be written in columns 21-30: below the smallest "
       "real"},
      // Cards the program refuses: a model step of no whole second, or of a day.
      {{"172", "0", "0.4"},
       "DELT outside 1 to 86399 seconds (DELT 0.4): veldran refuses the card (VELDRAN -1); no "
       "card written"},
      {{"172", "0", "-5"},
       "DELT outside 1 to 86399 seconds (DELT -5): veldran refuses the card (VELDRAN -1); no "
       "card written"},
      {{"172", "0", "86400"},
       "DELT outside 1 to 86399 seconds (DELT 86400): veldran refuses the card (VELDRAN -1); no "
       "card written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Result r = run(MKCARD_EXE, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "mkcard: " + c.line + "\n");
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"172", "0"}, {"1", "2", "3", "4", "5", "6"}, {"--explain"}}) {
    const Result r = run(MKCARD_EXE, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("usage: mkcard DAY GMT DELT", 0), 0u) << r.err;
  }
}

// What looks wrong in the card written is said as the program would say it; the
// card is written all the same.
TEST(ToolsMkcard, WarnsAsTheProgramWarns) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> about;  // the fields the warnings name
  } cases[] = {
      {{"172", "25", "1800"}, {"GMT 25"}},
      {{"400", "0", "1800"}, {"DAY 400"}},
      {{"172", "0", "1800"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
    const Result r = run(MKCARD_EXE, c.args);
    EXPECT_EQ(r.status, 0);
    const std::string card = r.out.substr(0, r.out.find('\n'));
    std::string want;
    for (const std::string& w : cardwarnings(card, readcard(card)))
      want += "mkcard: the card: " + w + "\n";
    EXPECT_EQ(r.err, want);
    for (const std::string& a : c.about) EXPECT_NE(r.err.find(a), std::string::npos) << a;
    EXPECT_EQ(c.about.empty(), r.err.empty());
  }
}

// --explain reads a card as the program does: a card typed free-form is read by
// columns (DAY 113, GMT 61), as veldran's echo of the same card shows; a field that
// cannot be read is the one veldran stops at.
TEST(ToolsMkcard, ExplainReadsTheCardAsTheProgramDoes) {
  const std::string freeform = "172 0 3600 1 1361\n";
  // A carriage return before the newline is not part of the card; the first line is.
  std::string crlf = card("172.", "6.001", "1800.5", "1", "1.367E3");
  crlf.insert(crlf.size() - 1, "\r");
  crlf += "next line\n";
  struct Case {
    const char* what;
    std::string card;
    int status;
    std::vector<std::string> lines;  // lines of standard output, each found whole
    std::string err;                 // standard error after "mkcard: "
  } cases[] = {
      {"typed free-form",
       freeform,
       0,
       {"DAY     columns 11-15  \" 1 13\"       113",
        "GMT     columns 16-20  \"61   \"       61: GMT x 3600 used as 219600 whole seconds "
        "(truncated)",
        "DELT    columns 21-30  \"          \"  0: less than one whole second, the program ends "
        "with code -1 (DELT outside 1 to 86399 seconds)",
        "INCDAY  columns 31-35  \"     \"       0: the day stays fixed for the whole run",
        "SOLARC  columns 36-45  \"          \"  0: 0 or less, the program uses 1370",
        "warning: GMT 61 is outside 0 to 24 hours"},
       ""},
      {"fractions of a second",
       crlf,
       0,
       {"GMT     columns 16-20  \"6.001\"       6.001: GMT x 3600 used as 21603 whole seconds "
        "(truncated)",
        "DELT    columns 21-30  \"    1800.5\"  1800.5: used as 1800 whole seconds (truncated)",
        "INCDAY  columns 31-35  \"    1\"       1: the day advances at midnight",
        "SOLARC  columns 36-45  \"   1.367E3\"  1367",
        "the first record: the mean over the NT3 model steps of 1800 s that end at DAY 172, GMT "
        "6.001 (its step); NT3, the steps between the first two GRID records, comes from the "
        "input"},
       ""},
      {"a step of a day",
       card("172.", "0.", "86399.6", "1"),
       0,
       {"DELT    columns 21-30  \"   86399.6\"  86399.6: rounded to the nearest second a day or "
        "more, the program ends with code -1 (DELT outside 1 to 86399 seconds)"},
       ""},
      {"values beyond a word",
       card("172.", "1E30", "-1E30", "1"),
       0,
       {"GMT     columns 16-20  \" 1E30\"       1e+30: GMT x 3600 = 3.6e+33 seconds, beyond a "
        "64-bit word, status 2",
        "DELT    columns 21-30  \"     -1E30\"  -1e+30: less than one whole second, the program "
        "ends with code -1 (DELT outside 1 to 86399 seconds)"},
       ""},
      {"a field that is not a number",
       card("1x2", "0.", "1800.", "1"),
       2,
       {"DAY     columns 11-15  \"  1x2\"       cannot be read: not a number"},
       "cannot read DAY from card columns 11-15 \"  1x2\": not a number; the program stops "
       "there (status 2)"},
      // The line ends inside the field: the table shows the field's columns, the
      // program's words only what the line holds of them.
      {"a line that ends inside a field",
       "          172.    0.   18x\n",
       2,
       {"DELT    columns 21-30  \"   18x    \"  cannot be read: not a number",
        "INCDAY  columns 31-35  \"     \"       0: the day stays fixed for the whole run"},
       "cannot read DELT from card columns 21-30 \"   18x\": not a number; the program stops "
       "there (status 2)"},
      // Every field is shown; the program stops at the first that cannot be read.
      {"two fields that cannot be read",
       card("172.", "0.", "1800.", "1.5", "1E999"),
       2,
       {"INCDAY  columns 31-35  \"  1.5\"       cannot be read: not an integer",
        "SOLARC  columns 36-45  \"     1E999\"  cannot be read: number too large"},
       "cannot read INCDAY from card columns 31-35 \"  1.5\": not an integer; the program stops "
       "there (status 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = run(MKCARD_EXE, {"--explain", "card"}, {{"card", c.card}});
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::vector<std::string> got = r.lines();
    for (const std::string& l : c.lines)
      EXPECT_NE(std::find(got.begin(), got.end(), l), got.end()) << l << "\n" << r.out;
    EXPECT_EQ(r.err, c.err.empty() ? "" : "mkcard: " + c.err + "\n");
    if (c.status == 0) continue;
    const Result v = runveldran(
        {.args = {"in.grd", "out.fso", "card"}, .files = {{"in.grd", GRID2}, {"card", c.card}}});
    EXPECT_EQ(v.status, 2);
    EXPECT_EQ(v.err.rfind("veldran: " + c.err.substr(0, c.err.find(';')) + "\n", 0), 0u) << v.err;
  }
  const Result v = runveldran(
      {.args = {"in.grd", "out.fso", "card"}, .files = {{"in.grd", GRID2}, {"card", freeform}}});
  EXPECT_EQ(listed(v, " DAY,GMT").substr(0, 50),
            " DAY,GMT,DELT,INCDAY,SOLARC...    113.00     61.00");
}

TEST(ToolsMkcard, ExplainWithoutACard) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::string err;
  } cases[] = {
      {"no file", {}, "mkcard: cannot open file card: No such file or directory\n"},
      {"an empty file",
       {{"card", ""}},
       "mkcard: card holds no line: the program ends a run without a card with code -4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = run(MKCARD_EXE, {"--explain", "card"}, c.files);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

namespace {

// A history file: fields ST and TS at each of three steps, in either byte order.
std::vector<Pair> history() {
  std::vector<Pair> p;
  for (word step : {6, 12, 18})
    for (const char* name : {"  ST", "  TS"})
      p.push_back({.step = step, .n1 = 9, .n2 = 4, .name = name});
  return p;
}

std::vector<Pair> named(const std::string& name) {
  std::vector<Pair> p;
  for (const Pair& q : history())
    if (q.name == name) p.push_back(q);
  return p;
}

}  // namespace

// veldran ends with -6 on a file with two GRID records at one step; on the pairs of
// one field, copied byte for byte, it runs.
TEST(ToolsRecselect, OneFieldOfAHistoryFileFeedsTheProgram) {
  const std::string card = "           172.   0.     3600.    1   1361.\n";
  struct Case {
    std::vector<std::string> select;  // NAME [LEVEL]
    std::string field;                // the name of the pairs copied, "" for none
    int status;
    std::string err;
  } cases[] = {
      {{"ST"}, "  ST", 0, "copied 3 of 6 record pairs (name \"  ST\") to out"},
      {{"  TS"}, "  TS", 0, "copied 3 of 6 record pairs (name \"  TS\") to out"},
      {{"TS", "1"}, "  TS", 0, "copied 3 of 6 record pairs (name \"  TS\", level 1) to out"},
      {{"TS", "2"}, "", 1, "copied 0 of 6 record pairs (name \"  TS\", level 2) to out"},
      {{"FSO"}, "", 1, "copied 0 of 6 record pairs (name \" FSO\") to out"},
  };
  for (const bool big : {false, true}) {
    const std::string in = recfile(history(), big);
    // veldran reads big-endian records when the environment says so.
    std::vector<std::pair<std::string, std::string>> env;
    if (big) env.emplace_back("FORT_CONVERT1", "BIG_ENDIAN");
    const Result whole = runveldran(
        {.args = {"in", "fso", "card"}, .files = {{"in", in}, {"card", card}}, .env = env});
    EXPECT_EQ(whole.status, 134);
    EXPECT_EQ(whole.lines().back(), termline("VELDRAN", -6));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.err + (big ? ", big-endian" : ""));
      std::vector<std::string> args = {"in", "out"};
      args.insert(args.end(), c.select.begin(), c.select.end());
      const Result r = run(RECSELECT_EXE, args, {{"in", in}});
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.err, "recselect: " + c.err + "\n");
      ASSERT_TRUE(r.has("out"));
      EXPECT_EQ(r.files.at("out"), c.field.empty() ? "" : recfile(named(c.field), big));
      EXPECT_EQ(r.files.size(), 2u);  // no temporary file left
      if (c.field.empty()) continue;
      const Result v = runveldran({.args = {"out", "fso", "card"},
                                   .files = {{"out", r.files.at("out")}, {"card", card}},
                                   .env = env});
      EXPECT_EQ(v.status, 0) << v.out;
      EXPECT_EQ(readfields(v.files.at("fso")).size(), 3u);
    }
  }
}

// Names are compared as a person reads them: a label's name with its blanks after
// it (as other writers store it) or before it (as this system does) matches NAME
// given either way.
TEST(ToolsRecselect, NamesMatchWithoutTheirBlanks) {
  std::vector<Pair> pairs;
  for (const char* name : {"TT  ", "  TT", " TT ", "  ST", "TTT "})
    pairs.push_back(
        {.step = 6 * static_cast<word>(pairs.size() + 1), .n1 = 9, .n2 = 4, .name = name});
  const std::vector<Pair> tt(pairs.begin(), pairs.begin() + 3);
  const std::string in = recfile(pairs);
  const struct {
    const char* name;
    std::string out;
    int status;
    const char* err;
  } cases[] = {
      {"TT", recfile(tt), 0, "copied 3 of 5 record pairs (name \"  TT\") to out"},
      {"  TT", recfile(tt), 0, "copied 3 of 5 record pairs (name \"  TT\") to out"},
      {"TT  ", recfile(tt), 0, "copied 3 of 5 record pairs (name \"  TT\") to out"},
      {" TTT", recfile({pairs[4]}), 0, "copied 1 of 5 record pairs (name \" TTT\") to out"},
      {"T", "", 1, "copied 0 of 5 record pairs (name \"   T\") to out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("NAME \"") + c.name + "\"");
    const Result r = run(RECSELECT_EXE, {"in", "out", c.name}, {{"in", in}});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, std::string("recselect: ") + c.err + "\n");
    EXPECT_EQ(r.files.at("out"), c.out);
  }
  const Result blank = run(RECSELECT_EXE, {"in", "out", "    "}, {{"in", in}});
  EXPECT_EQ(blank.status, 2);
  EXPECT_EQ(blank.err, "recselect: NAME \"    \" is not 1 to 4 characters, as a label's name is\n");
}

// A failure writes no part of OUT and leaves an older OUT as it was.
TEST(ToolsRecselect, FailuresLeaveOutAsItWas) {
  const std::string in = recfile(history());
  const std::size_t pair = in.size() / 6;
  const std::string old = "an older OUT\n";
  struct Case {
    const char* what;
    std::string bytes;  // IN
    std::string out;    // OUT's name
    std::function<void(const fs::path&)> prepare;
    std::string err;
  } cases[] = {
      {"IN cut inside the fifth data record",
       in.substr(0, 5 * pair - 5),
       "out",
       {},
       "pair 5 at byte offset " + std::to_string(4 * pair) +
           ": the data record is truncated or badly framed; nothing written"},
      {"IN cut inside the third label record",
       in.substr(0, 2 * pair + 30),
       "out",
       {},
       "pair 3 at byte offset " + std::to_string(2 * pair) +
           ": the label record is truncated or badly framed; nothing written"},
      {"OUT is IN", in, "in", {}, "OUT in is the file IN in: nothing written"},
      {"OUT a symbolic link to IN", in, "link",
       [](const fs::path& d) { fs::create_symlink("in", d / "link"); },
       "OUT link is the file IN in: nothing written"},
      {"OUT a hard link to IN", in, "link",
       [](const fs::path& d) { fs::create_hard_link(d / "in", d / "link"); },
       "OUT link is the file IN in: nothing written"},
      {"OUT in a folder that is not there",
       in,
       "none/out",
       {},
       "cannot write file none/out: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r =
        run(RECSELECT_EXE, {"in", c.out, "ST"}, {{"in", c.bytes}, {"out", old}}, c.prepare);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "recselect: " + c.err + "\n");
    EXPECT_EQ(r.files.at("in"), c.bytes);
    EXPECT_EQ(r.files.at("out"), old);
    EXPECT_EQ(r.files.size(), c.prepare ? 3u : 2u);  // no temporary file left
  }
  const Result r = run(RECSELECT_EXE, {"missing", "out", "ST"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "recselect: cannot open file missing: No such file or directory\n");
  EXPECT_FALSE(r.has("out"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"in", "out"}, {"in", "out", "FIVES"}, {"in", "out", "ST", "x"}}) {
    const Result u = run(RECSELECT_EXE, args, {{"in", in}});
    EXPECT_EQ(u.status, 2);
    EXPECT_FALSE(u.has("out"));
  }
}

// Every tool says its usage, options and exit codes with --help and its version
// with --version, anywhere among its arguments; a wrong call gives the usage line.
TEST(ToolsHelp, EveryToolHasHelpAndVersion) {
  struct Case {
    const char* exe;
    std::string name;
    int usagestatus;
  } cases[] = {
      {MKGRID_EXE, "mkgrid", 1},
      {MKCARD_EXE, "mkcard", 2},
      {RECSELECT_EXE, "recselect", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"a", "--help", "b"}}) {
      const Result r = run(c.exe, args);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out.rfind("usage: " + c.name + " ", 0), 0u) << r.out;
      EXPECT_NE(r.out.find("Exit status:\n  0 "), std::string::npos) << r.out;
      EXPECT_TRUE(r.files.empty());
    }
    const Result v = run(c.exe, {"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, c.name + " (VELDRAN) " VELDRAN_VERSION "\n");
    const Result u = run(c.exe, {});
    EXPECT_EQ(u.status, c.usagestatus);
    EXPECT_EQ(u.out, "");
    EXPECT_EQ(u.err.rfind("usage: " + c.name + " ", 0), 0u) << u.err;
  }
}
