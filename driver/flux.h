// The flux of one model step at every point of the grid, for the main routine.
#pragma once

#include <span>

#include "platform/platform.h"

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
