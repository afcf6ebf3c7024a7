// The blocks of points the flux kernels (fluxadd, pointadd) hold in vector
// registers while every step of a batch adds to them, on each vector path.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "core/simd.h"
#include "core/sizes.h"
#include "core/word.h"

namespace fluxblocks {

// The vectors of a block on the path of width L: 8 accumulators of 2 or 4 doubles
// (the baseline's 16 registers hold them and their operands), 4 of 8.
template <std::size_t L>
constexpr std::size_t NVOF = L == 8 ? 4 : 8;
// Points of a block on the path of width L.
template <std::size_t L>
constexpr std::size_t BLOCKOF = NVOF<L>* L;
// The fewest points of a block on any path.
constexpr std::size_t MINBLOCK = 16;
static_assert(BLOCKOF<2> >= MINBLOCK && BLOCKOF<4> >= MINBLOCK && BLOCKOF<8> >= MINBLOCK);

// Points of a block on path P.
constexpr std::size_t blocksize(Simd P) {
  switch (P) {
    case Simd::avx512:
      return BLOCKOF<8>;
    case Simd::avx2:
      return BLOCKOF<4>;
    case Simd::baseline:
      break;
  }
  return BLOCKOF<2>;
}

// The blocks of n points, the last one possibly short.
constexpr std::size_t nblocks(std::size_t n, std::size_t BLOCK) {
  return (n + BLOCK - 1) / BLOCK;
}

// The lowest and highest of each block of BLOCK values of v[0] to v[n - 1] into
// lo[b] and hi[b], the last block possibly short.
inline void blockextremes(const double* v, std::size_t n, std::size_t BLOCK, double* lo,
                          double* hi) {
  for (std::size_t b = 0; b < nblocks(n, BLOCK); ++b) {
    const auto [l, h] = std::minmax_element(v + b * BLOCK, v + std::min(n, (b + 1) * BLOCK));
    lo[b] = *l;
    hi[b] = *h;
  }
}

// The tables of hour-angle cosines keep one slot for each time of day a run meets.
// Instants of one run differ by multiples of g = gcd(IDELT, 86400), so the times of
// day NSEC mod 86400, divided by g, are distinct for distinct times of day.
inline word stepgcd(word IDELT) {
  return std::gcd(IDELT < 0 ? -IDELT : IDELT, DAYSEC);
}
// The slot of the time of day of NSEC among `slots`, g from stepgcd.
inline std::size_t timeslot(word NSEC, word g, std::size_t slots) {
  const word tod = ((NSEC % DAYSEC) + DAYSEC) % DAYSEC;
  return static_cast<std::size_t>((tod / g) % static_cast<word>(slots));
}

}  // namespace fluxblocks
