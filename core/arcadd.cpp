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
//  3. At a set of points each point has its own sines and arc. A tile's tables keep
//     the sines for each end of a stretch met (a run's records end at a few times
//     of day) and the arcs of the last Sun (the day's, on the program's orbit), the
//     values computed without them. The sines come several at a time on the vector
//     path in use (cr::sinarray: the values cr::sin gives).
//  4. The points of a row share its longitudes, so a stretch's sines (cr::sinarray)
//     and reduced hour angles are made once per column (COLS columns at a time, on
//     the stack) and serve every row; each row's arc is made once per stretch and
//     chunk.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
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

// The lit arc's kind and, of a part, H and sin H, for D = A less the threshold.
Arc::Kind arckind(double D, double B, double& H, double& SH) {
  if (D <= -B) return Arc::NONE;
  if (D >= B) return Arc::ALL;
  // H = acos(c) as the angle of (c, sin H), twice as fast as cr::acos.
  const double c = -D / B;
  SH = std::sqrt((1.0 - c) * (1.0 + c));
  H = cr::atan2(SH, c);
  return Arc::PART;
}

// The arc of A and B whose kind, H and sin H arckind gave.
Arc arcwith(Fluxsum SUM, double A, double B, Arc::Kind kind, double H, double SH) {
  Arc R;
  const bool lit = SUM == Fluxsum::LIT;
  R.kind = kind;
  R.C0 = lit ? 1.0 : A;
  R.C1 = lit ? 0.0 : B;
  if (kind != Arc::PART) return R;
  R.SH = SH;
  R.LO = PI - H;
  R.HI = PI + H;
  R.P = R.C0 * (H + H) + R.C1 * (SH + SH);
  return R;
}

double threshold(Fluxsum SUM, double A) {
  return SUM == Fluxsum::LIT ? A - flux::COSZMIN : A;
}

Arc arcof(Fluxsum SUM, double A, double B) {
  double H = 0.0, SH = 0.0;
  const Arc::Kind kind = arckind(threshold(SUM, A), B, H, SH);
  return arcwith(SUM, A, B, kind, H, SH);
}

// An end of a stretch at one longitude: x = XA + lon (or XB + lon), its sine, and
// x = 2 pi K + Y.
struct End {
  double X = 0.0, S = 0.0, K = 0.0, Y = 0.0;
};
End endof(double x, double sinx) {
  const double k = std::floor(x / TWOPI);
  return {x, sinx, k, x - k * TWOPI};
}
End endof(double x) {
  return endof(x, cr::sin(x));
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

// Columns whose ends a row stretch makes at once (Note 4).
constexpr std::size_t COLS = 256;

void start(std::span<double> FSO, std::size_t n, bool FIRST) {
  if (FIRST) std::fill_n(FSO.begin(), n, 0.0);
}

}  // namespace

void arcadd(std::span<double> FSO, const Fluxgrid& G, std::span<const Arcpiece> PIECES, bool FIRST,
            double FNORM) {
  const auto ILG1 = static_cast<std::size_t>(G.ILG1), ILAT = static_cast<std::size_t>(G.ILAT);
  start(FSO, ILG1 * ILAT, FIRST);
  const Simd path = simdpath();
  End EA[COLS], EB[COLS];
  double LON[COLS], SA[COLS], SB[COLS];
  for (const Arcpiece& T : PIECES) {
    const double F = sumfactor(G.SUM, T.S);
    for (std::size_t I0 = 0; I0 < ILG1; I0 += COLS) {
      const std::size_t n = std::min(COLS, ILG1 - I0);
      for (std::size_t I = 0; I < n; ++I)
        LON[I] = static_cast<double>(G.I0 + static_cast<word>(I0 + I)) * G.RADLON;
      cr::sinarray(path, T.XA, LON, n, SA);
      cr::sinarray(path, T.XB, LON, n, SB);
      for (std::size_t I = 0; I < n; ++I) {
        EA[I] = endof(T.XA + LON[I], SA[I]);
        EB[I] = endof(T.XB + LON[I], SB[I]);
      }
      for (std::size_t J = 0; J < ILAT; ++J) {
        const Arc R = arcof(G.SUM, G.SINL[J] * T.SIND, G.COSL[J] * T.COSD);
        if (R.kind == Arc::NONE) continue;
        double* row = FSO.data() + J * ILG1 + I0;
        for (std::size_t I = 0; I < n; ++I)
          row[I] = row[I] + F * (FNORM * integral(R, EA[I], EB[I]));
      }
    }
  }
}

void arcadd(std::span<double> FSO, const Pointgrid& G, std::span<const Arcpiece> PIECES, bool FIRST,
            double FNORM) {
  const std::size_t N = G.LON.size();
  start(FSO, N, FIRST);
  for (const Arcpiece& T : PIECES) {
    const double F = sumfactor(G.SUM, T.S);
    for (std::size_t P = 0; P < N; ++P) {
      const Arc R = arcof(G.SUM, G.SINL[P] * T.SIND, G.COSL[P] * T.COSD);
      if (R.kind == Arc::NONE) continue;
      FSO[P] = FSO[P] + F * (FNORM * integral(R, endof(T.XA + G.LON[P]), endof(T.XB + G.LON[P])));
    }
  }
}

namespace {

// The slot of W's sines at the end X (the hour angle without the longitude), filled
// for the points of G unless it holds them; a slot filled is never keep.
std::size_t sines(Arcwork& W, const Pointgrid& G, double X, std::size_t keep) {
  const auto key = std::bit_cast<std::uint64_t>(X);
  for (std::size_t s = 0; s < Arcwork::SLOTS; ++s)
    if (W.HAVE[s] && W.XKEY[s] == key) return s;
  if (W.NEXT == keep) W.NEXT = (W.NEXT + 1) % Arcwork::SLOTS;
  const std::size_t s = W.NEXT;
  W.NEXT = (W.NEXT + 1) % Arcwork::SLOTS;
  cr::sinarray(simdpath(), X, G.LON.data(), G.LON.size(), W.SIN[s]);
  W.XKEY[s] = key;
  W.HAVE[s] = true;
  return s;
}

// W's arcs for the Sun of T and the sum of G, made unless they are.
void arcsfor(Arcwork& W, const Pointgrid& G, const Arcpiece& T) {
  const std::uint64_t key[2] = {std::bit_cast<std::uint64_t>(T.SIND),
                                std::bit_cast<std::uint64_t>(T.COSD)};
  if (W.HAVEARC && W.ARCSUM == G.SUM && W.SUNKEY[0] == key[0] && W.SUNKEY[1] == key[1]) return;
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  for (std::size_t P = 0; P < G.LON.size(); ++P) {
    // A point at the latitude of the one before (a ring of a mesh, a row) has its arc.
    if (P > 0 && bits(G.SINL[P]) == bits(G.SINL[P - 1]) && bits(G.COSL[P]) == bits(G.COSL[P - 1])) {
      W.KIND[P] = W.KIND[P - 1];
      W.H[P] = W.H[P - 1];
      W.SH[P] = W.SH[P - 1];
      continue;
    }
    W.KIND[P] = arckind(threshold(G.SUM, G.SINL[P] * T.SIND), G.COSL[P] * T.COSD, W.H[P], W.SH[P]);
  }
  W.HAVEARC = true;
  W.ARCSUM = G.SUM;
  W.SUNKEY[0] = key[0];
  W.SUNKEY[1] = key[1];
}

}  // namespace

void arcadd(Arcwork& W, std::span<double> FSO, const Pointgrid& G, std::span<const Arcpiece> PIECES,
            bool FIRST, double FNORM) {
  const std::size_t N = G.LON.size();
  if (W.FOR != W.OWNER || W.N != N) {
    std::fill(std::begin(W.HAVE), std::end(W.HAVE), false);
    W.HAVEARC = false;
    W.FOR = W.OWNER;
    W.N = N;
  }
  start(FSO, N, FIRST);
  for (const Arcpiece& T : PIECES) {
    const double F = sumfactor(G.SUM, T.S);
    arcsfor(W, G, T);
    const std::size_t a = sines(W, G, T.XA, Arcwork::SLOTS);
    const double* SA = W.SIN[a];
    const double* SB = W.SIN[sines(W, G, T.XB, a)];
    for (std::size_t P = 0; P < N; ++P) {
      const auto kind = static_cast<Arc::Kind>(W.KIND[P]);
      if (kind == Arc::NONE) continue;
      const Arc R = arcwith(G.SUM, G.SINL[P] * T.SIND, G.COSL[P] * T.COSD, kind, W.H[P], W.SH[P]);
      FSO[P] = FSO[P] + F * (FNORM * integral(R, endof(T.XA + G.LON[P], SA[P]),
                                              endof(T.XB + G.LON[P], SB[P])));
    }
  }
}
