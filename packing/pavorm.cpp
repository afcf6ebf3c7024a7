// pavorm: quantise a field to codes between its extremes, or rebuild it from codes.
//
// Given:    X      the values (packing)
//           IXPAK  the code words (unpacking)
//           NWDS   number of values
//           NBITS  bits per code, 2 to 32
//           XMIN, XMAX  the range (unpacking)
//           KIND   0 or more: pack; negative: unpack
// Returned: X      the values the codes stand for (both directions)
//           IX     the codes, one per word (work); may share the storage of X
//           IXPAK  the code words (packing)
//           XMIN, XMAX  the range (packing; both directions collapse a tiny range)
// Ends the run: "PAVORM" -1 for NBITS above 32, -2 below 2.
//
// With LARGEST = 2^min(NBITS,31) - 1 and RANGE = XMAX - XMIN, a value x gets the code
// trunc((x - XMIN) * (LARGEST / RANGE) + 0.5), and code c comes back as
// c * (RANGE / LARGEST) + XMIN, or XMAX when that lies within half a step of XMAX.
//
// Notes:
//  1. Each element is read before its code is stored over it and each code before
//     its value is, so X and IX may be one array. The library is built without
//     strict aliasing for this.
//  2. The search starts from -1.0E38 and 1.0E38, which take part in the comparison;
//     of equal extremes the first counts (which only tells +0.0 from -0.0).
//  3. XSCALI is a division of its own, not the reciprocal of XSCAL.
//  4. A range of at most 1.0E-38 collapses onto the end nearer zero and every code
//     is 0.
//  5. NaN or infinite values, and ranges that overflow, are outside the domain: with
//     the run's traps armed they end it with the floating-point diagnostic.
#include "packing/packing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "jobctl/xit.h"
#include "packing/bitfld.h"

namespace {

// Values and codes pass through a small local block, so that the loops over a
// block work on storage that does not overlap X and can run in vector registers.
// Codes lie in 0..2^31 - 1, so a 32-bit integer holds each exactly.
constexpr std::size_t CHUNK = 512;

// Collapses a tiny range onto its end nearer zero.
void collapse(double& XMIN, double& XMAX) {
  if (XMAX >= 0.0 && XMIN >= 0.0)
    XMAX = XMIN;
  else if (XMAX <= 0.0 && XMIN <= 0.0)
    XMIN = XMAX;
  else if (std::fabs(XMAX) >= std::fabs(XMIN))
    XMAX = XMIN;
  else
    XMIN = XMAX;
}

// The extremes as the sequential search from -VLARGE and VLARGE finds them: an
// element replaces the extreme only when strictly beyond it, so of several equal
// extremes the first counts. Sixteen running extremes, in two vectors of eight,
// shorten the chain of comparisons; they can differ from the sequential search
// only in the sign of a zero, which the first zero of the field then decides.
[[gnu::always_inline]] inline void extremes(std::span<const double> X, double VLARGE, double& XMIN,
                                            double& XMAX) {
  using v8 = double __attribute__((vector_size(64)));
  const v8 zero = {};
  v8 lo0 = zero + VLARGE, lo1 = lo0;
  v8 hi0 = -lo0, hi1 = hi0;
  const std::size_t N = X.size();
  std::size_t I = 0;
  for (; I + 16 <= N; I += 16) {
    v8 x0, x1;
    std::memcpy(&x0, X.data() + I, sizeof x0);
    std::memcpy(&x1, X.data() + I + 8, sizeof x1);
    lo0 = x0 < lo0 ? x0 : lo0;
    lo1 = x1 < lo1 ? x1 : lo1;
    hi0 = x0 > hi0 ? x0 : hi0;
    hi1 = x1 > hi1 ? x1 : hi1;
  }
  double lo = VLARGE, hi = -VLARGE;
  for (int k = 0; k < 8; ++k) {
    lo = lo0[k] < lo ? lo0[k] : lo;
    lo = lo1[k] < lo ? lo1[k] : lo;
    hi = hi0[k] > hi ? hi0[k] : hi;
    hi = hi1[k] > hi ? hi1[k] : hi;
  }
  for (; I < N; ++I) {
    lo = X[I] < lo ? X[I] : lo;
    hi = X[I] > hi ? X[I] : hi;
  }
  if (lo == 0.0 || hi == 0.0) {
    for (I = 0; X[I] != 0.0; ++I) {
    }
    if (lo == 0.0) lo = X[I];
    if (hi == 0.0) hi = X[I];
  }
  XMIN = lo;
  XMAX = hi;
}

// The values codes stand for: c * XSCALI + XMIN, or XMAX within TEST of it.
[[gnu::always_inline]] inline void rebuild(std::span<double> X, const std::int32_t* c,
                                           double XSCALI, double xmin, double xmax, double TEST) {
  for (std::size_t j = 0; j < X.size(); ++j) {
    const double r = static_cast<double>(c[j]) * XSCALI;
    const double x = r + xmin;
    X[j] = std::fabs(x - xmax) < TEST ? xmax : x;
  }
}

}  // namespace

VECTOR_CLONES void pavorm(std::span<double> X, std::span<word> IX, std::span<word> IXPAK, word NWDS,
                          word NBITS, double& XMIN, double& XMAX, word KIND) {
  if (NBITS > 32) xit("PAVORM", -1);
  if (NBITS < 2) xit("PAVORM", -2);
  constexpr double VLARGE = 1.0E38;
  constexpr double SMALL = 1.0E-38;
  const word LARGEST = (word{1} << (NBITS < 31 ? NBITS : 31)) - 1;
  const auto BIGGEST = static_cast<double>(LARGEST);
  const auto N = static_cast<std::size_t>(NWDS > 0 ? NWDS : 0);

  double RANGE = 0.0;
  if (KIND >= 0) {
    extremes(X.first(N), VLARGE, XMIN, XMAX);
    RANGE = XMAX - XMIN;
    if (std::fabs(RANGE) <= SMALL) {
      for (std::size_t I = 0; I < N; ++I) IX[I] = 0;
      collapse(XMIN, XMAX);
      sbytesb(IXPAK, IX, NBITS, NWDS);
      for (std::size_t I = 0; I < N; ++I) X[I] = XMIN;
      return;
    }
    // One chunk at a time: its codes, its code words and its rebuilt values, while
    // the chunk is in the cache. A chunk holds whole code words.
    const double XSCAL = BIGGEST / RANGE;
    const double XSCALI = RANGE / BIGGEST;
    const double TEST = (RANGE / BIGGEST) * 0.5;
    const double xmin = XMIN;
    const double xmax = XMAX;
    const auto PER = static_cast<std::size_t>(Bitfld(NBITS).NPACK64);  // codes per word
    const std::size_t STEP = CHUNK - CHUNK % PER;
    std::int32_t c[CHUNK];
    for (std::size_t I0 = 0; I0 < N; I0 += STEP) {
      const std::size_t n = std::min(STEP, N - I0);
      for (std::size_t j = 0; j < n; ++j) {
        const double d = X[I0 + j] - xmin;
        const double p = d * XSCAL;
        const double q = p + 0.5;
        c[j] = static_cast<std::int32_t>(q);  // non-negative: truncation rounds halves up
      }
      for (std::size_t j = 0; j < n; ++j) IX[I0 + j] = c[j];
      sbytesb(IXPAK.subspan(I0 / PER), IX.subspan(I0, n), NBITS, static_cast<word>(n));
      rebuild(X.subspan(I0, n), c, XSCALI, xmin, xmax, TEST);
    }
    return;
  } else {
    gbytesb(IXPAK, IX, NBITS, NWDS);
    RANGE = XMAX - XMIN;
    if (std::fabs(RANGE) <= SMALL) {
      collapse(XMIN, XMAX);
      for (std::size_t I = 0; I < N; ++I) X[I] = XMIN;
      return;
    }
  }

  const double TEST = (RANGE / BIGGEST) * 0.5;
  const double XSCALI = RANGE / BIGGEST;
  std::int32_t c[CHUNK];
  for (std::size_t I0 = 0; I0 < N; I0 += CHUNK) {
    const std::size_t n = std::min(CHUNK, N - I0);
    for (std::size_t j = 0; j < n; ++j) c[j] = static_cast<std::int32_t>(IX[I0 + j]);
    rebuild(X.subspan(I0, n), c, XSCALI, XMIN, XMAX, TEST);
  }
}
