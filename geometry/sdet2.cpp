// sdet2: solar declination, month and Earth-Sun distance factor for a day.
//
// Given:    DAY    day of the year (any value; reduced modulo 365 where it matters)
// Returned: COSSD  cosine of the solar declination
//           SINSD  sine of the solar declination
//           MNTH   month 1 to 12 of the day
//           eccent.RRSQ  (1 + e cos v)^2 / (1 - e^2)^1.5, the square of a/r times
//                        sqrt(1 - e^2): its time mean over a year is 1
//
// A year of exactly 365.0 days, the vernal equinox on day 80.5, obliquity 23.446,
// perihelion at 282.04 degrees, eccentricity 0.016724.
//
// Notes:
//  1. The month comes from the truncated day + 0.01 with a remainder that keeps the
//     sign of the day: day 0 and day -1 are December, day -5 is January. Kept.
//  2. The exponent 1.5 is computed as 3.0 * 0.5 and taken with the real power.
//  3. A DAY whose truncation does not fit a word ends the run through the
//     uncaught-failure path, naming DAY.
#include "geometry/geometry.h"

#include <cmath>

#include "include/eccent.h"

Eccent eccent;

void sdet2(double& COSSD, double& SINSD, word& MNTH, double DAY) {
  using orbit::DAYPYR;
  using orbit::ECC;
  using orbit::EQNX;
  using orbit::OBQ;
  using orbit::OMEGA;
  using orbit::PI;
  constexpr word MONTH[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

  const double DEG2RAD = PI / 180.0;
  const double OBQR = DEG2RAD * OBQ;
  const double OMEGAR = DEG2RAD * OMEGA;

  const auto MAXDAY = static_cast<word>(DAYPYR + 0.01);
  auto JDY = iword(DAY + 0.01, "DAY");
  const word JYR = JDY / MAXDAY;
  JDY = JDY - JYR * MAXDAY;
  if (JDY == 0) JDY = MAXDAY;
  word JDYACC = 0;
  MNTH = 12;
  for (word L = 1; L <= 12; ++L) {
    JDYACC = JDYACC + MONTH[L - 1];
    if (JDY <= JDYACC) {
      MNTH = L;
      break;
    }
  }

  double TANOMAL = 0.0, TLAMBDA = 0.0;
  angles(TANOMAL, TLAMBDA, DAYPYR, EQNX, ECC, OMEGAR, DAY);

  const double AR = 1.0 + ECC * std::cos(TANOMAL);
  eccent.RRSQ = ipow(AR, 2) / rpow(1.0 - ECC * ECC, 3.0 * 0.5);
  SINSD = std::sin(TLAMBDA) * std::sin(OBQR);
  const double DEC = std::asin(SINSD);
  COSSD = std::cos(DEC);
}
