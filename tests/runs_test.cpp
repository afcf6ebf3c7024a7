// Whole runs of veldran: command-line binding, the card section, the input card,
// the echo line and the termination of the run.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

// Fields lie by column: DAY 11-15, GMT 16-20, DELT 21-30, INCDAY 31-35, SOLARC from 36. The
// spacing is part of the value: one more blank in front would push the point of 1800. into INCDAY.
// There is no newline at the end, so a test that wants a complete line adds it.
const std::string CARD = "           172.   0.     1800.    1   1.367E3";
// The echo expected for CARD: three reals of ten columns with two decimals, INCDAY in six columns,
// SOLARC in twelve with an exponent, so 1.367E3 comes back as 1.3670E+03.
const std::string ECHO172 =
    " DAY,GMT,DELT,INCDAY,SOLARC...    172.00      0.00   1800.00     1  1.3670E+03";

std::string cards(std::initializer_list<std::string> ls) {
  std::string s;
  for (const auto& l : ls) s += l + "\n";
  return s;
}

// A card as the card section writes it out: exactly 80 columns and a newline. The cut has to be
// made here because pad only lengthens.
std::string card80(const std::string& s) {
  return pad(s.substr(0, 80), 80) + "\n";
}

// The first n lines of a text, each with its newline.
std::string head(const std::string& text, int n) {
  // at stays just past the last newline found. A text with fewer than n lines turns it into npos,
  // and substr then returns the whole text, so a short listing fails the comparison instead of
  // throwing.
  std::size_t at = 0;
  for (int k = 0; k < n && at != std::string::npos; ++k) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  return text.substr(0, at);
}

}  // namespace

TEST(Runs, RefusalsOfTheCommandLine) {
  // created is the complete set of files the refused run leaves. It shows how far binding got:
  // five arguments are refused before any file exists, while a repeated "a" or a second input= is
  // noticed only after the earlier arguments have made their files.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> listing;
    std::vector<std::string> created;
  } cases[] = {
      {"five arguments for four units", {"a", "b", "c", "d", "e"}, {termline("JCLPNT", -2)}, {}},
      {"an argument repeated", {"a", "a"}, {termline("JCLPNT", -4)}, {"a"}},
      {"\"_\" repeated is no repetition, a name is",
       {"_", "a", "a"},
       {termline("JCLPNT", -4)},
       {"a"}},
      {"unit 5 bound twice", {"input=c1", "b", "input=c2"}, {termline("JCLPNT", -5)}, {"c1", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = runveldran({.args = c.args});
    // 134 is 128 + 6, the status a shell reports for a process ended by SIGABRT.
    EXPECT_EQ(r.status, 134);
    EXPECT_EQ(r.lines(), c.listing);
    EXPECT_NE(r.err.find("ABORT"), std::string::npos);
    // The count together with the lookups below makes the sets equal, so a file created by the
    // refused argument itself, such as c2, would fail here.
    EXPECT_EQ(r.files.size(), c.created.size());
    for (const auto& f : c.created) EXPECT_TRUE(r.has(f)) << f;
  }
}

TEST(Runs, ArgumentFillingItsWholeTextIsRefusedAfterBinding) {
  const std::string name(121, 'L');  // becomes "output=" + 121 characters = 128
  const Result r = runveldran({.args = {"_", "_", "_", name}, .files = {{"Input_Cards", CARD}}});
  EXPECT_EQ(r.status, 134);
  // The fourth position is the listing file, already bound when the length is refused, so the
  // messages go there and standard output stays empty.
  EXPECT_EQ(r.out, "");
  ASSERT_TRUE(r.has(name));
  EXPECT_EQ(r.files.at(name),
            cards({"", "*** WARNING: FILE NAME ", "    output=" + name,
                   "*** TRUNCATED ON RECONSTRUCTED COMMAND LINE.", termline("JCLPNT", -7)}));
  EXPECT_EQ(r.files.at("Input_Cards"), CARD);  // refused before the card section
}

TEST(Runs, ReconstructedCommandLine) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string first;
  } cases[] = {
      {"no arguments", {}, "0** veldran"},
      {"four skipped positions", {"_", "_", "_", "_"}, "0** veldran(_,_,_,_)"},
      {"the card file by position",
       {"in.grd", "out.fso", "cards"},
       "0** veldran(in.grd,out.fso,input=cards)"},
      {"input= in the first position", {"input=cards"}, "0** veldran(input=cards)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both card files are supplied because the first two cases leave unit 5 unbound and read
    // Input_Cards, while the last two read cards.
    const Result r = runveldran(
        {.args = c.args, .files = {{"Input_Cards", CARD + "\n"}, {"cards", CARD + "\n"}}});
    ASSERT_FALSE(r.lines().empty());
    EXPECT_EQ(r.lines()[0], c.first);
    EXPECT_EQ(r.lines()[1], ECHO172);
  }
}

TEST(Runs, NamedListingIsAppendedWithTheNamedForm) {
  const Result r = runveldran({.args = {"in.grd", "out.fso", "cards", "output=run.lst"},
                               .files = {{"cards", CARD + "\n"}, {"run.lst", "earlier\n"}}});
  EXPECT_EQ(r.out, "");
  ASSERT_TRUE(r.has("run.lst"));
  const std::string lst = r.files.at("run.lst");
  // "earlier" must survive as the first line, which shows appending. With output= typed out, the
  // command line is framed by " ** " and " **" instead of starting with "0** ".
  EXPECT_EQ(
      head(lst, 3),
      cards({"earlier", " ** veldran(in.grd,out.fso,input=cards,output=run.lst) **", ECHO172}));
  // The card section creates Input_Cards when it is missing, so its absence shows that binding
  // unit 5 to a file skips that section.
  EXPECT_FALSE(r.has("Input_Cards"));
}

TEST(Runs, ListingFileThatCannotBeOpenedLeavesTheListingOnStandardOutput) {
  const Result r = runveldran({.args = {"in.grd", "out.fso", "cards", "output=nodir/run.lst"},
                               .files = {{"cards", CARD + "\n"}}});
  EXPECT_NE(r.err.find("cannot open file nodir/run.lst: No such file or directory; the listing "
                       "stays on standard output"),
            std::string::npos);
  ASSERT_GE(r.lines().size(), 2u);
  // The framed form follows from the typed output= argument, not from where the listing ends up:
  // it appears here although the open failed.
  EXPECT_EQ(r.lines()[0], " ** veldran(in.grd,out.fso,input=cards,output=nodir/run.lst) **");
  EXPECT_EQ(r.lines()[1], ECHO172);
}

TEST(Runs, CommandLineCutAt512Columns) {
  // "veldran(" is 8 columns; three arguments of 127 and a fourth of 120 end at 512.
  const std::string a(127, 'a'), b(127, 'b'), c(121, 'c'), d(113, 'd');
  // The lengths add up as 8 + 127 + 1 + 127 + 1 + 127 + 1 + 120 = 512, counting the added output=
  // before d. The closing parenthesis would be column 513 and is what gets cut. Changing any name
  // length moves the cut.
  const Result r = runveldran({.args = {a, b, "input=" + c, d}, .files = {{c, CARD + "\n"}}});
  ASSERT_TRUE(r.has(d));
  const std::string line = "veldran(" + a + "," + b + ",input=" + c + ",output=" + d;
  ASSERT_EQ(line.size(), 512u);
  EXPECT_EQ(
      head(r.files.at(d), 4),
      cards({"0** " + line, "",
             "*** WARNING: RECONSTRUCTED COMMAND LINE TRUNCATED TO 512 CHARACTERS.", ECHO172}));
}

TEST(Runs, CardSectionFromInputCards) {
  // 81 characters: the card section keeps the y in column 80 and drops the z.
  const std::string longcard = std::string(79, 'x') + "yz";
  // Cards before the separator go to Ftn_Unit_5, those after it return to Input_Cards, and the
  // separator itself lands in neither. scratch tells whether a file Scratch remains: it does only
  // in the cases where no separator is found, either created empty or with its old content.
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::string unit5, cardsafter;
    bool scratch;
    std::string scratchafter;
  } cases[] = {
      {"missing Input_Cards", {}, "", "", true, ""},
      {"separator first",
       {{"Input_Cards", cards({"+W 00", "next", "last"})}},
       "",
       card80("next") + card80("last"),
       false,
       ""},
      {"long and short cards",
       {{"Input_Cards", cards({"short", longcard, "*EOR", "rest"})}},
       card80("short") + card80(longcard),
       card80("rest"),
       false,
       ""},
      {"no separator: every card taken, Scratch left alone",
       {{"Input_Cards", cards({"c1", "c2"})}, {"Scratch", "old\n"}},
       card80("c1") + card80("c2"),
       "",
       true,
       "old\n"},
      {"an older and longer Ftn_Unit_5 is cut",
       {{"Input_Cards", cards({"c1", "+W 00", "c2"})},
        {"Ftn_Unit_5", cards({"o1", "o2", "o3", "o4"})}},
       card80("c1"),
       card80("c2"),
       false,
       ""},
      {"a stale Scratch does not come back",
       {{"Input_Cards", cards({"c1", "+W 00"})}, {"Scratch", "stale\n"}},
       card80("c1"),
       "",
       false,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the files left behind are compared; status and listing are not, since these cards are
    // made to test the splitting and not the run that follows.
    const Result r = runveldran({.files = c.files});
    ASSERT_TRUE(r.has("Ftn_Unit_5"));
    EXPECT_EQ(r.files.at("Ftn_Unit_5"), c.unit5);
    ASSERT_TRUE(r.has("Input_Cards"));
    EXPECT_EQ(r.files.at("Input_Cards"), c.cardsafter);
    EXPECT_EQ(r.has("Scratch"), c.scratch);
    if (c.scratch) {
      EXPECT_EQ(r.files.at("Scratch"), c.scratchafter);
    }
  }
}

TEST(Runs, SeparatorCards) {
  // A separator is recognised by its first characters, from column 1 and in upper case: "+W 001"
  // and "*EORX" count, a leading blank or "*eor" does not.
  struct Case {
    const char* card;
    bool separator;
  } cases[] = {{"+W 00", true},  {"+W 001", true}, {"*EOR", true}, {"*EORX", true},
               {"+W 01", false}, {" *EOR", false}, {"*eor", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    const Result r = runveldran({.files = {{"Input_Cards", cards({"first", c.card, "after"})}}});
    // Without a separator the card under test is taken as an ordinary one, along with everything
    // after it.
    const std::string taken =
        c.separator ? card80("first") : card80("first") + card80(c.card) + card80("after");
    EXPECT_EQ(r.files.at("Ftn_Unit_5"), taken);
  }
}

TEST(Runs, NoCardEndsWithMinus4BeforeTheEcho) {
  const Result r = runveldran({.args = {"in.grd", "out.fso", "cards"}, .files = {{"cards", ""}}});
  EXPECT_EQ(r.status, 134);
  // Comparing the whole listing also proves that no echo line was written before the termination.
  EXPECT_EQ(r.lines(), (std::vector<std::string>{"0** veldran(in.grd,out.fso,input=cards)",
                                                 termline("VELDRAN", -4)}));
  EXPECT_EQ(r.files.at("in.grd"), "");  // created empty, never read
}

TEST(Runs, InputCardEcho) {
  // The two limits on DELT treat fractions differently: 0.99 is refused although it would round to
  // 1, while 86399.4 passes and 86399.5 is refused because it rounds to 86400. A blank or negative
  // SOLARC is replaced by 1370, and blanks inside a field are skipped, so "1.3 6D 3" reads as
  // 1360.
  struct Case {
    const char* what;
    std::string card;
    std::string echo;
    bool refused;  // DELT outside 1 to 86399 seconds
  } cases[] = {
      {"the example card", CARD, ECHO172, false},
      {"blank card: DELT 0", "",
       " DAY,GMT,DELT,INCDAY,SOLARC...      0.00      0.00      0.00     0  1.3700E+03", true},
      {"DELT 0.99 has no whole second", "           1.   0.     .99       1",
       " DAY,GMT,DELT,INCDAY,SOLARC...      1.00      0.00      0.99     1  1.3700E+03", true},
      {"DELT 1 passes", "           1.   0.     1.        1",
       " DAY,GMT,DELT,INCDAY,SOLARC...      1.00      0.00      1.00     1  1.3700E+03", false},
      {"a negative DELT", "           1.   0.     -1800.    1",
       " DAY,GMT,DELT,INCDAY,SOLARC...      1.00      0.00  -1800.00     1  1.3700E+03", true},
      {"negative SOLARC", "           172.   0.     1800.    1   -5.",
       " DAY,GMT,DELT,INCDAY,SOLARC...    172.00      0.00   1800.00     1  1.3700E+03", false},
      {"D exponent and blanks inside fields",
       std::string(10, ' ') + "1 7 2" + "1 2.5" + "    9 00  " + " -  2" + "1.3 6D 3",
       " DAY,GMT,DELT,INCDAY,SOLARC...    172.00     12.50    900.00    -2  1.3600E+03", false},
      {"DELT 86399.4 passes", "           1.   0.     86399.4   1",
       " DAY,GMT,DELT,INCDAY,SOLARC...      1.00      0.00  86399.40     1  1.3700E+03", false},
      {"DELT 86399.5 rounds to a day", "           1.   0.     86399.5   1",
       " DAY,GMT,DELT,INCDAY,SOLARC...      1.00      0.00  86399.50     1  1.3700E+03", true},
      {"DELT 86400", "           1.   0.     86400     1",
       " DAY,GMT,DELT,INCDAY,SOLARC...      1.00      0.00  86400.00     1  1.3700E+03", true},
      {"DELT too wide for its field", "           1.   0.     1.0E10    1",
       " DAY,GMT,DELT,INCDAY,SOLARC...      1.00      0.00**********     1  1.3700E+03", true},
      {"DELT far beyond any integer", "           1.   0.       1.E30   1",
       " DAY,GMT,DELT,INCDAY,SOLARC...      1.00      0.00**********     1  1.3700E+03", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The second line must have no effect on the echo, which comes from the first card alone.
    const Result r = runveldran({.files = {{"Input_Cards", c.card + "\nnot a card\n"}}});
    const auto l = r.lines();
    ASSERT_GE(l.size(), 3u);
    // The echo precedes the check of DELT, so refused cards are echoed too; a value too wide for
    // its ten columns shows as asterisks.
    EXPECT_EQ(l[1], c.echo);
    if (c.refused) {
      EXPECT_EQ(l[2], termline("VELDRAN", -1));
      EXPECT_EQ(r.status, 134);
      EXPECT_NE(r.err.find("veldran: the card: DELT outside 1 to 86399 seconds: DELT "),
                std::string::npos)
          << r.err;
    } else {
      // An accepted card only has to get past the DELT check; how the run ends after that is left
      // open.
      EXPECT_NE(l[2], termline("VELDRAN", -1));
    }
  }
}

TEST(Runs, CardFieldThatIsNotANumber) {
  const Result r =
      runveldran({.files = {{"Input_Cards", "           172.   0.     18OO.    1\n"}}});
  // An unreadable field ends the run with status 2 instead of the 134 of a refused value, and
  // before the echo. The card has the letter O twice in place of zeros.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.lines(), std::vector<std::string>{"0** veldran"});  // no termination line
  // One line naming the field: the person's mistake, not the program's fault.
  EXPECT_EQ(r.err,
            "veldran: cannot read DELT from card columns 21-30 \"     18OO.\": not a number\n");
}
