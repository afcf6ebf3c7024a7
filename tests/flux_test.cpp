// The fast flux against the point-by-point one, bit for bit, routine to routine, on
// every vector path this machine runs:
// grids of several widths (whole and partial register blocks), batches of every
// length, days and nights, the terminator, the polar day, and solar factors the
// runs rarely see (negative, or large enough for the sums to overflow). An infinite
// factor is outside the domain: a run's traps end it before the flux.
#include "core/flux.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/gauss.h"
#include "core/sizes.h"
#include "core/sun.h"
#include "testutil.h"

namespace {

struct Grid {
  std::vector<double> SINL, COSL;
  Fluxgrid G;
};

// The Gaussian grid of ILAT rows as the program builds it, ILG1 points a row.
Grid grid(word ILG1, word ILAT, word IDELT) {
  std::vector<double> W(MAXLAT), RAD(MAXLAT), WOCS(MAXLAT);
  Grid g{std::vector<double>(MAXLAT), std::vector<double>(MAXLAT), {}};
  gaussg(ILAT / 2, g.SINL, W, g.COSL, RAD, WOCS);
  trigl(ILAT / 2, g.SINL, W, g.COSL, RAD, WOCS);
  g.G = fluxgrid(ILG1, ILAT, IDELT, g.SINL, g.COSL);
  return g;
}

// Runs NSTEPS model steps from the instant NSEC0 through both evaluations in
// batches of NB and compares every value of every output record of NT3 steps.
void compare(Simd P, Fluxwork& W, const Grid& g, word NSEC0, int NSTEPS, int NT3, std::size_t NB,
             double decl, double S, std::mt19937_64& rng) {
  const auto n = static_cast<std::size_t>(g.G.ILG1 * g.G.ILAT);
  std::vector<double> fast(n, -1.0), ref(n, -2.0);
  std::uniform_real_distribution<double> wobble(-0.01, 0.01);
  const double FNORM = 1.0 / static_cast<double>(NT3);
  std::vector<Fluxstep> batch;
  bool FIRST = true;
  word NSEC = NSEC0;
  for (int k = 1; k <= NSTEPS; ++k) {
    NSEC = ((NSEC + g.G.IDELT) % 86400 + 86400) % 86400;
    const double d = decl + wobble(rng);
    batch.push_back({NSEC, static_cast<double>(NSEC) / 3600.0, std::sin(d), std::cos(d), S});
    const bool LAST = k % NT3 == 0;
    if (batch.size() == NB || LAST) {
      fluxadd(P, W, fast, g.G, batch, FIRST, LAST, FNORM);
      fluxref(ref, g.G, batch, FIRST, LAST, FNORM);
      batch.clear();
      FIRST = LAST;
      if (LAST) {
        for (std::size_t i = 0; i < n; ++i) {
          ASSERT_EQ(testutil::bits(fast[i]), testutil::bits(ref[i]))
              << "step " << k << " point " << i << ": " << fast[i] << " against " << ref[i];
        }
      }
    }
  }
}

TEST(Fluxadd, BitForBitTheStraightforwardEvaluation) {
  std::mt19937_64 rng(20261217);
  struct Case {
    const char* what;
    word ILG1, ILAT, IDELT;
    int NT3;
    std::size_t NB;
    double S;
  } cases[] = {
      {"193 x 96, half-hourly, records of 12 steps", 193, 96, 1800, 12, MAXBATCH, 1370.0 * 1.03},
      {"65 x 32, batches of 5", 65, 32, 1800, 12, 5, 1361.0},
      {"a row shorter than a register block", 9, 4, 900, 7, 3, 1370.0},
      {"a row of whole blocks plus one", 33, 16, 1200, 24, MAXBATCH, 1370.0},
      {"a row of 129, one step a batch", 129, 64, 3600, 6, 1, 1370.0},
      {"seven-second steps, a record longer than a batch", 97, 48, 7, 40, MAXBATCH, 1370.0},
      {"negative steps", 65, 32, -900, 8, 4, 1370.0},
      {"a negative solar constant", 65, 32, 1800, 12, MAXBATCH, -1370.0},
      {"a factor whose sums overflow", 33, 16, 1800, 12, MAXBATCH, 1.0e308},
      {"two points a row, a step of -2000006 s", 2, 4, -2000006, 4, 3, 1370.0},
  };
  // One workspace for every case and every vector path this machine runs, as one
  // process running grid after grid keeps it; with the sums stored as usual and past
  // the cache.
  const auto W = std::make_unique<Fluxwork>();
  for (const Simd P : SIMDPATHS) {
    if (!simdhas(P)) continue;
    SCOPED_TRACE(simdname(P));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const Grid g = grid(c.ILG1, c.ILAT, c.IDELT);
      // Solstices (a polar day and night), an equinox, and a declination in between.
      for (const double decl : {0.4091, -0.4091, 0.0, 0.2}) {
        SCOPED_TRACE(decl);
        for (const bool stream : {false, true}) {
          SCOPED_TRACE(stream ? "past the cache" : "through the cache");
          W->STREAM = stream;
          compare(P, *W, g, 0, 3 * c.NT3, c.NT3, c.NB, decl, c.S, rng);
          compare(P, *W, g, 86400 - 3 * c.IDELT, 2 * c.NT3, c.NT3, c.NB, decl, c.S, rng);
        }
        // The sums of COSZ and of the lit steps, in place of the flux.
        for (const Fluxsum sum : {Fluxsum::COSZ, Fluxsum::LIT}) {
          SCOPED_TRACE(sum == Fluxsum::COSZ ? "COSZ" : "lit steps");
          Grid h = g;
          h.G.SUM = sum;
          compare(P, *W, h, 0, 3 * c.NT3, c.NT3, c.NB, decl, c.S, rng);
        }
      }
    }
  }
}

// One workspace serves grid after grid, as in a process that runs several: each
// run gets the cosine rows of its own grid and step, whatever the runs before it met
// at the same instants. Every run here starts with a step at midnight. The cases are
// those an earlier table key, ILG1 x 1000003 + IDELT, mixed up: 65 points at 1800 s
// and 66 at 1800 - 1000003 s shared a key, and 2 points at -2000006 s had the key of
// a table never filled.
TEST(Fluxadd, OneWorkspaceForGridAfterGrid) {
  std::mt19937_64 rng(20261218);
  struct Run {
    word ILG1, ILAT, IDELT;
  };
  struct Case {
    const char* what;
    std::vector<Run> runs;
  } cases[] = {
      {"a fresh workspace, 2 points a row, -2000006 s", {{2, 4, -2000006}}},
      {"65 points at 1800 s, then 66 at 1800 - 1000003 s",
       {{65, 32, 1800}, {66, 32, 1800 - 1000003}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto W = std::make_unique<Fluxwork>();
    for (const Run& run : c.runs) {
      SCOPED_TRACE(run.ILG1);
      const Grid g = grid(run.ILG1, run.ILAT, run.IDELT);
      const word NSEC0 = ((-run.IDELT) % 86400 + 86400) % 86400;
      compare(simdpath(), *W, g, NSEC0, 8, 4, 4, 0.4091, 1370.0, rng);
    }
  }
}

}  // namespace
