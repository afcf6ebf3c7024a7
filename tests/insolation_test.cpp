// The library against whole runs of the program: the same values bit for bit on
// every run of a table, in any slice, cursor, number of threads or workspace; the
// program's refusals as exceptions; the caller's floating-point environment kept.
#include "include/veldran/insolation.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <bit>
#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/flux.h"
#include "driver/record.h"
#include "driver/timeaxis.h"
#include "tests/fields.h"
#include "tests/harness.h"

namespace {

struct Case {
  const char* what;
  int ilg1, ilat, npack;
  std::vector<word> steps;
  std::string cardline;
  // The card as the library reads it: the program's rules.
  veldran::Card card() const { return veldran::readcard(cardline); }
};

// The runs of the table: the grid of each, its records' steps and its card.
std::vector<Case> cases() {
  return {
      {"193 x 96", 193, 96, 1, {12, 24, 36}, card("172.", "0.", "1800.", "1", "1361.")},
      {"65 x 32, SOLARC 0", 65, 32, 1, {6, 12, 18, 24}, card("80.", "6.", "3600.", "1", "0.")},
      {"129 x 64, NSEC stays negative",
       129,
       64,
       1,
       {96, 192},
       card("1.", "0.", "1800.", "1", "1370.")},
      {"33 x 16 across the year's end, fractional DAY",
       33,
       16,
       1,
       {12, 24, 36, 48, 60, 72},
       card("364.5", "12.", "3600.", "1", "1361.")},
      {"25 x 31, odd rows, INCDAY 0",
       25,
       31,
       1,
       {24, 48, 72},
       card("200.", "3.", "1800.", "0", "1361.")},
      {"9 x 4, fractional DELT, NT3 1",
       9,
       4,
       1,
       {5, 6, 7, 8},
       card("30.", "23.5", "900.7", "1", "1361.")},
      {"17 x 8, a record of 40 steps",
       17,
       8,
       1,
       {40, 80, 120},
       card("100.", "0.", "600.", "1", "1361.")},
  };
}

// The program's run of case c.
Result run(const Case& c) {
  const Result r = runveldran({.args = {"in.grd", "out.fso"},
                               .files = {{"in.grd", gridfile(c.ilg1, c.ilat, c.steps, c.npack)},
                                         {"Input_Cards", c.cardline}}});
  EXPECT_EQ(r.status, 0) << r.out;
  return r;
}

// The fields of the program's run of case c.
std::vector<Field> program(const Case& c) {
  const Result r = run(c);
  return r.has("out.fso") ? readfields(r.files.at("out.fso")) : std::vector<Field>{};
}

veldran::Steps stepsof(const Case& c) {
  return veldran::Steps::records(c.steps.front(), c.steps[1], c.steps.back());
}

// Whether a and b hold the same bits.
bool same(std::span<const double> a, std::span<const double> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (std::bit_cast<std::uint64_t>(a[k]) != std::bit_cast<std::uint64_t>(b[k])) return false;
  return true;
}

}  // namespace

TEST(Insolation, TheProgramsValuesOnEveryRunOfTheTable) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const Result r = run(c);
    ASSERT_TRUE(r.has("out.fso"));
    const auto want = readfields(r.files.at("out.fso"));
    const auto grid = veldran::Grid::gaussian(c.ilat, c.ilg1);
    const auto steps = stepsof(c);
    ASSERT_EQ(steps.nout, static_cast<std::int64_t>(want.size()));
    const std::size_t size = static_cast<std::size_t>(c.ilat * c.ilg1);
    std::vector<double> out(want.size() * size);
    veldran::fso(grid, c.card(), steps, out);
    for (std::size_t k = 0; k < want.size(); ++k)
      EXPECT_TRUE(same(std::span(out).subspan(k * size, size), want[k].value)) << "record " << k;
    // The period of the program's report, and its warning.
    const auto p = veldran::period(c.card(), steps);
    EXPECT_EQ(p.nout, steps.nout);
    char line[128];
    std::snprintf(line, sizeof line, " THE PERIOD IS FROM DAY %5.1f - %6.2fZ TO DAY %5.1f - %6.2fZ",
                  p.day0, p.gmt0, p.day1, p.gmt1);
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(p.warning,
              r.out.find("THIS PERIOD IS NOT A MULTIPLE OF 24 HOUR") != std::string::npos);
  }
}

// Slices, a cursor, threads and a workspace used for grid after grid all give the
// values of the whole call.
TEST(Insolation, SlicesCursorsThreadsAndWorkspaces) {
  const Case c = cases()[3];  // across the year's end: DAY takes its sums from record 0
  const auto grid = veldran::Grid::gaussian(c.ilat, c.ilg1);
  const auto steps = stepsof(c);
  const std::size_t size = static_cast<std::size_t>(c.ilat * c.ilg1);
  const auto n = static_cast<std::size_t>(steps.nout);
  std::vector<double> whole(n * size);
  veldran::fso(grid, c.card(), steps, whole);

  std::vector<double> slice(2 * size);
  veldran::fso(grid, c.card(), steps, slice, 3, 2);
  EXPECT_TRUE(same(slice, std::span(whole).subspan(3 * size, 2 * size)));

  veldran::Run run(grid, c.card(), steps);
  std::vector<double> rec(size);
  for (std::size_t k = 0; k < n; ++k) {
    ASSERT_TRUE(run.next(rec));
    EXPECT_TRUE(same(rec, std::span(whole).subspan(k * size, size))) << "record " << k;
  }
  EXPECT_FALSE(run.next(rec));

  for (const int threads : {2, 3, 7}) {
    std::vector<double> t(n * size);
    veldran::fso(grid, c.card(), steps, t, 0, -1, nullptr, threads);
    EXPECT_TRUE(same(t, whole)) << threads << " threads";
  }

  veldran::Workspace work;
  const Case d = cases()[5];
  const auto grid2 = veldran::Grid::gaussian(d.ilat, d.ilg1);
  std::vector<double> other(static_cast<std::size_t>(stepsof(d).nout * d.ilat * d.ilg1));
  std::vector<double> again(n * size), other2(other.size());
  veldran::fso(grid2, d.card(), stepsof(d), other, 0, -1, &work);
  veldran::fso(grid, c.card(), steps, again, 0, -1, &work);
  veldran::fso(grid2, d.card(), stepsof(d), other2);
  EXPECT_TRUE(same(again, whole));
  EXPECT_TRUE(same(other, other2));
}

// Rows longer than the fast tables hold go in pieces of rows and columns; each point
// keeps the value of the straightforward evaluation of the whole grid, in a call, a
// cursor and a call split among threads. Of 114 rows of 18529 points, two stretches
// of columns and two of rows, the last one row.
TEST(Insolation, RowsLongerThanTheTablesHold) {
  constexpr int ilat = 114, ilg1 = MAXX + 1;
  std::vector<double> lat(ilat);
  for (int j = 0; j < ilat; ++j) lat[j] = -89.0 + 178.0 * j / (ilat - 1);
  const auto grid = veldran::Grid::latitudes(lat, ilg1);
  const std::string line = card("172.", "5.", "1800.", "1", "1361.");
  const veldran::Steps steps{3, 3, 2};
  const auto size = static_cast<std::size_t>(ilat) * ilg1;

  std::vector<double> straight(2 * size);
  const Timeaxis T = timeaxis({172.0, 5.0, 1800.0, 1, 1361.0}, 3, 6, 6);
  Clock C(T, false);
  const Fluxgrid G = fluxgrid(ilg1, ilat, T.IDELT, grid.sinl(), grid.cosl());
  for (std::size_t k = 0; k < 2; ++k)
    ASSERT_TRUE(recordflux(C, T.NT3, nullptr, std::span(straight).subspan(k * size, size), G));

  std::vector<double> out(2 * size);
  veldran::fso(grid, veldran::readcard(line), steps, out);
  EXPECT_TRUE(same(out, straight));
  veldran::fso(grid, veldran::readcard(line), steps, out, 0, -1, nullptr, 2);
  EXPECT_TRUE(same(out, straight));
  veldran::Run run(grid, veldran::readcard(line), steps);
  for (std::size_t k = 0; k < 2; ++k) {
    ASSERT_TRUE(run.next(std::span(out).first(size)));
    EXPECT_TRUE(same(std::span(out).first(size), std::span(straight).subspan(k * size, size)))
        << "record " << k;
  }
}

// The orbits: the program's elements given as elements are the legacy orbit, bit for
// bit; the almanac's Sun gives the same bits in any slice, cursor or number of
// threads (each step's instant comes from the time axis, not from the steps before
// it), and its two calendars agree within a non-leap year and part after 28
// February of a leap year.
TEST(Insolation, Orbits) {
  const Case c = cases()[3];  // across the year's end
  const auto grid = veldran::Grid::gaussian(c.ilat, c.ilg1);
  const auto steps = stepsof(c);
  const std::size_t size = static_cast<std::size_t>(c.ilat * c.ilg1);
  const auto n = static_cast<std::size_t>(steps.nout);
  const auto run = [&](veldran::Orbit orbit, int threads = 1) {
    std::vector<double> v(n * size);
    veldran::fso(grid, c.card(), steps, v, 0, -1, nullptr, threads, orbit);
    return v;
  };
  const auto legacy = run(veldran::Orbit::legacy);
  EXPECT_TRUE(same(run(veldran::Orbit::elements(0.016724, 23.446, 282.04)), legacy));
  EXPECT_FALSE(same(run(veldran::Orbit::elements(0.0187, 22.95, 90.0)), legacy));
  for (const double day : {1.0, 80.5, 172.0, 365.0}) {
    const auto a = veldran::sun(day),
               b = veldran::sun(day, veldran::Orbit::elements(0.016724, 23.446, 282.04));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.sind), std::bit_cast<std::uint64_t>(b.sind)) << day;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.rrsq), std::bit_cast<std::uint64_t>(b.rrsq)) << day;
  }

  const auto true2001 = veldran::Orbit::almanac(2001);
  const auto whole = run(true2001);
  EXPECT_FALSE(same(whole, legacy));
  EXPECT_TRUE(same(run(true2001, 2), whole));
  std::vector<double> slice(2 * size), rec(size);
  veldran::fso(grid, c.card(), steps, slice, 3, 2, nullptr, 1, true2001);
  EXPECT_TRUE(same(slice, std::span(whole).subspan(3 * size, 2 * size)));
  veldran::Run cursor(grid, c.card(), steps, true2001);
  for (std::size_t k = 0; k < n; ++k) {
    ASSERT_TRUE(cursor.next(rec));
    EXPECT_TRUE(same(rec, std::span(whole).subspan(k * size, size))) << "record " << k;
  }

  // Noon of 1 March: day 60 of 2001 in both calendars, of 2004 only in 365_day.
  const auto gregorian = [](long y) {
    return veldran::Orbit::almanac(y, veldran::Calendar::proleptic_gregorian);
  };
  EXPECT_NEAR(veldran::sun(60.5, veldran::Orbit::almanac(2001)).sind,
              veldran::sun(60.5, gregorian(2001)).sind, 1e-12);
  EXPECT_NEAR(veldran::sun(60.5, veldran::Orbit::almanac(2004)).sind,
              veldran::sun(61.5, gregorian(2004)).sind, 1e-12);
  EXPECT_GT(veldran::sun(61.5, gregorian(2004)).sind - veldran::sun(60.5, gregorian(2004)).sind,
            0.005);
  EXPECT_EQ(veldran::sun(60.5, gregorian(2004)).month, 2);
  EXPECT_EQ(veldran::sun(60.5, veldran::Orbit::almanac(2004)).month, 3);

  // INCDAY 0 holds the almanac's Sun at the card's day: two daily records alike, bit
  // for bit; with INCDAY 1 the second is a day later.
  for (const long incday : {0L, 1L}) {
    std::vector<double> days(2 * size);
    veldran::fso(grid, {172, 0, 3600, incday, 1361}, {24, 24, 2}, days, 0, -1, nullptr, 1,
                 true2001);
    EXPECT_EQ(same(std::span(days).first(size), std::span(days).last(size)), incday == 0);
  }

  EXPECT_THROW(run(veldran::Orbit::elements(1.0, 23.0, 0.0)), std::invalid_argument);
  EXPECT_THROW(run(veldran::Orbit::almanac(40000)), std::invalid_argument);
  EXPECT_THROW(veldran::sun(1e9, veldran::Orbit::almanac(2000)), veldran::Unrepresentable);
}

// Four calls at once on four grids, each with its own workspace.
TEST(Insolation, CallsAtOnceOnDifferentGrids) {
  const auto all = cases();
  std::vector<std::vector<double>> alone(4), together(4);
  for (std::size_t k = 0; k < 4; ++k) {
    const Case& c = all[k + 1];
    alone[k].resize(static_cast<std::size_t>(stepsof(c).nout * c.ilat * c.ilg1));
    together[k].resize(alone[k].size());
    veldran::fso(veldran::Grid::gaussian(c.ilat, c.ilg1), c.card(), stepsof(c), alone[k]);
  }
  std::vector<std::thread> team;
  for (std::size_t k = 0; k < 4; ++k)
    team.emplace_back([&, k] {
      const Case& c = all[k + 1];
      veldran::Workspace w;
      veldran::fso(veldran::Grid::gaussian(c.ilat, c.ilg1), c.card(), stepsof(c), together[k], 0,
                   -1, &w);
    });
  for (auto& t : team) t.join();
  for (std::size_t k = 0; k < 4; ++k) EXPECT_TRUE(same(alone[k], together[k])) << k;
}

TEST(Insolation, TheProgramsRefusals) {
  const auto grid = veldran::Grid::gaussian(4, 9);
  const veldran::Card ok{172, 0, 3600, 1, 0};
  struct Refusal {
    const char* what;
    veldran::Card card;
    veldran::Steps steps;
    int code;
    const char* text;
  } refusals[] = {
      {"DELT of a day", {172, 0, 86400, 1, 0}, veldran::Steps::records(6, 12, 12), -1, "DELT"},
      {"NT3 beyond NT1", ok, veldran::Steps::records(6, 18, 18), -3, "BEFORE STEP 0"},
      {"steps that do not increase", ok, veldran::Steps::records(6, 6, 12), -6,
       "STEPS OF THE FIRST TWO GRID RECORDS DO NOT INCREASE: NT1,NT3 =         6         0"},
      {"a clock beyond the word range",
       {172, 0, -1e15, 1, 0},
       {1000000, 1000000, 100000},
       -7,
       "TIME AXIS OUTSIDE THE RANGE OF A WORD"},
  };
  std::vector<double> out(36 * 4);
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    try {
      veldran::fso(grid, r.card, r.steps, out);
      ADD_FAILURE() << "not refused";
    } catch (const veldran::Refused& e) {
      EXPECT_EQ(e.code(), r.code);
      EXPECT_NE(std::string(e.what()).find(r.text), std::string::npos) << e.what();
    }
  }
  try {
    veldran::Grid::gaussian(1, 9);
    ADD_FAILURE() << "one row accepted";
  } catch (const veldran::Refused& e) {
    EXPECT_EQ(e.code(), -5);
  }
  EXPECT_THROW(veldran::fso(grid, {172, 0, -1e30, 1, 0}, {6, 6, 2}, out), veldran::Unrepresentable);
  EXPECT_THROW(veldran::fso(grid, {172, 1e300, 3600, 1, 0}, {6, 6, 2}, out),
               veldran::Unrepresentable);
  EXPECT_THROW(veldran::sun(1e19), veldran::Unrepresentable);
  EXPECT_THROW(veldran::fso(grid, ok, {6, 6, 2}, out, 1, 2), std::invalid_argument);
  EXPECT_THROW(veldran::fso(grid, ok, {6, 6, 2}, std::span(out).first(10)), std::invalid_argument);
}

// quantize gives what a density 2 record of the program holds.
TEST(Insolation, QuantizeAsADensity2Record) {
  Case c = cases()[1];
  c.npack = 2;
  const auto want = program(c);
  const std::size_t size = static_cast<std::size_t>(c.ilat * c.ilg1);
  std::vector<double> out(want.size() * size);
  veldran::fso(veldran::Grid::gaussian(c.ilat, c.ilg1), c.card(), stepsof(c), out);
  for (std::size_t k = 0; k < want.size(); ++k)
    EXPECT_TRUE(same(veldran::quantize(std::span(out).subspan(k * size, size), 2), want[k].value))
        << "record " << k;
  EXPECT_TRUE(same(veldran::quantize(out, 1), out));
}

// A call computes in the default environment and gives the caller's back: rounding
// upward, a trap armed and flush to zero in the caller change nothing.
TEST(Insolation, TheCallersFloatingPointEnvironmentIsKept) {
  const Case c = cases()[5];
  const auto grid = veldran::Grid::gaussian(c.ilat, c.ilg1);
  std::vector<double> plain(static_cast<std::size_t>(stepsof(c).nout * c.ilat * c.ilg1));
  veldran::fso(grid, c.card(), stepsof(c), plain);
  fenv_t before;
  fegetenv(&before);
  fesetround(FE_UPWARD);
  feenableexcept(FE_OVERFLOW);
  _mm_setcsr(_mm_getcsr() | 0x8040);  // flush to zero, denormals are zero
  const unsigned csr = _mm_getcsr();
  std::vector<double> odd(plain.size());
  veldran::fso(grid, c.card(), stepsof(c), odd, 0, -1, nullptr, 2);
  const unsigned after = _mm_getcsr();
  const int round = fegetround();
  fesetenv(&before);
  EXPECT_TRUE(same(odd, plain));
  EXPECT_EQ(after, csr);
  EXPECT_EQ(round, FE_UPWARD);
}

// The C entry from Fortran: the values of the program's run, bit for bit, and a
// refusal's code and text.
TEST(Insolation, FromFortranThroughTheCEntry) {
  if (std::string_view(FORTRAN_FSO_EXE).empty())
    GTEST_SKIP()
        << "the Fortran program is not built (VELDRAN_FORTRAN is OFF or gfortran is missing)";
  FILE* p = popen(FORTRAN_FSO_EXE, "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::string> lines;
  char line[512];
  while (std::fgets(line, sizeof line, p) != nullptr) lines.emplace_back(line);
  ASSERT_EQ(pclose(p), 0);
  ASSERT_EQ(lines.size(), 145u);
  const Result r =
      runveldran({.args = {"in.grd", "out.fso"},
                  .files = {{"in.grd", gridfile(9, 4, {6, 12}, 1)},
                            {"Input_Cards", card("172.", "0.", "3600.", "1", "1361.")}}});
  ASSERT_EQ(r.status, 0);
  const auto want = readfields(r.files.at("out.fso"));
  ASSERT_EQ(want.size(), 2u);
  for (std::size_t k = 0; k < 72; ++k)
    EXPECT_EQ(std::stoull(lines[k], nullptr, 16),
              std::bit_cast<std::uint64_t>(want[k / 36].value[k % 36]))
        << "value " << k;
  EXPECT_EQ(lines[72].rfind("refused -3 THE FIRST INTERVAL WOULD BEGIN BEFORE STEP 0", 0), 0u)
      << lines[72];
  std::vector<double> almanac(72);
  veldran::fso(veldran::Grid::gaussian(4, 9), {172, 0, 3600, 1, 1361}, {6, 6, 2}, almanac, 0, -1,
               nullptr, 1, veldran::Orbit::almanac(2001));
  for (std::size_t k = 0; k < 72; ++k)
    EXPECT_EQ(std::stoull(lines[73 + k], nullptr, 16), std::bit_cast<std::uint64_t>(almanac[k]))
        << "almanac value " << k;
}
