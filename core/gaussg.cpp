// gaussg: Gaussian latitudes and weights of one hemisphere.
//
// Given:    NZERO  rows per hemisphere (at least 1)
// Returned: F      positive roots x of the Legendre polynomial of degree 2 NZERO,
//                  decreasing (F(1) nearest the North Pole): sine of latitude
//           WT     Gaussian weights; those of a hemisphere add up to 1
//           SIA    sine of colatitude (cosine of latitude)
//           RAD    colatitude, radians
//           WOCS   WT / SIA^2
// Only elements 1 to NZERO are touched.
//
// Each root is found by Newton's method from a first guess equally spaced in
// latitude, iterated until a correction is at most 1.0E-13, before the next root.
//
// Notes:
//  1. With the normalisation of ordleg, A GP - B GM over x^2 - 1 is the derivative of
//     the normalised polynomial, and WT equals 2(1 - x^2) / (N^2 P(N-1, x)^2).
//  2. There is no cap on the iterations; the last correction is always applied.
//  3. NZERO = 0 takes the square root of -1 before the loops are skipped; the run's
//     traps turn that into its end. The driver refuses such grids first.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include "core/crmath.h"
#include "core/gauss.h"

#include <cmath>

void gaussg(word NZERO, std::span<double> F, std::span<double> WT, std::span<double> SIA,
            std::span<double> RAD, std::span<double> WOCS) {
  using gauss::PI;
  using gauss::XLIM;
  const word IR = NZERO + NZERO;
  const auto FI = static_cast<double>(IR);
  const double FI1 = FI + 1.0;
  const auto FN = static_cast<double>(NZERO);
  const auto n = static_cast<std::size_t>(NZERO > 0 ? NZERO : 0);

  for (std::size_t I = 0; I < n; ++I) {
    const auto DOT = static_cast<double>(I);
    F[I] = PI * 0.5 - ((PI * 0.5) * (DOT + 0.5)) / FN;
  }
  for (std::size_t I = 0; I < n; ++I) F[I] = cr::sin(F[I]);

  const double DN = FI / std::sqrt((4.0 * FI) * FI - 1.0);
  const double DN1 = FI1 / std::sqrt((4.0 * FI1) * FI1 - 1.0);
  double A = DN1 * FI;
  double B = DN * FI1;
  const word IRP = IR + 1;
  const word IRM = IR - 1;

  for (std::size_t I = 0; I < n; ++I) {
    for (;;) {
      double G = 0.0, GM = 0.0, GP = 0.0;
      ordleg(G, F[I], IR);
      ordleg(GM, F[I], IRM);
      ordleg(GP, F[I], IRP);
      const double GT = (A * GP - B * GM) / (F[I] * F[I] - 1.0);
      const double FTEMP = F[I] - G / GT;
      const double GTEMP = F[I] - FTEMP;
      F[I] = FTEMP;
      if (!(std::fabs(GTEMP) > XLIM)) break;
    }
  }

  for (std::size_t I = 0; I < n; ++I) {
    A = (1.0 - F[I] * F[I]) * 2.0;
    ordleg(B, F[I], IRM);
    B = ((B * B) * FI) * FI;
    WT[I] = (A * (FI - 0.5)) / B;
    RAD[I] = cr::acos(F[I]);
    SIA[I] = cr::sin(RAD[I]);
    WOCS[I] = WT[I] / (SIA[I] * SIA[I]);
  }
}
