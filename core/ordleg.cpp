// ordleg: normalised Legendre polynomial by a cosine series in the colatitude.
//
// Given:    COA  x, the cosine of a colatitude, in [-1, 1]
//           IR   degree n, at least 1
// Returned: SX   sqrt((2n + 1) / 2) P(n, x): the polynomial normalised so that the
//                integral of its square over [-1, 1] is 1
//
// SX = C1 * sum over K = 0, 2, ... <= n of c(K) cos((n - K) theta), theta = acos(x),
// c(0) = 1, each c(K) from the one before by the factor of the loop, the term with
// K = n halved.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include "core/crmath.h"
#include "core/gauss.h"

#include <cmath>

void ordleg(double& SX, double COA, word IR) {
  using gauss::SQR2;
  const double THETA = cr::acos(COA);
  double C1 = SQR2;
  double FN = 0.0;
  double FN2 = 0.0;
  for (word N = 1; N <= IR; ++N) {
    FN = static_cast<double>(N);
    FN2 = FN + FN;
    const double FN2SQ = FN2 * FN2;
    C1 = std::sqrt(1.0 - 1.0 / FN2SQ) * C1;
  }
  double ANG = THETA * FN;
  double S1 = 0.0;
  double C4 = 1.0;
  double A = -1.0;
  double B = 0.0;
  for (word K = 0; K <= IR; K += 2) {
    if (K == IR) C4 = C4 * 0.5;
    S1 = S1 + C4 * cr::cos(ANG);
    A = A + 2.0;
    B = B + 1.0;
    const auto FK = static_cast<double>(K);
    ANG = THETA * ((FN - FK) - 2.0);
    C4 = ((A * ((FN - B) + 1.0)) / (B * (FN2 - A))) * C4;
  }
  SX = S1 * C1;
}
