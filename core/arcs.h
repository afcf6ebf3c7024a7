// The continuous mean: the exact time mean of S x max(0, COSZ) over an interval,
// without the 0.001 threshold, from the integral of COSZ over the hour angle in
// closed form, on the rows of a grid or at a set of points.
//
// With A = SINL SIND and B = COSL COSD, COSZ = A - B cos x at hour angle
// x = RADTIM GMT + lon. Where the Sun holds (a day of the program's orbit, a model
// step of the almanac's), the integral of max(0, A - B cos x) over x is
// A x - B sin x over the lit arcs: x within H = acos(-A / B) of pi, modulo 2 pi,
// all of every turn where A >= B and none where A <= -B; a whole turn gives
// 2 (A H + B sin H). The time mean of a record is the sum of S times these integrals
// over its stretches, each times 3600 / (RADTIM x its seconds).
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/flux.h"
#include "core/points.h"
#include "core/word.h"

// A stretch of a record on which the Sun holds: the hour angle from XA to XB radians
// (RADTIM GMT at its start and end, without the longitude), the sine and cosine of
// the declination and S = SOLARC x RRSQ.
struct Arcpiece {
  double XA, XB, SIND, COSD, S;
};
// Most stretches given to arcadd at once.
constexpr std::size_t MAXPIECES = 16;

// The factor of a record's continuous mean: 3600 / (RADTIM x NT3 x IDELT), the
// reciprocal of the hour angle its interval turns through.
inline double arcnorm(double RADTIM, word NT3, word IDELT) {
  return 3600.0 / (RADTIM * static_cast<double>(NT3 * IDELT));
}

// Adds the integral over each stretch, in order, of S x max(0, COSZ) (by G.SUM:
// max(0, COSZ) alone, or 1 where COSZ exceeds 0.001) at every point of G to FSO.
// Each integral is multiplied by FNORM (arcnorm: a record's sums are then its
// means, and no partial sum exceeds S) before S; with FIRST the sums start from 0.
// The same on every vector path: every operation is scalar and the sines and
// arccosines are cr's.
void arcadd(std::span<double> FSO, const Fluxgrid& G, std::span<const Arcpiece> PIECES, bool FIRST,
            double FNORM);
// The same at a set of points; their longitudes within a turn or so of 0 (the
// library takes them modulo 360 degrees).
void arcadd(std::span<double> FSO, const Pointgrid& G, std::span<const Arcpiece> PIECES, bool FIRST,
            double FNORM);

// The tables of the continuous mean at a tile of at most TILE points: the sines of
// its points' hour angles at the ends of the stretches met so far, keyed by the bits
// of the stretch's end (XA or XB), and each point's lit arc for the last Sun. They
// hold for the points the caller names by OWNER (the same number, the same points);
// arcadd refills them when it differs. The caller owns one per tile it keeps and
// passes it to every call; it starts unfilled. Its contents but OWNER are arcadd's.
struct Arcwork {
  static constexpr std::size_t TILE = Pointwork::TILE;
  static constexpr std::size_t SLOTS = 16;  // ends of stretches held

  std::uint64_t OWNER = 0;  // the caller's: which points these are; 0 none

  std::uint64_t FOR = 0;  // the points the tables are for; 0 none
  std::size_t N = 0;
  double SIN[SLOTS][TILE]{};
  std::uint64_t XKEY[SLOTS]{};
  bool HAVE[SLOTS]{};
  std::size_t NEXT = 0;  // the slot filled next
  // The arcs of the Sun of SUNKEY (the bits of SIND and COSD) for the sum ARCSUM,
  // the SUN-th met: a point's H and sin H hold for it where STAMP is SUN.
  bool HAVEARC = false;
  std::uint64_t SUNKEY[2]{};
  Fluxsum ARCSUM = Fluxsum::FLUX;
  std::uint64_t SUN = 0, STAMP[TILE]{};
  double H[TILE]{}, SH[TILE]{};
};

// arcadd at a tile of points (at most Arcwork::TILE) with its tables: the same bits
// as arcadd without them, the sines and arcs computed once for each end and Sun.
void arcadd(Arcwork& W, std::span<double> FSO, const Pointgrid& G, std::span<const Arcpiece> PIECES,
            bool FIRST, double FNORM);
