// cr::atan2: the correctly rounded angle of the point (x, y), fast phase.
//
// Method (Ziv's two phases, in separately rounded doubles as crsincos.cpp):
//  1. NaN, zeros and infinities as the C library's (C99 Annex F): +-0 or +-pi for
//     y = +-0, +-pi/2 for x = +-0, +-pi/4 or +-3pi/4 for two infinities, and so on.
//  2. With a = |y|, b = |x|: theta = atan(t), t = min(a, b) / max(a, b) <= 1, and
//     the angle is theta, pi/2 - theta (a > b), pi - theta or pi/2 + theta (x < 0),
//     with y's sign.
//  3. t below 2^-56 (by the exponents): atan t rounds as t does, the division's
//     own rounding, for t - atan t < t^3 / 3 lies far within the gap between a
//     quotient of two doubles and a midpoint (at least 2^-107 t): but for a quotient
//     that is exactly the midpoint of two subnormals, which rounds toward 0.
//  4. Else, scaled so that max(a, b) = d in [1, 2) and min(a, b) = n exactly,
//     theta solves d sin theta - n cos theta = 0. The first guess: atan(j/8)
//     (ATAN8) plus atan v, v = (t - j/8) / (1 + t j/8), |v| <= 1/16, by its series
//     to v^9, within 1E-14. Then one step of Newton's method with sin and cos from
//     the fast phase of sin and cos (sincoskernel, within 2^-68) and the products
//     exact; the function is R sin(theta - atan t), so the step cubes the guess's
//     error (below 1E-42), and its own is below 2^-67 theta (sin 2 theta times the
//     kernel's). The angle's error is below 2^-67 of it; the largest seen on 300000
//     arguments against 400-bit values was 2^-70.1.
//  5. The rounding test with e = 2^-65 |hi|; else the accurate phase
//     (atan2slow) decides from theta: about 1 call in 2500.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/crmath.h"
#include "core/dd.h"

namespace cr {
namespace {

using u64 = std::uint64_t;
using dd::fasttwosum;
using dd::twoprod;
using dd::twosum;

// The unbiased exponent of a finite nonzero double, subnormals included.
int exponent(double a) {
  return std::ilogb(a);
}

// The multiple m (0, 1 or 2) of pi/2, plus sign times theta, as a double-double.
void plus(int m, double sign, double th, double tl, double& hi, double& lo) {
  if (m == 0) {
    hi = sign * th;
    lo = sign * tl;
    return;
  }
  double s = 0, e = 0;
  twosum(PIO2[0] * m, sign * th, s, e);
  fasttwosum(s, e + (PIO2[1] * m + sign * tl), hi, lo);
}

// RN(n / d) for 0 < n / d < 2^-56, n and d positive doubles, when the quotient is
// below the normal range: a quotient exactly halfway between two subnormals rounds
// toward 0, as atan of it lies just below.
double tinyquotient(double n, double d) {
  const double q = n / d;
  if (q >= 0x1p-1022) return q;
  // n / d 2^1075, an odd integer at a midpoint: n = Mn 2^En, d = Mo 2^(Ed + z), Mo odd.
  int En = 0, Ed = 0;
  const double fn = std::frexp(n, &En), fd = std::frexp(d, &Ed);
  const auto Mn = static_cast<u64>(std::ldexp(fn, 53));
  auto Mo = static_cast<u64>(std::ldexp(fd, 53));
  const int z = std::countr_zero(Mo);
  Mo >>= z;
  if (Mn % Mo != 0) return q;
  const u64 Q = Mn / Mo;
  const int v = (En - 53) - (Ed - 53 + z) + 1075;  // n / d 2^1075 = Q 2^v
  if (v > 0 || (v == 0 && Q % 2 == 0) || (v < 0 && std::countr_zero(Q) != -v)) return q;
  const u64 odd = v == 0 ? Q : Q >> -v;
  return std::ldexp(static_cast<double>(odd >> 1), -1074);
}

}  // namespace

double atan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  const double sy = std::signbit(y) ? -1.0 : 1.0;
  const double PI = 2.0 * PIO2[0];
  if (y == 0.0) return std::signbit(x) ? sy * PI : sy * 0.0;
  if (x == 0.0) return sy * PIO2[0];
  if (std::isinf(y)) {
    if (!std::isinf(x)) return sy * PIO2[0];
    if (x > 0) return sy * (0.5 * PIO2[0]);
    double p = 0, pe = 0;  // 3 pi/4, rounded once
    twoprod(1.5, PIO2[0], p, pe);
    return sy * (p + (pe + 1.5 * PIO2[1]));
  }
  if (std::isinf(x)) return x > 0 ? sy * 0.0 : sy * PI;

  const double a = std::fabs(y), b = std::fabs(x);
  const bool swap = a > b;
  const double n = swap ? b : a, d = swap ? a : b;
  // The angle from theta: m pi/2 + sign theta.
  const int m = x < 0 ? (swap ? 1 : 2) : (swap ? 1 : 0);
  const double sign = (x < 0) == swap ? 1.0 : -1.0;
  if (exponent(n) - exponent(d) < -57) {
    const double q = tinyquotient(n, d);
    if (m == 0) return sy * q;
    double hi = 0, lo = 0;
    plus(m, sign, q, 0.0, hi, lo);
    return sy * (hi + lo);  // within 2^-56 of a multiple of pi/2: never near a midpoint
  }

  // n and d scaled by the same power of two, d to [1, 2): exact.
  const int k = exponent(d);
  const double N = std::ldexp(n, -k), D = std::ldexp(d, -k);
  const double t = N / D;
  const int j = static_cast<int>(t * 8.0 + 0.5);
  const double c = static_cast<double>(j) * 0.125, v = (t - c) / (1.0 + t * c), v2 = v * v;
  double th = ATAN8[j] + v * (1.0 - v2 * (1.0 / 3.0 - v2 * (0.2 - v2 * (1.0 / 7.0 - v2 / 9.0))));
  double S = 0, Sl = 0, C = 0, Cl = 0;
  sincoskernel(th, 0.0, false, S, Sl);
  sincoskernel(th, 0.0, true, C, Cl);
  double p1 = 0, e1 = 0, p2 = 0, e2 = 0, r = 0, re = 0;
  twoprod(D, S, p1, e1);
  twoprod(N, C, p2, e2);
  twosum(p1, -p2, r, re);  // D sin - N cos, to the kernel's error
  const double rho = r + (((re + e1) - e2) + (D * Sl - N * Cl));
  double tl = 0;
  fasttwosum(th, -(rho / (D * C + N * S)), th, tl);

  double hi = 0, lo = 0;
  plus(m, sign, th, tl, hi, lo);
  const double e = std::fabs(hi) * 0x1p-65;
  const double left = hi + (lo - e), right = hi + (lo + e);
  if (left != right) return sy * atan2slow(N, D, m, sign, th, tl);
  return sy * left;
}

}  // namespace cr
