// The library against whole runs of the program: the same values bit for bit on
// every run of a table, in any slice, cursor, number of threads or workspace; the
// program's refusals as exceptions; the caller's floating-point environment kept.
#include <veldran/insolation.h>

#include <gtest/gtest.h>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include <sched.h>

#include <bit>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <veldran/veldran.h>
#include "core/flux.h"
#include "core/record.h"
#include "core/timeaxis.h"
#include "tests/fields.h"
#include "tests/harness.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The caller's controls that flush subnormals to zero (MXCSR on x86, FPCR on
// aarch64), and turning them on.
std::uint64_t flushcontrols() {
#if defined(__x86_64__)
  return _mm_getcsr();
#elif defined(__aarch64__)
  std::uint64_t fpcr = 0;
  __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
  return fpcr;
#else
  return 0;
#endif
}
void flushon() {
#if defined(__x86_64__)
  _mm_setcsr(_mm_getcsr() | 0x8040);  // flush to zero, denormals are zero
#elif defined(__aarch64__)
  const std::uint64_t fpcr = flushcontrols() | (1u << 24);  // FZ
  __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
}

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

// The C entry on the 9 x 4 Gaussian grid of these tests, on the program's orbit.
int cfso(const veldran::Card& c, const veldran::Steps& s, std::int64_t k0, std::int64_t count,
         std::span<double> out, int threads, char (&message)[200]) {
  const veldran_grid grid{4, 9, nullptr};
  const veldran_card card{c.day, c.gmt, c.delt, c.incday, c.solarc};
  const veldran_steps steps{s.nt1, s.nt3, s.nout};
  return veldran_fso(&grid, &card, &steps, k0, count, out.data(),
                     static_cast<std::int64_t>(out.size()), threads, nullptr, message,
                     sizeof message);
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

// Outputs of many MiB: one no one has written yet, as a new numpy array or a new
// double[] is (the call asks for huge pages over it), and one written before, kept
// from call to call (the call stores past the cache into it). Each holds the values
// of a cursor, with one thread and two, and not a word is written outside the
// records asked for. Five records of the 0.25-degree grid, 8 MiB each.
TEST(Insolation, OutputsOfManyMiB) {
  std::vector<double> lat(721);
  for (int j = 0; j < 721; ++j) lat[j] = -90.0 + 0.25 * j;
  const auto grid = veldran::Grid::latitudes(lat, 1441);
  const veldran::Card card{172, 0, 1800, 1, 1361};
  const veldran::Steps steps{6, 6, 5};
  const std::size_t size = 721 * 1441, n = 5 * size;
  std::vector<double> want(n);
  veldran::Run run(grid, card, steps);
  for (std::size_t k = 0; k < 5; ++k) ASSERT_TRUE(run.next(std::span(want).subspan(k * size)));
  std::vector<double> kept(n + 2, -1.0);
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    // One word before and after, so that the records start off any page boundary.
    const std::unique_ptr<double[]> fresh(new double[n + 2]);
    fresh[0] = fresh[n + 1] = -1.0;
    for (double* out : {fresh.get(), kept.data()}) {
      veldran::fso(grid, card, steps, {out + 1, n}, 0, -1, nullptr, threads);
      EXPECT_TRUE(same({out + 1, n}, want)) << (out == kept.data() ? "kept" : "new");
      EXPECT_EQ(out[0], -1.0);
      EXPECT_EQ(out[n + 1], -1.0);
    }
  }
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

  // INCDAY 0 holds the almanac's Sun at one day: two daily records alike, bit for
  // bit; with INCDAY 1 the second is a day later.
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

// INCDAY 0 holds the day the clock starts on, after reaching back, on every orbit,
// as the program does: DAY 100 at GMT 0 with daily records reaches back to day 99
// and holds it, giving the values of DAY 99 at GMT 24, which does not reach back.
TEST(Insolation, IncdayZeroHoldsTheDayTheClockStartsOnEveryOrbit) {
  const auto grid = veldran::Grid::gaussian(32, 65);
  const std::size_t size = 32 * 65;
  const struct {
    const char* what;
    veldran::Orbit orbit;
  } orbits[] = {
      {"legacy", veldran::Orbit::legacy},
      {"elements", veldran::Orbit::elements(0.0187, 22.95, 90.0)},
      {"almanac", veldran::Orbit::almanac(2001)},
      {"almanac, real dates",
       veldran::Orbit::almanac(2004, veldran::Calendar::proleptic_gregorian)},
  };
  for (const auto& o : orbits) {
    SCOPED_TRACE(o.what);
    std::vector<double> back(2 * size), held(2 * size);
    veldran::fso(grid, {100, 0, 3600, 0, 1361}, {24, 24, 2}, back, 0, -1, nullptr, 1, o.orbit);
    veldran::fso(grid, {99, 24, 3600, 0, 1361}, {24, 24, 2}, held, 0, -1, nullptr, 1, o.orbit);
    EXPECT_TRUE(same(back, held));
    EXPECT_TRUE(same(std::span(back).first(size), std::span(back).last(size)));
  }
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
      {"DELT of a day", {172, 0, 86400, 1, 0}, veldran::Steps::records(6, 12, 12), -1, DELTRANGE},
      {"DELT 0", {172, 0, 0, 1, 0}, veldran::Steps::records(6, 12, 12), -1, DELTRANGE},
      {"a negative DELT", {172, 0, -5, 1, 0}, veldran::Steps::records(6, 12, 12), -1, DELTRANGE},
      {"DELT 0.4 s, no whole second",
       {172, 0, 0.4, 1, 0},
       veldran::Steps::records(6, 12, 12),
       -1,
       DELTRANGE},
      {"NT3 beyond NT1", ok, veldran::Steps::records(6, 18, 18), -3, "BEFORE STEP 0"},
      {"steps that do not increase", ok, veldran::Steps::records(6, 6, 12), -6,
       "STEPS OF THE FIRST TWO GRID RECORDS DO NOT INCREASE: NT1,NT3 =         6         0"},
      {"a clock beyond the word range",
       {172, 0, 86399, 1, 0},
       {200000000000000, 200000000000000, 1},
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
    // The C entry: the same code and text.
    char message[200];
    EXPECT_EQ(cfso(r.card, r.steps, 0, -1, out, 1, message), r.code);
    EXPECT_NE(std::string(message).find(r.text), std::string::npos) << message;
  }
  try {
    veldran::Grid::gaussian(1, 9);
    ADD_FAILURE() << "one row accepted";
  } catch (const veldran::Refused& e) {
    EXPECT_EQ(e.code(), -5);
  }
  EXPECT_THROW(veldran::fso(grid, {172, -1e300, 3600, 1, 0}, {6, 6, 2}, out),
               veldran::Unrepresentable);
  EXPECT_THROW(veldran::fso(grid, {172, 1e300, 3600, 1, 0}, {6, 6, 2}, out),
               veldran::Unrepresentable);
  EXPECT_THROW(veldran::sun(1e19), veldran::Unrepresentable);
  EXPECT_THROW(veldran::fso(grid, ok, {6, 6, 2}, out, 1, 2), std::invalid_argument);
  EXPECT_THROW(veldran::fso(grid, ok, {6, 6, 2}, std::span(out).first(10)), std::invalid_argument);
}

// The records asked for, k0 and count (-1: to the end), from C++ and the C entry: any
// pair outside the run's records is refused, whatever its sum would be.
TEST(Insolation, TheRecordsAskedFor) {
  const auto grid = veldran::Grid::gaussian(4, 9);
  const veldran::Card ok{172, 0, 3600, 1, 0};
  constexpr std::int64_t MAX = INT64_MAX, MIN = INT64_MIN;
  const struct {
    std::int64_t k0, count;
    std::int64_t records;  // written; -1 refused
  } cases[] = {
      {0, -1, 2},   {1, -1, 1},   {2, -1, 0},    {2, 0, 0},      {0, 2, 2},     {1, 1, 1},
      {1, 2, -1},   {3, -1, -1},  {3, 0, -1},    {-1, 1, -1},    {0, -2, -1},   {0, MIN, -1},
      {MAX, 1, -1}, {1, MAX, -1}, {MAX, -1, -1}, {MAX, MAX, -1}, {MIN, -1, -1},
  };
  std::vector<double> want(72);
  veldran::fso(grid, ok, {6, 6, 2}, want);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.k0) + ", " + std::to_string(c.count));
    std::vector<double> out(72, -1.0);
    if (c.records < 0) {
      EXPECT_THROW(veldran::fso(grid, ok, {6, 6, 2}, out, c.k0, c.count), std::invalid_argument);
    } else {
      veldran::fso(grid, ok, {6, 6, 2}, out, c.k0, c.count);
      const auto n = static_cast<std::size_t>(c.records) * 36;
      EXPECT_TRUE(same(std::span(out).first(n),
                       std::span(want).subspan(static_cast<std::size_t>(c.k0) * 36, n)));
    }
    char message[200] = "unchanged";
    std::vector<double> viac(72, -1.0);
    EXPECT_EQ(cfso(ok, {6, 6, 2}, c.k0, c.count, viac, 1, message),
              c.records < 0 ? VELDRAN_BADARGUMENT : 0)
        << message;
    EXPECT_TRUE(same(viac, out));
  }
}

// What no 64-bit word or real holds, where the program traps or cannot read the card,
// is Unrepresentable with a message that says so: a flux whose step or sum overflows,
// values whose range overflows in quantize, a card field of characters beyond ASCII.
// The C entry returns VELDRAN_UNREPRESENTABLE with the text.
TEST(Insolation, WhatNoWordOrRealHolds) {
  const auto grid = veldran::Grid::gaussian(4, 9);
  const struct {
    const char* what;
    veldran::Card card;
    veldran::Steps steps;
  } runs[] = {
      {"SOLARC x RRSQ overflows near perihelion", {2, 12, 3600, 1, 1.7e308}, {6, 6, 2}},
      {"the sum of a record's steps overflows", {172, 0, 3600, 1, 1e308}, {24, 24, 1}},
  };
  std::vector<double> out(72);
  for (const auto& r : runs) {
    SCOPED_TRACE(r.what);
    EXPECT_THROW(veldran::fso(grid, r.card, r.steps, out), veldran::Unrepresentable);
    EXPECT_THROW(veldran::Run(grid, r.card, r.steps).next(std::span(out).first(36)),
                 veldran::Unrepresentable);
    char message[200] = "";
    EXPECT_EQ(cfso(r.card, r.steps, 0, -1, out, 1, message), VELDRAN_UNREPRESENTABLE);
    EXPECT_STRNE(message, "");
  }
  // Records that overflow from record 253 on, near perihelion: a call on threads that
  // share the records in chunks reports the first of them, as one thread does.
  std::vector<double> year(36 * 365);
  for (const int threads : {1, 2, 3}) {
    try {
      veldran::fso(grid, {100, 0, 3600, 1, 2.01e307}, {24, 24, 365}, year, 0, -1, nullptr, threads);
      ADD_FAILURE() << threads << " threads: no failure";
    } catch (const veldran::Unrepresentable& e) {
      EXPECT_EQ(std::string(e.what()).rfind("record 253:", 0), 0u) << threads << ": " << e.what();
    }
  }
  // A SOLARC the program computes with (the sums stay finite) is kept.
  veldran::fso(grid, {172, 0, 3600, 1, 1e300}, {6, 6, 2}, out);
  for (const double v : out) EXPECT_TRUE(std::isfinite(v));

  for (const int density : {2, 3, 4}) {
    const std::vector<double> ends = {-1.7e308, 0.0, 1.7e308};
    EXPECT_THROW(veldran::quantize(ends, density), veldran::Unrepresentable) << density;
  }

  // Bytes beyond ASCII in a field (one cut by the field's end), with a message in
  // plain ASCII naming the column; beyond the fields they are ignored, as the
  // program ignores those columns.
  for (const char* line : {"          1\xc3\xa9"
                           "2.   0.     3600.    1",
                           "          123.\xc3\xa9  0.     3600.    1",
                           "          123.   0.     3600.    1   1\xc3\xa9"}) {
    SCOPED_TRACE(line);
    try {
      veldran::readcard(line);
      ADD_FAILURE() << "read";
    } catch (const veldran::Unrepresentable& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("column"), std::string::npos) << text;
      for (const char ch : text) EXPECT_LT(static_cast<unsigned char>(ch), 0x80u) << text;
    }
  }
  EXPECT_EQ(veldran::readcard("\xc3\xa9        123.   0.     3600.    1       0.   \xc3\xa9").day,
            123.0);
}

// A card with no field at all (a line of text, an empty line) is not a card.
TEST(Insolation, ACardWithNoField) {
  for (const char* line : {"hello", "", "          ",
                           "hello                                     "
                           "   world"}) {
    SCOPED_TRACE(line);
    EXPECT_THROW(veldran::readcard(line), std::invalid_argument);
  }
  EXPECT_EQ(veldran::readcard("               1.").gmt, 1.0);
}

// A field the program cannot read ends its run with one line on standard error;
// readcard throws the same words, Unrepresentable for a number beyond the largest
// real, invalid_argument for text that is not a number of the field's kind.
TEST(Insolation, AFieldTheProgramCannotReadInItsWords) {
  const struct {
    std::string line;
    bool beyond;
  } cases[] = {
      {card("172.", "6.", "18OO.", "1"), false},
      {card("1 7x", "6.", "1800.", "1"), false},
      {card("172.", "6.", "1800.", "1.5"), false},
      {card("172.", "6.", "1800.", "1", "1E999"), true},
      {card("172.", "6.", "-1E400", "1"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Result r = runveldran({.args = {"in.grd", "out.fso", "card"},
                                 .files = {{"in.grd", gridfile(9, 4, {6, 12})}, {"card", c.line}}});
    ASSERT_EQ(r.status, 2) << r.err;
    std::string what;
    try {
      veldran::readcard(c.line.substr(0, c.line.find('\n')));
      ADD_FAILURE() << "read";
    } catch (const veldran::Unrepresentable& e) {
      EXPECT_TRUE(c.beyond);
      what = e.what();
    } catch (const std::invalid_argument& e) {
      EXPECT_FALSE(c.beyond);
      what = e.what();
    }
    EXPECT_EQ(r.err, "veldran: " + what + "\n");
  }
}

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 where there is none.
long status(const std::string& name) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long v = -1;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::string_view(line).starts_with(name + ":")) v = std::atol(line + name.size() + 1);
  std::fclose(f);
  return v;
}

// The CPUs this process may run on.
long cpus() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
}

// Whether the memory a process holds says what the library keeps: not under
// AddressSanitizer, which keeps freed memory in quarantine, and with glibc's
// malloc_trim to hand back what the allocator keeps of freed memory.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
constexpr bool MEASURED = true;
void trim() {
  malloc_trim(0);
}
#else
constexpr bool MEASURED = false;
void trim() {}
#endif

}  // namespace

// threads beyond the CPUs the process may use are not started, and the tables of a
// call's other threads go with the call: threads=200 gives the values of one thread,
// and neither its peak nor what stays after it holds 200 threads' tables. The same
// through the C entry.
TEST(Insolation, ThreadsBeyondTheCpusAndTheirTables) {
  const auto grid = veldran::Grid::gaussian(4, 9);
  const veldran::Card card{172, 0, 3600, 1, 1361};
  const veldran::Steps steps{1, 1, 400};  // a record a step: work for 200 threads
  std::vector<double> one(400 * 36), many(400 * 36), viac(400 * 36);
  veldran::fso(grid, card, steps, one);  // the calling thread's own tables made
  const long n = cpus();
  const bool measured = MEASURED && n >= 1 && n < 100;
  // The tables of the threads a call may start, and room for the rest.
  const long allowed = n * static_cast<long>(sizeof(Fluxwork) / 1024) + 32 * 1024;
  const long kept = static_cast<long>(sizeof(Fluxwork) / 1024) / 2;
  for (const bool c : {false, true}) {
    SCOPED_TRACE(c ? "C entry" : "C++");
    // Writing 5 to clear_refs starts VmHWM again from the present size.
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    const long before = status("VmRSS");
    ASSERT_GT(before, 0);
    if (c) {
      char message[200];
      ASSERT_EQ(cfso(card, steps, 0, -1, viac, 200, message), 0) << message;
      EXPECT_TRUE(same(viac, one));
    } else {
      veldran::fso(grid, card, steps, many, 0, -1, nullptr, 200);
      EXPECT_TRUE(same(many, one));
    }
    if (!measured) continue;
    EXPECT_LT(status("VmHWM") - before, allowed);
    trim();
    EXPECT_LT(status("VmRSS") - before, kept);
  }
  if (!measured) GTEST_SKIP() << "the same values; memory not measured (" << n << " CPUs)";
}

// A caller's Cancel ends a call between batches of steps, within a record, in every
// thread of the call: a run of records of a billion steps each ends when stop says
// so, with Cancelled.
TEST(Insolation, ACallStopsWhenTheCallerSays) {
  const auto grid = veldran::Grid::gaussian(4, 9);
  const veldran::Card card{172, 0, 1, 1, 1361};
  const veldran::Steps steps{1000000000, 1000000000, 2};
  std::vector<double> out(72);
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    int asked = 0;
    const veldran::Cancel cancel{[](void* n) { return ++*static_cast<int*>(n) == 3; }, &asked};
    EXPECT_THROW(veldran::fso(grid, card, steps, out, 0, -1, nullptr, threads,
                              veldran::Orbit::legacy, cancel),
                 veldran::Cancelled);
    EXPECT_EQ(asked, 3);
  }
  // A stop that never says so changes nothing.
  std::vector<double> plain(72), asked(72);
  int calls = 0;
  veldran::fso(grid, {172, 0, 60, 1, 1361}, {100, 100, 2}, plain);
  veldran::fso(grid, {172, 0, 60, 1, 1361}, {100, 100, 2}, asked, 0, -1, nullptr, 1,
               veldran::Orbit::legacy,
               {[](void* n) { return ++*static_cast<int*>(n) < 0; }, &calls});
  EXPECT_TRUE(same(plain, asked));
  EXPECT_GT(calls, 2);
}

// The clock moved on to the first record asked for is a part of the call a Cancel
// stops: records from the 1000th of records of a billion steps (the clock moved on
// 10^12 steps, hours of ticking) end at the first time stop is asked, on one thread
// and when each of two threads moves its own clock on.
TEST(Insolation, ACallStopsWhileTheClockIsMovedToTheFirstRecord) {
  const auto grid = veldran::Grid::gaussian(4, 9);
  const veldran::Card card{172, 0, 1, 1, 1361};
  const veldran::Steps steps{1000000000, 1000000000, 1002};
  std::vector<double> out(72);
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    int asked = 0;
    const veldran::Cancel cancel{[](void* n) { return ++*static_cast<int*>(n) >= 1; }, &asked};
    EXPECT_THROW(veldran::fso(grid, card, steps, out, 1000, 2, nullptr, threads,
                              veldran::Orbit::legacy, cancel),
                 veldran::Cancelled);
    EXPECT_EQ(asked, 1);
  }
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
  flushon();
  const std::uint64_t csr = flushcontrols();
  std::vector<double> odd(plain.size());
  veldran::fso(grid, c.card(), stepsof(c), odd, 0, -1, nullptr, 2);
  const std::uint64_t after = flushcontrols();
  const int round = fegetround();
  fesetenv(&before);
  EXPECT_TRUE(same(odd, plain));
  EXPECT_EQ(after, csr);
  EXPECT_EQ(round, FE_UPWARD);
}
