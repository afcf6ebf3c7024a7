// cfaxes: the coordinates of a grid as CF files carry them, for rec2nc and the
// Python package alike.
//
// lat: the latitudes in degrees, asin of the sines. lat_bnds: from the equator (0)
// poleward, each edge's sine the last one's plus the row's weight (summed with
// the rounding errors carried, then rounded once), mirrored in the south; the weights of a
// hemisphere add up to 1 only within about 1E-14, so the row at each pole takes the rest up to 90
// degrees. lon: ILG1 - 1 points from 0 degrees east (the repeated last column left out), with
// bounds half a spacing either side. cell_area: RADIUS^2 x weight x the spacing in
// radians, in m2.
//
// A grid of latitudes (cfaxeslat): its rows' edges halfway between neighbouring
// rows, the outer edges half a spacing beyond the outer rows but no further than
// the poles; cell_area: RADIUS^2 x (the sine of the upper edge minus that of the
// lower) x the spacing in radians, the zone's share of the sphere as a Gaussian
// weight is.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/cfmeta.h"
#include "core/crmath.h"

namespace {
constexpr double DEG = 180.0 / std::numbers::pi;

// The longitudes of a grid of ILG1 points a row, the repeated last column left out,
// and their bounds.
void lonaxis(Cfaxes& c, word ILG1) {
  const auto nlon = static_cast<std::size_t>(ILG1 - 1);
  c.lon.resize(nlon);
  c.lonb.resize(2 * nlon);
  const double dlon = 360.0 / static_cast<double>(nlon);
  for (std::size_t i = 0; i < nlon; ++i) {
    c.lon[i] = dlon * static_cast<double>(i);
    c.lonb[2 * i] = c.lon[i] - 0.5 * dlon;
    c.lonb[2 * i + 1] = c.lon[i] + 0.5 * dlon;
  }
}
}  // namespace

double cfcellarea(double W, word ILG1) {
  const double dlon = 360.0 / static_cast<double>(ILG1 - 1);
  return Cfaxes::RADIUS * Cfaxes::RADIUS * W * (dlon / DEG);
}

Cfaxes cfaxes(std::span<const double> SINL, std::span<const double> W, word ILG1, bool withareas) {
  const std::size_t nlat = SINL.size();
  const auto nlon = static_cast<std::size_t>(ILG1 - 1);
  Cfaxes c;
  c.lat.resize(nlat);
  c.latb.resize(2 * nlat);
  if (withareas) c.area.resize(nlat * nlon);
  for (std::size_t j = 0; j < nlat; ++j) c.lat[j] = cr::asin(SINL[j]) * DEG;
  double s = 0.0, se = 0.0;  // the sine of the edge reached, s + se
  for (std::size_t j = nlat / 2; j < nlat; ++j) {
    const std::size_t m = nlat - 1 - j;  // the mirror row in the south
    c.latb[2 * j] = j == nlat / 2 ? 0.0 : c.latb[2 * j - 1];
    const double t = s + W[j];  // s + W[j] = t + its error, exactly (two-sum)
    const double b = t - s;
    se += (s - (t - b)) + (W[j] - b);
    s = t;
    c.latb[2 * j + 1] = j + 1 == nlat ? 90.0 : cr::asin(std::fmin(s + se, 1.0)) * DEG;
    c.latb[2 * m + 1] = -c.latb[2 * j];
    c.latb[2 * m] = -c.latb[2 * j + 1];
  }
  lonaxis(c, ILG1);
  if (withareas)
    for (std::size_t j = 0; j < nlat; ++j)
      std::fill_n(c.area.begin() + static_cast<std::ptrdiff_t>(j * nlon), nlon,
                  cfcellarea(W[j], ILG1));
  return c;
}

Cfaxes cfaxeslat(std::span<const double> LAT, word ILG1, bool withareas) {
  const std::size_t nlat = LAT.size();
  const auto nlon = static_cast<std::size_t>(ILG1 - 1);
  Cfaxes c;
  c.lat.assign(LAT.begin(), LAT.end());
  c.latb.resize(2 * nlat);
  for (std::size_t j = 0; j + 1 < nlat; ++j)
    c.latb[2 * j + 1] = c.latb[2 * j + 2] = 0.5 * (LAT[j] + LAT[j + 1]);
  c.latb[0] = std::fmax(LAT[0] - 0.5 * (LAT[1] - LAT[0]), -90.0);
  c.latb[2 * nlat - 1] = std::fmin(LAT[nlat - 1] + 0.5 * (LAT[nlat - 1] - LAT[nlat - 2]), 90.0);
  lonaxis(c, ILG1);
  if (withareas) {
    c.area.resize(nlat * nlon);
    for (std::size_t j = 0; j < nlat; ++j) {
      const double zone = cr::sin(c.latb[2 * j + 1] / DEG) - cr::sin(c.latb[2 * j] / DEG);
      std::fill_n(c.area.begin() + static_cast<std::ptrdiff_t>(j * nlon), nlon,
                  cfcellarea(zone, ILG1));
    }
  }
  return c;
}
