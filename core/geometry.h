// Astronomy and grid geometry: Gaussian latitudes and weights, the global latitude
// tables, and the Sun's declination and distance factor for a day of the year.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <span>
#include <vector>

#include "core/word.h"

// The system's <limits.h> defines NZERO (the default nice value); here it is the
// number of Gaussian rows in a hemisphere.
#include <climits>
#undef NZERO

// The constants of the grid and the orbit, literal as the algorithm gives them.
// The system has three values of pi (this one, trigl's and the flux driver's) and
// keeps them apart. Every bit of each is part of the result: the geometry tests pin
// their patterns.
namespace gauss {
constexpr double PI = 3.1415926535898;       // gaussg: first guesses of the nodes
constexpr double XLIM = 1.0E-13;             // gaussg: Newton stops at this correction
constexpr double SQR2 = 1.4142135623730951;  // ordleg: sqrt(2), the degree-0 factor
constexpr double PIT = 3.14159265;           // trigl: PIT x 0.5 is the pole's latitude
}  // namespace gauss
namespace orbit {
constexpr double PI = 3.1415926535898;  // angles, sdet2
constexpr double OBQ = 23.446;          // obliquity, degrees
constexpr double OMEGA = 282.04;        // longitude of perihelion, degrees
constexpr double DAYPYR = 365.0;        // days per year
constexpr double EQNX = 80.5;           // day of the vernal equinox
constexpr double ECC = 0.016724;        // eccentricity
}  // namespace orbit

void gaussg(word NZERO, std::span<double> F, std::span<double> WT, std::span<double> SIA,
            std::span<double> RAD, std::span<double> WOCS);
void ordleg(double& SX, double COA, word IR);
// The Gaussian grid of N rows (even), south to north, to the last bit of a double:
// for grids beyond the program's 96 rows (gaussl.cpp).
void gaussl(word N, std::span<double> SINL, std::span<double> COSL, std::span<double> W,
            std::span<double> LAT);
void trigl(word ILATH, std::span<double> SR, std::span<double> WR, std::span<double> CR,
           std::span<double> RADR, std::span<double> WOSQ);
// The Sun of a day: declination, month and Earth-Sun distance factor.
struct Sunvalues {
  double COSD = 0.0, SIND = 0.0;  // cosine and sine of the declination
  double RRSQ = 0.0;              // (a/r)^2 sqrt(1 - e^2): scales the solar constant
  word MONTH = 0;                 // 1 to 12
  double EQT = 0.0;               // equation of time, hours (the almanac's Sun only)
};

// The orbit the Sun is found on: the program's formula with its elements or with
// those of another climate, or the almanac's Sun at each model step's instant.
struct Sunorbit {
  bool ALMANAC = false;
  double ECC = orbit::ECC;      // eccentricity
  double OBQ = orbit::OBQ;      // obliquity, degrees
  double OMEGA = orbit::OMEGA;  // longitude of perihelion, degrees
  word YEAR = 1;                // almanac: the calendar year of day 1
  bool LEAP = false;            // almanac: the proleptic Gregorian calendar, else 365 days
};

// The Sun of day DAY; false, S unchanged, when DAY + 0.01 truncated fits no word.
// Pure: the core's routine. With the elements of O (the program's by default).
bool sunpos(double DAY, Sunvalues& S, const Sunorbit& O = {});

// The Sun at the instant t seconds after the start of day 1 of O.YEAR in O's
// calendar, from the Astronomical Almanac's low-precision formulas: apparent
// declination, equation of time, RRSQ = (1 au / r)^2 and the month. False, S
// unchanged, when t is not finite or its year is beyond -32767 to 32767.
bool almanac(double t, const Sunorbit& O, Sunvalues& S);
// sunpos for the program: ends the run on a DAY sunpos refuses, and leaves the
// distance factor in the shared area eccent.
void sdet2(double& COSSD, double& SINSD, word& MNTH, double DAY);
void angles(double& TANOMAL, double& TLAMBDA, double DAYPYR, double EQNX, double ECC, double OMEGA,
            double DAY);

// The coordinates of a Gaussian grid (sines SINL and weights W of its rows, south to
// north, ILG1 points a row) as CF files carry them: latitudes and their bounds,
// longitudes without the repeated last column and their bounds, cell areas.
struct Cfaxes {
  static constexpr double RADIUS = 6371000.0;      // of the sphere of the cell areas, metres
  std::vector<double> lat, latb, lon, lonb, area;  // bounds in pairs; area by row
};
// withareas false leaves area empty: a caller that writes the areas a row at a
// time takes each from cfcellarea.
Cfaxes cfaxes(std::span<const double> SINL, std::span<const double> W, word ILG1,
              bool withareas = true);
// The area of each cell of a row of Gaussian weight W on a grid of ILG1 points a
// row (the last repeating the first), in m2: the value cfaxes gives the row's cells.
double cfcellarea(double W, word ILG1);

// x to the integer power n (n >= 0) by squaring, from the lowest bit up:
// x^3 = x * x^2, x^6 = x^2 * x^4, x^7 = (x * x^2) * x^4.
double ipow(double x, int n);
// x to the real power y.
double rpow(double x, double y);
