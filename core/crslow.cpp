// reduce: the exact argument reduction of sin and cos by pi/2; sincosslow: their
// accurate phase, for the rare arguments the fast phase cannot round.
//
// Numbers are in fixed point, words of 64 bits: word 0 the integer part, word k
// weighing 2^(-64 k), n words in all; u = 2^(-64 (n - 1)) is the unit of the last.
//
// Reduction (Payne and Hanek). x = m 2^e with m an integer below 2^53. Only the bits
// b_i of 2/pi = sum b_i 2^-i with i >= i0 = max(1, e - 1) matter to x 2/pi modulo 4,
// since the others make multiples of 4. A window of W = n + 2 words of them from
// bit i0 times m is an exact integer product P, and x 2/pi = P 2^(e - i0 + 1 - 64 W)
// plus the bits past the window, worth below 2^(55 - 64 W): far below u. The two
// bits above the point are q, the n - 1 words below it f, rounded to the nearest
// quadrant. |f| is truncated: error below u.
//
// Accurate phase (Ziv). r = |f| pi/2 with pi/2 truncated to n words: error below
// 5u, which moves sin r and cos r by as much. Then the Taylor series, each term
// from the last times r^2 over (2k)(2k + 1) (sine) or (2k - 1) 2k (cosine); every
// product and quotient truncates (below u each), and for r < 1.6 (r^2 < 2.6) a
// term's error stays below 3.5u; the series stops at the first term that is 0, the
// rest being below 4u. The result is within (12 + 4K) u of the exact value, K the
// terms. When
// the value less that bound and the value plus it round to the same double, that is
// the correctly rounded result; else n grows (4, 6, 10, 17 words: 192 to 1024
// bits). sin x and cos x are never doubles nor halfway between two for x != 0 (they
// are transcendental), so the loop ends; the hardest double arguments need far
// fewer than 1024 bits.
//
// atan2slow: theta = atan(N / D) by Newton's method on D sin theta - N cos theta the
// same way, with the bound below; the angle m pi/2 +- theta, m u more.
//
// asinacosslow: theta = asin |x| by Newton's method in fixed point from the fast
// phase's value, theta - (sin theta - |x|) / cos theta with the quotient a product
// by the double nearest 1 / cos theta (52 more bits a step), until the step is
// below 16u. Then, by the mean value theorem, |theta - asin |x|| <= 2 (|sin theta -
// |x|| + the series' bound) / cos theta while that is below cos theta / 2; acos x
// is pi/2 -+ theta, one u more. The same rounding test and widths as above; asin x
// and acos x are transcendental for every double x but 0 and 1.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/crmath.h"

namespace cr {
namespace {

using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;  // GCC and Clang on 64-bit targets

constexpr int MAXN = 17;  // words of the widest number: 1024 bits after the point

struct Fixed {
  u64 w[MAXN] = {};
};

void add(Fixed& a, const Fixed& b, int n) {
  u64 carry = 0;
  for (int k = n - 1; k >= 0; --k) {
    const u128 t = static_cast<u128>(a.w[k]) + b.w[k] + carry;
    a.w[k] = static_cast<u64>(t);
    carry = static_cast<u64>(t >> 64);
  }
}

void sub(Fixed& a, const Fixed& b, int n) {
  u64 borrow = 0;
  for (int k = n - 1; k >= 0; --k) {
    const u64 d = a.w[k] - b.w[k] - borrow;
    borrow = (a.w[k] < b.w[k]) || (a.w[k] - b.w[k] < borrow) ? 1 : 0;
    a.w[k] = d;
  }
}

// a b for a, b >= 0 with a b < 2^64, truncated to n words.
Fixed mul(const Fixed& a, const Fixed& b, int n) {
  u128 col[2 * MAXN + 1] = {};  // col[k + 1]: the sum of the halves weighing word k
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const u128 t = static_cast<u128>(a.w[i]) * b.w[j];
      col[i + j + 1] += static_cast<u64>(t);
      col[i + j] += static_cast<u64>(t >> 64);
    }
  for (int k = 2 * n - 1; k > 0; --k) col[k - 1] += col[k] >> 64;
  Fixed p;
  for (int k = 0; k < n; ++k) p.w[k] = static_cast<u64>(col[k + 1]);
  return p;
}

// a / d, truncated.
void divide(Fixed& a, u64 d, int n) {
  u64 rem = 0;
  for (int k = 0; k < n; ++k) {
    const u128 cur = (static_cast<u128>(rem) << 64) | a.w[k];
    a.w[k] = static_cast<u64>(cur / d);
    rem = static_cast<u64>(cur % d);
  }
}

bool iszero(const Fixed& a, int n) {
  for (int k = 0; k < n; ++k)
    if (a.w[k] != 0) return false;
  return true;
}

// The double nearest to a > 0 (ties to even); a >= 2^-1000.
double nearest(const Fixed& a, int n) {
  int k0 = 0;
  while (a.w[k0] == 0) ++k0;
  const int lz = std::countl_zero(a.w[k0]);
  const auto word = [&](int k) { return k < n ? a.w[k] : u64{0}; };
  const auto at = [&](int k) {
    return lz == 0 ? word(k) : (word(k) << lz) | (word(k + 1) >> (64 - lz));
  };
  const u64 top = at(k0), next = at(k0 + 1);
  bool sticky = next != 0;
  for (int k = k0 + 2; k < n && !sticky; ++k) sticky = (k == k0 + 2 ? word(k) << lz : word(k)) != 0;
  u64 mant = top >> 11;
  const u64 rest = top & 0x7ff;
  if ((rest & 0x400) != 0 && ((rest & 0x3ff) != 0 || sticky || (mant & 1) != 0)) ++mant;
  return std::ldexp(static_cast<double>(mant), 63 - lz - 64 * k0 - 52);
}

// sin r (cosine false) or cos r for 0 <= r < 1.6, and the bound of its error in u.
Fixed series(const Fixed& r, bool cosine, int n, u64& bound) {
  const Fixed r2 = mul(r, r, n);
  Fixed term, sum;
  if (cosine)
    term.w[0] = 1;
  else
    term = r;
  sum = term;
  u64 k = 1;
  for (;; ++k) {
    term = mul(term, r2, n);
    divide(term, cosine ? (2 * k - 1) * (2 * k) : (2 * k) * (2 * k + 1), n);
    if (iszero(term, n)) break;
    if (k % 2 == 1)
      sub(sum, term, n);
    else
      add(sum, term, n);
  }
  bound = 12 + 4 * k;
  return sum;
}

// The fixed-point value of d, 0 <= d < 2: exact when its bits reach no further
// than the last word.
Fixed fromdouble(double d, int n) {
  Fixed a;
  if (d == 0.0) return a;
  const u64 bits = std::bit_cast<u64>(d);
  const u64 M = (bits & 0xfffffffffffffu) | (u64{1} << 52);
  const int p = 1075 - static_cast<int>((bits >> 52) & 0x7ff);  // d = M 2^-p
  const int k = (p + 63) / 64;                                  // the word of the bit weighing 2^-p
  const u128 v = static_cast<u128>(M) << (64 * k - p);
  if (k < n) a.w[k] = static_cast<u64>(v);
  if (k - 1 < n) a.w[k - 1] = static_cast<u64>(v >> 64);
  return a;
}

// a d for a >= 0 and 0 < d < 2^40, truncated.
Fixed muld(const Fixed& a, double d, int n) {
  const u64 bits = std::bit_cast<u64>(d);
  const u64 M = (bits & 0xfffffffffffffu) | (u64{1} << 52);
  const int s = 1075 - static_cast<int>((bits >> 52) & 0x7ff);  // d = M 2^-s, s > 12
  u64 B[MAXN + 1] = {};                                         // a M: B[0] above word 0
  u64 carry = 0;
  for (int k = n - 1; k >= 0; --k) {
    const u128 t = static_cast<u128>(a.w[k]) * M + carry;
    B[k + 1] = static_cast<u64>(t);
    carry = static_cast<u64>(t >> 64);
  }
  B[0] = carry;
  const int w = s / 64, b = s % 64;
  const auto at = [&](int i) { return i >= 0 && i <= n ? B[i] : u64{0}; };
  Fixed r;
  for (int j = 0; j < n; ++j)
    r.w[j] = b == 0 ? at(j + 1 - w) : (at(j + 1 - w) >> b) | (at(j - w) << (64 - b));
  return r;
}

// a - b, and whether it is negative, as a magnitude.
Fixed difference(const Fixed& a, const Fixed& b, int n, bool& negative) {
  Fixed d = a;
  sub(d, b, n);
  negative = (d.w[0] >> 63) != 0;
  if (negative) {
    Fixed z;
    sub(z, d, n);
    d = z;
  }
  return d;
}

}  // namespace

namespace {

// th + tl in fixed point.
Fixed fromdd(double th, double tl, int n) {
  Fixed T = fromdouble(th, n);
  if (tl >= 0)
    add(T, fromdouble(tl, n), n);
  else
    sub(T, fromdouble(-tl, n), n);
  return T;
}

// Newton's method on T: F(T, slope, negative) gives the magnitude of f(T), its
// sign and f'(T) > 0; each step takes |f| times the double nearest 1 / f' (52
// more bits a step), until the step is below 16u.
template <class F>
void newton(Fixed& T, int n, F f) {
  for (int it = 0; it < 24; ++it) {
    Fixed slope;
    bool neg = false;
    const Fixed rho = f(slope, neg);  // sets slope
    const Fixed step = muld(rho, 1.0 / nearest(slope, n), n);
    if (neg)
      add(T, step, n);
    else
      sub(T, step, n);
    bool small = step.w[n - 1] < 16;
    for (int k = 0; k < n - 1 && small; ++k) small = step.w[k] == 0;
    if (small) return;
  }
}

// m pi/2 (m = 0, 1 or 2), within m u, plus or minus T.
Fixed pio2plus(int m, bool minus, const Fixed& T, int n) {
  if (m == 0) return T;
  Fixed V;
  V.w[0] = 1;
  std::memcpy(V.w + 1, PIO2FRAC, sizeof(u64) * static_cast<std::size_t>(n - 1));
  if (m == 2) add(V, V, n);
  if (minus)
    sub(V, T, n);
  else
    add(V, T, n);
  return V;
}

// Whether every value within err (a double, in units of 1) of V > 0 rounds to the
// same double as V.
bool rounds(const Fixed& V, double err, int n) {
  const double units = err / std::ldexp(1.0, -64 * (n - 1));
  if (!(units < 0x1p60)) return false;
  Fixed E, lo = V, hi = V;
  E.w[n - 1] = static_cast<u64>(units) + 1;
  sub(lo, E, n);
  add(hi, E, n);
  return (lo.w[0] >> 63) == 0 && !iszero(lo, n) && nearest(lo, n) == nearest(hi, n);
}

}  // namespace

double asinacosslow(double x, bool arccos, double th, double tl) {
  const double ax = std::fabs(x);
  for (const int n : {4, 6, 10, MAXN}) {
    const double u = std::ldexp(1.0, -64 * (n - 1));
    const Fixed X = fromdouble(ax, n);
    Fixed T = fromdd(th, tl, n), S, C;
    u64 bs = 0, bc = 0;
    // f(theta) = sin theta - |x|, f' = cos theta.
    const auto f = [&](Fixed& slope, bool& neg) {
      S = series(T, false, n, bs);
      C = slope = series(T, true, n, bc);
      return difference(S, X, n, neg);
    };
    newton(T, n, f);
    bool neg = false;
    const Fixed rho = f(C, neg);
    const double rd =
        (iszero(rho, n) ? 0.0 : nearest(rho, n)) * (1 + 0x1p-50) + static_cast<double>(bs) * u;
    const double cd = nearest(C, n) * (1 - 0x1p-50) - static_cast<double>(bc) * u;
    const double err = 2.0 * rd / cd;
    const Fixed V = arccos ? pio2plus(1, x > 0, T, n) : T;
    if ((cd > 0 && err < cd / 2 && rounds(V, err + 2 * u, n)) || n == MAXN) {
      const double r = nearest(V, n);
      return !arccos && x < 0 ? -r : r;
    }
  }
  return 0.0;  // not reached: the last width returns
}

double atan2slow(double N, double D, int m, double sign, double th, double tl) {
  for (const int n : {4, 6, 10, MAXN}) {
    const double u = std::ldexp(1.0, -64 * (n - 1));
    const Fixed FN = fromdouble(N, n), FD = fromdouble(D, n);
    Fixed T = fromdd(th, tl, n);
    u64 bs = 0, bc = 0;
    // f(theta) = D sin theta - N cos theta, f' = D cos theta + N sin theta.
    const auto f = [&](Fixed& slope, bool& neg) {
      const Fixed S = series(T, false, n, bs), C = series(T, true, n, bc);
      slope = mul(FD, C, n);
      add(slope, mul(FN, S, n), n);
      return difference(mul(FD, S, n), mul(FN, C, n), n, neg);
    };
    newton(T, n, f);
    Fixed slope;
    bool neg = false;
    const Fixed rho = f(slope, neg);
    // f = R sin(theta - atan t), R = |(D, N)| >= 1, and |sin v| >= 2 |v| / pi for |v|
    // <= pi/2: |theta - atan t| <= 1.6 (|f| + its error).
    const double fd = (iszero(rho, n) ? 0.0 : nearest(rho, n)) * (1 + 0x1p-50) +
                      static_cast<double>(2 * bs + bc + 4) * u;
    const Fixed V = pio2plus(m, sign < 0, T, n);
    if (rounds(V, 1.6 * fd + 3 * u, n) || n == MAXN) return nearest(V, n);
  }
  return 0.0;  // not reached: the last width returns
}

int reduce(double x, u64* F, int N, bool& NEG) {
  const u64 bits = std::bit_cast<u64>(x);  // x is normal: |x| = M 2^e
  const u64 M = (bits & 0xfffffffffffffu) | (u64{1} << 52);
  const int e = static_cast<int>((bits >> 52) & 0x7ff) - 1075;
  const int i0 = e - 1 > 1 ? e - 1 : 1;
  const int W = N + 3;  // words of the window of 2/pi
  const int base = (i0 - 1) / 64, sh = (i0 - 1) % 64;
  u64 P[MAXN + 4] = {};  // m times the window: W + 1 words, most significant first
  u64 carry = 0;
  for (int k = W - 1; k >= 0; --k) {
    const u64 win =
        sh == 0 ? TWOOPI[base + k] : (TWOOPI[base + k] << sh) | (TWOOPI[base + k + 1] >> (64 - sh));
    const u128 t = static_cast<u128>(M) * win + carry;
    P[k + 1] = static_cast<u64>(t);
    carry = static_cast<u64>(t >> 64);
  }
  P[0] = carry;
  // The 64 bits of P from bit pos up (bit 0 the lowest of P).
  const auto at = [&](int pos) {
    const auto word = [&](int b) { return b >= 0 && b <= W ? P[W - b] : u64{0}; };
    const int b = pos >> 6, s = pos & 63;
    return s == 0 ? word(b) : (word(b) >> s) | (word(b + 1) << (64 - s));
  };
  const int point = 64 * W - (e - i0 + 1);
  int q = static_cast<int>(at(point) & 3);
  for (int k = 0; k < N; ++k) F[k] = at(point - 64 * (k + 1));
  NEG = (F[0] >> 63) != 0;
  if (NEG) {  // f - 1: its magnitude is 1 - f, the two's complement of the words
    q = (q + 1) & 3;
    u64 c = 1;
    for (int k = N - 1; k >= 0; --k) {
      F[k] = ~F[k] + c;
      c = (c != 0 && F[k] == 0) ? 1 : 0;
    }
  }
  return q;
}

double sincosslow(double x, bool cosine) {
  for (const int n : {4, 6, 10, MAXN}) {
    Fixed f, pio2, r;
    bool neg = false;
    const int q = reduce(x, f.w + 1, n - 1, neg);
    pio2.w[0] = 1;
    std::memcpy(pio2.w + 1, PIO2FRAC, sizeof(u64) * static_cast<std::size_t>(n - 1));
    r = mul(f, pio2, n);
    // sin(q pi/2 + r) and cos(q pi/2 + r): which series, and its sign.
    const bool odd = (q & 1) != 0;
    const bool usecos = cosine != odd;
    bool minus = cosine ? (q == 1 || q == 2) : (q >= 2);
    if (!usecos && neg) minus = !minus;
    if (!cosine && x < 0) minus = !minus;
    u64 bound = 0;
    const Fixed v = series(r, usecos, n, bound);
    Fixed lo = v, hi = v, err;
    err.w[n - 1] = bound;
    sub(lo, err, n);
    add(hi, err, n);
    const bool positive = (lo.w[0] >> 63) == 0 && !iszero(lo, n);
    if ((positive && nearest(lo, n) == nearest(hi, n)) || n == MAXN)
      return minus ? -nearest(v, n) : nearest(v, n);
  }
  return 0.0;  // not reached: the last width returns
}

}  // namespace cr
