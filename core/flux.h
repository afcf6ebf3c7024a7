// The flux of a batch of model steps at every point of the grid, for the main routine.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <cstddef>
#include <span>

#include "core/fluxblocks.h"
#include "core/simd.h"
#include "core/sizes.h"
#include "core/word.h"

// The constants of the flux, literal as the algorithm gives them; every bit of each
// is part of the result (the geometry tests pin their patterns).
namespace flux {
constexpr double PI = 3.141592654;  // the hour angle and the longitudes
constexpr double COSZMIN = 0.001;   // a cosine of the zenith angle at most this counts as 0
constexpr double SOLARC0 = 1370.0;  // the solar constant when the card gives none
}  // namespace flux

// What each step adds to a record's sums before the mean: S x COSZ, the flux
// (FLUX); COSZ itself (COSZ); or 1 where COSZ exceeds 0.001 (LIT): COSZ counting
// as 0 at or below 0.001 in each. The program's is the flux.
enum class Fluxsum { FLUX, COSZ, LIT };

// The grid as the flux needs it; filled once before the output loop.
struct Fluxgrid {
  word ILG1;      // points per row, the last repeating the first
  word ILAT;      // rows, south to north
  word IDELT;     // model step in whole seconds
  double RADTIM;  // radians of hour angle per hour
  double RADLON;  // longitude spacing, radians
  std::span<const double> SINL;
  std::span<const double> COSL;
  word I0 = 0;  // the column of the first point: point I lies at (I0 + I) RADLON
  Fluxsum SUM = Fluxsum::FLUX;
};

// The factor a step's term takes in the sums of SUM: S for the flux, else 1.
inline double sumfactor(Fluxsum SUM, double S) {
  return SUM == Fluxsum::FLUX ? S : 1.0;
}

// The grid of ILAT rows (sines and cosines of their latitudes, the first ILAT of
// SINL and COSL) and ILG1 points a row, for steps of IDELT seconds: the hour angle
// turns (PI + PI) / 24 radians an hour and the longitudes are (PI + PI) / (ILG1 - 1)
// apart.
inline Fluxgrid fluxgrid(word ILG1, word ILAT, word IDELT, std::span<const double> SINL,
                         std::span<const double> COSL) {
  using flux::PI;
  const auto n = static_cast<std::size_t>(ILAT);
  return {ILG1,
          ILAT,
          IDELT,
          (PI + PI) / 24.0,
          (PI + PI) / static_cast<double>(ILG1 - 1),
          SINL.first(n),
          COSL.first(n)};
}

// Rows J0 to J0 + rows - 1 and columns I0 to I0 + n - 1 of G, as a grid of their own
// whose points keep their latitudes and longitudes: the flux of rows longer than
// the tables hold, a piece at a time.
inline Fluxgrid fluxpiece(const Fluxgrid& G, word J0, word rows, word I0, word n) {
  Fluxgrid S = G;
  S.ILAT = rows;
  S.ILG1 = n;
  S.I0 = G.I0 + I0;
  S.SINL = G.SINL.subspan(static_cast<std::size_t>(J0), static_cast<std::size_t>(rows));
  S.COSL = G.COSL.subspan(static_cast<std::size_t>(J0), static_cast<std::size_t>(rows));
  return S;
}

// One model step: the instant NSEC seconds after midnight, the hour GMT of the hour
// angle (NSEC / 3600.0 on the program's orbit; the apparent solar time at Greenwich
// on the almanac's), the sine and cosine of the declination and S = SOLARC x RRSQ.
struct Fluxstep {
  word NSEC;
  double GMT, SIND, COSD, S;
};
// Most model steps given to the flux at once.
constexpr std::size_t MAXBATCH = 16;

// The tables of the fast flux: the COSH rows of the instants met so far, with the
// smallest and largest COSH of each block of a row. They depend on ILG1, I0, RADLON
// and RADTIM, on the block size of the vector path and, through the times of day a
// run meets, on IDELT; fluxadd refills them when any of these differs from what
// they were filled for. The caller owns one (the program in static storage) and
// passes it to every call; it starts unfilled. Its contents but STREAM are fluxadd's
// own.
struct Fluxwork {
  static constexpr std::size_t TABWORDS = 2 * MAXX;  // storage for the cosine rows
  static constexpr std::size_t MAXBLK = MAXX / fluxblocks::MINBLOCK + 1;  // blocks of a row at most

  // The caller's: the last batch of a record stores its sums past the cache, for an
  // output far larger than the cache, which the next records would only push out of
  // it again. The same values either way.
  bool STREAM = false;

  bool filled = false;  // the tables are for ILG1, IDELT, BLOCK, RADTIM and RADLON
  word ILG1 = 0, I0 = 0, IDELT = 0;
  std::size_t BLOCK = 0;  // points of a block, whose extremes the tables keep
  double RADTIM = 0.0, RADLON = 0.0;
  word g = 1;  // gcd(|IDELT|, 86400): instants differ by its multiples
  // Whole vectors of a block are loaded from the batch rows: on a cache line.
  alignas(64) double COSHTAB[TABWORDS]{};
  word KEY[TABWORDS]{};   // the bits of the GMT whose row a slot holds
  bool HAVE[TABWORDS]{};  // the slot holds a row
  double COSHBMIN[TABWORDS]{};
  double COSHBMAX[TABWORDS]{};
  // The sums of a row's blocks on their way past the cache (STREAM).
  alignas(64) double STREAMROW[MAXX]{};
  // The COSH rows of the steps of one batch, copied out of the table so that steps
  // whose times share a table slot do not overwrite one another.
  alignas(64) double BATCHCOSH[MAXBATCH][MAXX]{};
  double BATCHBMIN[MAXBATCH][MAXBLK]{};
  double BATCHBMAX[MAXBATCH][MAXBLK]{};
};

// Adds S x COSZ of each step, in step order, to FSO at every point, where
// COSZ = SINL SIND + COSL COSD COSH counts as 0 at or below 0.001 (or, by G.SUM,
// COSZ alone, or 1 where COSZ exceeds 0.001). With FIRST the
// sums start from 0 instead of FSO; with LAST each sum is then multiplied by FNORM.
// fluxadd equals fluxref bit for bit where a run's values lie: S finite, COSL and
// COSD not negative, and no -0 in FSO when not FIRST (it passes over the points a
// step leaves dark, where fluxref adds S x 0).
// At most MAXBATCH steps. W keeps its tables from call to call. Runs on the vector
// path simdpath() chooses.
void fluxadd(Fluxwork& W, std::span<double> FSO, const Fluxgrid& G, std::span<const Fluxstep> STEPS,
             bool FIRST, bool LAST, double FNORM);
// The same on the path P, which the machine must run (simdhas): every path gives the
// same bits.
void fluxadd(Simd P, Fluxwork& W, std::span<double> FSO, const Fluxgrid& G,
             std::span<const Fluxstep> STEPS, bool FIRST, bool LAST, double FNORM);
// The same, evaluated point by point and step by step with the cosine at every point.
void fluxref(std::span<double> FSO, const Fluxgrid& G, std::span<const Fluxstep> STEPS, bool FIRST,
             bool LAST, double FNORM);
