// gaussl: Gaussian latitudes and weights of a grid of any even number of rows, for
// grids beyond the program's: Newton's method on the Legendre polynomial P_n, in
// doubles and then in double-double, each result rounded once to double.
//
// Given:    N      rows, even
// Returned: SINL   sines of the latitudes (the nodes), south to north
//           COSL   their cosines, sqrt((1 - x)(1 + x))
//           W      the weights; those of a hemisphere add up to 1
//           LAT    the latitudes, degrees: asin of the node, as cfaxes has them
//
// P_n and P_n-1 come from the three-term recurrence j P_j = (2j - 1) x P_j-1 -
// (j - 1) P_j-2; P_n'(x) = n (x P_n - P_n-1) / (x^2 - 1). The first guess of the
// k-th node from the north pole is cos(pi (k - 1/4) / (n + 1/2)); Newton's method in
// doubles stops when a step no longer changes x, or after 20 steps, within a few
// units of the node; one more step with P_n in double-double (dd.h) leaves x within
// about 2^-100 of it. The weight of a node is 2 / ((1 - x^2) P_n'(x)^2), as the
// program's are, in double-double at that x. Every operation is a rounded double,
// so every machine gets the same grid.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include <cmath>
#include <numbers>

#include "core/crmath.h"
#include "core/dd.h"
#include "core/gauss.h"

namespace {

using dd::Dd;

// P_n(x) and P_n-1(x), in T (double or Dd).
template <class T>
void legendre(std::size_t n, T x, T& pn, T& pn1) {
  T p0{1.0}, p1 = x;
  for (std::size_t j = 2; j <= n; ++j) {
    const double fj = static_cast<double>(j);
    const T p2 = (x * p1 * (2.0 * fj - 1.0) - p0 * (fj - 1.0)) / fj;
    p0 = p1;
    p1 = p2;
  }
  pn = p1;
  pn1 = p0;
}

}  // namespace

void gaussl(word N, std::span<double> SINL, std::span<double> COSL, std::span<double> W,
            std::span<double> LAT) {
  constexpr double PI = std::numbers::pi;
  constexpr double DEG = 180.0 / std::numbers::pi;
  const auto n = static_cast<std::size_t>(N);
  const double fn = static_cast<double>(N);
  for (std::size_t k = 0; k < n / 2; ++k) {
    double x = cr::cos(PI * (static_cast<double>(k) + 0.75) / (fn + 0.5));
    double p = 0, q = 0;
    for (int it = 0; it < 20; ++it) {
      legendre(n, x, p, q);
      const double next = x - p / (fn * (x * p - q) / (x * x - 1.0));
      const bool still = next != x;
      x = next;
      if (!still) break;
    }
    Dd X{x, 0.0}, P, Q;
    legendre(n, X, P, Q);
    X = X - Dd{P.hi / (fn * (x * P.hi - Q.hi) / (x * x - 1.0)), 0.0};
    legendre(n, X, P, Q);
    const Dd one{1.0, 0.0};
    const Dd c2 = (one - X) * (one + X);  // 1 - x^2
    const Dd dp = (X * P - Q) * fn / -c2;
    const Dd w = Dd{2.0, 0.0} / (c2 * dp * dp);
    const Dd c = dd::sqrt(c2);
    const double xn = X.hi + X.lo;
    const std::size_t north = n - 1 - k, south = k;
    SINL[north] = xn;
    SINL[south] = -xn;
    COSL[north] = COSL[south] = c.hi + c.lo;
    W[north] = W[south] = w.hi + w.lo;
    LAT[north] = cr::asin(xn) * DEG;
    LAT[south] = -LAT[north];
  }
}
