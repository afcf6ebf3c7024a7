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
#include <limits>
#include <numeric>

#include "driver/flux.h"
#include "include/sizes.h"

namespace {

constexpr std::size_t TABWORDS = 2 * MAXX;  // storage for the cosine rows
constexpr word DAYSEC = 86400;
constexpr word NOKEY = std::numeric_limits<word>::min();

double COSHTAB[TABWORDS];
word KEY[TABWORDS];
double COSHMAX[TABWORDS];

// The row of COSH for the instant NSEC, and its largest value.
const double* coshrow(const Fluxgrid& G, word NSEC, double GMT, double& cmax) {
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
  if (KEY[slot] != NSEC) {
    const double base = G.RADTIM * GMT;
    double m = -2.0;
    for (std::size_t I = 0; I < n; ++I) {
      row[I] = -std::cos(base + static_cast<double>(I) * G.RADLON);
      m = std::max(m, row[I]);
    }
    KEY[slot] = NSEC;
    COSHMAX[slot] = m;
  }
  cmax = COSHMAX[slot];
  return row;
}

// The COSH rows of the steps of one batch, copied out of the table so that steps
// whose times share a table slot do not overwrite one another.
double BATCHCOSH[MAXBATCH][MAXX];

constexpr std::size_t BLOCK = 16;  // points of a row held in registers

// One row: FIRST, the steps T (A, B, S and the COSH row of each), LAST.
VECTOR_CLONES void rowbatch(double* __restrict F, const double* const* COSH, const double* A,
                            const double* B, const double* S, std::size_t nt, std::size_t n,
                            bool FIRST, bool LAST, double FNORM) {
  std::size_t I0 = 0;
  for (; I0 + BLOCK <= n; I0 += BLOCK) {
    double acc[BLOCK];
    for (std::size_t i = 0; i < BLOCK; ++i) acc[i] = FIRST ? 0.0 : F[I0 + i];
    for (std::size_t t = 0; t < nt; ++t) {
      const double* __restrict C = COSH[t] + I0;
      for (std::size_t i = 0; i < BLOCK; ++i) {
        double COSZ = A[t] + B[t] * C[i];
        COSZ = COSZ <= flux::COSZMIN ? 0.0 : COSZ;
        acc[i] = acc[i] + S[t] * COSZ;
      }
    }
    if (LAST)
      for (std::size_t i = 0; i < BLOCK; ++i) acc[i] = acc[i] * FNORM;
    for (std::size_t i = 0; i < BLOCK; ++i) F[I0 + i] = acc[i];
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
  double cmax[MAXBATCH];
  for (std::size_t t = 0; t < STEPS.size(); ++t) {
    const double* row = coshrow(G, STEPS[t].NSEC, STEPS[t].GMT, cmax[t]);
    std::copy(row, row + n, BATCHCOSH[t]);
  }
  for (std::size_t j = 0; j < static_cast<std::size_t>(G.ILAT); ++j) {
    // The steps that light the row, in step order (see Note 2).
    const double* COSH[MAXBATCH];
    double A[MAXBATCH], B[MAXBATCH], S[MAXBATCH];
    std::size_t nt = 0;
    for (std::size_t t = 0; t < STEPS.size(); ++t) {
      const double a = G.SINL[j] * STEPS[t].SIND;
      const double b = G.COSL[j] * STEPS[t].COSD;
      if (a + b * cmax[t] <= flux::COSZMIN) continue;
      COSH[nt] = BATCHCOSH[t];
      A[nt] = a;
      B[nt] = b;
      S[nt] = STEPS[t].S;
      ++nt;
    }
    if (nt == 0 && !FIRST && !LAST) continue;
    rowbatch(FSO.data() + j * n, COSH, A, B, S, nt, n, FIRST, LAST, FNORM);
  }
}
