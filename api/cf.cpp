// The library's CF metadata (include/veldran/cf.h) over the core's: the time axis
// and its intervals (timeaxis, interval), the attributes (cfattrs, cffieldattrs),
// the coordinates and cell areas (cfaxes, cfcellarea). Each call computes in the
// default floating-point environment and gives the caller's back, as fso does.
// axisof, the time axis of every run of the library, is here too.
#include <veldran/cf.h>

#include <cmath>
#include <stdexcept>

#include "api/coreof.h"
#include "core/cfmeta.h"
#include "core/fpenv.h"
#include "core/timeaxis.h"

namespace veldran {

::Timeaxis axisof(const Card& card, const Steps& steps) {
  // Tested first, so that no NaN or infinity reaches the core's clock. incday is an integer and
  // needs no test.
  if (!std::isfinite(card.day) || !std::isfinite(card.gmt) || !std::isfinite(card.delt) ||
      !std::isfinite(card.solarc))
    throw Unrepresentable("a card value that is not finite");
  // The steps of the second and last records, worked out in wide because the 64-bit sums could
  // overflow. With nt1 0, nt3 12 and nout 3 they are 12 and 24; with nout 0 the last is -12,
  // before the first.
  const wide next = wide{steps.nt1} + steps.nt3;
  const wide last = wide{steps.nt1} + (wide{steps.nout} - 1) * steps.nt3;
  constexpr wide LO = INT64_MIN, HI = INT64_MAX;
  ::Timeaxis T;
  // timeaxis is not called for such steps, so the code and the numbers of the refusal are filled
  // in by hand.
  if (steps.nout < 0 || next < LO || next > HI || last < LO || last > HI) {
    T.code = -7;
    T.NT1 = steps.nt1;
    T.NT3 = steps.nt3;
  } else {
    // The casts lose nothing: both steps were found within the 64-bit range above.
    T = timeaxis({card.day, card.gmt, card.delt, card.incday, card.solarc}, steps.nt1,
                 static_cast<word>(next), static_cast<word>(last));
  }
  // Stands before the general test so that this code is thrown as cf::Unfit, with the name of the
  // value, and not as a plain Refused.
  if (T.code == UNWORD) throw cf::Unfit(std::string(T.what), refusaltext(T));
  if (T.code != 0) throw Refused(static_cast<int>(T.code), refusaltext(T));
  return T;
}

}  // namespace veldran

namespace veldran::cf {

// Holds the core's time axis. The leading :: is needed, since a plain Timeaxis here names the
// library's class.
struct Timeaxis::State {
  ::Timeaxis T;
};

std::string name(std::string_view field) {
  return cfname(field);
}

std::string original(std::string_view field) {
  return cforiginal(field);
}

Timeaxis::Timeaxis(const Card& card, const Steps& steps) {
  // Must come before axisof, so that the axis is computed in the default environment; the caller's
  // comes back when env goes out of scope.
  const Fenv env;
  state_ = std::make_unique<State>(State{axisof(card, steps)});
}
// Defined here, after State, because the unique_ptr needs the complete type to delete it.
Timeaxis::~Timeaxis() = default;
// Copies the State itself, so that the two objects share nothing.
Timeaxis::Timeaxis(const Timeaxis& t) : state_(std::make_unique<State>(*t.state_)) {}
Timeaxis& Timeaxis::operator=(const Timeaxis& t) {
  if (this != &t) *state_ = *t.state_;
  return *this;
}

std::int64_t Timeaxis::nout() const {
  return state_->T.NOUT;
}

// step is a model step, not a record number, and is not tested against the run; record does that
// for its k.
Interval Timeaxis::interval(std::int64_t step) const {
  const Fenv env;
  const ::Interval I = ::interval(state_->T, step);
  return {I.start, I.end, I.middle};
}

// Turns a record number into its step: with NT1 0 and NT3 12, record 2 is step 24. A run of 0
// records refuses every k.
Interval Timeaxis::record(std::int64_t k) const {
  const ::Timeaxis& T = state_->T;
  if (k < 0 || k >= T.NOUT)
    throw std::invalid_argument("record " + std::to_string(k) + " of a run of " +
                                std::to_string(T.NOUT));
  // Within the run's steps: the last record's step is a word (axisof).
  return interval(T.NT1 + k * T.NT3);
}

std::vector<Attr> Timeaxis::attrs(long year, bool gw, const std::string& source,
                                  const std::string& history, double npack,
                                  const Orbit& orbit) const {
  const Fenv env;
  // sunorbit throws std::invalid_argument for elements or a year that make no orbit.
  return cfattrs(state_->T, year, gw, source, history, npack, sunorbit(orbit));
}

std::vector<Attr> Timeaxis::fieldattrs(std::string_view field) const {
  return cffieldattrs(field, state_->T);
}

Axes axes(const Grid& grid, bool withareas) {
  const Fenv env;
  if (grid.pointset())
    throw std::invalid_argument(
        "a set of points has no rows and columns: its CF coordinates are lat(cell) and "
        "lon(cell), its latitudes and longitudes");
  // Empty weights mark a grid made from given latitudes, as Grid::latitudes sets none. The caller
  // chose their order, so it is tested here; two equal neighbours are refused too.
  if (grid.weights().empty()) {
    const std::span<const double> lat = grid.lat();
    for (std::size_t j = 1; j < lat.size(); ++j)
      if (!(lat[j] > lat[j - 1]))
        throw std::invalid_argument(
            "the CF coordinates of a grid of latitudes need them increasing, south to north");
  }
  // A Gaussian grid gives its sines and weights, a grid of latitudes just the degrees, so each has
  // its own routine.
  Cfaxes c = grid.weights().empty() ? cfaxeslat(grid.lat(), grid.ilg1(), withareas)
                                    : cfaxes(grid.sinl(), grid.weights(), grid.ilg1(), withareas);
  return {std::move(c.lat),  std::move(c.latb), std::move(c.lon),
          std::move(c.lonb), std::move(c.area), Cfaxes::RADIUS};
}

double cellarea(double w, std::int64_t ilg1) {
  // A row spans 0 to 360 degrees in ilg1 - 1 intervals, so a single point would leave none.
  if (ilg1 < 2) throw std::invalid_argument("a grid of at least 2 points a row");
  const Fenv env;
  return cfcellarea(w, ilg1);
}

}  // namespace veldran::cf
