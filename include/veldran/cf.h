// VELDRAN's CF metadata: what a CF-1.8 file of interval means carries beside the
// values (the time stamps and bounds of each record, the coordinates and bounds of
// a grid, Gaussian or of latitudes, its cell areas, the attributes of the file, the
// coordinates and each field), for the library's runs (Grid, Card, Steps, Orbit of
// <veldran/insolation.h>). The export tool and the Python package take theirs from
// here, so that the two describe a run alike.
//
// Times are seconds from the start of day 1 (00:00 of 1 January of the file's
// year): a record is stamped at the middle of the interval it averages, its bounds
// the interval's start and end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <veldran/insolation.h>

namespace veldran::cf {

// One attribute: on the variable var ("" for the file), a text or a real.
struct Attr {
  std::string var, name, text;
  double real = 0.0;
  bool isreal = false;
};

// The variable of a field named field, blanks at either end aside: "FSO" becomes
// rsdt; any other name keeps its letters, digits and underscores, every other
// character becomes an underscore, and a name that would not begin with a letter
// gets a "v" before it ("unnamed" for a blank name). Two names can map to one.
std::string name(std::string_view field);
// The name as the attribute original_name keeps it: blanks at either end aside,
// a byte that is not printable ASCII (and the backslash) written as \xNN.
std::string original(std::string_view field);

// The interval a record averages, in seconds from the start of day 1: its start
// (NT3 model steps before its end), its end (its model step's instant: whole days
// of DAY, GMT x 3600 in whole seconds, whole seconds of DELT a step; a fractional
// DAY moves only the Sun) and its middle, the mean of the two.
struct Interval {
  double start = 0.0, end = 0.0, middle = 0.0;
};

// What Timeaxis throws for a card value that no 64-bit integer holds where the
// clock needs one (GMT x 3600 of a GMT of 1E20, say): what() the library's words,
// quantity() the value as the program names it ("GMT x 3600"), for a front end
// that says it in its own words.
class Unfit : public Unrepresentable {
 public:
  Unfit(std::string quantity, const std::string& text)
      : Unrepresentable(text), quantity_(std::move(quantity)) {}
  const std::string& quantity() const noexcept { return quantity_; }

 private:
  std::string quantity_;
};

// The time axis of a run as its file stamps it. Made from the run's card and steps,
// with the refusals of fso: Refused for a run the program refuses, Unrepresentable
// for a value no 64-bit integer or real holds (Unfit for a card value the clock
// cannot take as an integer).
class Timeaxis {
 public:
  Timeaxis(const Card& card, const Steps& steps);
  ~Timeaxis();
  Timeaxis(const Timeaxis&);
  Timeaxis& operator=(const Timeaxis&);

  std::int64_t nout() const;
  // The interval that ends at model step `step`, any step of the run (a record's,
  // or one between records); record(k) that of record k, at step nt1 + k nt3.
  Interval interval(std::int64_t step) const;
  Interval record(std::int64_t k) const;

  // The attributes of the coordinates (time, lat, lon, cell_area; gw with gw) and of
  // the file, for the run on orbit with its times counted from 1 January of year:
  // source, history and the packing density of the source records as given. The
  // time axis's calendar is the almanac's on its orbit, 365_day on the others.
  // std::invalid_argument for an orbit fso refuses.
  std::vector<Attr> attrs(long year, bool gw, const std::string& source, const std::string& history,
                          double npack, const Orbit& orbit = Orbit::legacy) const;
  // The attributes of the field named field (its variable is name(field)).
  std::vector<Attr> fieldattrs(std::string_view field) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The coordinates of a grid as CF files carry them: latitudes (degrees
// north, south to north) and their bounds, longitudes without the repeated last
// column (degrees east) and their bounds, bounds in pairs; the cell areas row by
// row (m2, on a sphere of radius metres); empty without areas, for a caller that
// writes them a row at a time (cellarea).
struct Axes {
  std::vector<double> lat, latb, lon, lonb, area;
  double radius = 0.0;
};
// A Gaussian grid's latitude bounds enclose its weights (the sines of a row's edges
// differ by its weight); a grid of latitudes has its edges halfway between rows, the
// outer ones half a spacing beyond the outer rows but no further than the poles,
// and the cells of a row the area of that zone. std::invalid_argument for a grid of
// latitudes that do not increase, or a set of points (its coordinates are its own
// latitudes and longitudes).
Axes axes(const Grid& grid, bool withareas = true);
// The area of each cell of a row of Gaussian weight w on a grid of ilg1 points a
// row (the last repeating the first), in m2: what axes gives the row's cells.
double cellarea(double w, std::int64_t ilg1);

}  // namespace veldran::cf
