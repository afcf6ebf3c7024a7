// pointadd: the flux of a batch of model steps at a tile of points anywhere on the
// sphere, fast and bit for bit equal to the point-by-point evaluation of pointref.
//
// Notes:
//  1. COSH depends on the point and the instant only, so it is computed once per
//     point for each time of day and kept in a table of the tile, the slot chosen
//     by the time of day as on the rows (fluxadd.cpp): a run with a whole number of
//     steps per day evaluates each cosine once. The table holds the values the
//     point-by-point evaluation computes (cr::cosarray gives cr::cos's).
//  2. The points of a tile go in blocks held in vector registers while every step
//     of the batch adds to them. Unlike a row, a block's points have latitudes of
//     their own, so a step's A = SINL SIND and B = COSL COSD are made at each point,
//     in the order of pointref. A block is passed over for a step when the largest
//     COSZ any of its points can round to is at most 0.001: each rounded operation
//     is monotone in its operands (COSL and COSD not negative), so COSZ at every
//     point is at most that of the block's extremes of SINL, COSL and COSH taken
//     through the same operations, and every point would add S x 0 = +-0, which
//     leaves FSO (never -0) unchanged. When the smallest exceeds 0.001 no point of
//     the block needs the comparison. Points in the order of a mesh or a map lie
//     near one another, and their blocks are dark or lit together.
//  3. The blocks are those of the rows' kernel on each path (16 points on the
//     baseline, 32 on the others); the points after the last whole block of the
//     tile are done one by one.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include <algorithm>
#include <bit>
#include <cstring>

#include "core/crmath.h"
#include "core/fluxblocks.h"
#include "core/points.h"

namespace {

using fluxblocks::BLOCKOF, fluxblocks::NVOF, fluxblocks::blockextremes, fluxblocks::blocksize,
    fluxblocks::nblocks, fluxblocks::stepgcd, fluxblocks::timeslot;

// Makes the tables of W those of the points of G (named W.OWNER) in blocks of BLOCK
// points, unless they are already.
void tablesfor(Pointwork& W, const Pointgrid& G, std::size_t BLOCK) {
  const std::size_t n = G.LON.size();
  if (W.filled && W.FOR == W.OWNER && W.N == n && W.IDELT == G.IDELT && W.BLOCK == BLOCK &&
      std::bit_cast<std::uint64_t>(W.RADTIM) == std::bit_cast<std::uint64_t>(G.RADTIM))
    return;
  std::fill(std::begin(W.HAVE), std::end(W.HAVE), false);
  W.filled = true;
  W.FOR = W.OWNER;
  W.N = n;
  W.IDELT = G.IDELT;
  W.BLOCK = BLOCK;
  W.RADTIM = G.RADTIM;
  W.g = stepgcd(G.IDELT);
  blockextremes(G.SINL.data(), n, BLOCK, W.SLMIN, W.SLMAX);
  blockextremes(G.COSL.data(), n, BLOCK, W.CLMIN, W.CLMAX);
}

// The slot of the table for the time of day of NSEC.
std::size_t slotof(const Pointwork& W, word NSEC) {
  return timeslot(NSEC, W.g, Pointwork::SLOTS);
}

// The slot of the step's COSH values, filled for its GMT unless it holds them.
std::size_t coshslot(Simd P, Pointwork& W, const Pointgrid& G, const Fluxstep& T) {
  const std::size_t n = G.LON.size(), slot = slotof(W, T.NSEC);
  const auto key = std::bit_cast<word>(T.GMT);  // the values are a function of GMT alone
  if (W.HAVE[slot] && W.KEY[slot] == key) return slot;
  double* row = W.COSH[slot];
  // -cos(RADTIM GMT + LON), several cosines at a time.
  cr::cosarray(P, G.RADTIM * T.GMT, G.LON.data(), n, row);
  for (std::size_t I = 0; I < n; ++I) row[I] = -row[I];
  blockextremes(row, n, W.BLOCK, W.BMIN[slot], W.BMAX[slot]);
  W.KEY[slot] = key;
  W.HAVE[slot] = true;
  return slot;
}

// The steps of one batch: their Sun and S, and the COSH values with their block
// extremes of each.
struct Tilesteps {
  std::size_t nt;
  bool COUNT;  // 1 where COSZ exceeds 0.001, instead of COSZ (Fluxsum::LIT)
  double SIND[MAXBATCH], COSD[MAXBATCH], S[MAXBATCH];
  const double* COSH[MAXBATCH];
  const double* BMIN[MAXBATCH];
  const double* BMAX[MAXBATCH];
};

// Block b of the tile (NV vectors of L from point I0) from F (0 with FIRST), every
// step of T added in step order, times FNORM with LAST; a step that leaves the block
// dark passed over, one that lights all of it without the comparison (see Note 2).
template <std::size_t L, bool COUNT>
[[gnu::always_inline]] inline void block(double* __restrict F, const Pointgrid& G,
                                         const Pointwork& W, std::size_t I0, std::size_t b,
                                         const Tilesteps& T, bool FIRST, bool LAST, double FNORM) {
  using vec = vecd<L>;
  constexpr std::size_t NV = NVOF<L>;
  const vec zero = {};
  const vec zmin = zero + flux::COSZMIN;
  const vec one = zero + 1.0;
  const double* SL = G.SINL.data() + I0;
  const double* CL = G.COSL.data() + I0;
  vec acc[NV];
  for (std::size_t v = 0; v < NV; ++v) {
    acc[v] = zero;
    if (!FIRST) std::memcpy(&acc[v], F + I0 + v * L, sizeof(vec));
  }
  for (std::size_t t = 0; t < T.nt; ++t) {
    const double SIND = T.SIND[t], COSD = T.COSD[t], S = T.S[t];
    // The largest and the smallest COSZ of the block's points (see Note 2).
    const double chi = T.BMAX[t][b], clo = T.BMIN[t][b];
    const double ahi = SIND >= 0.0 ? W.SLMAX[b] * SIND : W.SLMIN[b] * SIND;
    const double bhi = (chi >= 0.0 ? W.CLMAX[b] : W.CLMIN[b]) * COSD;
    if (ahi + bhi * chi <= flux::COSZMIN) continue;
    const double alo = SIND >= 0.0 ? W.SLMIN[b] * SIND : W.SLMAX[b] * SIND;
    const double blo = (clo >= 0.0 ? W.CLMIN[b] : W.CLMAX[b]) * COSD;
    const double* C0 = T.COSH[t] + I0;
    if (alo + blo * clo > flux::COSZMIN) {
      for (std::size_t v = 0; v < NV; ++v) {
        if constexpr (COUNT) {
          acc[v] = acc[v] + S * one;
        } else {
          vec SINL, COSL, C;
          std::memcpy(&SINL, SL + v * L, sizeof SINL);
          std::memcpy(&COSL, CL + v * L, sizeof COSL);
          std::memcpy(&C, C0 + v * L, sizeof C);
          const vec COSZ = SINL * SIND + (COSL * COSD) * C;
          acc[v] = acc[v] + S * COSZ;
        }
      }
    } else {
      for (std::size_t v = 0; v < NV; ++v) {
        vec SINL, COSL, C;
        std::memcpy(&SINL, SL + v * L, sizeof SINL);
        std::memcpy(&COSL, CL + v * L, sizeof COSL);
        std::memcpy(&C, C0 + v * L, sizeof C);
        vec COSZ = SINL * SIND + (COSL * COSD) * C;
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

// The whole blocks of the tile in registers, every step of T added to each.
struct Tileblocks {
  template <std::size_t L>
  [[gnu::always_inline]] static inline void run(double* __restrict F, const Pointgrid& G,
                                                const Pointwork& W, const Tilesteps& T, bool FIRST,
                                                bool LAST, double FNORM) {
    constexpr std::size_t BLOCK = BLOCKOF<L>;
    if (T.COUNT)
      for (std::size_t b = 0; (b + 1) * BLOCK <= G.LON.size(); ++b)
        block<L, true>(F, G, W, b * BLOCK, b, T, FIRST, LAST, FNORM);
    else
      for (std::size_t b = 0; (b + 1) * BLOCK <= G.LON.size(); ++b)
        block<L, false>(F, G, W, b * BLOCK, b, T, FIRST, LAST, FNORM);
  }
};

}  // namespace

void pointadd(Simd P, Pointwork& W, std::span<double> FSO, const Pointgrid& G,
              std::span<const Fluxstep> STEPS, bool FIRST, bool LAST, double FNORM) {
  const std::size_t n = G.LON.size(), BLOCK = blocksize(P), nblk = nblocks(n, BLOCK);
  tablesfor(W, G, BLOCK);
  Tilesteps T;
  T.nt = STEPS.size();
  T.COUNT = G.SUM == Fluxsum::LIT;
  // The slots of the steps, filled. Two steps of the batch whose times of day share
  // a slot (more times of day than slots) take copies of their values.
  std::size_t slot[MAXBATCH];
  bool shared = false;
  for (std::size_t t = 0; t < T.nt; ++t) {
    slot[t] = slotof(W, STEPS[t].NSEC);
    for (std::size_t u = 0; u < t; ++u)
      shared = shared || (slot[u] == slot[t] &&
                          std::bit_cast<word>(STEPS[u].GMT) != std::bit_cast<word>(STEPS[t].GMT));
  }
  for (std::size_t t = 0; t < T.nt; ++t) {
    const std::size_t s = coshslot(P, W, G, STEPS[t]);
    T.SIND[t] = STEPS[t].SIND;
    T.COSD[t] = STEPS[t].COSD;
    T.S[t] = sumfactor(G.SUM, STEPS[t].S);
    T.COSH[t] = W.COSH[s];
    T.BMIN[t] = W.BMIN[s];
    T.BMAX[t] = W.BMAX[s];
    if (shared) {
      std::copy_n(W.COSH[s], n, W.BATCHCOSH[t]);
      std::copy_n(W.BMIN[s], nblk, W.BATCHBMIN[t]);
      std::copy_n(W.BMAX[s], nblk, W.BATCHBMAX[t]);
      T.COSH[t] = W.BATCHCOSH[t];
      T.BMIN[t] = W.BATCHBMIN[t];
      T.BMAX[t] = W.BATCHBMAX[t];
    }
  }
  simdcall<Tileblocks>(P, FSO.data(), G, W, T, FIRST, LAST, FNORM);
  // The points after the last whole block, one by one, as pointref does.
  for (std::size_t I = n / BLOCK * BLOCK; I < n; ++I) {
    double acc = FIRST ? 0.0 : FSO[I];
    for (std::size_t t = 0; t < T.nt; ++t) {
      double COSZ = (G.SINL[I] * T.SIND[t]) + ((G.COSL[I] * T.COSD[t]) * T.COSH[t][I]);
      if (COSZ <= flux::COSZMIN)
        COSZ = 0.0;
      else if (T.COUNT)
        COSZ = 1.0;
      acc = acc + T.S[t] * COSZ;
    }
    FSO[I] = LAST ? acc * FNORM : acc;
  }
}
