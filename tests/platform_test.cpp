// The platform layer: fixed fields, card fields and the file semantics of units.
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

TEST(CardFields, Numbers) {
  struct Case {
    const char* field;
    double want;
  } cases[] = {
      {"", 0.0},           {"     ", 0.0},      {"172.", 172.0},     {" 1 7 2", 172.0},
      {"1800", 1800.0},    {"-3.5", -3.5},      {"1.367E3", 1367.0}, {"1.367D3", 1367.0},
      {"1367e-0", 1367.0}, {".5", 0.5},         {"+2.", 2.0},        {"86399.4", 86399.4},
      {"1.0E10", 1.0e10},  {"12 5E 1", 1250.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string card = std::string(10, ' ') + c.field;
    EXPECT_EQ(cardreal(card, 11, 10, "X"), c.want);
  }
  EXPECT_EQ(cardreal("          1234567", 11, 5, "X"), 12345.0);  // only its columns
  EXPECT_EQ(cardint("    -12", 1, 10, "N"), -12);
  EXPECT_EQ(cardint("   + 3 ", 1, 10, "N"), 3);
  EXPECT_EQ(cardint("", 1, 5, "N"), 0);
}

TEST(CardFields, NotANumberIsAnUncaughtFailure) {
  const char* bad[] = {"abc", "1.2.3", "E5", "1E", "1.0E+", "-", ".", "1x"};
  for (const char* f : bad) {
    SCOPED_TRACE(f);
    EXPECT_EXIT(cardreal(f, 1, 10, "DELT"), ::testing::ExitedWithCode(FAIL_STATUS),
                "cannot read DELT from card columns 1-10");
  }
  EXPECT_EXIT(cardint("1.5", 1, 5, "INCDAY"), ::testing::ExitedWithCode(FAIL_STATUS),
              "not an integer");
  EXPECT_EXIT(cardreal("1E999", 1, 5, "X"), ::testing::ExitedWithCode(FAIL_STATUS),
              "number too large");
  // With the run's traps armed, as the program reads its card: the field is named,
  // not a floating-point overflow inside the conversion.
  EXPECT_EXIT((armfpe(), cardreal("8.D+418", 1, 10, "DELT")),
              ::testing::ExitedWithCode(FAIL_STATUS), "DELT.*number too large");
  EXPECT_EXIT((armfpe(), static_cast<void>(cardreal("1E-999", 1, 10, "DELT")), std::exit(3)),
              ::testing::ExitedWithCode(3), "");  // too small is 0, no failure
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
