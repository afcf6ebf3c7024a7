// fluxref: the flux of one model step, evaluated point by point.
//
// For J = 1 to ILAT and I = 1 to ILG1, N = (J-1) ILG1 + I:
//   COSH = -cos(RADTIM GMT + (I-1) RADLON)      cosine of the local hour angle
//   COSZ = (SINL(J) SIND) + ((COSL(J) COSD) COSH), 0 when at most 0.001
//   FSO(N) = FSO(N) + S COSZ
// This is the evaluation the faster fluxadd must reproduce bit for bit.
#include <cmath>

#include "driver/flux.h"

void fluxref(std::span<double> FSO, const Fluxgrid& G, word /*NSEC*/, double GMT, double SIND,
             double COSD, double S) {
  for (word J = 1; J <= G.ILAT; ++J) {
    for (word I = 1; I <= G.ILG1; ++I) {
      const double COSH = -std::cos(G.RADTIM * GMT + static_cast<double>(I - 1) * G.RADLON);
      const word j = J - 1;
      double COSZ = (G.SINL[j] * SIND) + ((G.COSL[j] * COSD) * COSH);
      if (COSZ <= flux::COSZMIN) COSZ = 0.0;
      const word N = (J - 1) * G.ILG1 + I - 1;
      FSO[N] = FSO[N] + S * COSZ;
    }
  }
}
