// One output record: the model steps of its interval from the run's clock, the Sun
// when the day changes, and the mean flux over the steps, batch by batch. Pure: the
// caller owns the clock, the field and the flux's workspace.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <cstdint>
#include <span>

#include "core/arcs.h"
#include "core/flux.h"
#include "core/points.h"
#include "core/sun.h"
#include "core/timeaxis.h"

// A caller's check between two batches of a record, or of the steps a clock is
// moved on (a library call that may be cancelled): stop(arg) true ends it there.
struct Stopcheck {
  bool (*stop)(void* arg) = nullptr;
  void* arg = nullptr;
};

// The model clock of a run from the start of its first interval. Each step advances
// NSEC by IDELT and DAY at midnight, and gives the step's instant, Sun and
// S = SOLARC x RRSQ. On the program's orbit (or other elements) the Sun depends on
// DAY alone, so it is found again only when DAY changes (at every step with
// everystep, as the point-by-point program does). On the almanac's orbit it is
// found at every step's instant (the time stamp of the step; with INCDAY 0 the time
// of day on DAYFIX, the day the clock starts on, which every orbit holds) and the
// step's GMT is its apparent solar time at Greenwich: GMT plus the equation of time.
// A part of a model step on which the Sun holds, as the continuous mean takes it:
// seconds FROM to TO of the day of its Sun (FROM negative, or TO beyond a day, where
// the clock's own seconds are), EQT hours added to their hours (the almanac's
// equation of time, else 0), the sine and cosine of the declination and S.
struct Arcspan {
  word FROM, TO;
  double EQT, SIND, COSD, S;
};

class Clock {
 public:
  Clock(const Timeaxis& T, bool everystep, const Sunorbit& O = {});
  // The next model step; false when the Sun of its instant is refused (the clock
  // then stands at that step, with DAY the day refused).
  bool step(Fluxstep& out);
  // The next model step as the continuous mean takes it, into out[0] to out[n - 1]:
  // on the program's orbit (or other elements) its seconds on the day the clock
  // gives them, split at midnight where the step crosses it and the Sun moves; on
  // the almanac's the whole step with the Sun of its middle (half a step before the
  // instant step() takes; with INCDAY 0 the middle's time of day on the day held).
  // False when a Sun is refused.
  bool arcstep(Arcspan (&out)[2], int& n);
  // Moves the clock n steps on as step() would, without finding their Sun, asking
  // check between batches of ADVANCEASK steps; false when check stops it (the clock
  // then stands part of the way).
  bool advance(word n, Stopcheck check = {});

  word NSEC;   // seconds after midnight of the current instant
  double DAY;  // day of the year of the current instant
  double GMT;  // NSEC / 3600

 private:
  void tick();             // the instant of the next step
  bool sunof(double day);  // sun holds the Sun of day on the program's orbit
  const Timeaxis AXIS;
  const double DAYFIX, SOLARC;
  const word INCDAY, IDELT;
  const bool everystep;
  const Sunorbit ORBIT;
  word STEP;  // the model step of the current instant
  Sunvalues sun;
  bool sunset = false;  // sun holds the Sun of the day whose bits are sunday
  std::uint64_t sunday = 0;
};

// The factor of a record's mean over NT3 steps.
inline double fnorm(word NT3) {
  return 1.0 / static_cast<double>(NT3);
}

// The continuous mean over the next NT3 steps of the clock into FSO, on rows or at
// points: the stretches of arcstep, one joined to the next where their Sun is the
// same and one ends where the next begins, given to arcadd MAXPIECES at a time.
// False when the clock refuses a step or check stops the record.
bool recordarc(Clock& C, word NT3, std::span<double> FSO, const Fluxgrid& G, Stopcheck check = {});
bool recordarc(Clock& C, word NT3, std::span<double> FSO, const Pointgrid& G, Stopcheck check = {});
// The same at a tile of points (at most Arcwork::TILE) with its tables.
bool recordarc(Clock& C, word NT3, std::span<double> FSO, const Pointgrid& G, Arcwork& W,
               Stopcheck check = {});

// The mean flux over STEPS (one record's steps, in order) into FSO, fast, in batches
// of MAXBATCH.
void recordflux(Fluxwork& W, std::span<double> FSO, const Fluxgrid& G,
                std::span<const Fluxstep> STEPS);
// The mean flux over the next NT3 steps of the clock into FSO, batch by batch: fast
// with a workspace, point by point (fluxref) with none. False when the clock refuses
// a step or check stops the record (FSO then holds a part of the sums).
bool recordflux(Clock& C, word NT3, Fluxwork* W, std::span<double> FSO, const Fluxgrid& G,
                Stopcheck check = {});
