// The core of a run: the time axis from the card and the steps, in the program's
// order of checks; the time stamps; the pure Sun against the program's wrapper; the
// names of fields in CF files; the one reading of an input card.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string_view>

#include "core/card.h"
#include "core/cfmeta.h"
#include "core/gauss.h"
#include "core/record.h"
#include "core/sun.h"
#include "core/timeaxis.h"
#include "driver/eccent.h"
#include "driver/sdet2.h"

namespace {

constexpr word BIG = std::numeric_limits<word>::max();

}  // namespace

TEST(Timeaxis, StartClockOutputCountAndRefusals) {
  struct Case {
    const char* what;
    Cardvalues card;
    word NT1, NTNEXT, NT2;
    word code, NOUT, NSEC;
    double DAY, GMT;
  } cases[] = {
      {"two records at 6 and 12", {172, 0, 3600, 1, 0}, 6, 12, 12, 0, 2, 64800, 171, 18},
      {"steps 48 .. 192, DAY 2 at 00Z", {2, 0, 1800, 1, 0}, 48, 96, 192, 0, 4, 0, 1, 0},
      {"last label at step 99", {172, 0, 3600, 1, 0}, 6, 12, 99, 0, 16, 64800, 171, 18},
      {"day 1 becomes day 365", {1, 0, 3600, 1, 0}, 6, 12, 12, 0, 2, 64800, 365, 18},
      {"two days an interval: NSEC stays negative",
       {1, 0, 1800, 1, 0},
       96,
       192,
       192,
       0,
       2,
       -86400,
       365,
       -24},
      {"DELT rounding to a day", {1, 0, 86399.5, 1, 0}, 6, 12, 12, -1, 0, 0, 0, 0},
      {"steps that do not increase", {1, 0, 3600, 1, 0}, 6, 6, 12, -6, 0, 0, 0, 0},
      {"NT3 beyond NT1", {1, 0, 3600, 1, 0}, 6, 18, 18, -3, 0, 0, 0, 0},
      {"saturated NT3 is refused as the true difference",
       {1, 0, 3600, 1, 0},
       -10,
       BIG,
       BIG,
       -3,
       0,
       0,
       0,
       0},
      {"seconds of one interval leaving the word range",
       {1, 0, 86000, 1, 0},
       word{1} << 50,
       word{1} << 51,
       BIG,
       -7,
       0,
       0,
       0,
       0},
      {"DELT 0.4: no whole second", {1, 0, 0.4, 1, 0}, 6, 12, 12, -1, 0, 0, 0, 0},
      {"DELT 0", {1, 0, 0, 1, 0}, 6, 12, 12, -1, 0, 0, 0, 0},
      {"a negative DELT", {1, 0, -1800, 1, 0}, 6, 12, 12, -1, 0, 0, 0, 0},
      {"DELT 1 passes", {1, 0, 1, 1, 0}, 6, 12, 12, 0, 2, 86394, 365, 86394.0 / 3600.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Timeaxis T = timeaxis(c.card, c.NT1, c.NTNEXT, c.NT2);
    EXPECT_EQ(T.code, c.code);
    if (c.code != 0) continue;
    EXPECT_EQ(T.NOUT, c.NOUT);
    EXPECT_EQ(T.NSEC, c.NSEC);
    EXPECT_EQ(T.DAY, c.DAY);
    EXPECT_EQ(T.GMT, c.GMT);
    EXPECT_EQ(T.SOLARC, 1370.0);  // SOLARC 0 or less
  }
}

TEST(Timeaxis, ValuesNoWordHolds) {
  // A DELT beyond every word is refused as a step, before any conversion.
  EXPECT_EQ(timeaxis({1, 0, -1e30, 1, 0}, 6, 12, 12).code, -1);
  const Timeaxis gmt = timeaxis({1, 1e20, 3600, 1, 0}, 6, 12, 12);
  EXPECT_EQ(gmt.code, UNWORD);
  EXPECT_EQ(gmt.what, "GMT x 3600");
}

// Stamps count whole seconds of GMT and whole days of DAY, as the clock does.
TEST(Timeaxis, StampsFollowTheClock) {
  const Timeaxis T = timeaxis({172.5, 6.0001, 1800.9, 1, 0}, 12, 24, 36);
  ASSERT_EQ(T.code, 0);
  EXPECT_EQ(timestamp(T, 12), 171 * 86400.0 + 21600.0);
  EXPECT_EQ(timestamp(T, 36), 171 * 86400.0 + 21600.0 + 24 * 1800.0);
}

// A record's interval: NT3 steps back from its stamp, the middle the mean of the
// two; steps at the ends of the word range are counted without overflow.
TEST(Timeaxis, IntervalOfARecord) {
  const Timeaxis T = timeaxis({172.5, 6.0001, 1800.9, 1, 0}, 12, 24, 36);
  ASSERT_EQ(T.code, 0);
  const struct {
    word step;
    double start, end;
  } cases[] = {
      {12, 171 * 86400.0, 171 * 86400.0 + 21600.0},
      {36, 171 * 86400.0 + 43200.0, 171 * 86400.0 + 64800.0},
      {0, 171 * 86400.0 - 21600.0, 171 * 86400.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    const Interval I = interval(T, c.step);
    EXPECT_EQ(I.start, c.start);
    EXPECT_EQ(I.end, c.end);
    EXPECT_EQ(I.end, timestamp(T, c.step));
    EXPECT_EQ(I.middle, (c.start + c.end) / 2);
  }
  // The lowest step, about 2^63 steps before the card's instant: the counts of
  // steps exact in 128 bits, each rounded once; the interval's 12 steps are below
  // the rounding there, so that its start, middle and end are one.
  const Interval low = interval(T, std::numeric_limits<word>::min());
  EXPECT_EQ(low.start, 171 * 86400.0 + 21600.0 - 0x1p63 * 1800.0);
  EXPECT_EQ(low.end, low.start);
  EXPECT_EQ(low.middle, low.start);
}

// The clock's steps: the instant, and the Sun of the day bit for bit as the
// program's wrapper gives it, found again when DAY changes.
TEST(Clock, StepsAndTheSunOfEachDay) {
  const Timeaxis T = timeaxis({364, 18, 21600, 1, 1361}, 1, 2, 8);
  ASSERT_EQ(T.code, 0);
  for (const bool every : {false, true}) {
    Clock C(T, every);
    double day = T.DAY;
    word nsec = T.NSEC;
    for (int k = 0; k < 8; ++k) {
      Fluxstep s;
      ASSERT_TRUE(C.step(s));
      nsec += 21600;
      if (nsec >= 86400) {
        nsec -= 86400;
        day += 1.0;
        if (day >= 365.0) day -= 365.0;
      }
      EXPECT_EQ(s.NSEC, nsec);
      EXPECT_EQ(C.DAY, day);
      double cosd = 0, sind = 0;
      word month = 0;
      sdet2(cosd, sind, month, day);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(s.COSD), std::bit_cast<std::uint64_t>(cosd));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(s.SIND), std::bit_cast<std::uint64_t>(sind));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(s.S),
                std::bit_cast<std::uint64_t>(1361 * eccent.RRSQ));
    }
  }
}

TEST(Sunpos, RefusesADayNoWordHolds) {
  Sunvalues S;
  S.MONTH = 99;
  EXPECT_FALSE(sunpos(1e19, S));
  EXPECT_EQ(S.MONTH, 99);  // unchanged
  EXPECT_TRUE(sunpos(172.0, S));
  EXPECT_EQ(S.MONTH, 6);
}

// A field's name as a CF variable: FSO is rsdt; other names keep their letters,
// digits and underscores and begin with a letter; original_name keeps the name,
// its bytes outside printable ASCII (and the backslash) written out.
TEST(Cfmeta, NamesOfFields) {
  const struct {
    std::string_view name;
    const char *var, *original;
  } cases[] = {
      {"FSO ", "rsdt", "FSO"},
      {" FSO", "rsdt", "FSO"},
      {"  ST", "ST", "ST"},
      {"  2T", "v2T", "2T"},
      {" A/B", "A_B", "A/B"},
      {"a b ", "a_b", "a b"},
      {"_u\\", "v_u_", "_u\\x5C"},
      {"    ", "unnamed", ""},
      {std::string_view("X\0\0\0", 4), "X", "X"},
      {std::string_view("\0X\x01Y", 4), "X_Y", "X\\x01Y"},
      {"\xE9t\xE9", "v_t_", "\\xE9t\\xE9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.var);
    EXPECT_EQ(cfname(c.name), c.var);
    EXPECT_EQ(cforiginal(c.name), c.original);
  }
  const Timeaxis T = timeaxis({172, 6, 1800, 1, 0}, 12, 24, 36);
  for (const Cfattr& a : cffieldattrs(" A/B", T)) {
    EXPECT_EQ(a.var, "A_B");
    if (a.name == "original_name") {
      EXPECT_EQ(a.text, "A/B");
    }
  }
}

// The card read by CARDFIELDS: each field in its columns, blanks not significant,
// a blank or missing field zero; the first field that cannot be read stops the
// reading and is named in the words every front says, with its columns as the line
// holds them. beyond() tells a number no real or word holds from text that is not
// one.
TEST(Card, ReadsALineByItsColumns) {
  const struct {
    const char* line;
    Cardvalues want;
    const char* field;  // the field that cannot be read, nullptr when all read
    const char* why;
    bool beyond;
    const char* text;
  } cases[] = {
      {"   9999    172.   6.     1800.    1     1361.   9999", {172, 6, 1800, 1, 1361}},
      {"          1 2 3   .5   9 0 0     -2   1.367D3", {123, 0.5, 900, -2, 1367}},
      {"               12.", {0, 12, 0, 0, 0}},  // the line ends before DELT
      {"", {}},
      {"            1x2   6.",
       {},
       "DAY",
       NOTREAL,
       false,
       "cannot read DAY from card columns 11-15 \"  1x2\": not a number"},
      // DELT cut by the end of the line; INCDAY beyond it is not read.
      {"          172.    0.   18OO",
       {172, 0},
       "DELT",
       NOTREAL,
       false,
       "cannot read DELT from card columns 21-30 \"   18OO\": not a number"},
      // INCDAY fails first; SOLARC would fail too.
      {"          172.    0.     1800.  1.5   1E999",
       {172, 0, 1800},
       "INCDAY",
       NOTINT,
       false,
       "cannot read INCDAY from card columns 31-35 \"  1.5\": not an integer"},
      {"          172.    0.     1800.    1   1E999",
       {172, 0, 1800, 1},
       "SOLARC",
       BIGREAL,
       true,
       "cannot read SOLARC from card columns 36-45 \"   1E999\": number too large"},
      {"          172.    0.     1800.99999", {172, 0, 1800, 99999}},
      {"          1E400",
       {},
       "DAY",
       BIGREAL,
       true,
       "cannot read DAY from card columns 11-15 \"1E400\": number too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Cardvalues C{-1, -1, -1, -1, -1};
    const Cardfail F = cardreadline(c.line, C);
    EXPECT_EQ(C.DAY, c.want.DAY);
    EXPECT_EQ(C.GMT, c.want.GMT);
    EXPECT_EQ(C.DELT, c.want.DELT);
    EXPECT_EQ(C.INCDAY, c.want.INCDAY);
    EXPECT_EQ(C.SOLARC, c.want.SOLARC);
    if (c.field == nullptr) {
      EXPECT_FALSE(F) << F.field->name;
      continue;
    }
    ASSERT_TRUE(F);
    EXPECT_STREQ(F.field->name, c.field);
    EXPECT_EQ(F.why, c.why);  // the reason itself, by its address
    EXPECT_EQ(F.beyond(), c.beyond);
    EXPECT_EQ(cardfailtext(c.line, F), c.text);
  }
  // An integer beyond a word is beyond() too; the text of a field past the line's
  // end is empty.
  word n = 0;
  const char* why = cardreadint("99999999999999999999", 1, 20, n);
  EXPECT_TRUE((Cardfail{&FINCDAY, why}.beyond()));
  EXPECT_EQ(cardfailtext("ab", "X", 5, 3, why),
            "cannot read X from card columns 5-7 \"\": " + std::string(BIGINT));
}
