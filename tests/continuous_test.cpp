// The continuous mean: the daily mean of the literature, the step mean as its steps
// shrink, the global annual mean, and the same values however a run is cut.
#include <gtest/gtest.h>
#include <veldran/insolation.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using veldran::Mean;
using veldran::Orbit;
using veldran::Quantity;

std::vector<double> run(const veldran::Grid& g, const veldran::Card& c, const veldran::Steps& s,
                        Orbit o = Orbit::legacy, Quantity q = Quantity::fso,
                        Mean m = Mean::continuous, int threads = 1) {
  std::vector<double> out(static_cast<std::size_t>(s.nout) * g.size());
  veldran::fso(g, c, s, out, 0, -1, nullptr, threads, o, {}, q, m);
  return out;
}

// Points on a spiral from pole to pole, longitudes beyond a turn among them.
veldran::Grid spiral(int n) {
  std::vector<double> lat, lon;
  for (int i = 0; i < n; ++i) {
    lat.push_back(-90.0 + 180.0 * i / (n - 1));
    lon.push_back(-400.0 + 137.508 * i);
  }
  return veldran::Grid::points(lat, lon);
}

// The daily mean of the literature: S / pi (H sin(lat) sin(dec) + cos(lat) cos(dec)
// sin H), H = acos(-tan(lat) tan(dec)), the whole day lit or dark past the polar
// circles.
double classic(double S, double sinl, double cosl, double sind, double cosd) {
  double H = 0.0;
  if (cosl == 0.0)
    H = sinl * sind > 0.0 ? std::numbers::pi : 0.0;
  else
    H = std::acos(std::clamp(-(sinl / cosl) * (sind / cosd), -1.0, 1.0));
  return S / std::numbers::pi * (H * sinl * sind + cosl * cosd * std::sin(H));
}

TEST(Continuous, DailyMeanIsTheClassicFormula) {
  // Rows from pole to pole, polar day and night among them, at 9 longitudes.
  std::vector<double> lats;
  for (int j = 0; j <= 36; ++j) lats.push_back(-90.0 + 5.0 * j);
  const auto grid = veldran::Grid::latitudes(lats, 10);
  const veldran::Steps steps{48, 48, 365};
  for (const Orbit orbit : {Orbit::legacy, Orbit::elements(0.05, 40.0, 90.0)}) {
    // Records from midnight to midnight: record k is day k + 1.
    const veldran::Card card{2, 0, 1800, 1, 1361};
    const auto f = run(grid, card, steps, orbit);
    const auto c = run(grid, card, steps, orbit, Quantity::cosz);
    const auto l = run(grid, card, steps, orbit, Quantity::lit_fraction);
    double worst = 0.0;
    for (int k = 0; k < 365; ++k) {
      const veldran::Sun sun = veldran::sun(k + 1.0, orbit);
      const double S = 1361.0 * sun.rrsq;
      for (std::size_t j = 0; j < lats.size(); ++j) {
        const double want = classic(S, grid.sinl()[j], grid.cosl()[j], sun.sind, sun.cosd);
        for (std::size_t i = 0; i < 10; ++i) {
          const std::size_t n = (k * lats.size() + j) * 10 + i;
          worst = std::max(worst, std::fabs(f[n] - want) / std::max(want, 1e-3 * S));
          EXPECT_NEAR(f[n], S * c[n], 1e-13 * S) << k << " " << j;
          EXPECT_GE(l[n], 0.0);
          EXPECT_LE(l[n], 1.0);
          EXPECT_TRUE(f[n] > 0.0 || l[n] == 0.0) << k << " " << j;
        }
      }
    }
    EXPECT_LT(worst, 1e-9);
  }
}

TEST(Continuous, DaysJoinAtMidnight) {
  // Noon to noon is the mean of its two halves, on the Sun of each day.
  const auto grid = spiral(301);
  const auto whole = run(grid, {101, 12, 900, 1, 0}, {96, 96, 1});
  const auto halves = run(grid, {101, 0, 900, 1, 0}, {48, 48, 2});
  for (std::size_t p = 0; p < grid.size(); ++p)
    EXPECT_NEAR(whole[p], 0.5 * (halves[p] + halves[grid.size() + p]), 1e-12 * 1370) << p;
  // The Sun moves at midnight: the halves differ from a day held.
  const auto held = run(grid, {101, 12, 900, 0, 0}, {96, 96, 1});
  EXPECT_NE(whole, held);
}

TEST(Continuous, StepMeanOfOneSecondStepsComesWithinTheBound) {
  // 6-hourly records of a day and a half, the last across midnight. Stepped each
  // second the step mean samples the end of each second: against the continuous
  // mean of the same steps (on the almanac's orbit the Sun of each second's middle)
  // it loses what the threshold takes (COSZ of 0.001 at most, for
  // part of the interval) and the sampling errs by a step's worth of each rise and
  // fall of the integrand and of the Sun's move at midnight, at most 3 steps of a
  // 6-hour interval's 21600 (S the largest S of the interval):
  //   |step - continuous| <= S (0.001 + 3 / 21600)
  // and the lit fractions, which have no threshold between them, within 3 / 21600.
  const double bound = 3.0 / 21600.0;
  for (const Orbit orbit : {Orbit::legacy, Orbit::almanac(2000)}) {
    for (const auto& grid : {spiral(97), veldran::Grid::gaussian(16, 9)}) {
      SCOPED_TRACE(grid.pointset() ? "points" : "rows");
      const veldran::Card coarse{200, 6, 1800, 1, 1361}, fine{200, 6, 1, 1, 1361};
      const veldran::Steps cs{12, 12, 6}, fs{21600, 21600, 6};
      const auto f = run(grid, fine, fs, orbit, Quantity::fso, Mean::step);
      const auto c = run(grid, fine, fs, orbit);
      const auto fl = run(grid, fine, fs, orbit, Quantity::lit_fraction, Mean::step);
      const auto cl = run(grid, fine, fs, orbit, Quantity::lit_fraction);
      const double S =
          1361.0 * std::max(veldran::sun(200, orbit).rrsq, veldran::sun(202, orbit).rrsq);
      double worst = 0.0;
      for (std::size_t n = 0; n < f.size(); ++n) {
        EXPECT_LE(std::fabs(f[n] - c[n]), S * (0.001 + bound)) << n;
        EXPECT_LE(std::fabs(fl[n] - cl[n]), bound + 1e-12) << n;
        worst = std::max(worst, std::fabs(f[n] - c[n]));
      }
      EXPECT_GT(worst, 0.0);
      // On the program's orbit the continuous mean does not depend on the step; on
      // the almanac's the Sun of each half hour's middle holds for the half hour.
      const auto half = run(grid, coarse, cs, orbit);
      const double held = orbit.kind == Orbit::Kind::legacy ? 1e-12 : 1e-5;
      for (std::size_t n = 0; n < f.size(); ++n) EXPECT_NEAR(half[n], c[n], held * S) << n;
    }
  }
}

TEST(Continuous, GlobalAnnualMeanIsAQuarterOfTheSolarConstant) {
  // A Gaussian grid integrates over the sphere; a year of daily means then averages
  // SOLARC / 4 times the mean distance factor of the year's days (1 on the program's
  // orbit, within its 365 days' sampling). The daily mean has kinks at the polar
  // circles, which the quadrature of 1024 rows resolves to about 1e-7.
  const auto grid = veldran::Grid::gaussian(1024, 2);
  const veldran::Card card{2, 0, 3600, 1, 1361};
  const veldran::Steps steps{24, 24, 365};
  const auto f = run(grid, card, steps);
  double mean = 0.0, rrsq = 0.0;
  for (int k = 0; k < 365; ++k) {
    rrsq += veldran::sun(k + 1.0).rrsq / 365.0;
    double day = 0.0;
    for (int j = 0; j < 1024; ++j) day += grid.weights()[j] * f[(k * 1024 + j) * 2];
    mean += 0.5 * day / 365.0;  // the weights sum to 2
  }
  EXPECT_NEAR(mean, 1361.0 / 4.0 * rrsq, 1e-7 * 1361.0 / 4.0);
}

TEST(Continuous, AnyCutOfTheRunGivesTheSameBits) {
  const veldran::Card card{80, 3, 1200, 1, 0};
  const veldran::Steps steps{9, 9, 20};
  for (const Orbit orbit : {Orbit::legacy, Orbit::almanac(1990)})
    for (const auto& grid : {spiral(600), veldran::Grid::gaussian(32, 65)}) {
      const auto whole = run(grid, card, steps, orbit, Quantity::cosz);
      EXPECT_EQ(run(grid, card, steps, orbit, Quantity::cosz, Mean::continuous, 3), whole);
      std::vector<double> part(5 * grid.size());
      veldran::fso(grid, card, steps, part, 7, 5, nullptr, 2, orbit, {}, Quantity::cosz,
                   Mean::continuous);
      EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + 7 * grid.size()));
      veldran::Run r(grid, card, steps, orbit, Quantity::cosz, Mean::continuous);
      std::vector<double> rec(grid.size());
      for (std::size_t k = 0; r.next(rec); ++k)
        EXPECT_TRUE(std::equal(rec.begin(), rec.end(), whole.begin() + k * grid.size())) << k;
    }
}

TEST(Continuous, PointsBeyondTheTablesARunKeeps) {
  // More tiles of points than a Run keeps tables for: the last ones share one.
  std::vector<double> lat, lon;
  for (int i = 0; i < 64 * 512 + 700; ++i) {
    lat.push_back(-89.0 + 178.0 * ((i * 7919) % 1000) / 999.0);
    lon.push_back(0.37 * i);
  }
  const auto grid = veldran::Grid::points(lat, lon);
  const veldran::Card card{300, 12, 3600, 1, 0};
  const veldran::Steps steps{12, 12, 3};
  const auto whole = run(grid, card, steps, Orbit::legacy, Quantity::fso, Mean::continuous, 4);
  veldran::Run r(grid, card, steps, Orbit::legacy, Quantity::fso, Mean::continuous);
  std::vector<double> rec(grid.size());
  for (std::size_t k = 0; r.next(rec); ++k)
    EXPECT_TRUE(std::equal(rec.begin(), rec.end(), whole.begin() + k * grid.size())) << k;
}

TEST(Continuous, AlmanacStepsAcrossMidnightOnADayHeld) {
  // 90-minute steps from 20:00 of day 78 to 00:30: with INCDAY 0 the almanac's Sun
  // stays on the day held, so the step that ends at 00:30 has its middle at 23:45
  // of day 78, as it has where the day advances: the same bits. The next step, all
  // of it after midnight, is on day 78 again (the day held) or on day 79.
  const auto grid = spiral(97);
  const Orbit orbit = Orbit::almanac(2001);
  const auto held = run(grid, {78, 21.5, 5400, 0, 1361}, {1, 1, 4}, orbit);
  const auto moved = run(grid, {78, 21.5, 5400, 1, 1361}, {1, 1, 4}, orbit);
  const std::size_t n = 3 * grid.size();
  EXPECT_TRUE(std::equal(held.begin(), held.begin() + n, moved.begin()));
  EXPECT_FALSE(std::equal(held.begin() + n, held.end(), moved.begin() + n));
}

TEST(Continuous, NoPartialSumBeyondTheMean) {
  // A step of nearly a day and a solar constant near the largest real: the mean is
  // representable, and so is every partial sum on the way to it.
  const auto grid = veldran::Grid::points(std::vector<double>{80.0}, std::vector<double>{10.0});
  const auto big = run(grid, {172, 12, 86399, 1, 1e308}, {1, 1, 1});
  const auto small = run(grid, {172, 12, 86399, 1, 1361}, {1, 1, 1});
  EXPECT_NEAR(big[0] / 1e308, small[0] / 1361.0, 1e-13);
}

TEST(Continuous, CancelledAndRefusedSunsEndTheCall) {
  // A caller's Cancel ends a long call on rows and at points; a Sun beyond the
  // almanac's years is refused as in the step mean.
  const veldran::Card card{1, 6, 60, 1, 0};
  const veldran::Steps steps{360, 360, 400};
  for (const auto& grid : {spiral(2000), veldran::Grid::gaussian(32, 65)}) {
    std::vector<double> out(static_cast<std::size_t>(steps.nout) * grid.size());
    int asked = 0;
    const veldran::Cancel stop{[](void* n) { return ++*static_cast<int*>(n) > 3; }, &asked};
    EXPECT_THROW(veldran::fso(grid, card, steps, out, 0, -1, nullptr, 2, Orbit::almanac(2000), stop,
                              Quantity::fso, Mean::continuous),
                 veldran::Cancelled);
    EXPECT_GT(asked, 3);
    std::vector<double> year(grid.size() * 2);
    EXPECT_THROW(veldran::fso(grid, {365, 24, 3600, 1, 0}, {24, 24, 2}, year, 0, -1, nullptr, 1,
                              Orbit::almanac(32767), {}, Quantity::fso, Mean::continuous),
                 veldran::Unrepresentable);
  }
}

TEST(Continuous, RefusesAMeanItDoesNotKnow) {
  const auto grid = veldran::Grid::gaussian(4, 5);
  std::vector<double> out(20);
  EXPECT_THROW(veldran::fso(grid, {1, 0, 3600, 1, 0}, {1, 1, 1}, out, 0, -1, nullptr, 1,
                            Orbit::legacy, {}, Quantity::fso, static_cast<Mean>(2)),
               std::invalid_argument);
  EXPECT_THROW(veldran::Run(grid, {1, 0, 3600, 1, 0}, {1, 1, 1}, Orbit::legacy, Quantity::fso,
                            static_cast<Mean>(-1)),
               std::invalid_argument);
}

}  // namespace
