// gaussl: Gaussian latitudes and weights of a grid of any even number of rows, for
// grids beyond the program's: Newton's method on the Legendre polynomial P_n in
// long double, each result rounded once to double.
//
// Given:    N      rows, even
// Returned: SINL   sines of the latitudes (the nodes), south to north
//           COSL   their cosines, sqrt((1 - x)(1 + x))
//           W      the weights; those of a hemisphere add up to 1
//           LAT    the latitudes, degrees
//
// P_n and P_n-1 come from the three-term recurrence j P_j = (2j - 1) x P_j-1 -
// (j - 1) P_j-2; P_n'(x) = n (x P_n - P_n-1) / (x^2 - 1). The first guess of the
// k-th node from the north pole is cos(pi (k - 1/4) / (n + 1/2)); Newton stops when
// the step no longer changes x in long double, or after 20 steps. The weight of a
// node is 2 / ((1 - x^2) P_n'(x)^2), as the program's are.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include <cmath>
#include <numbers>

#include "core/gauss.h"

void gaussl(word N, std::span<double> SINL, std::span<double> COSL, std::span<double> W,
            std::span<double> LAT) {
  using real = long double;
  constexpr real PI = std::numbers::pi_v<long double>;
  const auto n = static_cast<std::size_t>(N);
  const real fn = static_cast<real>(N);
  for (std::size_t k = 0; k < n / 2; ++k) {
    real x = std::cos(PI * (static_cast<real>(k) + 0.75L) / (fn + 0.5L));
    real dp = 0.0L;
    for (int it = 0; it < 20; ++it) {
      real p0 = 1.0L, p1 = x;
      for (std::size_t j = 2; j <= n; ++j) {
        const real fj = static_cast<real>(j);
        const real p2 = ((2.0L * fj - 1.0L) * x * p1 - (fj - 1.0L) * p0) / fj;
        p0 = p1;
        p1 = p2;
      }
      dp = fn * (x * p1 - p0) / (x * x - 1.0L);
      const real next = x - p1 / dp;
      const bool still = next != x;
      x = next;
      if (!still) break;
    }
    const real w = 2.0L / ((1.0L - x * x) * dp * dp);
    const real c = std::sqrt((1.0L - x) * (1.0L + x));
    const real lat = std::asin(x) * (180.0L / PI);
    const std::size_t north = n - 1 - k, south = k;
    SINL[north] = static_cast<double>(x);
    SINL[south] = static_cast<double>(-x);
    COSL[north] = COSL[south] = static_cast<double>(c);
    W[north] = W[south] = static_cast<double>(w);
    LAT[north] = static_cast<double>(lat);
    LAT[south] = static_cast<double>(-lat);
  }
}
