// The library on sets of points: the values of the straightforward evaluation at
// each point, bit for bit, in any call, slice, cursor, number of threads and
// workspace; points at a row's latitudes and longitudes give the row's values; the
// refusals of lists that make no set of points; a flux beyond the largest real and
// a caller's Cancel end a call as on rows; the quantities beside the flux.
#include <veldran/insolation.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "core/flux.h"
#include "core/points.h"
#include "core/record.h"
#include "core/timeaxis.h"

namespace {

bool same(std::span<const double> a, std::span<const double> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) return false;
  return true;
}

// A mesh-like set: n points on a spiral from pole to pole (each latitude and
// longitude its own), in the spiral's order.
struct Set {
  std::vector<double> lat, lon;
};
Set spiral(std::size_t n) {
  Set s;
  for (std::size_t k = 0; k < n; ++k) {
    const double z =
        n == 1 ? 0.0 : -1.0 + 2.0 * static_cast<double>(k) / static_cast<double>(n - 1);
    s.lat.push_back(std::asin(z) * (180.0 / 3.141592653589793));
    s.lon.push_back(std::fmod(137.508 * static_cast<double>(k), 360.0) - 180.0);
  }
  s.lat.front() = -90.0;
  if (n > 1) s.lat.back() = 90.0;
  return s;
}

// The run's records at the points, point by point: the program's clock, every step
// through pointref.
std::vector<double> straight(const veldran::Grid& g, const veldran::Card& c,
                             const veldran::Steps& st) {
  const Timeaxis T = timeaxis({c.day, c.gmt, c.delt, c.incday, c.solarc}, st.nt1, st.nt1 + st.nt3,
                              st.nt1 + (st.nout - 1) * st.nt3);
  std::vector<double> lon;
  for (const double d : g.lon()) lon.push_back(d * (flux::PI / 180.0));
  const Pointgrid G = pointgrid(T.IDELT, g.sinl(), g.cosl(), lon);
  Clock C(T, false);
  const std::size_t n = g.size();
  std::vector<double> out(static_cast<std::size_t>(st.nout) * n);
  for (std::int64_t k = 0; k < st.nout; ++k)
    for (word s = 1; s <= T.NT3; ++s) {
      Fluxstep step;
      EXPECT_TRUE(C.step(step));
      pointref(std::span(out).subspan(static_cast<std::size_t>(k) * n, n), G, {&step, 1}, s == 1,
               s == T.NT3, fnorm(T.NT3));
    }
  return out;
}

TEST(Points, TheStraightforwardEvaluationInEveryCall) {
  // Three tiles and a part of a fourth; three days of 3-hourly means of 40-minute
  // steps (more than a batch of steps a record).
  const Set s = spiral(3 * Pointwork::TILE + 77);
  const auto grid = veldran::Grid::points(s.lat, s.lon);
  ASSERT_TRUE(grid.pointset());
  ASSERT_EQ(grid.size(), s.lat.size());
  EXPECT_EQ(grid.ilat(), 0);
  const veldran::Card card{171.5, 3, 2400, 1, 1361};
  const veldran::Steps steps{18, 18, 9};
  const std::vector<double> want = straight(grid, card, steps);
  const std::size_t n = grid.size();

  for (const int threads : {1, 2, 3}) {
    std::vector<double> out(want.size());
    veldran::fso(grid, card, steps, out, 0, -1, nullptr, threads);
    EXPECT_TRUE(same(out, want)) << threads << " threads";
  }
  std::vector<double> slice(2 * n);
  veldran::fso(grid, card, steps, slice, 4, 2);
  EXPECT_TRUE(same(slice, std::span(want).subspan(4 * n, 2 * n)));
  // A workspace keeps the tiles' tables: the second call takes them as they are.
  veldran::Workspace work;
  for (int again = 0; again < 2; ++again) {
    std::vector<double> out(want.size());
    veldran::fso(grid, card, steps, out, 0, -1, &work, 2);
    EXPECT_TRUE(same(out, want)) << "with a workspace, call " << again;
  }
  veldran::Run run(grid, card, steps);
  std::vector<double> rec(n);
  for (std::size_t k = 0; k < 9; ++k) {
    ASSERT_TRUE(run.next(rec));
    EXPECT_TRUE(same(rec, std::span(want).subspan(k * n, n))) << "record " << k;
  }
  EXPECT_FALSE(run.next(rec));
  // Another set of points through the same workspace gets its own values.
  const Set t = spiral(40);
  const auto other = veldran::Grid::points(t.lat, t.lon);
  std::vector<double> out(9 * 40);
  veldran::fso(other, card, steps, out, 0, -1, &work);
  EXPECT_TRUE(same(out, straight(other, card, steps)));
}

// Points at the latitudes of a row and its longitudes in degrees give the row's
// values where their radians round to the row's, and within rounding elsewhere.
TEST(Points, ARowAsPoints) {
  const int ilg1 = 193;
  const std::vector<double> lats = {-90.0, -33.3, 0.0, 51.5, 90.0};
  const auto rows = veldran::Grid::latitudes(lats, ilg1);
  std::vector<double> lat, lon;
  for (const double l : lats)
    for (int i = 0; i < ilg1; ++i) {
      lat.push_back(l);
      lon.push_back(rows.lon()[static_cast<std::size_t>(i)]);
    }
  const auto points = veldran::Grid::points(lat, lon);
  const veldran::Card card{80, 0, 1800, 1, 1361};
  const veldran::Steps steps{12, 12, 4};
  std::vector<double> a(4 * rows.size()), b(4 * points.size());
  veldran::fso(rows, card, steps, a);
  veldran::fso(points, card, steps, b);
  const double RADLON = (flux::PI + flux::PI) / (ilg1 - 1);
  std::size_t equal = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    const auto i = static_cast<double>(k % static_cast<std::size_t>(ilg1));
    const bool radians = i * RADLON == points.lon()[k % points.size()] * (flux::PI / 180.0);
    if (radians) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(a[k]), std::bit_cast<std::uint64_t>(b[k])) << k;
      ++equal;
    } else {
      EXPECT_NEAR(a[k], b[k], 1e-9 * 1361.0) << k;
    }
  }
  EXPECT_GT(equal, a.size() / 4);
}

TEST(Points, Refusals) {
  const std::vector<double> two = {0.0, 10.0}, one = {5.0};
  EXPECT_THROW(veldran::Grid::points(two, one), std::invalid_argument);
  EXPECT_THROW(veldran::Grid::points({}, {}), std::invalid_argument);
  for (const double bad : {90.5, -91.0, double{NAN}})
    EXPECT_THROW(veldran::Grid::points(std::vector<double>{bad}, one), std::invalid_argument);
  for (const double bad : {double{INFINITY}, double{NAN}})
    EXPECT_THROW(veldran::Grid::points(one, std::vector<double>{bad}), std::invalid_argument);
  const auto grid = veldran::Grid::points(two, two);
  std::vector<double> out(3);
  EXPECT_THROW(veldran::fso(grid, {172, 0, 3600, 1, 0}, {1, 1, 2}, out), std::invalid_argument);
}

// More tiles than a workspace keeps, shared by four threads of a call with a new
// workspace: the tables of the first tiles and one for each thread are made before
// the threads start, and the values are those of one thread.
TEST(Points, MoreTilesThanKeptAmongThreads) {
  const Set s = spiral(64 * Pointwork::TILE + 100);
  const auto grid = veldran::Grid::points(s.lat, s.lon);
  const veldran::Card card{172, 0, 3600, 1, 1361};
  const veldran::Steps steps{2, 2, 1};
  std::vector<double> one(grid.size()), four(grid.size());
  veldran::fso(grid, card, steps, one);
  for (int again = 0; again < 3; ++again) {
    veldran::Workspace fresh;
    veldran::fso(grid, card, steps, four, 0, -1, &fresh, 4);
    EXPECT_TRUE(same(one, four)) << again;
  }
}

// A flux beyond the largest real refuses the first record whose sums leave it, with
// any number of threads, also when the record's steps run into a second stretch of
// steps (where its sum, infinite, raises no flag of its own); a caller's Cancel
// stops the call.
TEST(Points, OverflowAndCancel) {
  const Set few = spiral(50);
  const auto small = veldran::Grid::points(few.lat, few.lon);
  std::vector<double> long1(small.size());
  for (const int threads : {1, 2}) {
    EXPECT_THROW(veldran::fso(small, {80, 0, 60, 1, 1.7e308}, {40000, 40000, 1}, long1, 0, -1,
                              nullptr, threads),
                 veldran::Unrepresentable);
  }
  veldran::Run longrun(small, {80, 0, 60, 1, 1.7e308}, {40000, 40000, 1});
  EXPECT_THROW(longrun.next(long1), veldran::Unrepresentable);
  const Set s = spiral(2 * Pointwork::TILE);
  const auto grid = veldran::Grid::points(s.lat, s.lon);
  std::vector<double> out(6 * grid.size());
  for (const int threads : {1, 2}) {
    try {
      veldran::fso(grid, {172, 0, 3600, 1, 1.7e308}, {4, 4, 6}, out, 0, -1, nullptr, threads);
      ADD_FAILURE() << "no refusal";
    } catch (const veldran::Unrepresentable& e) {
      EXPECT_EQ(std::string(e.what()).rfind("record 0: ", 0), 0u) << e.what();
    }
    int asked = 0;
    const veldran::Cancel cancel{[](void* n) { return ++*static_cast<int*>(n) == 3; }, &asked};
    EXPECT_THROW(veldran::fso(grid, {172, 0, 3600, 1, 1361}, {4, 4, 6}, out, 0, -1, nullptr,
                              threads, veldran::Orbit::legacy, cancel),
                 veldran::Cancelled);
  }
}

}  // namespace

namespace {

// The quantities on rows and on points: the lit fraction a whole number of steps
// over NT3 (as the sum of ones times 1 / NT3 rounds), the three zero together,
// fso = S cosz within a day's steps (S the day's SOLARC x RRSQ), cosz between
// 0.001 and 1 times the lit fraction; a cursor and threads give the same bits.
TEST(Quantities, CoszAndLitFractionBesideTheFlux) {
  const Set s = spiral(700);
  const std::vector<double> lats = {-80, -40, -5, 20, 60, 85};
  // Four 3-hourly means of day 172, from midnight: the first ends at 03:00.
  const veldran::Card card{172, 3, 1800, 1, 1361};
  const veldran::Steps steps{6, 6, 4};
  const double S = 1361.0 * veldran::sun(172).rrsq;
  for (const auto& grid :
       {veldran::Grid::points(s.lat, s.lon), veldran::Grid::latitudes(lats, 37)}) {
    SCOPED_TRACE(grid.pointset() ? "points" : "rows");
    const std::size_t n = 4 * grid.size();
    std::vector<double> f(n), c(n), l(n);
    veldran::fso(grid, card, steps, f);
    veldran::fso(grid, card, steps, c, 0, -1, nullptr, 1, veldran::Orbit::legacy, {},
                 veldran::Quantity::cosz);
    veldran::fso(grid, card, steps, l, 0, -1, nullptr, 2, veldran::Orbit::legacy, {},
                 veldran::Quantity::lit_fraction);
    std::size_t lit = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const double steplit = std::round(l[k] * 6.0);
      EXPECT_EQ(l[k], steplit * (1.0 / 6.0)) << k;
      EXPECT_TRUE((f[k] == 0) == (c[k] == 0) && (c[k] == 0) == (l[k] == 0)) << k;
      EXPECT_NEAR(f[k], S * c[k], 1e-12 * S) << k;
      EXPECT_LE(c[k], l[k]);
      EXPECT_GE(c[k], 0.001 * l[k]);
      lit += l[k] > 0 && l[k] < 1;
    }
    EXPECT_GT(lit, 0u);  // the terminator crosses some points
    veldran::Run run(grid, card, steps, veldran::Orbit::legacy, veldran::Quantity::lit_fraction);
    std::vector<double> rec(grid.size());
    for (std::size_t k = 0; k < 4; ++k) {
      ASSERT_TRUE(run.next(rec));
      EXPECT_TRUE(same(rec, std::span(l).subspan(k * grid.size(), grid.size()))) << k;
    }
  }
}

}  // namespace
