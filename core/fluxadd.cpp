// fluxadd: the flux of a batch of model steps at every point, fast and bit for bit
// equal to the point-by-point evaluation of fluxref.
//
// Notes:
//  1. COSH depends on the column and the instant only, so it is computed once per
//     column for each instant and kept in a table indexed by the time of day
//     (NSEC): a run with a whole number of steps per day evaluates each cosine once.
//     The table holds the values the point-by-point evaluation computes.
//  2. A row is passed over when COSZ at its largest COSH is at most 0.001: with
//     COSL(J) COSD >= 0 each rounded step is monotone in COSH, so every COSZ of the
//     row is then at most 0.001 and every point would add S x 0 = +-0, which leaves
//     FSO (never -0) unchanged. The same holds for a block of a row at the block's
//     largest COSH; and when COSZ exceeds 0.001 at a block's smallest COSH, it does
//     at every point of the block, which then needs no comparison.
//  3. Within a row the points are independent. A block of a row is held in vector
//     registers while every step of the batch adds to it, in step order; it starts
//     from 0 for the first batch of a record and is multiplied by FNORM after the
//     last, so each value is loaded and stored once per batch. Each element gets the
//     same operations in the same order as in fluxref, with no contraction.
//  4. The kernel is written once over the vector width L and built for each path
//     of the machine (platform.h): 2 doubles with SSE2, 4 with AVX2, 8 with AVX-512,
//     each in its machine's own registers. A block is NV vectors of L: 16 points on
//     the baseline path, whose 16 registers hold 8 accumulators and their operands,
//     32 on the others. The block extremes of the table are made at the block size
//     of the path in use. The batch rows start on a cache line (Fluxwork), so that
//     no vector load of a block straddles two.
//  5. With STREAM, the last batch of a record stores its sums past the cache: an
//     output far larger than the cache would only be pushed out of it by the next
//     records, and a plain store first reads each line it writes. The blocks of a
//     row are summed into STREAMROW as usual, then copied to FSO, each whole cache
//     line of it by non-temporal vector stores on the line (FSO's rows lie anywhere,
//     so a block's own vectors would seldom be); the rest with plain stores, so that
//     no line gets both kinds. The copy moves the values unchanged.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/crmath.h"
#include "core/flux.h"
#include "core/fluxblocks.h"

namespace {

using fluxblocks::BLOCKOF, fluxblocks::NVOF, fluxblocks::blockextremes, fluxblocks::blocksize,
    fluxblocks::nblocks, fluxblocks::stepgcd, fluxblocks::timeslot;

// Whether the tables of W were filled for the grid and step of G and blocks of
// BLOCK points. The rows depend on these values exactly, so they are compared as
// they are, not through a digest.
bool sametables(const Fluxwork& W, const Fluxgrid& G, std::size_t BLOCK) {
  return W.filled && W.ILG1 == G.ILG1 && W.I0 == G.I0 && W.IDELT == G.IDELT && W.BLOCK == BLOCK &&
         std::bit_cast<std::uint64_t>(W.RADTIM) == std::bit_cast<std::uint64_t>(G.RADTIM) &&
         std::bit_cast<std::uint64_t>(W.RADLON) == std::bit_cast<std::uint64_t>(G.RADLON);
}

// The row of COSH for the hour GMT, its largest value and the extremes of each block
// of BLOCK points. The row's slot in the table follows the time of day NSEC, so that
// the times of day of a run keep rows of their own; the row is found by GMT's bits.
const double* coshrow(Simd P, Fluxwork& W, const Fluxgrid& G, std::size_t BLOCK, word NSEC,
                      double GMT, double& cmax, const double*& bmin, const double*& bmax) {
  const auto n = static_cast<std::size_t>(G.ILG1);
  const std::size_t slots = Fluxwork::TABWORDS / n;
  if (!sametables(W, G, BLOCK)) {
    std::fill(W.HAVE, W.HAVE + slots, false);
    W.filled = true;
    W.ILG1 = G.ILG1;
    W.I0 = G.I0;
    W.IDELT = G.IDELT;
    W.BLOCK = BLOCK;
    W.RADTIM = G.RADTIM;
    W.RADLON = G.RADLON;
    W.g = stepgcd(G.IDELT);
  }
  const std::size_t slot = timeslot(NSEC, W.g, slots);
  double* row = W.COSHTAB + slot * n;
  const std::size_t nblk = nblocks(n, BLOCK);
  double* lo = W.COSHBMIN + slot * nblk;  // slots x nblk < TABWORDS
  double* hi = W.COSHBMAX + slot * nblk;
  const auto key = std::bit_cast<word>(GMT);  // the row is a function of GMT alone
  if (!W.HAVE[slot] || W.KEY[slot] != key) {
    // -cos(RADTIM GMT + (I0 + I) RADLON), several cosines at a time.
    cr::cosline(P, G.RADTIM * GMT, static_cast<double>(G.I0), G.RADLON, n, row);
    for (std::size_t I = 0; I < n; ++I) row[I] = -row[I];
    blockextremes(row, n, BLOCK, lo, hi);
    W.KEY[slot] = key;
    W.HAVE[slot] = true;
  }
  cmax = *std::max_element(hi, hi + nblk);
  bmin = lo;
  bmax = hi;
  return row;
}

// The steps of one batch that light a row, in step order: A = SINL SIND,
// B = COSL COSD, S, and the COSH row with its block extremes of each.
struct Rowsteps {
  std::size_t nt;
  bool COUNT;  // 1 where COSZ exceeds 0.001, instead of COSZ (Fluxsum::LIT)
  double A[MAXBATCH], B[MAXBATCH], S[MAXBATCH];
  const double* COSH[MAXBATCH];
  const double* BMIN[MAXBATCH];
  const double* BMAX[MAXBATCH];
};

// One block of NV vectors of L from F at I0 (0 with FIRST), every step of T added in
// step order, times FNORM with LAST. A step whose COSZ is at most COSZMIN at the
// largest COSH of the block adds nothing there and is passed over; one whose COSZ
// exceeds COSZMIN at the smallest COSH has no point to set to 0 (see Note 2).
template <std::size_t L, bool COUNT>
[[gnu::always_inline]] inline void block(double* __restrict F, std::size_t I0, std::size_t b,
                                         const Rowsteps& T, bool FIRST, bool LAST, double FNORM) {
  using vec = vecd<L>;
  constexpr std::size_t NV = NVOF<L>;
  const vec zero = {};
  const vec zmin = zero + flux::COSZMIN;
  const vec one = zero + 1.0;
  vec acc[NV];
  for (std::size_t v = 0; v < NV; ++v) {
    acc[v] = zero;
    if (!FIRST) std::memcpy(&acc[v], F + I0 + v * L, sizeof(vec));
  }
  for (std::size_t t = 0; t < T.nt; ++t) {
    const double A = T.A[t], B = T.B[t], S = T.S[t];
    if (A + B * T.BMAX[t][b] <= flux::COSZMIN) continue;
    const double* C0 = T.COSH[t] + I0;
    if (A + B * T.BMIN[t][b] > flux::COSZMIN) {
      for (std::size_t v = 0; v < NV; ++v) {
        if constexpr (COUNT) {
          acc[v] = acc[v] + S * one;
        } else {
          vec C;
          std::memcpy(&C, C0 + v * L, sizeof C);
          const vec COSZ = A + B * C;
          acc[v] = acc[v] + S * COSZ;
        }
      }
    } else {
      for (std::size_t v = 0; v < NV; ++v) {
        vec C;
        std::memcpy(&C, C0 + v * L, sizeof C);
        vec COSZ = A + B * C;
        if constexpr (COUNT)
          COSZ = COSZ <= zmin ? zero : one;
        else
          COSZ = COSZ <= zmin ? zero : COSZ;
        acc[v] = acc[v] + S * COSZ;
      }
    }
  }
  for (std::size_t v = 0; v < NV; ++v) {
    if (LAST) acc[v] = acc[v] * FNORM;
    std::memcpy(F + I0 + v * L, &acc[v], sizeof(vec));
  }
}

// The points after the last whole block of every row (the repeated first point of a
// row, at least). The same column of L rows shares COSH, so L rows fill a vector,
// with A = SINL SIND and B = COSL COSD of each row; every step is added, those that
// light no point of a row adding S x 0 there (see Note 2).
struct Tails {
  template <std::size_t L>
  [[gnu::always_inline]] static inline void run(double* __restrict FSO, const Fluxgrid& G,
                                                std::span<const Fluxstep> STEPS, const Fluxwork& W,
                                                std::size_t I0, bool FIRST, bool LAST,
                                                double FNORM) {
    using vec = vecd<L>;
    const vec zero = {};
    const vec zmin = zero + flux::COSZMIN;
    const vec one = zero + 1.0;
    const bool COUNT = G.SUM == Fluxsum::LIT;
    const auto n = static_cast<std::size_t>(G.ILG1);
    const auto nrow = static_cast<std::size_t>(G.ILAT);
    const std::size_t nt = STEPS.size();
    for (std::size_t j0 = 0; j0 < nrow; j0 += L) {
      const std::size_t m = std::min(L, nrow - j0);
      vec SINL = zero, COSL = zero;
      for (std::size_t r = 0; r < m; ++r) {
        SINL[r] = G.SINL[j0 + r];
        COSL[r] = G.COSL[j0 + r];
      }
      vec A[MAXBATCH], B[MAXBATCH];
      double S[MAXBATCH];
      for (std::size_t t = 0; t < nt; ++t) {
        A[t] = SINL * STEPS[t].SIND;
        B[t] = COSL * STEPS[t].COSD;
        S[t] = sumfactor(G.SUM, STEPS[t].S);
      }
      for (std::size_t I = I0; I < n; ++I) {
        double* F = FSO + j0 * n + I;
        vec acc = zero;
        if (!FIRST)
          for (std::size_t r = 0; r < m; ++r) acc[r] = F[r * n];
        for (std::size_t t = 0; t < nt; ++t) {
          vec COSZ = A[t] + B[t] * W.BATCHCOSH[t][I];
          COSZ = COSZ <= zmin ? zero : COUNT ? one : COSZ;
          acc = acc + S[t] * COSZ;
        }
        if (LAST) acc = acc * FNORM;
        for (std::size_t r = 0; r < m; ++r) F[r * n] = acc[r];
      }
    }
  }
};

// The whole blocks of one row in registers, every step of T added to each.
struct Rowblocks {
  template <std::size_t L>
  [[gnu::always_inline]] static inline void run(double* __restrict F, const Rowsteps& T,
                                                std::size_t n, bool FIRST, bool LAST,
                                                double FNORM) {
    constexpr std::size_t BLOCK = BLOCKOF<L>;
    if (T.COUNT)
      for (std::size_t b = 0; (b + 1) * BLOCK <= n; ++b)
        block<L, true>(F, b * BLOCK, b, T, FIRST, LAST, FNORM);
    else
      for (std::size_t b = 0; (b + 1) * BLOCK <= n; ++b)
        block<L, false>(F, b * BLOCK, b, T, FIRST, LAST, FNORM);
  }
};

// n values from src to dst, the whole cache lines of dst past the cache, vector by
// vector (see Note 5); the values before the first and after the last whole line of
// dst as plain stores. dst holds doubles on their alignment.
struct Streamrow {
  template <std::size_t L>
  [[gnu::always_inline]] static inline void run(double* __restrict dst,
                                                const double* __restrict src, std::size_t n) {
    constexpr std::size_t LINE = 64, PER = LINE / sizeof(double);
    const std::size_t head =
        std::min(n, (LINE - reinterpret_cast<std::uintptr_t>(dst) % LINE) % LINE / sizeof(double));
    std::copy(src, src + head, dst);
    std::size_t i = head;
    for (; i + PER <= n; i += PER)
      for (std::size_t k = 0; k < PER; k += L) {
        vecd<L> v;
        std::memcpy(&v, src + i + k, sizeof v);
        Simdlanes<L>::stream(dst + i + k, v);
      }
    std::copy(src + i, src + n, dst + i);
  }
};

}  // namespace

void fluxadd(Simd P, Fluxwork& W, std::span<double> FSO, const Fluxgrid& G,
             std::span<const Fluxstep> STEPS, bool FIRST, bool LAST, double FNORM) {
  const auto n = static_cast<std::size_t>(G.ILG1);
  const std::size_t BLOCK = blocksize(P);
  const std::size_t nblk = nblocks(n, BLOCK);
  const std::size_t whole = n / BLOCK * BLOCK;  // the points of the whole blocks of a row
  const bool stream = LAST && W.STREAM && SIMDSTREAMS &&
                      reinterpret_cast<std::uintptr_t>(FSO.data()) % alignof(double) == 0;
  double cmax[MAXBATCH];
  for (std::size_t t = 0; t < STEPS.size(); ++t) {
    const double *bmin = nullptr, *bmax = nullptr;
    const double* row = coshrow(P, W, G, BLOCK, STEPS[t].NSEC, STEPS[t].GMT, cmax[t], bmin, bmax);
    std::copy(row, row + n, W.BATCHCOSH[t]);
    std::copy(bmin, bmin + nblk, W.BATCHBMIN[t]);
    std::copy(bmax, bmax + nblk, W.BATCHBMAX[t]);
  }
  for (std::size_t j = 0; j < static_cast<std::size_t>(G.ILAT); ++j) {
    // The steps that light the row, in step order (see Note 2).
    Rowsteps T;
    T.nt = 0;
    T.COUNT = G.SUM == Fluxsum::LIT;
    for (std::size_t t = 0; t < STEPS.size(); ++t) {
      const double a = G.SINL[j] * STEPS[t].SIND;
      const double b = G.COSL[j] * STEPS[t].COSD;
      if (a + b * cmax[t] <= flux::COSZMIN) continue;
      T.A[T.nt] = a;
      T.B[T.nt] = b;
      T.S[T.nt] = sumfactor(G.SUM, STEPS[t].S);
      T.COSH[T.nt] = W.BATCHCOSH[t];
      T.BMIN[T.nt] = W.BATCHBMIN[t];
      T.BMAX[T.nt] = W.BATCHBMAX[t];
      ++T.nt;
    }
    if (T.nt == 0 && !FIRST && !LAST) continue;
    double* F = FSO.data() + j * n;
    if (stream) {
      // The row's blocks in STREAMROW, then past the cache into FSO (see Note 5).
      if (!FIRST) std::copy(F, F + whole, W.STREAMROW);
      simdcall<Rowblocks>(P, W.STREAMROW, T, n, FIRST, LAST, FNORM);
      simdcall<Streamrow>(P, F, W.STREAMROW, whole);
    } else {
      simdcall<Rowblocks>(P, F, T, n, FIRST, LAST, FNORM);
    }
  }
  if (whole < n) simdcall<Tails>(P, FSO.data(), G, STEPS, W, whole, FIRST, LAST, FNORM);
  if (stream) streamfence();
}

void fluxadd(Fluxwork& W, std::span<double> FSO, const Fluxgrid& G, std::span<const Fluxstep> STEPS,
             bool FIRST, bool LAST, double FNORM) {
  fluxadd(simdpath(), W, FSO, G, STEPS, FIRST, LAST, FNORM);
}
