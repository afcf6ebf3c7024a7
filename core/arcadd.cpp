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
//  5. Most stretches of a day's part lie wholly in daylight or in the night: where
//     COSZ at both ends of a stretch within one turn exceeds the threshold by
//     MARGIN (the lit arc is one interval of the turn), or falls short of it by
//     MARGIN on one side of noon (the night is one interval on each side), the
//     stretch needs no H (an arctangent) but the integral of its light or none; its
//     ends' cosines come from their sines, sqrt((1 - s)(1 + s)) signed by the place
//     in the turn, within 2e-8 of cr::cos, far inside MARGIN, so that they tell
//     only what the arc would (for hour angles within 2^30 radians, where the
//     reduction to y errs far less): the values are the same, told or not. The almanac's
//     Sun of each step then costs an H only at the steps where the Sun rises or
//     sets; where the arc is at hand (a row's, a tile's for the day) it is asked.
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

// A point's or row's Sun for the sum: D = A less the threshold, B, the integrand
// C0 - C1 cos x, and which of a turn is lit (Note 1).
struct Lit {
  enum Kind { NONE, ALL, PART } kind = NONE;
  double D = 0.0, B = 0.0, C0 = 0.0, C1 = 0.0;
};

Lit litof(Fluxsum SUM, double A, double B) {
  Lit L;
  const bool lit = SUM == Fluxsum::LIT;
  L.D = lit ? A - flux::COSZMIN : A;
  L.B = B;
  L.C0 = lit ? 1.0 : A;
  L.C1 = lit ? 0.0 : B;
  L.kind = L.D <= -B ? Lit::NONE : L.D >= B ? Lit::ALL : Lit::PART;
  return L;
}

// H and sin H of a part: H = acos(c) as the angle of (c, sin H), twice as fast as
// cr::acos; c = -D / B within [-1, 1], the comparisons of litof having come first.
void halfwidth(const Lit& L, double& H, double& SH) {
  const double c = -L.D / L.B;
  SH = std::sqrt((1.0 - c) * (1.0 + c));
  H = cr::atan2(SH, c);
}

// The lit arc of a part from its H and sin H: x from PI - H to PI + H modulo 2 PI,
// and the integral P over a turn.
struct Arc {
  double LO = 0.0, HI = 0.0, SH = 0.0, P = 0.0;
};
Arc arcof(const Lit& L, double H, double SH) {
  return {PI - H, PI + H, SH, L.C0 * (H + H) + L.C1 * (SH + SH)};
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

// cos x of an end, from its sine and its place in the turn (Note 5).
double cosof(const End& E) {
  const double c = std::sqrt((1.0 - E.S) * (1.0 + E.S));
  return E.Y > 0.5 * PI && E.Y < 1.5 * PI ? -c : c;
}

// How far from the terminator COSZ must be at both ends of a stretch for them to
// tell it lit or dark throughout (Note 5): far beyond the error of cosof.
constexpr double MARGIN = 1e-6;
// Hour angles up to which the reduction to y errs far inside MARGIN (by K 2^-52 and
// an ulp of x): beyond, the ends' cosines could tell what the arc does not.
constexpr double TELLMAX = 0x1p30;

// g(y) of Note 2.
double partial(const Lit& L, const Arc& R, const End& E) {
  if (E.Y <= R.LO) return 0.0;
  if (E.Y >= R.HI) return R.P;
  return L.C0 * (E.Y - R.LO) - L.C1 * (E.S - R.SH);
}

// The integral of the stretch from a to b, arc() the arc of a part. A stretch within
// one turn whose ends both lie on the arc is lit throughout and takes the integral
// of its light; one whose ends both lie on one side of it, none. With tell, the
// ends' cosines tell these before arc() is asked (Note 5): the same values.
template <class Getarc>
double integral(const Lit& L, const End& a, const End& b, Getarc&& arc, bool tell) {
  if (L.kind == Lit::NONE) return 0.0;
  const auto lit = [&] { return L.C0 * (b.X - a.X) - L.C1 * (b.S - a.S); };
  if (L.kind == Lit::ALL) return lit();
  if (tell && a.K == b.K && std::fabs(a.X) < TELLMAX && std::fabs(b.X) < TELLMAX) {
    const double za = L.D - L.B * cosof(a), zb = L.D - L.B * cosof(b);
    if (za > MARGIN && zb > MARGIN) return lit();
    if (za < -MARGIN && zb < -MARGIN && (a.Y < PI) == (b.Y < PI)) return 0.0;
  }
  const Arc R = arc();
  if (a.K == b.K && a.Y > R.LO && b.Y < R.HI) return lit();
  return (b.K - a.K) * R.P + (partial(L, R, b) - partial(L, R, a));
}

// The arc of L, made once when first asked for.
struct Onearc {
  explicit Onearc(const Lit& l) : L(l) {}
  const Lit& L;
  bool made = false;
  Arc R;
  const Arc& operator()() {
    if (!made) {
      double H = 0.0, SH = 0.0;
      halfwidth(L, H, SH);
      R = arcof(L, H, SH);
      made = true;
    }
    return R;
  }
};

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
        const Lit L = litof(G.SUM, G.SINL[J] * T.SIND, G.COSL[J] * T.COSD);
        if (L.kind == Lit::NONE) continue;
        Onearc arc{L};
        double* row = FSO.data() + J * ILG1 + I0;
        for (std::size_t I = 0; I < n; ++I)
          row[I] = row[I] + F * (FNORM * integral(L, EA[I], EB[I], arc, false));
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
      const Lit L = litof(G.SUM, G.SINL[P] * T.SIND, G.COSL[P] * T.COSD);
      if (L.kind == Lit::NONE) continue;
      FSO[P] = FSO[P] + F * (FNORM * integral(L, endof(T.XA + G.LON[P]), endof(T.XB + G.LON[P]),
                                              Onearc{L}, true));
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

// Starts W's arcs for the Sun of T and the sum of G, unless they are for them: each
// point's is made when first asked for (stamped with the Sun's number).
void arcsfor(Arcwork& W, const Pointgrid& G, const Arcpiece& T) {
  const std::uint64_t key[2] = {std::bit_cast<std::uint64_t>(T.SIND),
                                std::bit_cast<std::uint64_t>(T.COSD)};
  if (W.HAVEARC && W.ARCSUM == G.SUM && W.SUNKEY[0] == key[0] && W.SUNKEY[1] == key[1]) return;
  ++W.SUN;
  W.HAVEARC = true;
  W.ARCSUM = G.SUM;
  W.SUNKEY[0] = key[0];
  W.SUNKEY[1] = key[1];
}

// The arc of point P of W for L, made unless it is: a point at the latitude of the
// one before (a ring of a mesh, a row) takes its arc where that has one.
Arc arcat(Arcwork& W, const Pointgrid& G, std::size_t P, const Lit& L) {
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  if (W.STAMP[P] != W.SUN) {
    if (P > 0 && W.STAMP[P - 1] == W.SUN && bits(G.SINL[P]) == bits(G.SINL[P - 1]) &&
        bits(G.COSL[P]) == bits(G.COSL[P - 1])) {
      W.H[P] = W.H[P - 1];
      W.SH[P] = W.SH[P - 1];
    } else {
      halfwidth(L, W.H[P], W.SH[P]);
    }
    W.STAMP[P] = W.SUN;
  }
  return arcof(L, W.H[P], W.SH[P]);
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
      const Lit L = litof(G.SUM, G.SINL[P] * T.SIND, G.COSL[P] * T.COSD);
      if (L.kind == Lit::NONE) continue;
      FSO[P] =
          FSO[P] + F * (FNORM * integral(
                                    L, endof(T.XA + G.LON[P], SA[P]), endof(T.XB + G.LON[P], SB[P]),
                                    [&] { return arcat(W, G, P, L); }, W.STAMP[P] != W.SUN));
    }
  }
}
