// The platform layer: fixed fields, the card's fields read with the run's traps
// armed, and the file semantics of units.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/unitio.h"
#include "testutil.h"

// Units: opening, rewinding, cutting and text lines, each in a fresh directory.
using Units = testutil::InDir;
using testutil::slurp;
using testutil::spit;
namespace fs = std::filesystem;

TEST(Line, FixedFields) {
  struct Case {
    double v;
    int w, d;
    const char* want;
  } cases[] = {
      {172.0, 10, 2, "    172.00"}, {0.0, 10, 2, "      0.00"},   {-24.0, 6, 2, "-24.00"},
      {1.0, 5, 1, "  1.0"},         {365.0, 5, 1, "365.0"},       {1.0e10, 10, 2, "**********"},
      {0.5, 3, 2, ".50"},           {-0.5, 4, 2, "-.50"},         {1800.0, 10, 2, "   1800.00"},
      {-0.001, 6, 2, " -0.00"},     {99999.99, 8, 2, "99999.99"}, {100000.0, 8, 2, "********"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    Line l;
    EXPECT_EQ(l.f(c.v, c.w, c.d).view(), c.want);
  }
}

TEST(Line, IntegersAndScientific) {
  struct Case {
    std::int64_t v;
    int w;
    const char* want;
  } ints[] = {{0, 8, "       0"},        {-2, 8, "      -2"},    {-10000000, 8, "********"},
              {12345678, 8, "12345678"}, {48, 10, "        48"}, {1, 1, "1"},
              {-123, 0, "-123"}};
  for (const auto& c : ints) {
    Line l;
    EXPECT_EQ(l.i(c.v, c.w).view(), c.want);
  }
  struct Sci {
    double v;
    const char* want;
  } sci[] = {{1370.0, "  1.3700E+03"},   {1367.0, "  1.3670E+03"},  {0.5, "  5.0000E-01"},
             {-2.5e-12, " -2.5000E-12"}, {1.0e100, "  1.0000+100"}, {0.0, "  0.0000E+00"}};
  for (const auto& c : sci) {
    Line l;
    EXPECT_EQ(l.es(c.v, 12, 4).view(), c.want);
  }
  Line l;
  EXPECT_EQ(l.text("ab").blanks(2).repeat("-", 3).view(), "ab  ---");
}

// The card's fields as the program reads them (cardreadfield, cardreadline of
// core/card.h): blanks anywhere in a field are not significant, an all-blank field
// or one past the end of the line is zero, and only the field's columns count.
TEST(CardFields, Numbers) {
  struct Case {
    const char* field;
    double want;
  } cases[] = {
      {"", 0.0},           {"     ", 0.0},      {"172.", 172.0},     {" 1 7 2", 172.0},
      {"1800", 1800.0},    {"-3.5", -3.5},      {"1.367E3", 1367.0}, {"1.367D3", 1367.0},
      {"1367e-0", 1367.0}, {".5", 0.5},         {"+2.", 2.0},        {"86399.4", 86399.4},
      {"1.0E10", 1.0e10},  {"12 5E 1", 1250.0}, {"1E-999", 0.0},  // too small is 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string card = std::string(FDELT.col - 1, ' ') + c.field;
    Cardvalues C{-1, -1, -1, -1, -1};
    EXPECT_EQ(cardreadfield(card, FDELT, C), nullptr);
    EXPECT_EQ(C.DELT, c.want);
  }
  const struct {
    const char* line;
    word want;
  } ints[] = {{"                              -12", -12},
              {"                               + 3 ", 3},
              {"", 0},
              {"                              00042999", 42}};  // only its columns
  for (const auto& c : ints) {
    SCOPED_TRACE(c.line);
    Cardvalues C{-1, -1, -1, -1, -1};
    EXPECT_EQ(cardreadfield(c.line, FINCDAY, C), nullptr);
    EXPECT_EQ(C.INCDAY, c.want);
  }
  // The whole card, each field only its columns (DAY's digits run on into GMT's),
  // blanks between digits and all.
  Cardvalues C{};
  EXPECT_FALSE(
      cardreadline("          "
                   "12345"
                   "67 .5"
                   " 18 0 0.  "
                   "    1"
                   "  1 3 6 1",
                   C));
  EXPECT_EQ(C.DAY, 12345.0);
  EXPECT_EQ(C.GMT, 67.5);
  EXPECT_EQ(C.DELT, 1800.0);
  EXPECT_EQ(C.INCDAY, 1);
  EXPECT_EQ(C.SOLARC, 1361.0);
}

// A field that cannot be read is the line's failure, said in the same words
// wherever a card is read: the field, its columns, its text and why. The program
// reads its card with its traps armed: a field beyond the largest real is named,
// not a floating-point overflow inside the conversion, and one below the smallest
// is 0.
TEST(CardFields, AFieldThatCannotBeReadIsNamedWithWhy) {
  const char* bad[] = {"abc", "1.2.3", "E5", "1E", "1.0E+", "-", ".", "1x"};
  for (const char* f : bad) {
    SCOPED_TRACE(f);
    const std::string card = "          172.    6." + std::string(f);
    Cardvalues C{};
    const Cardfail F = cardreadline(card, C);
    ASSERT_TRUE(F);
    EXPECT_EQ(F.field, &FDELT);
    EXPECT_EQ(F.why, NOTREAL);
    EXPECT_FALSE(F.beyond());
    EXPECT_EQ(cardfailtext(card, F),
              "cannot read DELT from card columns 21-30 \"" + std::string(f) + "\": not a number");
    EXPECT_EQ(C.DAY, 172.0);  // the fields before it are read
    EXPECT_EQ(C.GMT, 6.0);
  }
  const struct {
    const char* line;
    const Cardfield* field;
    const char* why;
    const char* text;
  } cases[] = {
      {"          172.    6.     1800.  1.5", &FINCDAY, NOTINT,
       "cannot read INCDAY from card columns 31-35 \"  1.5\": not an integer"},
      {"          1E999", &FDAY, BIGREAL,
       "cannot read DAY from card columns 11-15 \"1E999\": number too large"},
      {"          172.    6.     1800.    1    1E999", &FSOLARC, BIGREAL,
       "cannot read SOLARC from card columns 36-45 \"    1E999\": number too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Cardvalues C{};
    const Cardfail F = cardreadline(c.line, C);
    ASSERT_TRUE(F);
    EXPECT_EQ(F.field, c.field);
    EXPECT_EQ(F.why, c.why);
    EXPECT_EQ(cardfailtext(c.line, F), c.text);
  }
  // With the run's traps armed: the reason, and the process goes on (status 3).
  const auto armed = [](const char* field, const char* want) {
    armfpe();
    const std::string card = std::string(FDELT.col - 1, ' ') + field;
    Cardvalues C{};
    const char* why = cardreadfield(card, FDELT, C);
    std::exit(why == want && C.DELT == 0.0 ? 3 : 4);
  };
  EXPECT_EXIT(armed("8.D+418", BIGREAL), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(armed("1E-999", nullptr), ::testing::ExitedWithCode(3), "");
}

TEST_F(Units, OpenKeepsContentUntilTheFirstWrite) {
  spit("f", "old line 1\nold line 2\n");
  ASSERT_EQ(uopen(10, "f", Form::formatted, Status::unknown, false), 0);
  uclose(10);
  EXPECT_EQ(slurp("f"), "old line 1\nold line 2\n");

  ASSERT_EQ(uopen(10, "f  ", Form::formatted, Status::unknown, false), 0);
  std::string l;
  ASSERT_TRUE(ureadln(10, l));
  EXPECT_EQ(l, "old line 1");
  uwriteln(10, "new");  // the first record written here becomes the last one
  uclose(10);
  EXPECT_EQ(slurp("f"), "old line 1\nnew\n");
}

TEST_F(Units, RewindEndfileAndAppend) {
  ASSERT_EQ(uopen(11, "g", Form::formatted, Status::unknown, false), 0);
  uwriteln(11, "a");
  uwriteln(11, "b");
  urewind(11);
  std::string l;
  ASSERT_TRUE(ureadln(11, l));
  EXPECT_EQ(l, "a");
  uendfile(11);
  urewind(11);
  ASSERT_TRUE(ureadln(11, l));
  EXPECT_FALSE(ureadln(11, l));
  uclose(11);
  EXPECT_EQ(slurp("g"), "a\n");

  ASSERT_EQ(uopen(11, "g", Form::formatted, Status::unknown, true), 0);
  uwriteln(11, "c");
  uclose(11);
  EXPECT_EQ(slurp("g"), "a\nc\n");
}

TEST_F(Units, StatusOldAndDefaultFile) {
  EXPECT_EQ(uopen(12, "missing", Form::formatted, Status::old, false), ENOENT);
  EXPECT_FALSE(fs::exists("missing"));
  EXPECT_EQ(uopen(12, ".", Form::formatted, Status::unknown, false), EISDIR);
  uwriteln(13, "x");  // never opened: its default file
  uclose(13);
  EXPECT_EQ(slurp("Ftn_Unit_13"), "x\n");
  EXPECT_EXIT(uopenx(12, "nodir/f", Form::formatted), ::testing::ExitedWithCode(FAIL_STATUS),
              "cannot open file nodir/f: No such file or directory");
}

TEST_F(Units, LastLineWithoutNewlineAndCarriageReturn) {
  spit("h", "one\r\ntwo");
  ASSERT_EQ(uopen(14, "h", Form::formatted, Status::old, false), 0);
  std::string l;
  ASSERT_TRUE(ureadln(14, l));
  EXPECT_EQ(l, "one");
  ASSERT_TRUE(ureadln(14, l));
  EXPECT_EQ(l, "two");
  EXPECT_FALSE(ureadln(14, l));
}

// A long record passed over leaves its unit to fetch only a few bytes at the next
// read (the record's trailing marker and the next label). Rewinding or reopening the
// unit forgets that: the first read from the start of the file fills the buffer with
// the whole (small) file, and the records after it are read from there.
TEST_F(Units, RewindAndReopenForgetALongRecordPassedOver) {
  constexpr int UNIT = 15;
  const std::vector<word> longrec(unitio::PEEKAFTER / 8, 1), label(8, 2);
  ASSERT_EQ(uopen(UNIT, "r", Form::unformatted, Status::unknown, false), 0);
  ASSERT_TRUE(uwriterec(UNIT, longrec));
  ASSERT_TRUE(uwriterec(UNIT, label));
  uclose(UNIT);
  const auto size = static_cast<std::size_t>(fs::file_size("r"));
  ASSERT_LT(size, unitio::BUFBYTES);

  struct Case {
    const char* how;
    void (*again)();
  } cases[] = {
      {"rewind", [] { urewind(UNIT); }},
      {"reopen", [] { ASSERT_EQ(uopen(UNIT, "r", Form::unformatted, Status::old, false), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ASSERT_EQ(uopen(UNIT, "r", Form::unformatted, Status::old, false), 0);
    ASSERT_EQ(uskiprec(UNIT), Rec::ok);  // the long record, passed over
    c.again();
    word w[8] = {};
    ASSERT_EQ(ureadrec(UNIT, std::span<word>(w, 1)), Rec::ok);
    EXPECT_EQ(w[0], 1);
    ASSERT_EQ(ureadrec(UNIT, w), Rec::ok);
    EXPECT_EQ(w[7], 2);
    // Both records came from one read of the whole file at offset 0.
    const unitio::Unit& S = unitio::ensure(UNIT);
    EXPECT_EQ(S.boff, 0);
    EXPECT_EQ(S.blen, size);
    uclose(UNIT);
  }
}

TEST(FloatingPoint, TrapsEndTheRunAndUnderflowDoesNot) {
  volatile double zero = 0.0;
  volatile double tiny = 1.0e-300;
  EXPECT_EXIT(
      {
        armfpe();
        volatile double x = 1.0 / zero;
        (void)x;
      },
      ::testing::ExitedWithCode(FAIL_STATUS), "division by zero");
  EXPECT_EXIT(
      {
        armfpe();
        volatile double x = std::sqrt(zero - 1.0);
        (void)x;
      },
      ::testing::ExitedWithCode(FAIL_STATUS), "invalid operation");
  EXPECT_EXIT(
      {
        armfpe();
        volatile double x = 1.0e300 * 1.0e300;
        (void)x;
      },
      ::testing::ExitedWithCode(FAIL_STATUS), "overflow");
  EXPECT_EXIT(
      {
        armfpe();
        volatile double x = tiny * tiny;  // underflows to zero, no trap
        volatile double s = 1.0e-310;     // a subnormal stays subnormal
        _exit(x == 0.0 && s * 1.0 > 0.0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
