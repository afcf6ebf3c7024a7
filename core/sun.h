// The Sun: its declination, the month and the Earth-Sun distance factor of a day
// on the program's orbit or another climate's, or of an instant from the almanac's
// formulas; and the integer powers they are computed with.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include "core/word.h"

// The constants of the orbit, literal as the algorithm gives them; every bit of
// each is part of the result (the geometry tests pin their patterns).
namespace orbit {
constexpr double PI = 3.1415926535898;  // angles, sdet2
constexpr double OBQ = 23.446;          // obliquity, degrees
constexpr double OMEGA = 282.04;        // longitude of perihelion, degrees
constexpr double DAYPYR = 365.0;        // days per year
constexpr double EQNX = 80.5;           // day of the vernal equinox
constexpr double ECC = 0.016724;        // eccentricity
}  // namespace orbit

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
void angles(double& TANOMAL, double& TLAMBDA, double DAYPYR, double EQNX, double ECC, double OMEGA,
            double DAY);

// x to the integer power n (n >= 0) by squaring, from the lowest bit up:
// x^3 = x * x^2, x^6 = x^2 * x^4, x^7 = (x * x^2) * x^4.
double ipow(double x, int n);
