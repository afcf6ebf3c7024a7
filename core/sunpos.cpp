// sunpos: solar declination, month and Earth-Sun distance factor for a day.
//
// Given:    DAY    day of the year (any value; reduced modulo 365 where it matters)
// Returned: S.COSD, S.SIND  cosine and sine of the solar declination
//           S.MONTH        month 1 to 12 of the day
//           S.RRSQ         (1 + e cos v)^2 / (1 - e^2)^1.5, the square of a/r times
//                          sqrt(1 - e^2): its time mean over a year is 1
//           false, S unchanged, when the truncation of DAY + 0.01 does not fit a word
//
// A year of exactly 365.0 days, the vernal equinox on day 80.5; the program's
// obliquity 23.446, perihelion at 282.04 degrees and eccentricity 0.016724, or the
// elements of O. Writes no shared state and cannot end the run: sdet2 is the
// program's wrapper.
//
// Notes:
//  1. The month comes from the truncated day + 0.01 with a remainder that keeps the
//     sign of the day: day 0 and day -1 are December, day -5 is January. Kept.
//  2. The exponent 1.5 is computed as 3.0 * 0.5 and taken with the real power.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include <cmath>

#include "core/crmath.h"
#include "core/sun.h"

bool sunpos(double DAY, Sunvalues& S, const Sunorbit& O) {
  using orbit::DAYPYR;
  using orbit::EQNX;
  using orbit::PI;
  const double ECC = O.ECC, OBQ = O.OBQ, OMEGA = O.OMEGA;
  constexpr word MONTH[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

  const double DEG2RAD = PI / 180.0;
  const double OBQR = DEG2RAD * OBQ;
  const double OMEGAR = DEG2RAD * OMEGA;

  const auto MAXDAY = static_cast<word>(DAYPYR + 0.01);
  word JDY = 0;
  if (!wordof(DAY + 0.01, JDY)) return false;
  const word JYR = JDY / MAXDAY;
  JDY = JDY - JYR * MAXDAY;
  if (JDY == 0) JDY = MAXDAY;
  word JDYACC = 0;
  S.MONTH = 12;
  for (word L = 1; L <= 12; ++L) {
    JDYACC = JDYACC + MONTH[L - 1];
    if (JDY <= JDYACC) {
      S.MONTH = L;
      break;
    }
  }

  double TANOMAL = 0.0, TLAMBDA = 0.0;
  angles(TANOMAL, TLAMBDA, DAYPYR, EQNX, ECC, OMEGAR, DAY);

  const double AR = 1.0 + ECC * cr::cos(TANOMAL);
  S.RRSQ = ipow(AR, 2) / cr::powthreehalves(1.0 - ECC * ECC);  // (1 - e^2)^(3.0 x 0.5)
  S.SIND = cr::sin(TLAMBDA) * cr::sin(OBQR);
  const double DEC = cr::asin(S.SIND);
  S.COSD = cr::cos(DEC);
  return true;
}
