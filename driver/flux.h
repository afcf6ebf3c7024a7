// The flux of one model step at every point of the grid, for the main routine.
#pragma once

#include <cstddef>
#include <span>

#include "platform/platform.h"

// The constants of the flux, literal as the algorithm gives them; every bit of each
// is part of the result (the geometry tests pin their patterns).
namespace flux {
constexpr double PI = 3.141592654;  // the hour angle and the longitudes
constexpr double COSZMIN = 0.001;   // a cosine of the zenith angle at most this counts as 0
constexpr double SOLARC0 = 1370.0;  // the solar constant when the card gives none
}  // namespace flux

// The grid as the flux needs it; filled once before the output loop.
struct Fluxgrid {
  word ILG1;      // points per row, the last repeating the first
  word ILAT;      // rows, south to north
  word IDELT;     // model step in whole seconds
  double RADTIM;  // radians of hour angle per hour
  double RADLON;  // longitude spacing, radians
  std::span<const double> SINL;
  std::span<const double> COSL;
};

// One model step: the instant NSEC seconds after midnight (GMT = NSEC / 3600.0
// hours), the sine and cosine of the declination and S = SOLARC x RRSQ.
struct Fluxstep {
  word NSEC;
  double GMT, SIND, COSD, S;
};
// Most model steps given to the flux at once.
constexpr std::size_t MAXBATCH = 16;

// Adds S x COSZ of each step, in step order, to FSO at every point, where
// COSZ = SINL SIND + COSL COSD COSH counts as 0 at or below 0.001. With FIRST the
// sums start from 0 instead of FSO; with LAST each sum is then multiplied by FNORM.
// At most MAXBATCH steps.
void fluxadd(std::span<double> FSO, const Fluxgrid& G, std::span<const Fluxstep> STEPS, bool FIRST,
             bool LAST, double FNORM);
// The same, evaluated point by point and step by step with the cosine at every point.
void fluxref(std::span<double> FSO, const Fluxgrid& G, std::span<const Fluxstep> STEPS, bool FIRST,
             bool LAST, double FNORM);
