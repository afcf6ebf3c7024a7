// cr::sin, cr::cos: correctly rounded sine and cosine of a double, fast phase.
//
// Method (Ziv's two phases; every operation a separately rounded double, products
// made exact by Dekker's splitting, so a fused multiply-add changes nothing):
//  1. |x| < 2^-26: sin x = x; |x| < 2^-27: cos x = 1. The exact values lie within a
//     quarter of a unit in the last place of these.
//  2. |x| <= pi/4: r = |x|. Below 2^15, |x| = (4j + q) pi/2 + r with k = 4j + q
//     from x 2/pi (Cody and Waite): r = x - k P1 - k P2 - k P3, pi/2 = P1 + P2 + P3
//     (PIO2CW) within 2^-127, k P1 and k P2 exact, the rest in double-double; r is
//     within 2^-104 |r| + 2^-108, and the absolute part joins the bound of step 4.
//     Beyond, by reduce (crslow.cpp) with 192 bits of f = r/(pi/2) after the
//     point, taken as f_hi + f_lo to 106 bits and multiplied by pi/2 (PIO2, a
//     double-double): r = r_hi + r_lo to a relative 2^-103. No double comes within
//     2^-61 of a multiple of pi/2, so f has at least 130 good bits.
//  3. With a = i/128 nearest to r_hi (i <= 101), t = t_hi + t_lo, t_hi = r_hi - a
//     (exact), |t| <= 2^-8, and sin a, cos a as double-doubles (SINCOS128):
//       sin(a + t) = sin a + cos a t + cos a (sin t - t) + sin a (cos t - 1)
//       cos(a + t) = cos a - sin a t - sin a (sin t - t) + cos a (cos t - 1)
//     cos a t_hi and sin a (-t_hi^2/2) are exact products, summed to sin a or cos
//     a exactly (two-sum); sin t - t and cos t - 1 come from their Taylor series to
//     t^7 and t^6 (truncation below 2^-79 relative), the rest in doubles, smallest
//     first. The terms' errors add up to below 2^-69 of the larger of sin a or cos
//     a and |t|: the roundings of the terms of about 2^-18 of it (sin t - t when
//     a = 0, sin a t^2/2) dominate. The result is at least half of that (a = 1/128,
//     t = -2^-8 is the worst), so its error is below 2^-68 of it; the largest seen
//     on 1.2 million arguments against 400-bit values was 2^-69.6.
//  4. hi + lo is rounded to the result when hi + (lo - e) and hi + (lo + e) agree,
//     e = 2^-66 |hi| (four times the bound, which covers the rounding of lo +- e)
//     plus the absolute error of r; else the accurate phase (sincosslow) decides:
//     about 1 call in 5000.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/crmath.h"
#include "core/dd.h"
#include "core/simd.h"

namespace cr {
using u64 = std::uint64_t;
using dd::pow2;
using dd::twoprod;
using dd::twosum;

// The sum of step 3 for a double or a vector of them (T): t = th + tl, A = sin a or
// cos a (the one that leads), B = cos a or -sin a, as double-doubles; hi + lo.
template <class T>
[[gnu::always_inline]] inline void evaluate(const T& th, const T& tl, const T& Ah, const T& Al,
                                            const T& Bh, const T& Bl, T& hi, T& lo) {
  T q2{}, q2e{};
  twoprod(th, th, q2, q2e);
  // sin t - t (but for t_lo's share, c2 t_lo) and the parts of cos t - 1.
  const T ps = th * q2 * (-1.0 / 6.0 + q2 * (1.0 / 120.0 - q2 * (1.0 / 5040.0)));
  const T c2 = -0.5 * q2;
  const T c2e = -0.5 * q2e - th * tl;
  const T c4 = q2 * q2 * (1.0 / 24.0 - q2 * (1.0 / 720.0));
  T p{}, pe{}, m{}, me{}, l1{}, l2{};
  twoprod(Bh, th, p, pe);
  twoprod(Ah, c2, m, me);
  twosum(Ah, p, hi, l1);
  twosum(hi, m, hi, l2);
  const T small = (((pe + me) + (Al + Bl * th)) + Bh * (tl + c2 * tl)) + Ah * (c2e + c4) + Al * c2;
  lo = ((l1 + l2) + small) + Bh * ps;
  const T s = hi + lo;
  lo = lo - (s - hi);
  hi = s;
}

// sin r (cosine false) or cos r for r = rh + rl, 0 <= rh <= 0.79 and |rl| <= 2^-52
// rh: step 3, hi + lo within 2^-68 of the value.
void sincoskernel(double rh, double rl, bool cosine, double& hi, double& lo) {
  // i/128 nearest rh, a tie either way: rh 128 rounded to an integer exactly (adding
  // 0.5 first would round rh = 2^-8 - 2^-61 up to a = 1/128, twice rh, where
  // t = rh - a is not exact).
  const int i = static_cast<int>((rh * 128.0 + 0x1.8p52) - 0x1.8p52);
  const double* T = SINCOS128[i];
  const double Sh = T[0], Sl = T[1], Ch = T[2], Cl = T[3];
  const double th = rh - static_cast<double>(i) * 0x1p-7;
  // One of the two formulas: A = sin a or cos a leads; B is the other, signed.
  if (cosine)
    evaluate(th, rl, Ch, Cl, -Sh, -Sl, hi, lo);
  else
    evaluate(th, rl, Sh, Sl, Ch, Cl, hi, lo);
}

namespace {

using dd::pow2;
using dd::twoprod;
using dd::twosum;

constexpr double PIO4 = 0x1.921fb54442d18p-1;  // the double below pi/4

double sincosfast(double x, bool cosine) {
  const double ax = std::fabs(x);
  if (!(ax <= std::numeric_limits<double>::max())) return x - x;  // NaN; invalid for inf
  if (ax < 0x1p-27 || (!cosine && ax < 0x1p-26)) return cosine ? 1.0 : x;

  double rh = ax, rl = 0.0;
  int q = 0;
  bool neg = false;
  double eabs = 0.0;  // the absolute error of r, where not negligible
  if (ax > PIO4 && ax < 0x1p15) {
    // k = the integer nearest x 2/pi, but for 2^-37 (then |r| <= pi/4 + 2^-36).
    const double k = (ax * (1.0 / PIO2[0]) + 0x1.8p52) - 0x1.8p52;
    q = static_cast<int>(k) & 3;
    // k < 2^15: k PIO2CW[0] and k PIO2CW[1] are exact, and so is ax - k PIO2CW[0],
    // a multiple of ulp(ax) >= 2^-53 below 1 in magnitude.
    const double y = ax - k * PIO2CW[0];
    double s = 0, se = 0, p = 0, pe = 0, e1 = 0;
    twosum(y, -(k * PIO2CW[1]), s, se);
    twoprod(k, PIO2CW[2], p, pe);
    twosum(s, -p, rh, e1);
    const double tail = (se + e1) - pe;
    const double h = rh + tail;
    rl = tail - (h - rh);
    rh = h;
    if (rh < 0) {
      rh = -rh;
      rl = -rl;
      neg = true;
    }
    eabs = 0x1p-108;  // k d < 2^-111, and the roundings of the tail
  } else if (ax > PIO4) {
    u64 F[3];
    q = reduce(ax, F, 3, neg);
    if (F[0] == 0) return sincosslow(x, cosine);  // |f| < 2^-64: no double comes here
    const int lz = std::countl_zero(F[0]);
    const u64 top = lz == 0 ? F[0] : (F[0] << lz) | (F[1] >> (64 - lz));
    const u64 next = lz == 0 ? F[1] : (F[1] << lz) | (F[2] >> (64 - lz));
    // f = top 2^(-64 - lz) + ...: 53 bits for f_hi, the next 53 for f_lo.
    const double fh = static_cast<double>(top >> 11) * pow2(-53 - lz);
    const double fl = static_cast<double>(((top & 0x7ff) << 42) | (next >> 22)) * pow2(-106 - lz);
    double p = 0, pe = 0;
    twoprod(fh, PIO2[0], p, pe);
    const double tail = pe + (fh * PIO2[1] + fl * PIO2[0]);
    rh = p + tail;
    rl = tail - (rh - p);
  }

  // sin(q pi/2 + r) or cos(q pi/2 + r), r = +-(rh + rl): which function of |r|, and
  // the sign of the result.
  const bool usecos = cosine != ((q & 1) != 0);
  bool minus = cosine ? (q == 1 || q == 2) : (q >= 2);
  if (!usecos && neg) minus = !minus;
  if (!cosine && x < 0) minus = !minus;

  double hi = 0, lo = 0;
  sincoskernel(rh, rl, usecos, hi, lo);
  const double e = std::fabs(hi) * 0x1p-66 + eabs;
  const double left = hi + (lo - e), right = hi + (lo + e);
  if (left != right) return sincosslow(x, cosine);
  return minus ? -left : left;
}

}  // namespace

namespace {

// cos (or with SINE, sin) of the L arguments x into out[0] to out[L - 1], on the
// width of L doubles: the values cos() (sin()) gives, each lane that the rounding
// test leaves undecided (or whose argument is beyond the vector reduction's range) by
// cos() (sin()) itself. sin |x| is cos |x| a quadrant on: q + 3 in place of q; sin x
// then takes the sign of x (0 and -0 the rounding test leaves to sin()).
template <std::size_t L, bool SINE = false>
[[gnu::always_inline]] inline void coslanes(const vecd<L>& x, double* out) {
  using vec = vecd<L>;
  using vi = veci<L>;
  using lanes = Simdlanes<L>;
  constexpr double ROUND = 0x1.8p52;  // y + ROUND - ROUND: y to an integer, |y| < 2^51
  const vi sign = vi{} + static_cast<long long>(0x7fffffffffffffffu);
  const double* table = &SINCOS128[0][0];  // row i: sin, its rest, cos, its rest
  const vec ax = (vec)((vi)x & sign);
  const vi inside = ax < 0x1p15;  // and not NaN: step 2's first method
  const vec kb = (inside ? ax : vec{}) * (1.0 / PIO2[0]) + ROUND;
  const vec k = kb - ROUND;
  const vi q = SINE ? (((vi)kb + 3) & 3) : ((vi)kb & 3);
  const vec y = ax - k * PIO2CW[0];
  vec s{}, se{}, p{}, pe{}, rh{}, e1{};
  twosum(y, -(k * PIO2CW[1]), s, se);
  twoprod(k, vec{} + PIO2CW[2], p, pe);
  twosum(s, -p, rh, e1);
  const vec tail = (se + e1) - pe;
  const vec h = rh + tail;
  vec rl = tail - (h - rh);
  rh = h;
  const vi neg = rh < 0.0;
  rh = neg ? -rh : rh;
  rl = neg ? -rl : rl;
  rh = inside ? rh : vec{};
  // a = i/128 nearest rh (a tie either way), i <= 101 in the low bits of ib.
  const vec ib = rh * 128.0 + ROUND;
  const vec th = rh - (ib - ROUND) * 0x1p-7;
  const vi row = ((vi)ib & 0xff) << 2;
  // A = cos a (column 2) where cos(a + t) is wanted, else sin a (column 0); B =
  // -sin a or cos a.
  // Masks by integer arithmetic, which every path has (lane compares of 64-bit
  // integers it does not): -1 where cos(a + t) is wanted, i.e. q even.
  const vi usecos = (q & 1) - 1;
  const vi ca = row + (usecos & 2), cb = row + (~usecos & 2);
  vec Ah{}, Al{}, Bh{}, Bl{};
  lanes::gather(Ah, table, ca);
  lanes::gather(Al, table, ca + 1);
  lanes::gather(Bh, table, cb);
  lanes::gather(Bl, table, cb + 1);
  vec hi{}, lo{};
  evaluate(th, rl, Ah, Al, usecos ? -Bh : Bh, usecos ? -Bl : Bl, hi, lo);
  const vec e = (vec)((vi)hi & sign) * 0x1p-66 + 0x1p-108;
  const vec left = hi + (lo - e), right = hi + (lo + e);
  const vi minus = (vi{} - ((q ^ (q >> 1)) & 1)) ^ (neg & ~usecos);  // q = 1 or 2
  vec v = minus ? -left : left;
  if constexpr (SINE) v = x < 0.0 ? -v : v;
  const vi undecided = ~inside | (left != right);
  std::memcpy(out, &v, sizeof v);
  if (lanes::any(undecided))
    for (std::size_t l = 0; l < L; ++l)
      if (undecided[l] != 0) out[l] = SINE ? sin(x[l]) : cos(x[l]);
}

// cosline at the width of L doubles.
struct Cosline {
  template <std::size_t L>
  [[gnu::always_inline]] static inline void run(double base, double k0, double step, std::size_t n,
                                                double* out) {
    vecd<L> lane{};
    for (std::size_t l = 0; l < L; ++l) lane[l] = static_cast<double>(l);
    std::size_t I = 0;
    for (; I + L <= n; I += L)
      coslanes<L>(base + ((k0 + static_cast<double>(I)) + lane) * step, out + I);
    for (; I < n; ++I) out[I] = cos(base + (k0 + static_cast<double>(I)) * step);
  }
};

// cosarray (sinarray with SINE) at the width of L doubles.
template <bool SINE>
struct Cosarray {
  template <std::size_t L>
  [[gnu::always_inline]] static inline void run(double base, const double* add, std::size_t n,
                                                double* out) {
    std::size_t I = 0;
    for (; I + L <= n; I += L) {
      vecd<L> a;
      std::memcpy(&a, add + I, sizeof a);
      coslanes<L, SINE>(base + a, out + I);
    }
    for (; I < n; ++I) out[I] = SINE ? sin(base + add[I]) : cos(base + add[I]);
  }
};

}  // namespace

void cosline(Simd P, double base, double k0, double step, std::size_t n, double* out) {
  simdcall<Cosline>(P, base, k0, step, n, out);
}

void cosarray(Simd P, double base, const double* add, std::size_t n, double* out) {
  simdcall<Cosarray<false>>(P, base, add, n, out);
}

void sinarray(Simd P, double base, const double* add, std::size_t n, double* out) {
  simdcall<Cosarray<true>>(P, base, add, n, out);
}

double sin(double x) {
  return sincosfast(x, false);
}

double cos(double x) {
  return sincosfast(x, true);
}

}  // namespace cr
