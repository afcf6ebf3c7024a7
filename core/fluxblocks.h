// The blocks of points the flux kernels (fluxadd, pointadd) hold in vector
// registers while every step of a batch adds to them, on each vector path.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <cstddef>

#include "core/simd.h"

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

}  // namespace fluxblocks
