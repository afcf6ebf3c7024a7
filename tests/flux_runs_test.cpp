// Whole runs of veldran from input file to output file: the time axis, the flux
// records, the report, the refusals of unusable input, physical truths about the
// fluxes, and the equality of the fast and the point-by-point evaluation.
#include <gtest/gtest.h>
#include <sched.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>

#include "core/gauss.h"
#include "core/sun.h"
#include "driver/eccent.h"
#include "driver/sdet2.h"
#include "fields.h"
#include "harness.h"
#include "platform/unitio.h"
#include "records/records.h"

namespace {

std::vector<word> steps(word first, word inc, int n) {
  std::vector<word> v;
  for (int k = 0; k < n; ++k) v.push_back(first + k * inc);
  return v;
}

// The lines of want appear in the listing in this order.
void expectlines(const Result& r, const std::vector<std::string>& want) {
  const auto got = r.lines();
  std::size_t at = 0;
  for (const auto& w : want) {
    while (at < got.size() && got[at] != w) ++at;
    EXPECT_LT(at, got.size()) << "missing or out of order: \"" << w << "\"\n" << r.out;
  }
}

std::string stars() {
  return " " + std::string(70, '*');
}

}  // namespace

TEST(FluxRuns, WorkedExample) {
  const Result r = runveldran({.args = {"in.grd", "out.fso"},
                               .files = {{"in.grd", gridfile(193, 96, {48, 96, 144, 192})},
                                         {"Input_Cards", card("2.", "0.", "1800.", "1")}}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(
      r.lines(),
      (std::vector<std::string>{
          "0** veldran(in.grd,out.fso)",
          " DAY,GMT,DELT,INCDAY,SOLARC...      2.00      0.00   1800.00     1  1.3700E+03",
          " GRID        48   FSO         1   193    96     0     2",
          " GRID       192   FSO         1   193    96     0     2", "          4 INPUT RECORDS",
          "          4 OUTPUT RECORDS OF FSO", " NT1,NT2,NT3 =        48       192        48",
          " THE PERIOD IS FROM DAY   1.0 -   0.00Z TO DAY   5.0 -   0.00Z",
          termline("VELDRAN", 0)}));
  const auto out = readfields(r.files.at("out.fso"));
  ASSERT_EQ(out.size(), 4u);
  for (std::size_t k = 0; k < out.size(); ++k) {
    EXPECT_EQ(out[k].label, (std::vector<word>{nc4to8("GRID"), 48 * word(k + 1), nc4to8(" FSO"), 1,
                                               193, 96, 0, 2}));
    EXPECT_EQ(out[k].value.size(), 18528u);
  }
  // The data record of a 193 x 96 field at density 2: 9266 words.
  EXPECT_EQ(r.files.at("out.fso").size(), 4 * (72 + 8 + 8 * 9266u));
}

TEST(FluxRuns, TimeAxis) {
  struct Case {
    const char* what;
    std::string input;
    std::string card;
    int status;
    std::vector<std::string> lines;
    std::size_t nout;
  } cases[] = {
      {"two records, the first interval starting at step 0",
       gridfile(9, 4, {6, 12}),
       card("10.", "3.", "1800.", "1"),
       0,
       {" NT1,NT2,NT3 =         6        12         6",
        " THE PERIOD IS FROM DAY  10.0 -   0.00Z TO DAY  10.0 -   6.00Z", stars(),
        "     THIS PERIOD IS NOT A MULTIPLE OF 24 HOUR", stars()},
       2},
      {"the first interval before step 0",
       gridfile(9, 4, {6, 18}),
       card("10.", "3.", "1800.", "1"),
       134,
       {termline("VELDRAN", -3)},
       0},
      {"a later label of another kind sets NT2; the output label is GRID",
       recfile({{.step = 6, .n1 = 9, .n2 = 4},
                {.step = 12, .n1 = 9, .n2 = 4},
                {.step = 18, .n1 = 9, .n2 = 4},
                {.kind = "ZONL", .step = 99, .n1 = 9, .n2 = 4}}),
       card("10.", "3.", "1800.", "1"),
       0,
       {" GRID         6   FSO         1     9     4     0     2", "          3 INPUT RECORDS",
        "         16 OUTPUT RECORDS OF FSO", " NT1,NT2,NT3 =         6        99         6"},
       16},
      {"day 1 at 00Z, six-hour interval: day 0 becomes day 365",
       gridfile(9, 4, {12, 24}),
       card("1.", "0.", "1800.", "1"),
       0,
       {" THE PERIOD IS FROM DAY 365.0 -  18.00Z TO DAY   1.0 -   6.00Z", stars()},
       2},
      {"two days per interval: NSEC stays negative",
       gridfile(9, 4, {96, 192}),
       card("1.", "0.", "1800.", "1"),
       0,
       {" THE PERIOD IS FROM DAY 365.0 - -24.00Z TO DAY   3.0 -   0.00Z", stars()},
       2},
      {"INCDAY 0 keeps the start day",
       gridfile(9, 4, {24, 48, 72}),
       card("100.", "0.", "3600.", "0"),
       0,
       {" THE PERIOD IS FROM DAY  99.0 -   0.00Z TO DAY  99.0 -   0.00Z"},
       3},
      {"day 364 passes to day 0, not 365",
       gridfile(9, 4, {24, 48}),
       card("365.", "0.", "3600.", "1"),
       0,
       {" THE PERIOD IS FROM DAY 364.0 -   0.00Z TO DAY   1.0 -   0.00Z"},
       2},
      {"one GRID record",
       gridfile(9, 4, {6}),
       card("1.", "0.", "1800.", "1"),
       134,
       {termline("VELDRAN", -2)},
       0},
      {"no GRID record",
       recfile({{.kind = "SPEC", .step = 6, .n1 = 9, .n2 = 4}}),
       card("1.", "0.", "1800.", "1"),
       134,
       {termline("VELDRAN", -2)},
       0},
      {"equal steps",
       gridfile(9, 4, {6, 6, 6}),
       card("1.", "0.", "1800.", "1"),
       134,
       {" STEPS OF THE FIRST TWO GRID RECORDS DO NOT INCREASE: NT1,NT3 =         6         0",
        termline("VELDRAN", -6)},
       0},
      {"decreasing steps",
       gridfile(9, 4, {12, 6}),
       card("1.", "0.", "1800.", "1"),
       134,
       {" STEPS OF THE FIRST TWO GRID RECORDS DO NOT INCREASE: NT1,NT3 =        12        -6",
        termline("VELDRAN", -6)},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = runveldran(
        {.args = {"in.grd", "out.fso"}, .files = {{"in.grd", c.input}, {"Input_Cards", c.card}}});
    EXPECT_EQ(r.status, c.status);
    expectlines(r, c.lines);
    EXPECT_EQ(readfields(r.files.at("out.fso")).size(), c.nout);
  }
}

TEST(FluxRuns, OutputDensityAndFirstLabel) {
  struct Case {
    word in, out;  // density of the first input record, of the output records
  } cases[] = {{0, 0}, {1, 1}, {-1, -1}, {2, 2}, {3, 2}, {4, 2}, {9, 2}, {-2, 2}};
  for (const auto& [np, want] : cases) {
    SCOPED_TRACE(np);
    const Result r = runveldran({.args = {"in.grd", "out.fso"},
                                 .files = {{"in.grd", gridfile(9, 4, {6, 12}, np)},
                                           {"Input_Cards", card("10.", "0.", "1800.", "1")}}});
    EXPECT_EQ(r.status, 0);
    const auto out = readfields(r.files.at("out.fso"));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].label[7], want);
  }
}

TEST(FluxRuns, UnusableGridsEndBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    word n1, n2, npack;
    std::vector<std::string> lines;
  } cases[] = {
      {"one row",
       9,
       1,
       1,
       {" GRID OF THE FIRST GRID RECORD OUTSIDE 2 TO 96 ROWS, 2 OR MORE POINTS PER ROW, AT MOST "
        "18528 POINTS: ILG1,ILAT =         9         1",
        termline("VELDRAN", -5)}},
      {"97 rows",
       2,
       97,
       1,
       {" GRID OF THE FIRST GRID RECORD OUTSIDE 2 TO 96 ROWS, 2 OR MORE POINTS PER ROW, AT MOST "
        "18528 POINTS: ILG1,ILAT =         2        97",
        termline("VELDRAN", -5)}},
      {"one point per row",
       1,
       8,
       1,
       {" GRID OF THE FIRST GRID RECORD OUTSIDE 2 TO 96 ROWS, 2 OR MORE POINTS PER ROW, AT MOST "
        "18528 POINTS: ILG1,ILAT =         1         8",
        termline("VELDRAN", -5)}},
      {"more than 18528 points, packed small enough to be read",
       194,
       96,
       2,
       {" GRID OF THE FIRST GRID RECORD OUTSIDE 2 TO 96 ROWS, 2 OR MORE POINTS PER ROW, AT MOST "
        "18528 POINTS: ILG1,ILAT =       194        96",
        termline("VELDRAN", -5)}},
      {"a data record beyond the buffer",
       193,
       97,
       1,
       {"0GRID         6    ST     1   193    97     0     1      BUFFER IS TOO SMALL 18528",
        termline("RECGET", -1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = runveldran({.args = {"in.grd", "out.fso"},
                                 .files = {{"in.grd", gridfile(c.n1, c.n2, {6, 12}, c.npack)},
                                           {"out.fso", oldoutput()},
                                           {"Input_Cards", card("1.", "0.", "1800.", "1")}}});
    EXPECT_EQ(r.status, 134);
    expectlines(r, c.lines);
    EXPECT_EQ(r.files.at("out.fso"), oldoutput());
  }
  const Result r = runveldran(
      {.args = {"in.grd", "out.fso"}, .files = {{"Input_Cards", card("1.", "0.", "1800.", "1")}}});
  expectlines(r, {termline("VELDRAN", -2)});
  EXPECT_EQ(r.files.at("in.grd"), "");  // a missing input is created empty
}

// Steps are words from a file and a card can hold any real: at the ends of the word
// range the run ends with a defined status, before anything is written to unit 2.
TEST(FluxRuns, TimeAxisAtTheEndsOfTheWordRange) {
  constexpr word WMAX = std::numeric_limits<word>::max();
  constexpr word WMIN = std::numeric_limits<word>::min();
  constexpr word T40 = word{1} << 40;
  const std::string axis = " TIME AXIS OUTSIDE THE RANGE OF A WORD: NT1,NT2,NT3,IDELT =";
  struct Case {
    const char* what;
    std::string input;
    std::string card;
    int status;
    std::vector<std::string> lines;
    const char* err;  // expected on standard error, or ""
  } cases[] = {
      {"the difference of the first two steps beyond the largest word",
       gridfile(9, 4, {WMIN + 1, WMAX}),
       card("1.", "0.", "1800.", "1"),
       134,
       {termline("VELDRAN", -3)},
       ""},
      {"the difference of the first two steps below the smallest word",
       gridfile(9, 4, {WMAX, WMIN}),
       card("1.", "0.", "1800.", "1"),
       134,
       {" STEPS OF THE FIRST TWO GRID RECORDS DO NOT INCREASE: NT1,NT3 =**********"
        "**********",
        termline("VELDRAN", -6)},
       ""},
      {"seconds of one interval beyond the largest word",
       gridfile(9, 4, {word{1} << 62, (word{1} << 62) + (word{1} << 61)}),
       card("1.", "0.", "1800.", "1"),
       134,
       {axis + "  4611686018427387904  6917529027641081856  2305843009213693952" +
            "                 1800",
        termline("VELDRAN", -7)},
       ""},
      // A negative step could once run the clock below the word range; a step
      // below one second is refused now, before the time axis.
      {"a negative step length over 9001 intervals of 2^40 steps",
       recfile({{.step = T40, .n1 = 9, .n2 = 4},
                {.step = 2 * T40, .n1 = 9, .n2 = 4},
                {.kind = "ZONL", .step = 9001 * T40, .n1 = 9, .n2 = 4}}),
       card("1.", "0.", "-1000.", "1"),
       134,
       {termline("VELDRAN", -1)},
       ""},
      {"a last label at the smallest word: no output record",
       recfile({{.step = 6, .n1 = 9, .n2 = 4},
                {.step = 12, .n1 = 9, .n2 = 4},
                {.kind = "ZONL", .step = WMIN, .n1 = 9, .n2 = 4}}),
       card("1.", "0.", "1800.", "1"),
       0,
       {"          0 OUTPUT RECORDS OF FSO", " NT1,NT2,NT3 =         6**********         6",
        termline("VELDRAN", 0)},
       ""},
      {"a step length below any word",
       gridfile(9, 4, {6, 12}),
       card("1.", "0.", "-1.0E30", "1"),
       134,
       {termline("VELDRAN", -1)},
       ""},
      {"a time of day no word can hold",
       gridfile(9, 4, {6, 12}),
       card("1.", "1E30", "1800.", "1"),
       2,
       {},
       "GMT x 3600 of 3.600000E+33 does not fit an integer word"},
      {"a day no word can hold",
       gridfile(9, 4, {6, 12}),
       card("1E30", "0.", "1800.", "1"),
       2,
       {},
       "DAY of 1.000000E+30 does not fit an integer word"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = runveldran(
        {.args = {"in.grd", "out.fso"},
         .files = {{"in.grd", c.input}, {"out.fso", oldoutput()}, {"Input_Cards", c.card}}});
    EXPECT_EQ(r.status, c.status);
    expectlines(r, c.lines);
    if (c.status != 0) {
      EXPECT_EQ(r.files.at("out.fso"), oldoutput());
    }
    if (c.status == 2) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
      EXPECT_EQ(r.out.find("END  VELDRAN"), std::string::npos) << "no termination line";
    }
  }
}

TEST(FluxRuns, StillClockAndOddRows) {
  // The day fixed and four steps of six hours a record: every record takes the same
  // times of day in the same order, so every record is the same field. With 7 rows
  // the tables hold 6; row 7 keeps sine and cosine 0.
  constexpr word ILG1 = 13, ILAT = 7;
  const Result r = runveldran({.args = {"in.grd", "out.fso"},
                               .files = {{"in.grd", gridfile(ILG1, ILAT, {4, 8, 12}, 1)},
                                         {"Input_Cards", card("172.", "12.", "21600.", "0")}}});
  ASSERT_EQ(r.status, 0);
  const auto out = readfields(r.files.at("out.fso"));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].value, out[0].value);
  EXPECT_EQ(out[2].value, out[0].value);
  double north = 0.0;  // the northernmost row of the tables, in June
  for (word i = 0; i < ILG1; ++i) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(out[0].value[(ILAT - 1) * ILG1 + i]), 0u);
    north = std::max(north, out[0].value[(ILAT - 2) * ILG1 + i]);
  }
  EXPECT_GT(north, 0.0);
}

// With 24 hourly steps per record and the day fixed, each value is the daily mean
// of max(0, S (sin(lat) sin(dec) + cos(lat) cos(dec) cos h)) sampled at 24 equally
// spaced hour angles. The exact daily mean is S/pi (h0 sin(lat) sin(dec) +
// cos(lat) cos(dec) sin(h0)). The sampled mean of a periodic function differs from
// its mean by the sum of its Fourier coefficients of orders +-24, +-48, ...; for
// f = max(0, a + b cos h) integration by parts twice bounds the coefficient of
// order k by (1 / (2 pi k^2)) times the total variation of f', at most 6b (4b from
// the curved part, 2b from the two kinks). Summed: 6b / (2 pi) x 2 (pi^2/6) / 24^2.
// The cut-off at 0.001 removes at most S x 0.001 more.
TEST(FluxRuns, DailyMeanAgreesWithTheAnalyticInsolation) {
  constexpr word ILG1 = 25, ILAT = 32;
  constexpr double SOLARC = 1367.0;
  const double SUM = 2.0 * (std::numbers::pi * std::numbers::pi / 6.0) / (24.0 * 24.0);
  for (const char* day : {"81.", "172.", "355.", "35."}) {
    SCOPED_TRACE(day);
    const Result r =
        runveldran({.args = {"in.grd", "out.fso"},
                    .files = {{"in.grd", gridfile(ILG1, ILAT, {24, 48}, 1)},
                              {"Input_Cards", card(day, "0.", "3600.", "0", "1367.")}}});
    ASSERT_EQ(r.status, 0);
    const auto out = readfields(r.files.at("out.fso"));
    ASSERT_EQ(out.size(), 2u);
    double cosd = 0, sind = 0;
    word month = 0;
    sdet2(cosd, sind, month, std::atof(day) - 1.0);  // the interval starts a day earlier
    const double S = SOLARC * eccent.RRSQ;
    std::vector<double> sinl(ILAT), w(ILAT), cosl(ILAT), rad(ILAT), wocs(ILAT);
    gaussg(ILAT / 2, sinl, w, cosl, rad, wocs);
    trigl(ILAT / 2, sinl, w, cosl, rad, wocs);
    for (word j = 0; j < ILAT; ++j) {
      const double a = sinl[j] * sind, b = cosl[j] * cosd;
      const double h0 = a + b <= 0 ? 0.0 : (a - b >= 0 ? std::numbers::pi : std::acos(-a / b));
      const double exact = S / std::numbers::pi * (h0 * a + b * std::sin(h0));
      const double bound = S * b * 6.0 / (2.0 * std::numbers::pi) * SUM + S * 0.001;
      for (word i = 0; i < ILG1; ++i)
        for (const auto& f : out) ASSERT_NEAR(f.value[j * ILG1 + i], exact, bound) << "row " << j;
    }
  }
}

TEST(FluxRuns, AYearOfFluxes) {
  constexpr word ILG1 = 17, ILAT = 16;
  const Result r = runveldran({.args = {"in.grd", "out.fso"},
                               .files = {{"in.grd", gridfile(ILG1, ILAT, steps(24, 24, 365), 1)},
                                         {"Input_Cards", card("1.", "0.", "3600.", "1")}}});
  ASSERT_EQ(r.status, 0);
  expectlines(r, {" THE PERIOD IS FROM DAY 365.0 -   0.00Z TO DAY   0.0 -   0.00Z"});
  const auto out = readfields(r.files.at("out.fso"));
  ASSERT_EQ(out.size(), 365u);
  std::vector<double> sinl(ILAT), w(ILAT), cosl(ILAT), rad(ILAT), wocs(ILAT);
  gaussg(ILAT / 2, sinl, w, cosl, rad, wocs);
  trigl(ILAT / 2, sinl, w, cosl, rad, wocs);
  double global = 0.0;
  for (const auto& f : out) {
    for (word j = 0; j < ILAT; ++j)
      for (word i = 0; i < ILG1 - 1; ++i) global += w[j] / 2.0 * f.value[j * ILG1 + i] / (ILG1 - 1);
    for (double v : f.value) {
      ASSERT_GE(v, 0.0);
      ASSERT_LE(v, 1370.0 * 1.03417);
    }
  }
  global /= 365.0;
  EXPECT_NEAR(global, 1370.0 / 4.0, 1370.0 / 4.0 * 0.001);
  // Around the June solstice the southernmost row is in polar night, the
  // northernmost in polar day.
  const auto& june = out[171];
  for (word i = 0; i < ILG1; ++i) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(june.value[i]), 0u);
    EXPECT_GT(june.value[(ILAT - 1) * ILG1 + i], 0.0);
  }
}

// The fast evaluation writes the same bytes as the point-by-point one.
TEST(FluxRuns, FastEvaluationIsBitForBitTheStraightforwardOne) {
  struct Case {
    const char* what;
    word n1, n2, npack;
    std::vector<word> steps;
    std::string card;
  } cases[] = {
      {"193 x 96, density 2, days advance",
       193,
       96,
       2,
       {48, 96, 144},
       card("172.", "0.", "1800.", "1")},
      {"odd rows, density 1, day fixed", 25, 31, 1, {24, 48, 72}, card("1.", "0.", "1800.", "0")},
      {"two rows, density 0, a step not dividing a day",
       9,
       2,
       0,
       {500, 1000},
       card("355.", "6.5", "7.", "1")},
      {"density 4, negative NSEC", 64, 48, 4, {96, 192}, card("1.", "0.", "1800.", "1")},
      {"DELT 1, the shortest step", 33, 16, 1, {3, 6}, card("80.", "12.", "1.", "1")},
      {"a fractional DELT used as its whole seconds",
       33,
       16,
       2,
       {10, 20},
       card("200.", "5.", "900.9", "1", "1361.")},
      // 2 points a row and a step of -2000006 s once made the fast flux's table look
      // filled while it held zeros: light at midnight. Steps below a second are
      // refused now; the longest step a run takes stands in its place.
      {"a grid and step that once read an empty cosine table",
       2,
       4,
       1,
       {1, 2},
       card("172.", "0.", "86399.", "1", "1370.")},
      // Runs whose records the helper thread computes ahead while others are written
      // (three fields in turn), and runs it leaves to one thread: more steps to a
      // record than it keeps, a SOLARC whose sums could come near the largest real.
      {"seven records in turn",
       17,
       8,
       2,
       {6, 12, 18, 24, 30, 36, 42},
       card("364.", "3.", "3600.", "1")},
      {"300 steps to a record", 9, 4, 2, {300, 600, 900}, card("10.", "0.", "600.", "1")},
      {"a SOLARC near the largest real",
       9,
       4,
       1,
       {6, 12, 18},
       card("20.", "0.", "3600.", "1", "1.E305")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::map<std::string, std::string> files = {
        {"in.grd", gridfile(c.n1, c.n2, c.steps, c.npack)}, {"Input_Cards", c.card}};
    const Result straight =
        runveldran({.args = {"in.grd", "out.fso"}, .files = files, .exe = VELDRAN_STRAIGHT_EXE});
    EXPECT_EQ(straight.status, 0);
    EXPECT_GT(straight.files.at("out.fso").size(), 0u);
    // Every vector path, on one thread and with the helper thread.
    for (const std::string& path : simdruns())
      for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(path + ", VELDRAN_THREADS=" + threads);
        const Result fast =
            runveldran({.args = {"in.grd", "out.fso"},
                        .files = files,
                        .env = {{"VELDRAN_SIMD", path}, {"VELDRAN_THREADS", threads}}});
        EXPECT_EQ(fast.status, 0);
        EXPECT_EQ(fast.out, straight.out);
        EXPECT_TRUE(fast.files.at("out.fso") == straight.files.at("out.fso"));
      }
  }
}

// On one CPU the helper thread VELDRAN_THREADS=2 asks for runs only while the
// program waits for it, and the program gives it up for the rest of the run once
// those waits weigh: records handed over and records computed after it was given up
// make the bytes of one thread.
TEST(FluxRuns, AHelperGivenUpMidRunChangesNoByte) {
  const std::map<std::string, std::string> files = {
      {"in.grd", gridfile(33, 16,
                          [] {
                            std::vector<word> s;
                            for (word k = 1; k <= 400; ++k) s.push_back(6 * k);
                            return s;
                          }())},
      {"Input_Cards", card("172.", "0.", "1800.", "1")}};
  const Result one = runveldran(
      {.args = {"in.grd", "out.fso"}, .files = files, .env = {{"VELDRAN_THREADS", "1"}}});
  ASSERT_EQ(one.status, 0);
  cpu_set_t all, first;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  CPU_ZERO(&first);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &first);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof first, &first), 0);  // the run inherits it
  for (int k = 0; k < 3; ++k) {
    const Result helped = runveldran(
        {.args = {"in.grd", "out.fso"}, .files = files, .env = {{"VELDRAN_THREADS", "2"}}});
    EXPECT_EQ(helped.status, 0);
    EXPECT_EQ(helped.out, one.out);
    EXPECT_TRUE(helped.files.at("out.fso") == one.files.at("out.fso"));
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

// The scan passes over data records by their markers and the writer keeps small
// output pairs back to write several in one call; the straightforward program reads
// every data record, writes every pair at once and shares nothing of the flux. On
// damaged inputs and failing writes both must end every run alike: the same status,
// listing, diagnostics and files.
TEST(FluxRuns, DamagedInputsAndFailingWritesEndBothProgramsAlike) {
  const std::string good = gridfile(9, 4, {6, 12, 18, 24});
  const std::string eight = gridfile(9, 4, {6, 12, 18, 24, 30, 36, 42, 48});
  const std::size_t pair = good.size() / 4;  // an output pair is as long as an input one
  const auto P = static_cast<long>(pair);
  // An output longer than the writer's buffer: kept pairs go out in whole aligned
  // stretches of the buffer's length, a record running over the end of one.
  std::vector<word> steps(40);
  for (std::size_t k = 0; k < steps.size(); ++k) steps[k] = 6 * static_cast<word>(k + 1);
  const std::string big = gridfile(65, 32, steps);
  // More small pairs than the writer keeps count of at once (it writes them early).
  std::vector<word> many(300);
  for (std::size_t k = 0; k < many.size(); ++k) many[k] = 6 * static_cast<word>(k + 1);
  const std::string small = gridfile(9, 4, many);
  constexpr auto B = static_cast<long>(unitio::BUFBYTES);
  constexpr std::size_t LABELREC = 4 + 64 + 4;
  auto patched = [&](std::size_t at, std::int32_t v) {
    std::string b = good;
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  setsubrec(40);  // the next file is written with subrecords of 40 bytes
  const std::string sub = gridfile(9, 4, {6, 12, 18, 24});
  setsubrec(SUBREC_MAX);
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::pair<std::string, std::string>> env = {};
    long fsize = 0;
    std::string out = "out.fso";
    const char* ender = nullptr;  // the routine the run must end in, with code
    word code = 0;
  } cases[] = {
      {"cut inside the third data record", good.substr(0, 2 * pair + LABELREC + 20)},
      {"cut inside the third label record", good.substr(0, 2 * pair + 30)},
      {"a torn trailing marker of the second data record", patched(2 * pair - 4, 7)},
      {"a leading marker of the second data record beyond the file",
       patched(pair + LABELREC, 1 << 30)},
      {"a data record shorter than its label says", patched(pair + 4 + 32, 10)},  // NDIM1 10
      {"a data record beyond the buffer", gridfile(193, 97, {6, 12}, 1)},
      {"subrecords", sub},
      {"big-endian",
       recfile({{.step = 6, .n1 = 9, .n2 = 4}, {.step = 12, .n1 = 9, .n2 = 4}}, true),
       {{"F_UFMTENDIAN", "big"}}},
      {"a file-size limit inside the second output pair", good, {}, 400},
      {"a file-size limit inside the third label record", good, {}, 2 * 256 + 30},
      // The first pair is written at once (its label line follows it); the next ones
      // are kept back and fail at a later write, which must name the same record.
      {"a full device", eight, {}, 0, "/dev/full", "RECPUT", -1},
      {"a limit inside the second label record", eight, {}, P + 30, "out.fso", "RECPUT", -1},
      {"a limit inside the fourth data record", eight, {}, 3 * P + 100, "out.fso", "RECPUT", -2},
      {"a limit at the end of the sixth pair", eight, {}, 6 * P, "out.fso", "RECPUT", -1},
      {"a limit inside the last data record", eight, {}, 8 * P - 10, "out.fso", "RECPUT", -2},
      {"a limit at the end of the output", eight, {}, 8 * P, "out.fso", "VELDRAN", 0},
      {"a limit inside the first stretch", big, {}, B - 10, "out.fso", "RECPUT", -2},
      {"a limit at the end of the first stretch", big, {}, B, "out.fso", "RECPUT", -2},
      {"a limit in a record running over a stretch's end",
       big,
       {},
       B + 100,
       "out.fso",
       "RECPUT",
       -2},
      {"a limit after the first early write", small, {}, 150 * P + 30, "out.fso", "RECPUT", -1},
      {"many small pairs, no limit", small, {}, 0, "out.fso", "VELDRAN", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::Run run{.args = {"in.grd", c.out},
              .files = {{"in.grd", c.input}, {"Input_Cards", card("10.", "0.", "1800.", "1")}},
              .env = c.env,
              .fsize = c.fsize};
    const Result fast = runveldran(run);
    run.exe = VELDRAN_STRAIGHT_EXE;
    const Result straight = runveldran(run);
    EXPECT_EQ(fast.status, straight.status);
    EXPECT_EQ(fast.out, straight.out);
    EXPECT_EQ(fast.files, straight.files);
    if (c.ender != nullptr) {
      ASSERT_FALSE(fast.lines().empty());
      EXPECT_EQ(fast.lines().back(), termline(c.ender, c.code));
    }
    // The diagnostics alike, up to the call-stack report's addresses.
    EXPECT_EQ(fast.err.substr(0, fast.err.find("Call stack")),
              straight.err.substr(0, straight.err.find("Call stack")));
  }
}

// An input of the other byte order holds no record for the run: one hint line on
// standard error says which order it looks like; listing and status are as ever.
TEST(FluxRuns, ByteOrderHintOnStandardError) {
  struct Case {
    bool big;                                              // the file's byte order
    std::vector<std::pair<std::string, std::string>> env;  // the run's
    const char* hint;
  } cases[] = {
      {true,
       {},
       "veldran: the input file (unit 1) holds no little-endian record but looks "
       "big-endian: F_UFMTENDIAN=big reads it\n"},
      {false,
       {{"F_UFMTENDIAN", "big"}},
       "veldran: the input file (unit 1) holds no big-endian "
       "record but looks little-endian: F_UFMTENDIAN=little "
       "reads it\n"},
      {true, {{"F_UFMTENDIAN", "big"}}, ""},  // read as it is: no hint
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hint);
    const std::string in =
        recfile({{.step = 6, .n1 = 9, .n2 = 4}, {.step = 12, .n1 = 9, .n2 = 4}}, c.big);
    const Result r =
        runveldran({.args = {"in.grd", "out.fso"},
                    .files = {{"in.grd", in}, {"Input_Cards", card("1.", "0.", "1800.", "1")}},
                    .env = c.env});
    if (*c.hint == '\0') {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      continue;
    }
    EXPECT_EQ(r.status, 134);
    EXPECT_EQ(r.lines().back(), termline("VELDRAN", -2));
    EXPECT_EQ(r.err, std::string(c.hint) + "*** ABORT: run ended abnormally, exit status 134\n");
  }
}
