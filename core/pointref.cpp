// pointref: the flux of a batch of model steps at a set of points, evaluated point
// by point.
//
// For each point P:
//   COSH = -cos(RADTIM GMT + LON(P))           cosine of the local hour angle
//   COSZ = (SINL(P) SIND) + ((COSL(P) COSD) COSH), 0 when at most 0.001
//   FSO(P) = FSO(P) + S COSZ
// for each step in turn, FSO first set to 0 (FIRST) and finally multiplied by FNORM
// (LAST): the rows' evaluation with each point's own latitude and longitude, and
// the same G.SUM. This is the evaluation the faster pointadd must reproduce bit for
// bit.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include "core/crmath.h"
#include "core/points.h"

void pointref(std::span<double> FSO, const Pointgrid& G, std::span<const Fluxstep> STEPS,
              bool FIRST, bool LAST, double FNORM) {
  const std::size_t N = G.LON.size();
  if (FIRST)
    for (std::size_t P = 0; P < N; ++P) FSO[P] = 0.0;
  for (const Fluxstep& T : STEPS) {
    for (std::size_t P = 0; P < N; ++P) {
      const double COSH = -cr::cos(G.RADTIM * T.GMT + G.LON[P]);
      double COSZ = (G.SINL[P] * T.SIND) + ((G.COSL[P] * T.COSD) * COSH);
      if (COSZ <= flux::COSZMIN)
        COSZ = 0.0;
      else if (G.SUM == Fluxsum::LIT)
        COSZ = 1.0;
      FSO[P] = FSO[P] + sumfactor(G.SUM, T.S) * COSZ;
    }
  }
  if (LAST)
    for (std::size_t P = 0; P < N; ++P) FSO[P] = FSO[P] * FNORM;
}
