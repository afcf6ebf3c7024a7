// The C entry (include/veldran/veldran.h) over the C++ interface: the same work,
// its exceptions turned into the codes and texts of veldran.h.
#include <veldran/insolation.h>
#include <veldran/veldran.h>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace {

void say(char* message, int msglen, const char* text) {
  if (message == nullptr || msglen <= 0) return;
  std::snprintf(message, static_cast<std::size_t>(msglen), "%s", text);
}

}  // namespace

extern "C" int veldran_fso_orbit(int ilat, int ilg1, const double* lat_deg, double day, double gmt,
                                 double delt, long incday, double solarc, int64_t nt1, int64_t nt3,
                                 int64_t nout, int64_t k0, int64_t count, double* out,
                                 int64_t outlen, int threads, int orbit, double eccentricity,
                                 double obliquity, double perihelion, long year, int calendar,
                                 char* message, int msglen) {
  say(message, msglen, "");
  try {
    const veldran::Grid grid =
        lat_deg == nullptr ? veldran::Grid::gaussian(ilat, ilg1)
                           : veldran::Grid::latitudes(
                                 {lat_deg, static_cast<std::size_t>(std::max(ilat, 0))}, ilg1);
    if (out == nullptr || outlen < 0) throw std::invalid_argument("no out to fill");
    veldran::Orbit o;
    switch (orbit) {
      case VELDRAN_ORBIT_LEGACY:
        break;
      case VELDRAN_ORBIT_ELEMENTS:
        o = veldran::Orbit::elements(eccentricity, obliquity, perihelion);
        break;
      case VELDRAN_ORBIT_ALMANAC:
        if (calendar != VELDRAN_CALENDAR_365_DAY &&
            calendar != VELDRAN_CALENDAR_PROLEPTIC_GREGORIAN)
          throw std::invalid_argument("a calendar of 0 (365_day) or 1 (proleptic_gregorian), not " +
                                      std::to_string(calendar));
        o = veldran::Orbit::almanac(year, calendar == VELDRAN_CALENDAR_365_DAY
                                              ? veldran::Calendar::noleap
                                              : veldran::Calendar::proleptic_gregorian);
        break;
      default:
        throw std::invalid_argument("an orbit of 0 (legacy), 1 (elements) or 2 (almanac), not " +
                                    std::to_string(orbit));
    }
    veldran::fso(grid, {day, gmt, delt, incday, solarc}, {nt1, nt3, nout},
                 {out, static_cast<std::size_t>(outlen)}, k0, count, nullptr, threads, o);
    return 0;
  } catch (const veldran::Refused& e) {
    say(message, msglen, e.what());
    return e.code();
  } catch (const veldran::Unrepresentable& e) {
    say(message, msglen, e.what());
    return VELDRAN_UNREPRESENTABLE;
  } catch (const std::exception& e) {
    say(message, msglen, e.what());
    return VELDRAN_BADARGUMENT;
  } catch (...) {
    say(message, msglen, "a failure of unknown kind");
    return VELDRAN_BADARGUMENT;
  }
}

extern "C" int veldran_fso(int ilat, int ilg1, const double* lat_deg, double day, double gmt,
                           double delt, long incday, double solarc, int64_t nt1, int64_t nt3,
                           int64_t nout, int64_t k0, int64_t count, double* out, int64_t outlen,
                           int threads, char* message, int msglen) {
  return veldran_fso_orbit(ilat, ilg1, lat_deg, day, gmt, delt, incday, solarc, nt1, nt3, nout, k0,
                           count, out, outlen, threads, VELDRAN_ORBIT_LEGACY, 0.0, 0.0, 0.0, 1,
                           VELDRAN_CALENDAR_365_DAY, message, msglen);
}
