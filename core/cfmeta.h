// The metadata of a CF file of interval means: the attributes rec2nc writes and the
// Python package gives, from one place.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <veldran/cf.h>

#include "core/sun.h"
#include "core/timeaxis.h"

// One attribute: on the variable var ("" for the file), a text or a real; the
// library's own type, so that its CF API hands the core's attributes on as they are.
using Cfattr = veldran::cf::Attr;

// The variable of a field named name, blanks at either end aside: "FSO" becomes
// rsdt; any other name keeps its letters, digits and underscores, every other
// character becomes an underscore, and a name that would not begin with a letter
// gets a "v" before it ("unnamed" for a blank name). Two names can map to one.
std::string cfname(std::string_view name);

// The name as the attribute original_name keeps it: blanks at either end aside,
// a byte that is not printable ASCII (and the backslash) written as \xNN.
std::string cforiginal(std::string_view name);

// The attributes of the coordinates (time, lat, lon, cell_area; gw with gw) and of
// the file, for a run of time axis T on orbit O stamped from year YEAR: source,
// history and the packing density of the source as given.
std::vector<Cfattr> cfattrs(const Timeaxis& T, long year, bool gw, const std::string& source,
                            const std::string& history, double npack, const Sunorbit& O = {});

// The attributes of the field named name.
std::vector<Cfattr> cffieldattrs(std::string_view name, const Timeaxis& T);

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
// The coordinates of a grid of latitudes LAT (degrees, at least 2, increasing south
// to north), ILG1 points a row: the rows' edges halfway between them, the outer
// ones half a spacing beyond the outer rows but no further than the poles, and the
// cell areas of the zones between the edges.
Cfaxes cfaxeslat(std::span<const double> LAT, word ILG1, bool withareas = true);
