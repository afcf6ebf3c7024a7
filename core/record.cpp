// The model clock and the flux of one output record.
//
// The mean is taken by multiplying the sums with the reciprocal FNORM = 1 / NT3,
// not by dividing by NT3; the first batch starts the sums from 0 and the last one
// takes the mean.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include "core/record.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Steps a clock is moved on between two asks of the caller's check: a fraction of
// a millisecond of ticking.
constexpr word ADVANCEASK = word{1} << 16;

}  // namespace

Clock::Clock(const Timeaxis& T, bool every, const Sunorbit& O)
    : NSEC(T.NSEC),
      DAY(T.DAY),
      GMT(T.GMT),
      AXIS(T),
      DAYFIX(T.DAY),
      SOLARC(T.SOLARC),
      INCDAY(T.INCDAY),
      IDELT(T.IDELT),
      everystep(every),
      ORBIT(O),
      STEP(T.NT1 - T.NT3) {}

void Clock::tick() {
  ++STEP;
  NSEC = NSEC + IDELT;
  if (NSEC >= DAYSEC) {
    DAY = DAY + 1.0;
    NSEC = NSEC - DAYSEC;
  }
  GMT = static_cast<double>(NSEC) / 3600.0;
  if (DAY >= 365.0) DAY = DAY - 365.0;
  if (INCDAY == 0) DAY = DAYFIX;
}

bool Clock::advance(word n, Stopcheck check) {
  sunset = false;
  for (word k = 0; k < n;) {
    const word m = std::min(n - k, ADVANCEASK);
    for (word j = 0; j < m; ++j) tick();
    k += m;
    if (k < n && check.stop != nullptr && check.stop(check.arg)) return false;
  }
  return true;
}

bool Clock::sunof(double day) {
  if (sunset && std::bit_cast<std::uint64_t>(day) == sunday) return true;
  if (!sunpos(day, sun, ORBIT)) return false;
  sunset = true;
  sunday = std::bit_cast<std::uint64_t>(day);
  return true;
}

bool Clock::arcstep(Arcspan (&out)[2], int& n) {
  const word from = NSEC;
  const double day = DAY;
  tick();
  n = 0;
  const auto part = [&](word a, word b, double EQT) {
    out[n++] = {a, b, EQT, sun.SIND, sun.COSD, SOLARC * sun.RRSQ};
  };
  if (ORBIT.ALMANAC) {
    // The step's end as step() takes it, less half a step; with INCDAY 0 the time
    // of day of the middle on the day held, where the step began before midnight.
    const double half = static_cast<double>(IDELT) * 0.5;
    double middle = timestamp(AXIS, STEP) - half;
    if (INCDAY == 0) {
      double clock = static_cast<double>(NSEC) - half;
      if (clock < 0.0 && NSEC >= 0) clock += static_cast<double>(DAYSEC);
      middle = (std::trunc(DAYFIX) - 1.0) * static_cast<double>(DAYSEC) + clock;
    }
    if (!almanac(middle, ORBIT, sun)) return false;
    part(NSEC - IDELT, NSEC, sun.EQT);
    return true;
  }
  // A step that crosses midnight (at DAYSEC, or at its start where the clock's
  // seconds began beyond a day) has its part before it on the day before.
  word begin = from;
  if (NSEC != from + IDELT) {
    const word midnight = std::max(from, DAYSEC);
    if (midnight > from) {
      if (!sunof(day)) return false;
      part(from, midnight, 0.0);
    }
    begin = midnight - DAYSEC;
  }
  if (!sunof(DAY)) return false;
  part(begin, NSEC, 0.0);
  return true;
}

bool Clock::step(Fluxstep& out) {
  tick();
  if (ORBIT.ALMANAC) {
    // INCDAY 0 holds the day the clock starts on, as on the other orbits.
    const double t = INCDAY == 0 ? (std::trunc(DAYFIX) - 1.0) * static_cast<double>(DAYSEC) +
                                       static_cast<double>(NSEC)
                                 : timestamp(AXIS, STEP);
    if (!almanac(t, ORBIT, sun)) return false;
    out = {NSEC, GMT + sun.EQT, sun.SIND, sun.COSD, SOLARC * sun.RRSQ};
    return true;
  }
  if (everystep) sunset = false;
  if (!sunof(DAY)) return false;
  const double S = SOLARC * sun.RRSQ;
  out = {NSEC, GMT, sun.SIND, sun.COSD, S};
  return true;
}

void recordflux(Fluxwork& W, std::span<double> FSO, const Fluxgrid& G,
                std::span<const Fluxstep> STEPS) {
  const std::size_t n = STEPS.size();
  const double FNORM = fnorm(static_cast<word>(n));
  for (std::size_t t = 0; t < n; t += MAXBATCH) {
    const std::size_t nb = std::min(MAXBATCH, n - t);
    fluxadd(W, FSO, G, STEPS.subspan(t, nb), t == 0, t + nb == n, FNORM);
  }
}

bool recordflux(Clock& C, word NT3, Fluxwork* W, std::span<double> FSO, const Fluxgrid& G,
                Stopcheck check) {
  const double FNORM = fnorm(NT3);
  Fluxstep BATCH[MAXBATCH];
  std::size_t NB = 0;
  bool FIRST = true;
  for (word ITIME = 1; ITIME <= NT3; ++ITIME) {
    if (!C.step(BATCH[NB++])) return false;
    if (NB == MAXBATCH || ITIME == NT3) {
      const std::span<const Fluxstep> B(BATCH, NB);
      if (W != nullptr)
        fluxadd(*W, FSO, G, B, FIRST, ITIME == NT3, FNORM);
      else
        fluxref(FSO, G, B, FIRST, ITIME == NT3, FNORM);
      FIRST = false;
      NB = 0;
      if (check.stop != nullptr && ITIME < NT3 && check.stop(check.arg)) return false;
    }
  }
  return true;
}

namespace {

// The stretches of the record into add(pieces, FIRST), MAXPIECES at a time.
template <class Add>
bool recordarcs(Clock& C, word NT3, double RADTIM, Stopcheck check, Add&& addpieces) {
  Arcpiece BATCH[MAXPIECES];
  std::size_t NB = 0;
  bool FIRST = true;
  const auto add = [&] {
    addpieces(std::span<const Arcpiece>(BATCH, NB), FIRST);
    FIRST = false;
    NB = 0;
  };
  Arcspan held{};
  bool holding = false;
  const auto push = [&](const Arcspan& A) {
    const double XA = RADTIM * (static_cast<double>(A.FROM) / 3600.0 + A.EQT);
    const double XB = RADTIM * (static_cast<double>(A.TO) / 3600.0 + A.EQT);
    BATCH[NB++] = {XA, XB, A.SIND, A.COSD, A.S};
  };
  const auto same = [](double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  };
  for (word ITIME = 1; ITIME <= NT3; ++ITIME) {
    Arcspan parts[2];
    int n = 0;
    if (!C.arcstep(parts, n)) return false;
    for (int i = 0; i < n; ++i) {
      const Arcspan& A = parts[i];
      if (holding && A.FROM == held.TO && same(A.EQT, held.EQT) && same(A.SIND, held.SIND) &&
          same(A.COSD, held.COSD) && same(A.S, held.S)) {
        held.TO = A.TO;
        continue;
      }
      if (holding) push(held);
      held = A;
      holding = true;
      if (NB == MAXPIECES) {
        add();
        if (check.stop != nullptr && check.stop(check.arg)) return false;
      }
    }
  }
  push(held);
  add();
  return true;
}

}  // namespace

bool recordarc(Clock& C, word NT3, std::span<double> FSO, const Fluxgrid& G, Stopcheck check) {
  const double FNORM = arcnorm(G.RADTIM, NT3, G.IDELT);
  return recordarcs(C, NT3, G.RADTIM, check,
                    [&](auto P, bool FIRST) { arcadd(FSO, G, P, FIRST, FNORM); });
}
bool recordarc(Clock& C, word NT3, std::span<double> FSO, const Pointgrid& G, Stopcheck check) {
  const double FNORM = arcnorm(G.RADTIM, NT3, G.IDELT);
  return recordarcs(C, NT3, G.RADTIM, check,
                    [&](auto P, bool FIRST) { arcadd(FSO, G, P, FIRST, FNORM); });
}
bool recordarc(Clock& C, word NT3, std::span<double> FSO, const Pointgrid& G, Arcwork& W,
               Stopcheck check) {
  const double FNORM = arcnorm(G.RADTIM, NT3, G.IDELT);
  return recordarcs(C, NT3, G.RADTIM, check,
                    [&](auto P, bool FIRST) { arcadd(W, FSO, G, P, FIRST, FNORM); });
}
