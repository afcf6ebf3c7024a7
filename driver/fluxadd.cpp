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
//  3. Within a row the points are independent; the loop runs in vector registers,
//     each element with the same operations in the same order, no contraction.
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

VECTOR_CLONES void rowadd(double* __restrict F, const double* __restrict COSH, std::size_t n,
                          double A, double B, double S) {
  for (std::size_t I = 0; I < n; ++I) {
    double COSZ = A + B * COSH[I];
    COSZ = COSZ <= flux::COSZMIN ? 0.0 : COSZ;
    F[I] = F[I] + S * COSZ;
  }
}

}  // namespace

void fluxadd(std::span<double> FSO, const Fluxgrid& G, word NSEC, double GMT, double SIND,
             double COSD, double S) {
  double cmax = 0.0;
  const double* COSH = coshrow(G, NSEC, GMT, cmax);
  const auto n = static_cast<std::size_t>(G.ILG1);
  for (std::size_t j = 0; j < static_cast<std::size_t>(G.ILAT); ++j) {
    const double A = G.SINL[j] * SIND;
    const double B = G.COSL[j] * COSD;
    if (A + B * cmax <= flux::COSZMIN) continue;  // the whole row is dark
    rowadd(FSO.data() + j * n, COSH, n, A, B, S);
  }
}
