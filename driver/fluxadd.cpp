// fluxadd: the flux of one model step at every point, fast and bit for bit equal to
// the point-by-point evaluation of fluxref.
//
// Notes:
//  1. COSH depends on the column and the instant only, so it is computed once per
//     column for each instant and kept in a table indexed by the time of day
//     (NSEC): a run with a whole number of steps per day evaluates each cosine once.
//     The table holds the values the point-by-point evaluation computes.
//  2. A row is passed over when COSZ at its largest COSH is at most 0.001: with
//     COSL(J) COSD >= 0 each rounded step is monotone in COSH, so every COSZ of the
//     row is then at most 0.001 and every point would add S x 0 = +0, which leaves
//     FSO (never -0) unchanged.
//  3. Within a row the points are independent. A block of a row is held in vector
//     registers while every step of the batch adds to it, in step order; it starts
//     from 0 for the first batch of a record and is multiplied by FNORM after the
//     last, so each value is loaded and stored once per batch. Each element gets the
//     same operations in the same order as in fluxref, with no contraction.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "driver/flux.h"
#include "include/sizes.h"

namespace {

constexpr std::size_t TABWORDS = 2 * MAXX;  // storage for the cosine rows
constexpr word DAYSEC = 86400;
constexpr word NOKEY = std::numeric_limits<word>::min();

// A block of a row is two vectors of 8 doubles: on AVX-512 one register each, on
// narrower machines the compiler splits them; every element gets the same operations.
using v8 = double __attribute__((vector_size(64)));
constexpr std::size_t LANES = 8;
constexpr std::size_t BLOCK = 2 * LANES;          // points of a row held in registers
constexpr std::size_t MAXBLK = MAXX / BLOCK + 1;  // blocks of a row at most

double COSHTAB[TABWORDS];
word KEY[TABWORDS];
double COSHBMAX[TABWORDS];  // the largest COSH of each block of each row

// The row of COSH for the instant NSEC, its largest value and that of each block.
const double* coshrow(const Fluxgrid& G, word NSEC, double GMT, double& cmax, const double*& bmax) {
  static word filled = 0;  // ILG1 and IDELT the table was filled for, as one key
  const auto n = static_cast<std::size_t>(G.ILG1);
  const std::size_t slots = TABWORDS / n;
  const word stamp = G.ILG1 * 1000003 + G.IDELT;
  if (filled != stamp) {
    std::fill(KEY, KEY + slots, NOKEY);
    filled = stamp;
  }
  // Instants of one run differ by multiples of g = gcd(IDELT, 86400), so the times of
  // day NSEC mod 86400, divided by g, are distinct for distinct times of day.
  const word g = std::gcd(G.IDELT < 0 ? -G.IDELT : G.IDELT, DAYSEC);
  const word tod = ((NSEC % DAYSEC) + DAYSEC) % DAYSEC;
  const auto slot = static_cast<std::size_t>((tod / g) % static_cast<word>(slots));
  double* row = COSHTAB + slot * n;
  const std::size_t nblk = (n + BLOCK - 1) / BLOCK;
  double* blk = COSHBMAX + slot * nblk;  // slots x nblk < TABWORDS
  if (KEY[slot] != NSEC) {
    const double base = G.RADTIM * GMT;
    for (std::size_t I = 0; I < n; ++I)
      row[I] = -std::cos(base + static_cast<double>(I) * G.RADLON);
    for (std::size_t b = 0; b < nblk; ++b)
      blk[b] = *std::max_element(row + b * BLOCK, row + std::min(n, (b + 1) * BLOCK));
    KEY[slot] = NSEC;
  }
  cmax = *std::max_element(blk, blk + nblk);
  bmax = blk;
  return row;
}

// The COSH rows of the steps of one batch, copied out of the table so that steps
// whose times share a table slot do not overwrite one another.
double BATCHCOSH[MAXBATCH][MAXX];
double BATCHBMAX[MAXBATCH][MAXBLK];

// One row: FIRST, the steps T (A, B, S, the COSH row and its block maxima of each),
// LAST. A step whose COSZ is at most COSZMIN at the largest COSH of a block adds
// nothing to that block and is passed over there (see Note 2).
VECTOR_CLONES void rowbatch(double* __restrict F, const double* const* COSH,
                            const double* const* BMAX, const double* A, const double* B,
                            const double* S, std::size_t nt, std::size_t n, bool FIRST, bool LAST,
                            double FNORM) {
  const v8 zero = {};
  const v8 zmin = zero + flux::COSZMIN;
  std::size_t I0 = 0;
  for (; I0 + BLOCK <= n; I0 += BLOCK) {
    v8 acc0 = zero, acc1 = zero;
    if (!FIRST) {
      std::memcpy(&acc0, F + I0, sizeof acc0);
      std::memcpy(&acc1, F + I0 + LANES, sizeof acc1);
    }
    for (std::size_t t = 0; t < nt; ++t) {
      if (A[t] + B[t] * BMAX[t][I0 / BLOCK] <= flux::COSZMIN) continue;
      v8 C0, C1;
      std::memcpy(&C0, COSH[t] + I0, sizeof C0);
      std::memcpy(&C1, COSH[t] + I0 + LANES, sizeof C1);
      v8 COSZ0 = A[t] + B[t] * C0;
      v8 COSZ1 = A[t] + B[t] * C1;
      COSZ0 = COSZ0 <= zmin ? zero : COSZ0;
      COSZ1 = COSZ1 <= zmin ? zero : COSZ1;
      acc0 = acc0 + S[t] * COSZ0;
      acc1 = acc1 + S[t] * COSZ1;
    }
    if (LAST) {
      acc0 = acc0 * FNORM;
      acc1 = acc1 * FNORM;
    }
    std::memcpy(F + I0, &acc0, sizeof acc0);
    std::memcpy(F + I0 + LANES, &acc1, sizeof acc1);
  }
  for (std::size_t I = I0; I < n; ++I) {
    double acc = FIRST ? 0.0 : F[I];
    for (std::size_t t = 0; t < nt; ++t) {
      double COSZ = A[t] + B[t] * COSH[t][I];
      COSZ = COSZ <= flux::COSZMIN ? 0.0 : COSZ;
      acc = acc + S[t] * COSZ;
    }
    if (LAST) acc = acc * FNORM;
    F[I] = acc;
  }
}

}  // namespace

void fluxadd(std::span<double> FSO, const Fluxgrid& G, std::span<const Fluxstep> STEPS, bool FIRST,
             bool LAST, double FNORM) {
  const auto n = static_cast<std::size_t>(G.ILG1);
  const std::size_t nblk = (n + BLOCK - 1) / BLOCK;
  double cmax[MAXBATCH];
  for (std::size_t t = 0; t < STEPS.size(); ++t) {
    const double* bmax = nullptr;
    const double* row = coshrow(G, STEPS[t].NSEC, STEPS[t].GMT, cmax[t], bmax);
    std::copy(row, row + n, BATCHCOSH[t]);
    std::copy(bmax, bmax + nblk, BATCHBMAX[t]);
  }
  for (std::size_t j = 0; j < static_cast<std::size_t>(G.ILAT); ++j) {
    // The steps that light the row, in step order (see Note 2).
    const double* COSH[MAXBATCH];
    const double* BMAX[MAXBATCH];
    double A[MAXBATCH], B[MAXBATCH], S[MAXBATCH];
    std::size_t nt = 0;
    for (std::size_t t = 0; t < STEPS.size(); ++t) {
      const double a = G.SINL[j] * STEPS[t].SIND;
      const double b = G.COSL[j] * STEPS[t].COSD;
      if (a + b * cmax[t] <= flux::COSZMIN) continue;
      COSH[nt] = BATCHCOSH[t];
      BMAX[nt] = BATCHBMAX[t];
      A[nt] = a;
      B[nt] = b;
      S[nt] = STEPS[t].S;
      ++nt;
    }
    if (nt == 0 && !FIRST && !LAST) continue;
    rowbatch(FSO.data() + j * n, COSH, BMAX, A, B, S, nt, n, FIRST, LAST, FNORM);
  }
}
