// Double-double arithmetic: a value as the sum of two doubles, hi + lo, and the
// exact sums and products it is built from. Every operation is a separately
// rounded double (no fused multiply-add: Dekker's splitting makes products
// exact), so the results are the same on every machine.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace dd {

// The exact operations are written for a double or a vector of doubles (T), the
// same operations on every element; always inlined and given references, so that
// each vector path builds them in its own registers.

// s + e = a + b exactly (Knuth's two-sum).
template <class T>
[[gnu::always_inline]] inline void twosum(const T& x, const T& y, T& s, T& e) {
  const T a = x, b = y;  // s or e may be x or y
  s = a + b;
  const T bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}

// s + e = a + b exactly, for |a| >= |b| or a = 0 (Dekker's fast two-sum).
template <class T>
[[gnu::always_inline]] inline void fasttwosum(const T& x, const T& y, T& s, T& e) {
  const T a = x, b = y;  // s or e may be x or y
  s = a + b;
  e = b - (s - a);
}

// a = h + l, each half of at most 26 significant bits (Veltkamp).
template <class T>
[[gnu::always_inline]] inline void split(const T& x, T& h, T& l) {
  const T a = x;
  const T c = 134217729.0 * a;  // 2^27 + 1
  h = c - (c - a);
  l = a - h;
}

// p + e = a b exactly (Dekker), for |a|, |b| and |a b| well inside the range.
template <class T>
[[gnu::always_inline]] inline void twoprod(const T& x, const T& y, T& p, T& e) {
  const T a = x, b = y;  // p or e may be x or y
  p = a * b;
  T ah{}, al{}, bh{}, bl{};
  split(a, ah, al);
  split(b, bh, bl);
  e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// 2^k for -1022 <= k <= 1023, exactly.
inline double pow2(int k) {
  return std::bit_cast<double>(static_cast<std::uint64_t>(1023 + k) << 52);
}

// A double-double value, hi + lo with |lo| <= ulp(hi) / 2, and the operations
// on it Newton's method needs; each within a few 2^-104 of the exact result.
struct Dd {
  double hi = 0.0, lo = 0.0;
};

inline Dd make(double a, double b) {  // |a| >= |b| or a = 0
  Dd r;
  fasttwosum(a, b, r.hi, r.lo);
  return r;
}

inline Dd operator+(Dd a, Dd b) {
  double s = 0, e = 0;
  twosum(a.hi, b.hi, s, e);
  return make(s, e + (a.lo + b.lo));
}

inline Dd operator-(Dd a) {
  return {-a.hi, -a.lo};
}

inline Dd operator-(Dd a, Dd b) {
  return a + -b;
}

inline Dd operator*(Dd a, Dd b) {
  double p = 0, e = 0;
  twoprod(a.hi, b.hi, p, e);
  return make(p, e + (a.hi * b.lo + a.lo * b.hi));
}

inline Dd operator*(Dd a, double b) {
  double p = 0, e = 0;
  twoprod(a.hi, b, p, e);
  return make(p, e + a.lo * b);
}

inline Dd operator/(Dd a, double b) {
  const double q = a.hi / b;
  double p = 0, e = 0;
  twoprod(q, b, p, e);  // a - q b, exactly but for a.lo's rounding
  return make(q, (((a.hi - p) - e) + a.lo) / b);
}

inline Dd operator/(Dd a, Dd b) {
  const double q = a.hi / b.hi;
  const Dd r = a - b * q;
  return make(q, r.hi / b.hi);
}

// The square root of a >= 0 (a.hi > 0 or a = 0).
inline Dd sqrt(Dd a) {
  if (a.hi == 0.0) return {};
  const double s = std::sqrt(a.hi);  // correctly rounded, as IEEE 754 asks
  double p = 0, e = 0;
  twoprod(s, s, p, e);
  return make(s, (((a.hi - p) - e) + a.lo) / (s + s));
}

}  // namespace dd
