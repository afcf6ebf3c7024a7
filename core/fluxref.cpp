// fluxref: the flux of a batch of model steps, evaluated point by point.
//
// For J = 1 to ILAT and I = 1 to ILG1, N = (J-1) ILG1 + I:
//   COSH = -cos(RADTIM GMT + (I0+I-1) RADLON)   cosine of the local hour angle
//   COSZ = (SINL(J) SIND) + ((COSL(J) COSD) COSH), 0 when at most 0.001
//   FSO(N) = FSO(N) + S COSZ
// for each step in turn, FSO first set to 0 (FIRST) and finally multiplied by FNORM
// (LAST); by G.SUM, S taken as 1 (COSZ) or also COSZ as 1 where it exceeds 0.001
// (LIT). This is the evaluation the faster fluxadd must reproduce bit for bit.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include <cmath>

#include "core/crmath.h"
#include "core/flux.h"

void fluxref(std::span<double> FSO, const Fluxgrid& G, std::span<const Fluxstep> STEPS, bool FIRST,
             bool LAST, double FNORM) {
  const word NSIZE = G.ILG1 * G.ILAT;
  if (FIRST)
    for (word N = 0; N < NSIZE; ++N) FSO[N] = 0.0;
  for (const Fluxstep& T : STEPS) {
    for (word J = 1; J <= G.ILAT; ++J) {
      for (word I = 1; I <= G.ILG1; ++I) {
        const double COSH =
            -cr::cos(G.RADTIM * T.GMT + static_cast<double>(G.I0 + I - 1) * G.RADLON);
        const word j = J - 1;
        double COSZ = (G.SINL[j] * T.SIND) + ((G.COSL[j] * T.COSD) * COSH);
        if (COSZ <= flux::COSZMIN)
          COSZ = 0.0;
        else if (G.SUM == Fluxsum::LIT)
          COSZ = 1.0;
        const word N = (J - 1) * G.ILG1 + I - 1;
        FSO[N] = FSO[N] + sumfactor(G.SUM, T.S) * COSZ;
      }
    }
  }
  if (LAST)
    for (word N = 0; N < NSIZE; ++N) FSO[N] = FSO[N] * FNORM;
}
