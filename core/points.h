// The flux of a batch of model steps at a set of points anywhere on the sphere (the
// cells of an icosahedral or cubed-sphere mesh, stations), for the library.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/flux.h"
#include "core/fluxblocks.h"
#include "core/simd.h"
#include "core/word.h"

// The points as the flux needs them: the sine and cosine of each point's latitude
// (the cosine not negative) and its longitude in radians, east of Greenwich.
struct Pointgrid {
  word IDELT;     // model step in whole seconds
  double RADTIM;  // radians of hour angle per hour
  std::span<const double> SINL;
  std::span<const double> COSL;
  std::span<const double> LON;
  Fluxsum SUM = Fluxsum::FLUX;  // what each step adds (flux.h)
};

// The points of SINL, COSL and LON (one value each a point) for steps of IDELT
// seconds: the hour angle turns (PI + PI) / 24 radians an hour, as on the rows.
inline Pointgrid pointgrid(word IDELT, std::span<const double> SINL, std::span<const double> COSL,
                           std::span<const double> LON) {
  using flux::PI;
  return {IDELT, (PI + PI) / 24.0, SINL, COSL, LON};
}

// Points first..first + n - 1 of G, as a grid of their own.
inline Pointgrid pointpiece(const Pointgrid& G, std::size_t first, std::size_t n) {
  return {G.IDELT,
          G.RADTIM,
          G.SINL.subspan(first, n),
          G.COSL.subspan(first, n),
          G.LON.subspan(first, n),
          G.SUM};
}

// The tables of the fast flux for one tile of at most TILE points: the COSH values
// of the instants met so far, keyed by the time of day as the rows' are, with the
// extremes of each block of points. They hold for the points the caller names by
// OWNER (the same number, the same points) and the step of G; pointadd refills them
// when either differs. The caller owns one per tile it keeps and passes it to every
// call; it starts unfilled. Its contents but OWNER are pointadd's own.
struct Pointwork {
  static constexpr std::size_t TILE = 512;                            // points of one call, at most
  static constexpr std::size_t SLOTS = 64;                            // times of day held
  static constexpr std::size_t MAXBLK = TILE / fluxblocks::MINBLOCK;  // blocks of a tile at most

  std::uint64_t OWNER = 0;  // the caller's: which points these are; 0 none

  bool filled = false;  // the tables are for OWNER, IDELT, BLOCK and RADTIM
  std::uint64_t FOR = 0;
  word IDELT = 0;
  std::size_t N = 0, BLOCK = 0;
  double RADTIM = 0.0;
  word g = 1;  // gcd(|IDELT|, 86400): instants differ by its multiples
  // The extremes of SINL and COSL over each block of the points.
  double SLMIN[MAXBLK]{}, SLMAX[MAXBLK]{}, CLMIN[MAXBLK]{}, CLMAX[MAXBLK]{};
  alignas(64) double COSH[SLOTS][TILE]{};
  word KEY[SLOTS]{};   // the bits of the GMT whose values a slot holds
  bool HAVE[SLOTS]{};  // the slot holds values
  double BMIN[SLOTS][MAXBLK]{};
  double BMAX[SLOTS][MAXBLK]{};
  // The COSH values and block extremes of the steps of one batch, copied out of the
  // table so that steps whose times share a slot do not overwrite one another.
  alignas(64) double BATCHCOSH[MAXBATCH][TILE]{};
  double BATCHBMIN[MAXBATCH][MAXBLK]{};
  double BATCHBMAX[MAXBATCH][MAXBLK]{};
};

// Adds S x COSZ of each step, in step order, to FSO at every point of G (at most
// Pointwork::TILE), where COSH = -cos(RADTIM GMT + LON) and
// COSZ = (SINL SIND) + ((COSL COSD) COSH) counts as 0 at or below 0.001 (or, by
// G.SUM, COSZ alone, or 1 where COSZ exceeds 0.001). With FIRST
// the sums start from 0 instead of FSO; with LAST each sum is then multiplied by
// FNORM. pointadd equals pointref bit for bit where a run's values lie: S finite,
// COSL and COSD not negative, and no -0 in FSO when not FIRST (it passes over the
// blocks of points a step leaves dark, where pointref adds S x 0).
// At most MAXBATCH steps. Runs on the vector path P, which the machine must run.
void pointadd(Simd P, Pointwork& W, std::span<double> FSO, const Pointgrid& G,
              std::span<const Fluxstep> STEPS, bool FIRST, bool LAST, double FNORM);
// The same, evaluated point by point and step by step with the cosine at every point.
void pointref(std::span<double> FSO, const Pointgrid& G, std::span<const Fluxstep> STEPS,
              bool FIRST, bool LAST, double FNORM);
