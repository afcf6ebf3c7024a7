// almanac: the Sun at an instant from the Astronomical Almanac's low-precision
// formulas (declination within about 0.01 degrees and the equation of time within
// a few seconds from 1950 to 2050), for runs that ask for the true Sun.
//
// With n the days from J2000.0 (2000-01-01 12:00, universal time taken for
// terrestrial time: the 69 s between them move the Sun by 0.0008 degrees):
//   L = 280.460 + 0.9856474 n          mean longitude, aberration included (degrees)
//   g = 357.528 + 0.9856003 n          mean anomaly
//   lambda = L + 1.915 sin g + 0.020 sin 2g   ecliptic longitude (latitude 0)
//   eps = 23.439 - 0.0000004 n         obliquity of the ecliptic
//   alpha = atan2(cos eps sin lambda, cos lambda),  sin delta = sin eps sin lambda
//   R = 1.00014 - 0.01671 cos g - 0.00014 cos 2g   distance, au
//   E = L - alpha, reduced to -180 to 180 degrees: the equation of time, 4 minutes a
//   degree (apparent solar time = mean solar time + E).
//
// The instant: t seconds after 00:00 of day 1 of YEAR. In the 365-day calendar year
// YEAR + k holds days 1 to 365 of the non-leap months and is mapped onto the real
// date of that day (29 February skipped); in the proleptic Gregorian calendar the
// seconds run through real dates, leap days included.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "core/crmath.h"
#include "core/sun.h"

namespace {

constexpr double DAY = static_cast<double>(DAYSEC);  // seconds
constexpr double YEARSEC = 365.0 * DAY;              // a year of the 365-day calendar
constexpr double J2000 = 10957.5;                    // 2000-01-01 12:00, days after 1970-01-01
constexpr int MAXYEAR = 32767;                       // years the civil calendar here holds
constexpr double RAD = std::numbers::pi / 180.0;

// Days from 1970-01-01 to y-m-d of the Gregorian calendar.
double civil(int y, unsigned m, unsigned d) {
  using namespace std::chrono;
  return static_cast<double>(sys_days{year{y} / month{m} / day{d}}.time_since_epoch().count());
}

// x reduced to [0, 360) degrees.
double turn(double x) {
  const double r = std::fmod(x, 360.0);
  return r < 0.0 ? r + 360.0 : r;
}

}  // namespace

bool almanac(double t, const Sunorbit& O, Sunvalues& S) {
  constexpr unsigned DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (!std::isfinite(t)) return false;
  double n = 0.0;    // days from J2000.0
  unsigned mon = 0;  // 1 to 12
  if (O.LEAP) {
    if (O.YEAR < -MAXYEAR || O.YEAR > MAXYEAR) return false;
    const double start = civil(static_cast<int>(O.YEAR), 1, 1);
    const double day = start + std::floor(t / DAY);  // days from 1970-01-01
    if (!(std::fabs(day) <= 366.0 * MAXYEAR)) return false;
    using namespace std::chrono;
    const year_month_day date{sys_days{days{static_cast<int>(day)}}};
    if (static_cast<int>(date.year()) < -MAXYEAR || static_cast<int>(date.year()) > MAXYEAR)
      return false;
    mon = static_cast<unsigned>(date.month());
    n = start - J2000 + t / DAY;
  } else {
    const double k = std::floor(t / YEARSEC);
    if (!(std::fabs(static_cast<double>(O.YEAR) + k) <= MAXYEAR)) return false;
    const double r = t - k * YEARSEC;  // seconds into the year
    const double d = std::min(std::floor(r / DAY), 364.0);
    unsigned day = static_cast<unsigned>(d) + 1;
    mon = 1;
    while (day > DAYS[mon - 1]) day -= DAYS[mon++ - 1];
    n = civil(static_cast<int>(static_cast<double>(O.YEAR) + k), mon, day) - J2000 +
        (r - d * DAY) / DAY;
  }
  const double L = turn(280.460 + 0.9856474 * n);
  const double g = turn(357.528 + 0.9856003 * n) * RAD;
  const double lambda = (L + 1.915 * cr::sin(g) + 0.020 * cr::sin(2.0 * g)) * RAD;
  const double eps = (23.439 - 0.0000004 * n) * RAD;
  const double alpha = cr::atan2(cr::cos(eps) * cr::sin(lambda), cr::cos(lambda));
  const double R = 1.00014 - 0.01671 * cr::cos(g) - 0.00014 * cr::cos(2.0 * g);
  double E = L - turn(alpha / RAD);
  if (E > 180.0) E -= 360.0;
  if (E < -180.0) E += 360.0;
  S.SIND = cr::sin(eps) * cr::sin(lambda);
  S.COSD = std::sqrt(1.0 - S.SIND * S.SIND);
  S.RRSQ = 1.0 / (R * R);
  S.EQT = E / 15.0;
  S.MONTH = static_cast<word>(mon);
  return true;
}
