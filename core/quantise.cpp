// quantise: a field as codes between its extremes, or rebuilt from codes: the work
// of pavorm, with no check of NBITS (2 to 32), for the program and the library.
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
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/bitfld.h"
#include "core/quantise.h"
#include "core/simd.h"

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
// extremes the first counts. NX vectors of L running extremes shorten the chain of
// comparisons; they can differ from the sequential search only in the sign of a
// zero, which the first zero of the field then decides.
template <std::size_t L>
[[gnu::always_inline]] inline void extremes(std::span<const double> X, double VLARGE, double& XMIN,
                                            double& XMAX) {
  using vec = vecd<L>;
  constexpr std::size_t NX = 4;
  constexpr std::size_t STRIDE = NX * L;
  const vec zero = {};
  vec lo[NX], hi[NX];
  for (std::size_t v = 0; v < NX; ++v) {
    lo[v] = zero + VLARGE;
    hi[v] = zero - VLARGE;
  }
  const std::size_t N = X.size();
  std::size_t I = 0;
  for (; I + STRIDE <= N; I += STRIDE) {
    for (std::size_t v = 0; v < NX; ++v) {
      vec x;
      std::memcpy(&x, X.data() + I + v * L, sizeof x);
      lo[v] = x < lo[v] ? x : lo[v];
      hi[v] = x > hi[v] ? x : hi[v];
    }
  }
  double xlo = VLARGE, xhi = -VLARGE;
  for (std::size_t v = 0; v < NX; ++v) {
    for (std::size_t k = 0; k < L; ++k) {
      xlo = lo[v][k] < xlo ? lo[v][k] : xlo;
      xhi = hi[v][k] > xhi ? hi[v][k] : xhi;
    }
  }
  for (; I < N; ++I) {
    xlo = X[I] < xlo ? X[I] : xlo;
    xhi = X[I] > xhi ? X[I] : xhi;
  }
  if (xlo == 0.0 || xhi == 0.0) {
    for (I = 0; X[I] != 0.0; ++I) {
    }
    if (xlo == 0.0) xlo = X[I];
    if (xhi == 0.0) xhi = X[I];
  }
  XMIN = xlo;
  XMAX = xhi;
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

// The work of pavorm on the path of width L.
struct Quantise {
  template <std::size_t L>
  [[gnu::always_inline]] static inline void run(std::span<double> X, std::span<word> IX,
                                                std::span<word> IXPAK, word NWDS, word NBITS,
                                                double& XMIN, double& XMAX, word KIND) {
    constexpr double VLARGE = 1.0E38;
    constexpr double SMALL = 1.0E-38;
    const word LARGEST = (word{1} << (NBITS < 31 ? NBITS : 31)) - 1;
    const auto BIGGEST = static_cast<double>(LARGEST);
    const auto N = static_cast<std::size_t>(NWDS > 0 ? NWDS : 0);

    double RANGE = 0.0;
    if (KIND >= 0) {
      extremes<L>(X.first(N), VLARGE, XMIN, XMAX);
      RANGE = XMAX - XMIN;
      if (std::fabs(RANGE) <= SMALL) {
        for (std::size_t I = 0; I < N; ++I) IX[I] = 0;
        collapse(XMIN, XMAX);
        packcodes(IXPAK, IX, Bitfld(NBITS), NWDS);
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
      const Bitfld B(NBITS);
      const auto PER = static_cast<std::size_t>(B.NPACK64);  // codes per word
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
        packcodes(IXPAK.subspan(I0 / PER), IX.subspan(I0, n), B, static_cast<word>(n));
        rebuild(X.subspan(I0, n), c, XSCALI, xmin, xmax, TEST);
      }
      return;
    } else {
      unpackcodes(IXPAK, IX, Bitfld(NBITS), NWDS);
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
};

}  // namespace

void quantise(std::span<double> X, std::span<word> IX, std::span<word> IXPAK, word NWDS, word NBITS,
              double& XMIN, double& XMAX, word KIND) {
  simdcall<Quantise>(simdpath(), X, IX, IXPAK, NWDS, NBITS, XMIN, XMAX, KIND);
}
