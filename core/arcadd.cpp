// arcadd: the integrals of the continuous mean over stretches of a record.
//
// Notes:
//  1. The integrand is C0 - C1 cos x on the arcs where COSZ = A - B cos x exceeds
//     the threshold T: C0 = A, C1 = B, T = 0 for the flux and COSZ; C0 = 1, C1 = 0,
//     T = 0.001 for the lit fraction. With D = A - T, none of a turn is lit where
//     D <= -B, all of it where D >= B (and D > 0), else the arc of half-width
//     H = acos(-D / B) about pi: the comparisons come first, so that -D / B lies
//     within [-1, 1] and nothing overflows for a B near 0.
//  2. G(x), the integral from 0 to x, is k P + g(y) for x = 2 pi k + y, 0 <= y < 2 pi,
//     P the integral over a turn and g(y) 0 before the arc, P after it, and
//     C0 (y - (pi - H)) - C1 (sin x - sin H) on it; a stretch's integral is
//     G(XB + lon) - G(XA + lon). The sine is of x itself, so that the reduction
//     of x to y moves only the arc's ends, by an ulp of x. On an arc with no dark
//     part the integral is C0 (xb - xa) - C1 (sin xb - sin xa).
//  3. The points of a row share its longitudes, so a stretch's sines and reduced
//     hour angles are made once per column (COLS columns at a time, on the stack)
//     and serve every row; each row's arc is made once per stretch and chunk.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/arcs.h"
#include "core/crmath.h"

namespace {

constexpr double PI = std::numbers::pi;  // the period of the cosine: 2 PI
constexpr double TWOPI = 2.0 * std::numbers::pi;

// The lit arc of a point or row for one Sun (Note 1).
struct Arc {
  enum Kind { NONE, ALL, PART } kind = NONE;
  double C0 = 0.0, C1 = 0.0;            // the integrand C0 - C1 cos x
  double LO = 0.0, HI = 0.0, SH = 0.0;  // the arc from PI - H to PI + H, and sin H
  double P = 0.0;                       // the integral over a turn
};

Arc arcof(Fluxsum SUM, double A, double B) {
  Arc R;
  const bool lit = SUM == Fluxsum::LIT;
  const double D = lit ? A - flux::COSZMIN : A;
  R.C0 = lit ? 1.0 : A;
  R.C1 = lit ? 0.0 : B;
  if (D <= -B) return R;
  if (D >= B) {
    R.kind = Arc::ALL;
    return R;
  }
  R.kind = Arc::PART;
  // H = acos(c) as the angle of (c, sin H), twice as fast as cr::acos.
  const double c = -D / B;
  R.SH = std::sqrt((1.0 - c) * (1.0 + c));
  const double H = cr::atan2(R.SH, c);
  R.LO = PI - H;
  R.HI = PI + H;
  R.P = R.C0 * (H + H) + R.C1 * (R.SH + R.SH);
  return R;
}

// An end of a stretch at one longitude: x = XA + lon (or XB + lon), its sine, and
// x = 2 pi K + Y.
struct End {
  double X = 0.0, S = 0.0, K = 0.0, Y = 0.0;
};
End endof(double x) {
  const double k = std::floor(x / TWOPI);
  return {x, cr::sin(x), k, x - k * TWOPI};
}

// g(y) of Note 2.
double partial(const Arc& R, const End& E) {
  if (E.Y <= R.LO) return 0.0;
  if (E.Y >= R.HI) return R.P;
  return R.C0 * (E.Y - R.LO) - R.C1 * (E.S - R.SH);
}

// The integral of the stretch from a to b.
double integral(const Arc& R, const End& a, const End& b) {
  switch (R.kind) {
    case Arc::NONE:
      return 0.0;
    case Arc::ALL:
      return R.C0 * (b.X - a.X) - R.C1 * (b.S - a.S);
    case Arc::PART:
      break;
  }
  return (b.K - a.K) * R.P + (partial(R, b) - partial(R, a));
}

// Columns whose ends a row stretch makes at once (Note 3).
constexpr std::size_t COLS = 256;

void start(std::span<double> FSO, std::size_t n, bool FIRST) {
  if (FIRST) std::fill_n(FSO.begin(), n, 0.0);
}
void finish(std::span<double> FSO, std::size_t n, bool LAST, double FNORM) {
  if (LAST)
    for (std::size_t N = 0; N < n; ++N) FSO[N] = FSO[N] * FNORM;
}

}  // namespace

void arcadd(std::span<double> FSO, const Fluxgrid& G, std::span<const Arcpiece> PIECES, bool FIRST,
            bool LAST, double FNORM) {
  const auto ILG1 = static_cast<std::size_t>(G.ILG1), ILAT = static_cast<std::size_t>(G.ILAT);
  start(FSO, ILG1 * ILAT, FIRST);
  End EA[COLS], EB[COLS];
  for (const Arcpiece& T : PIECES) {
    const double F = sumfactor(G.SUM, T.S);
    for (std::size_t I0 = 0; I0 < ILG1; I0 += COLS) {
      const std::size_t n = std::min(COLS, ILG1 - I0);
      for (std::size_t I = 0; I < n; ++I) {
        const double lon = static_cast<double>(G.I0 + static_cast<word>(I0 + I)) * G.RADLON;
        EA[I] = endof(T.XA + lon);
        EB[I] = endof(T.XB + lon);
      }
      for (std::size_t J = 0; J < ILAT; ++J) {
        const Arc R = arcof(G.SUM, G.SINL[J] * T.SIND, G.COSL[J] * T.COSD);
        if (R.kind == Arc::NONE) continue;
        double* row = FSO.data() + J * ILG1 + I0;
        for (std::size_t I = 0; I < n; ++I) row[I] = row[I] + F * integral(R, EA[I], EB[I]);
      }
    }
  }
  finish(FSO, ILG1 * ILAT, LAST, FNORM);
}

void arcadd(std::span<double> FSO, const Pointgrid& G, std::span<const Arcpiece> PIECES, bool FIRST,
            bool LAST, double FNORM) {
  const std::size_t N = G.LON.size();
  start(FSO, N, FIRST);
  for (const Arcpiece& T : PIECES) {
    const double F = sumfactor(G.SUM, T.S);
    for (std::size_t P = 0; P < N; ++P) {
      const Arc R = arcof(G.SUM, G.SINL[P] * T.SIND, G.COSL[P] * T.COSD);
      if (R.kind == Arc::NONE) continue;
      FSO[P] = FSO[P] + F * integral(R, endof(T.XA + G.LON[P]), endof(T.XB + G.LON[P]));
    }
  }
  finish(FSO, N, LAST, FNORM);
}
