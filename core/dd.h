// Double-double arithmetic: a value as the sum of two doubles, hi + lo, and the
// exact sums and products it is built from. Every operation is a separately
// rounded double (no fused multiply-add: Dekker's splitting makes products
// exact), so the results are the same on every machine.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <bit>
#include <cstdint>

namespace dd {

// s + e = a + b exactly (Knuth's two-sum).
inline void twosum(double a, double b, double& s, double& e) {
  s = a + b;
  const double bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}

// s + e = a + b exactly, for |a| >= |b| or a = 0 (Dekker's fast two-sum).
inline void fasttwosum(double a, double b, double& s, double& e) {
  s = a + b;
  e = b - (s - a);
}

// a = h + l, each half of at most 26 significant bits (Veltkamp).
inline void split(double a, double& h, double& l) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  h = c - (c - a);
  l = a - h;
}

// p + e = a b exactly (Dekker), for |a|, |b| and |a b| well inside the range.
inline void twoprod(double a, double b, double& p, double& e) {
  p = a * b;
  double ah = 0, al = 0, bh = 0, bl = 0;
  split(a, ah, al);
  split(b, bh, bl);
  e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// 2^k for -1022 <= k <= 1023, exactly.
inline double pow2(int k) {
  return std::bit_cast<double>(static_cast<std::uint64_t>(1023 + k) << 52);
}

}  // namespace dd
