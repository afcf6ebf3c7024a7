// The flux of one model step at every point of the grid, for the main routine.
#pragma once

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

// Adds S x COSZ to FSO at every point for the instant NSEC seconds after midnight
// (GMT = NSEC / 3600.0 hours), where COSZ = SINL SIND + COSL COSD COSH and counts as
// 0 at or below 0.001.
void fluxadd(std::span<double> FSO, const Fluxgrid& G, word NSEC, double GMT, double SIND,
             double COSD, double S);
// The same, evaluated point by point with the cosine at every point.
void fluxref(std::span<double> FSO, const Fluxgrid& G, word NSEC, double GMT, double SIND,
             double COSD, double S);
