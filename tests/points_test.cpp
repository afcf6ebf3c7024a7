// The fast flux at sets of points against the point-by-point one, bit for bit, on
// every vector path this machine runs: points in the order of a map and shuffled,
// tiles of every length (whole and partial blocks), the poles, longitudes beyond
// 0 to 360 degrees, batches of every length, times of day that share a slot of the
// table within one batch, days and nights, and one workspace for tile after tile.
#include "core/points.h"

#include "core/arcs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/crmath.h"
#include "core/sizes.h"
#include "testutil.h"

namespace {

struct Points {
  std::vector<double> SINL, COSL, LON;
  Pointgrid G;
};

// n points of a band of latitudes, in rows from lat0 to lat1 degrees and columns
// from lon0, each row of the band m points; shuffled when asked.
Points points(std::size_t n, double lat0, double lat1, double lon0, std::size_t m, word IDELT,
              bool shuffle, std::mt19937_64& rng) {
  Points p;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t row = k / m, rows = (n + m - 1) / m;
    const double lat =
        rows == 1 ? lat0
                  : lat0 + (lat1 - lat0) * static_cast<double>(row) / static_cast<double>(rows - 1);
    const double lon = lon0 + 360.0 * static_cast<double>(k % m) / static_cast<double>(m);
    const double r = lat * (3.141592653589793 / 180.0);
    p.SINL.push_back(std::fabs(lat) == 90.0 ? (lat > 0 ? 1.0 : -1.0) : cr::sin(r));
    p.COSL.push_back(std::fabs(lat) == 90.0 ? 0.0 : cr::cos(r));
    p.LON.push_back(lon * (flux::PI / 180.0));
  }
  if (shuffle) {
    std::vector<std::size_t> order(n);
    for (std::size_t k = 0; k < n; ++k) order[k] = k;
    std::shuffle(order.begin(), order.end(), rng);
    Points q;
    for (const std::size_t k : order) {
      q.SINL.push_back(p.SINL[k]);
      q.COSL.push_back(p.COSL[k]);
      q.LON.push_back(p.LON[k]);
    }
    p = q;
  }
  p.G = pointgrid(IDELT, p.SINL, p.COSL, p.LON);
  return p;
}

// NSTEPS model steps from the instant NSEC0 through both evaluations in batches of
// NB, every value of every record of NT3 steps compared. The Sun moves every `hold`
// steps (a day's Sun held, or the almanac's of each step).
void compare(Simd P, Pointwork& W, const Points& p, word NSEC0, int NSTEPS, int NT3, std::size_t NB,
             double decl, double S, std::mt19937_64& rng, int hold = 1) {
  const std::size_t n = p.LON.size();
  std::vector<double> fast(n, -1.0), ref(n, -2.0);
  std::uniform_real_distribution<double> wobble(-0.01, 0.01);
  const double FNORM = 1.0 / static_cast<double>(NT3);
  std::vector<Fluxstep> batch;
  bool FIRST = true;
  word NSEC = NSEC0;
  double d = decl;
  for (int k = 1; k <= NSTEPS; ++k) {
    NSEC = ((NSEC + p.G.IDELT) % 86400 + 86400) % 86400;
    if ((k - 1) % hold == 0) d = decl + wobble(rng);
    batch.push_back({NSEC, static_cast<double>(NSEC) / 3600.0, std::sin(d), std::cos(d), S});
    const bool LAST = k % NT3 == 0;
    if (batch.size() == NB || LAST) {
      pointadd(P, W, fast, p.G, batch, FIRST, LAST, FNORM);
      pointref(ref, p.G, batch, FIRST, LAST, FNORM);
      batch.clear();
      FIRST = LAST;
      if (LAST) {
        for (std::size_t i = 0; i < n; ++i)
          ASSERT_EQ(testutil::bits(fast[i]), testutil::bits(ref[i]))
              << "step " << k << " point " << i << ": " << fast[i] << " against " << ref[i];
      }
    }
  }
}

TEST(Pointadd, BitForBitTheStraightforwardEvaluation) {
  std::mt19937_64 rng(20270104);
  struct Case {
    const char* what;
    std::size_t n;
    double lat0, lat1, lon0;
    std::size_t m;
    bool shuffle;
    word IDELT;
    int NT3;
    std::size_t NB;
  } cases[] = {
      {"a whole tile of a map, half-hourly", Pointwork::TILE, -60.0, 75.0, 0.0, 64, false, 1800, 12,
       MAXBATCH},
      {"the same shuffled, batches of 5", Pointwork::TILE, -60.0, 75.0, 0.0, 64, true, 1800, 12, 5},
      {"pole to pole, one point past a block", 33, -90.0, 90.0, -180.0, 11, false, 3600, 6, 1},
      {"one station", 1, 48.1, 48.1, 11.6, 1, false, 900, 8, 3},
      {"fewer points than a block", 15, -10.0, 10.0, 350.0, 5, true, 1200, 24, MAXBATCH},
      {"times of day that share a slot in one batch", 100, -80.0, 80.0, 0.0, 20, false, 1024, 16,
       MAXBATCH},
      {"the same, steps backwards", 100, -80.0, 80.0, 720.0, 20, true, -1024, 16, MAXBATCH},
      {"seven-second steps, a record longer than a batch", 70, -30.0, 89.0, 0.0, 7, false, 7, 40,
       MAXBATCH},
  };
  const auto W = std::make_unique<Pointwork>();
  std::uint64_t owner = 0;
  for (const Simd P : SIMDPATHS) {
    if (!simdhas(P)) continue;
    SCOPED_TRACE(simdname(P));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const Points p = points(c.n, c.lat0, c.lat1, c.lon0, c.m, c.IDELT, c.shuffle, rng);
      W->OWNER = ++owner;
      // Solstices (a polar day and night), an equinox, and a declination in between.
      for (const double decl : {0.4091, -0.4091, 0.0, 0.2}) {
        SCOPED_TRACE(decl);
        compare(P, *W, p, 0, 3 * c.NT3, c.NT3, c.NB, decl, 1361.0, rng);
        compare(P, *W, p, 86400 - 3 * c.IDELT, 2 * c.NT3, c.NT3, c.NB, decl, 1361.0, rng);
        // The Sun held for a day, and for 7 steps: batches of 1, 2 and 3 Suns.
        compare(P, *W, p, 0, 3 * c.NT3, c.NT3, c.NB, decl, 1361.0, rng, 1 << 20);
        compare(P, *W, p, 0, 3 * c.NT3, c.NT3, c.NB, decl, 1361.0, rng, 7);
        // The sums of COSZ and of the lit steps, in place of the flux.
        for (const Fluxsum sum : {Fluxsum::COSZ, Fluxsum::LIT}) {
          Points q = p;
          q.G = pointgrid(q.G.IDELT, q.SINL, q.COSL, q.LON);
          q.G.SUM = sum;
          compare(P, *W, q, 0, 2 * c.NT3, c.NT3, c.NB, decl, 1361.0, rng);
          compare(P, *W, q, 0, 2 * c.NT3, c.NT3, c.NB, decl, 1361.0, rng, 5);
        }
      }
    }
  }
}

// One workspace for tile after tile: a tile of other points under another name gets
// its own values, whatever the tables held for the tile before at the same instants;
// the same name again keeps them.
TEST(Pointadd, OneWorkspaceForTileAfterTile) {
  std::mt19937_64 rng(7);
  const auto W = std::make_unique<Pointwork>();
  const Points a = points(64, -45.0, 45.0, 0.0, 16, 3600, false, rng);
  const Points b = points(64, 10.0, 70.0, 90.0, 16, 3600, true, rng);
  const Points c = points(40, -70.0, 0.0, 0.0, 8, 3600, false, rng);
  for (const auto& [p, owner] : {std::pair{&a, 1u}, {&b, 2u}, {&a, 1u}, {&c, 3u}, {&b, 2u}}) {
    W->OWNER = owner;
    compare(simdpath(), *W, *p, 0, 8, 4, 4, 0.4091, 1361.0, rng);
    compare(simdpath(), *W, *p, 0, 8, 4, 4, 0.4091, 1361.0, rng, 8);
  }
}

}  // namespace

namespace {

TEST(Arcadd, TablesGiveTheBitsOfThePlainEvaluation) {
  // Stretches of the continuous mean as records meet them: ends that recur (times
  // of day) and ends that do not, Suns that hold over several stretches and Suns of
  // their own, more ends than the tables hold, each sum; tile after tile in one
  // workspace. The sums are compared after each record of 3 stretches.
  std::mt19937_64 rng(20270105);
  std::uniform_real_distribution<double> hour(-30.0, 30.0), dec(-0.41, 0.41), any(0.0, 1.0);
  const double RADTIM = (flux::PI + flux::PI) / 24.0;
  const Points a = points(700, -90, 90, -400, 37, 1800, true, rng);
  const Points b = points(300, -70, 85, 10, 20, 1800, false, rng);
  Arcwork W;
  std::uint64_t owner = 0;
  for (const Fluxsum SUM : {Fluxsum::FLUX, Fluxsum::COSZ, Fluxsum::LIT})
    for (const Points* p : {&a, &b, &a}) {
      ++owner;
      for (std::size_t t0 = 0; t0 < p->LON.size(); t0 += Arcwork::TILE) {
        const std::size_t n = std::min(Arcwork::TILE, p->LON.size() - t0);
        Pointgrid G = pointpiece(p->G, t0, n);
        G.SUM = SUM;
        W.OWNER = owner * 1000 + t0;
        std::vector<double> fast(n), plain(n);
        double d = dec(rng);
        for (int record = 0; record < 40; ++record) {
          std::vector<Arcpiece> pieces;
          for (int s = 0; s < 3; ++s) {
            if (any(rng) < 0.3) d = dec(rng);
            // Half the ends on the hour, which recur; the others anywhere.
            const double h0 = any(rng) < 0.5 ? std::round(hour(rng)) : hour(rng);
            const double h1 = h0 + (any(rng) < 0.5 ? std::round(24 * any(rng)) : 30 * any(rng));
            pieces.push_back({RADTIM * h0, RADTIM * h1, std::sin(d), std::cos(d), 1361.0});
          }
          arcadd(W, fast, G, pieces, true, 0.1);
          arcadd(plain, G, pieces, true, 0.1);
          for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(testutil::bits(fast[i]), testutil::bits(plain[i]))
                << "record " << record << " point " << t0 + i;
        }
      }
    }
}

}  // namespace

namespace {

TEST(Arcadd, RowsAndPointsAlikeAtHourAnglesFarFromZero) {
  // A row's point and a point of a set at longitude 0 over the same stretches: a row
  // asks its arc, a point first asks its ends' cosines (not beyond 2^30 radians,
  // where reducing the hour angle errs by more than they may). Among them a stretch
  // near -2^34 radians whose ends the cosines would tell lit but the arc does not.
  std::mt19937_64 rng(20270106);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Arcpiece> pieces = {{-0x1.80973e40f1f1bp+34, -0x1.80973e408abfp+34, 1.0, 1.0, 1.0}};
  for (int k = 0; k < 2000; ++k) {
    const double x = std::ldexp(unit(rng) - 0.5, static_cast<int>(rng() % 44));
    pieces.push_back({x, x + 4.0 * unit(rng), 1.0, 1.0, 1.0});
  }
  const double SINL[] = {0x1.4631cef0ddb0ap-5}, COSL[] = {0x1.e96394f76b553p-1}, LON[] = {0.0};
  for (const Fluxsum SUM : {Fluxsum::FLUX, Fluxsum::COSZ, Fluxsum::LIT}) {
    Fluxgrid R = fluxgrid(2, 1, 60, SINL, COSL);
    R.ILG1 = 1;
    R.SUM = SUM;
    Pointgrid P = pointgrid(60, SINL, COSL, LON);
    P.SUM = SUM;
    for (const Arcpiece& T : pieces) {
      double row = 0.0, point = 0.0;
      arcadd({&row, 1}, R, {&T, 1}, true, 1.0);
      arcadd({&point, 1}, P, {&T, 1}, true, 1.0);
      ASSERT_EQ(testutil::bits(row), testutil::bits(point)) << T.XA << " " << T.XB;
    }
  }
}

}  // namespace
