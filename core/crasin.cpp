// cr::asin, cr::acos: correctly rounded arc sine and arc cosine, fast phase.
//
// Method (Ziv's two phases, in separately rounded doubles as crsincos.cpp):
//  1. |x| < 2^-26: asin x = x; |x| < 2^-55: acos x = pi/2 rounded; |x| = 1 and
//     outside [-1, 1] as the C library's.
//  2. theta = asin s of 0 < s <= 1/2 as a double-double: Newton's method on
//     sin theta = s in doubles from asin's Taylor polynomial of degree 11 (within
//     3E-6; three steps: the error falls below 2^-50 by the second), then one more
//     step with sin theta from the fast phase of
//     sin (sincoskernel, within 2^-68) and the residual taken exactly:
//     theta - (sin theta - s) / cos theta. Its error is the kernel's divided by
//     cos theta >= 0.86 plus the square of the last step's: below 2^-67.7 theta.
//  3. |x| <= 1/2: asin x = +-theta(|x|), acos x = pi/2 -+ theta. Beyond, with
//     s = sqrt((1 - |x|)/2) as a double-double (the square root correctly rounded,
//     its remainder exact): asin |x| = pi/2 - 2 theta(s), acos |x| = 2 theta(s),
//     acos -|x| = pi - 2 theta(s). The subtractions at most double the relative
//     error (theta <= pi/6 where it is subtracted): below 2^-66.5.
//  4. The rounding test of crsincos.cpp with e = 2^-64 |hi|; else the accurate
//     phase (asinacosslow) decides from theta.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include <cmath>

#include "core/crmath.h"
#include "core/dd.h"

namespace cr {
namespace {

using dd::fasttwosum;
using dd::twoprod;
using dd::twosum;

// theta = asin(sh + sl) for 0 < sh <= 1/2, |sl| <= 2^-52 sh: th + tl.
void asinhalf(double sh, double sl, double& th, double& tl) {
  const double s2 = sh * sh;
  double t =
      sh + sh * (s2 * (1.0 / 6.0 +
                       s2 * (3.0 / 40.0 +
                             s2 * (5.0 / 112.0 + s2 * (35.0 / 1152.0 + s2 * (63.0 / 2816.0))))));
  double S = 0, Sl = 0, C = 0, Cl = 0;
  for (int k = 0; k < 3; ++k) {
    sincoskernel(t, 0.0, false, S, Sl);
    sincoskernel(t, 0.0, true, C, Cl);
    t = t - (S - sh) / C;
  }
  sincoskernel(t, 0.0, false, S, Sl);
  sincoskernel(t, 0.0, true, C, Cl);
  // S - sh is exact: both lie within a few units of each other.
  const double rho = (S - sh) + (Sl - sl);
  fasttwosum(t, -(rho / C), th, tl);
}

// pi/2 times m (1 or 2) plus sign times 2^k (th + tl), as a double-double.
void plus(int m, double sign, int k, double th, double tl, double& hi, double& lo) {
  const double f = sign * (k == 1 ? 2.0 : 1.0);
  double s = 0, e = 0;
  twosum(PIO2[0] * m, f * th, s, e);
  fasttwosum(s, e + (PIO2[1] * m + f * tl), hi, lo);
}

double asinacos(double x, bool arccos) {
  const double ax = std::fabs(x);
  if (!(ax <= 1.0)) return x != x ? x + x : (x - x) / (x - x);  // NaN; invalid outside
  if (ax == 1.0) return arccos ? (x > 0 ? 0.0 : 2.0 * PIO2[0]) : (x > 0 ? PIO2[0] : -PIO2[0]);
  if (!arccos && ax < 0x1p-26) return x;
  if (arccos && ax < 0x1p-55) return PIO2[0];

  double th = 0, tl = 0, hi = 0, lo = 0;
  if (ax <= 0.5) {
    asinhalf(ax, 0.0, th, tl);
    if (!arccos) {
      hi = th;
      lo = tl;
    } else {
      plus(1, x > 0 ? -1.0 : 1.0, 0, th, tl, hi, lo);
    }
  } else {
    const double z = (1.0 - ax) * 0.5;  // exact
    const double s = std::sqrt(z);
    double p = 0, pe = 0;
    twoprod(s, s, p, pe);
    asinhalf(s, ((z - p) - pe) / (s + s), th, tl);
    if (!arccos)
      plus(1, -1.0, 1, th, tl, hi, lo);
    else if (x > 0)
      fasttwosum(2.0 * th, 2.0 * tl, hi, lo);
    else
      plus(2, -1.0, 1, th, tl, hi, lo);
  }
  const double e = std::fabs(hi) * 0x1p-64;
  const double left = hi + (lo - e), right = hi + (lo + e);
  if (left != right) {
    if (ax > 0.5) plus(1, -1.0, 1, th, tl, th, tl);  // asin |x| = pi/2 - 2 theta(s)
    return asinacosslow(x, arccos, th, tl);
  }
  return !arccos && x < 0 ? -left : left;
}

}  // namespace

double asin(double x) {
  return asinacos(x, false);
}

double acos(double x) {
  return asinacos(x, true);
}

}  // namespace cr
