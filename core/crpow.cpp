// cr::powthreehalves: x^1.5 correctly rounded, the one real power the results take
// (the orbit's (1 - e^2)^1.5).
//
// Method: exact integer arithmetic, so no rounding test is needed. With x = M 2^E
// (M an integer, 2^52 <= M < 2^53), x^1.5 = sqrt(M^3 2^t) 2^F with t = 0 or 1 making
// F = (3E - t) / 2 whole. M^3 2^t < 2^160; its integer square root r (digit by
// digit, about 80 bits) and whether a remainder is left decide the rounding at the
// last place of the double, a normal or a subnormal one, ties to even: the value is
// r plus a fraction below 1, which only the sticky bit sees. x^1.5 is what a
// correctly rounded general power function gives with the exponent 1.5.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/crmath.h"

namespace cr {
namespace {

using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;  // GCC and Clang on 64-bit targets

// floor(sqrt(N)) of N = w[0] 2^128 + w[1] 2^64 + w[2], and whether N - r^2 > 0.
u128 isqrt(const u64 w[3], bool& inexact) {
  u128 r = 0, rem = 0;
  for (int bit = 190; bit >= 0; bit -= 2) {
    const u64 word = w[2 - bit / 64];
    rem = (rem << 2) | ((word >> (bit % 64)) & 3);
    const u128 trial = (r << 2) | 1;
    r <<= 1;
    if (rem >= trial) {
      rem -= trial;
      r |= 1;
    }
  }
  inexact = rem != 0;
  return r;
}

}  // namespace

double powthreehalves(double x) {
  if (x != x || x == std::numeric_limits<double>::infinity()) return x + x;  // NaN, inf
  if (x < 0) return (x - x) / (x - x);                                       // NaN, invalid
  if (x == 0) return 0.0;
  const u64 bits = std::bit_cast<u64>(x);
  u64 M = bits & 0xfffffffffffffu;
  int E = static_cast<int>(bits >> 52) - 1075;
  if (E == -1075) {  // subnormal
    E = -1074;
    while (M < (u64{1} << 52)) {
      M <<= 1;
      --E;
    }
  } else {
    M |= u64{1} << 52;
  }
  const int t = ((3 * E) % 2 + 2) % 2;
  const int F = (3 * E - t) / 2;
  // N = M^3 2^t, as three words.
  const u128 m2 = static_cast<u128>(M) * M;
  const u128 lo = static_cast<u128>(static_cast<u64>(m2)) * M;
  const u128 hi = static_cast<u128>(static_cast<u64>(m2 >> 64)) * M + (lo >> 64);
  u64 w[3] = {static_cast<u64>(hi >> 64), static_cast<u64>(hi), static_cast<u64>(lo)};
  if (t == 1) {
    w[0] = (w[0] << 1) | (w[1] >> 63);
    w[1] = (w[1] << 1) | (w[2] >> 63);
    w[2] <<= 1;
  }
  bool inexact = false;
  const u128 r = isqrt(w, inexact);
  // Round r + fraction at bit p: 53 bits, or the subnormals' last place.
  const int L = 128 - (static_cast<u64>(r >> 64) != 0 ? std::countl_zero(static_cast<u64>(r >> 64))
                                                      : 64 + std::countl_zero(static_cast<u64>(r)));
  int p = L - 53;
  if (p + F < -1074) p = -1074 - F;
  if (p > L) return 0.0;  // below half the least subnormal
  u128 q = r >> p;
  const bool half = ((r >> (p - 1)) & 1) != 0;
  const bool sticky = inexact || (r & ((u128{1} << (p - 1)) - 1)) != 0;
  if (half && (sticky || (q & 1) != 0)) ++q;
  return std::ldexp(static_cast<double>(q), p + F);
}

}  // namespace cr
