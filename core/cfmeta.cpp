// cfattrs, cffieldattrs, cfname, cforiginal: the attributes of a CF-1.8 file of
// interval means and the names of its fields.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include "core/cfmeta.h"

#include <cstdio>

namespace {

// The last two members, 0.0 and false, mark the attribute as a text; real() sets the flag to true
// and leaves the text empty.
Cfattr text(std::string var, std::string name, std::string value) {
  return {std::move(var), std::move(name), std::move(value), 0.0, false};
}

// The variable is left empty, so a number made here belongs to the file, never to a coordinate or
// a field.
Cfattr real(std::string name, double value) {
  return {"", std::move(name), "", value, true};
}

// A record's name without the blanks (and NULs) that pad it at either end.
std::string_view trimmed(std::string_view name) {
  const auto pad = [](char c) { return c == ' ' || c == '\0'; };
  while (!name.empty() && pad(name.front())) name.remove_prefix(1);
  while (!name.empty() && pad(name.back())) name.remove_suffix(1);
  // The view still points into the caller's characters, so it is valid only as long as they are. A
  // name of nothing but padding comes back empty.
  return name;
}

// Plain ASCII ranges rather than isalpha, so the answer does not depend on the locale and a
// negative char is harmless.
bool letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// Trimming comes first, so a padded "FSO " still matches. The match is case-sensitive: "fso" stays
// "fso". For example " 2T-M " is trimmed to "2T-M", gets a "v" for its leading digit and ends as
// "v2T_M".
std::string cfname(std::string_view name) {
  name = trimmed(name);
  if (name == "FSO") return "rsdt";
  if (name.empty()) return "unnamed";
  std::string v;
  if (!letter(name.front())) v.push_back('v');  // a NetCDF name starts with a letter
  // The conditional binds looser than the || chain, so the whole test chooses between c and the
  // underscore. It goes byte by byte: a two-byte UTF-8 character gives two underscores.
  for (const char c : name) v += letter(c) || (c >= '0' && c <= '9') || c == '_' ? c : '_';
  return v;
}

std::string cforiginal(std::string_view name) {
  std::string o;
  for (const char c : trimmed(name)) {
    // Without the unsigned cast a byte such as 0xE9 could be negative where char is signed, and
    // would print as FFFFFFE9 instead of E9.
    const auto b = static_cast<unsigned char>(c);
    // The backslash is escaped too, as \x5C, so that a name holding the literal characters \x41
    // cannot be confused with an escaped byte.
    if (b >= 0x20 && b < 0x7f && b != '\\') {
      o += c;
    } else {
      char x[8];
      std::snprintf(x, sizeof x, "\\x%02X", b);
      o += x;
    }
  }
  return o;
}

std::vector<Cfattr> cfattrs(const Timeaxis& T, long year, bool gw, const std::string& source,
                            const std::string& history, double npack, const Sunorbit& O) {
  char units[64];
  // The year is padded to four digits, 79 giving 0079; even the longest long fits the buffer.
  std::snprintf(units, sizeof units, "seconds since %04ld-01-01 00:00:00", year);
  std::vector<Cfattr> a = {
      text("time", "standard_name", "time"),
      text("time", "units", units),
      text("time", "calendar", O.LEAP ? "proleptic_gregorian" : "365_day"),
      text("time", "axis", "T"),
      text("time", "bounds", "time_bnds"),
  };
  // A day increment of zero keeps the Sun at one day while time still advances, which the time
  // axis alone would not tell a reader.
  if (T.INCDAY == 0) {
    char c[160];
    std::snprintf(c, sizeof c,
                  "perpetual day: every record has the declination and distance of day %g",
                  T.CARDDAY);
    a.push_back(text("time", "comment", c));
  }
  // The elements of a braced list are const, so x is a copy of each, and it is that copy which is
  // moved into a.
  for (Cfattr x :
       {text("lat", "standard_name", "latitude"), text("lat", "long_name", "Gaussian latitude"),
        text("lat", "units", "degrees_north"), text("lat", "axis", "Y"),
        text("lat", "bounds", "lat_bnds"), text("lon", "standard_name", "longitude"),
        text("lon", "units", "degrees_east"), text("lon", "axis", "X"),
        text("lon", "bounds", "lon_bnds"), text("cell_area", "standard_name", "cell_area"),
        text("cell_area", "units", "m2")})
    a.push_back(std::move(x));
  if (gw) a.push_back(text("gw", "long_name", "Gaussian weights"));
  for (Cfattr x :
       {text("", "Conventions", "CF-1.8"),
        text("", "title", "Solar flux at the top of the atmosphere"), text("", "source", source),
        text("", "history", history), real("solar_constant", T.SOLARC),
        real("DELT", static_cast<double>(T.IDELT)), real("INCDAY", static_cast<double>(T.INCDAY))})
    a.push_back(std::move(x));
  if (O.ALMANAC) {
    a.push_back(text("", "orbit",
                     "almanac: the Astronomical Almanac's low-precision Sun at each model step, "
                     "the hour angle corrected by the equation of time"));
    a.push_back(text("", "orbit_calendar", O.LEAP ? "proleptic_gregorian" : "365_day"));
    a.push_back(real("orbit_year", static_cast<double>(O.YEAR)));
    a.push_back(text("", "solar_constant_comment",
                     "the flux at 1 au: the distance factor is (1 au / r)^2"));
  } else {
    // Exact comparison is meant: a change in the last bit of any of the three elements makes the
    // orbit "elements". The equinox day and the days per year below come from the constants in
    // either case, not from O.
    const bool legacy = O.ECC == orbit::ECC && O.OBQ == orbit::OBQ && O.OMEGA == orbit::OMEGA;
    a.push_back(text("", "orbit",
                     legacy ? "legacy: a fixed orbit of about 1950, the Sun moved at midnight only"
                            : "elements: the legacy formula with other orbital elements"));
    for (Cfattr x :
         {real("orbit_obliquity_deg", O.OBQ), real("orbit_eccentricity", O.ECC),
          real("orbit_perihelion_longitude_deg", O.OMEGA),
          real("orbit_vernal_equinox_day", orbit::EQNX), real("orbit_days_per_year", orbit::DAYPYR),
          text("", "solar_constant_comment",
               "the annual mean at the Earth: the distance factor's mean over a "
               "year is 1")})
      a.push_back(std::move(x));
  }
  a.push_back(real("source_packing_density", npack));
  return a;
}

// The variable name from cfname decides what is known of the field: only rsdt gets a standard
// name, long name and units, while the remaining attributes go to every field.
std::vector<Cfattr> cffieldattrs(std::string_view name, const Timeaxis& T) {
  const std::string var = cfname(name);
  const std::string original = cforiginal(name);
  std::vector<Cfattr> a;
  if (var == "rsdt") {
    a.push_back(text(var, "standard_name", "toa_incoming_shortwave_flux"));
    a.push_back(text(var, "long_name", "TOA Incident Shortwave Radiation"));
    a.push_back(text(var, "units", "W m-2"));
  }
  char methods[80];
  // An IDELT of 1800 gives "time: mean (interval: 1800 s)". The cast makes the argument match %lld
  // whatever integer type IDELT has.
  std::snprintf(methods, sizeof methods, "time: mean (interval: %lld s)",
                static_cast<long long>(T.IDELT));
  a.push_back(text(var, "cell_methods", methods));
  // This refers by name to the cell_area variable that cfattrs describes, so the two names must
  // change together.
  a.push_back(text(var, "cell_measures", "area: cell_area"));
  a.push_back(text(var, "original_name", original));
  return a;
}
