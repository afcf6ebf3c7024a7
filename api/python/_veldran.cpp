// The Python module veldran._veldran: the library's nouns and calls (Grid, Card,
// Steps, Orbit, fso, Run, period, sun, quantize; <veldran/insolation.h>) and its CF
// metadata (veldran._veldran.cf; <veldran/cf.h>) for numpy, built against the
// installed headers alone. Long calls release the GIL and look for a pending
// signal (Ctrl-C) between batches of model steps, through the library's Cancel.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <veldran/cardcheck.h>
#include <veldran/cf.h>
#include <veldran/insolation.h>

namespace py = pybind11;

namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Allocates a one-dimensional numpy array of v.size() values and fills it, so the result owns its
// memory: it outlives the Grid or Axes the span points into, and a write to it from Python does
// not reach them. An empty span gives an array of shape (0,), as for the weights of a set of
// points.
py::array_t<double> copy(std::span<const double> v) {
  py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

// Values in pairs (bounds) as an (n, 2) array.
py::array_t<double> pairs(const std::vector<double>& v) {
  // Numpy's default order is row-major, so v[2i] and v[2i + 1] land in row i: 8 values a, b, c, d
  // and so on become (4, 2) with rows (a, b), (c, d). The whole of v is copied, so v must hold an
  // even number of values for the array to have room for it.
  py::array_t<double> x({static_cast<py::ssize_t>(v.size() / 2), py::ssize_t{2}});
  std::copy(v.begin(), v.end(), x.mutable_data());
  return x;
}

// The almanac's calendar: a Calendar, or (a convenience) the CF name of one:
// "365_day" or "noleap", "proleptic_gregorian".
veldran::Calendar calendarof(const py::object& calendar) {
  // The enum is tested first because a Calendar does not cast to a string. What is neither a
  // Calendar nor text fails in the cast below, before a name is compared.
  if (py::isinstance<veldran::Calendar>(calendar)) return calendar.cast<veldran::Calendar>();
  const auto name = calendar.cast<std::string>();
  // The comparison is exact, case included. Both names give the same enumerator, so the rest of
  // the module never needs to know which was written.
  if (name == "365_day" || name == "noleap") return veldran::Calendar::noleap;
  if (name == "proleptic_gregorian") return veldran::Calendar::proleptic_gregorian;
  // std::invalid_argument reaches Python as ValueError through pybind11's own translation; the
  // translator registered in the module handles just the library's two exceptions.
  throw std::invalid_argument("calendar \"365_day\" or \"proleptic_gregorian\", not \"" + name +
                              "\"");
}

// The orbit of the keyword form: an Orbit as it is, or (a convenience that builds
// one) "legacy", or "almanac" with year, the calendar year of day 1, and calendar.
// A calendar other than 365 days belongs to the almanac's orbit alone.
veldran::Orbit orbitof(const py::object& orbit, std::optional<long> year,
                       const py::object& calendar) {
  // Worked out before the orbit is looked at, so that a calendar name calendarof does not know is
  // refused whatever the orbit is: calendar="360_day" raises here even beside orbit="legacy". None
  // counts as 365 days and skips the lookup.
  const bool days365 = calendar.is_none() || calendarof(calendar) == veldran::Calendar::noleap;
  if (py::isinstance<veldran::Orbit>(orbit)) {
    // Any calendar beside an Orbit object is refused, even one equal to the orbit's own, so that
    // there is one source for the calendar.
    if (!calendar.is_none())
      throw std::invalid_argument("calendar= goes with orbit=\"almanac\"; an Orbit has its own");
    // Returned by value with its elements, year and calendar as they are; year= plays no part on
    // this path, being read for the almanac alone.
    return orbit.cast<veldran::Orbit>();
  }
  // Tested before the cast, so that a number or None gets a ValueError that lists the accepted
  // forms and not a failed cast.
  if (!py::isinstance<py::str>(orbit))
    throw std::invalid_argument("orbit: an Orbit, or \"legacy\" or \"almanac\"");
  const auto name = orbit.cast<std::string>();
  if (name == "almanac") {
    // The year has no default because the almanac places the Sun by real dates: day 60 of one year
    // is not the same instant as day 60 of another.
    if (!year)
      throw std::invalid_argument("orbit \"almanac\" needs year=, the calendar year of day 1");
    // The year goes on as given, without a range check here. calendarof runs a second time on a
    // value that already passed it above, so it cannot throw at this point.
    return veldran::Orbit::almanac(
        *year, calendar.is_none() ? veldran::Calendar::noleap : calendarof(calendar));
  }
  // Past this test the name can only be "legacy".
  if (name != "legacy")
    throw std::invalid_argument("orbit: an Orbit, or \"legacy\" or \"almanac\", not \"" + name +
                                "\"");
  // A calendar of 365 days is let through as harmless: orbit="legacy" with calendar="noleap"
  // returns the legacy orbit, while calendar="proleptic_gregorian" is refused here.
  if (!days365)
    throw std::invalid_argument(
        "the clock of the program's orbit keeps a 365_day calendar; calendar=\"" +
        calendar.cast<std::string>() + "\" needs orbit=\"almanac\"");
  return veldran::Orbit::legacy;
}

// veldran.CardWarning, set when the module is made.
PyObject* cardwarning = nullptr;

// Issues each text as a CardWarning at stack level 1, the Python line that called into the module.
// Under a filter that turns warnings into errors PyErr_WarnEx returns nonzero with the exception
// set; it is thrown on and the remaining texts are not issued. It needs the GIL and a cardwarning
// already made, so callers run it before they release the GIL.
void warn(const std::vector<std::string>& texts) {
  for (const std::string& w : texts)
    if (PyErr_WarnEx(cardwarning, w.c_str(), 1) != 0) throw py::error_already_set();
}

// The Cancel of a call made with the GIL released: asked between batches of steps
// on the calling thread, it takes the GIL at most every POLL and looks for a pending
// signal, whose exception (KeyboardInterrupt) stays set for the call to raise.
class Signals {
 public:
  // The Cancel carries a bare pointer to this object, so the Signals must stay in place and alive
  // for as long as the library may ask. fso keeps it as a local declared ahead of the call.
  veldran::Cancel cancel() { return {ask, this}; }
  // Tells a stop asked for by a signal, which leaves a Python exception set, from any other
  // Cancelled: only in the first case is there a Python exception to throw on.
  bool raised() const { return raised_; }

 private:
  // The least time between two looks. Longer makes Ctrl-C slower to take effect; shorter makes the
  // computation contend for the GIL more often.
  static constexpr std::chrono::milliseconds POLL{20};
  // Static, so that it fits a plain function pointer; p is the this that cancel() handed over, and
  // the cast back must stay in step with it.
  static bool ask(void* p) {
    auto& s = *static_cast<Signals*>(p);
    const auto now = std::chrono::steady_clock::now();
    // The common path: a clock reading and a comparison, without the GIL. With batches of 1 ms
    // about twenty pass here for each one that goes on to the signal check.
    if (now < s.next_) return false;
    // Counted from this look and not from the previous deadline, so that one slow batch is not
    // followed by a burst of checks to catch up. Set before the GIL is taken, so the wait for it
    // counts towards the interval.
    s.next_ = now + POLL;
    // The caller released the GIL, and PyErr_CheckSignals may run Python handlers, so it has to be
    // held here. It is given up again on return, before the next batch. The exception a handler
    // leaves is kept in this thread's Python state, which is why it is still there when the call
    // retakes the GIL.
    const py::gil_scoped_acquire gil;
    // Nonzero only if a handler raised. A handler that returns normally gives 0 and the
    // computation goes on. Python runs its handlers in the main thread alone, so a call made from
    // another thread gets 0 here.
    s.raised_ = PyErr_CheckSignals() != 0;
    return s.raised_;
  }
  // The first look comes one interval after construction, so a call that finishes within 20 ms
  // never takes the GIL back.
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now() + POLL;
  // A plain bool is enough because it is written and read on the one calling thread, even when the
  // records are shared among several.
  bool raised_ = false;
};

// The records of fso: a C-ordered float64 array, held as the very object made or
// given (an array_t of other flags would be a base-class view of a subclass's).
using Records = py::array_t<double, py::array::c_style>;

// The caller's out as it is, of its own class: a writeable C-ordered float64 array
// of the given shape; anything else is refused, nothing converted.
Records outof(const py::object& out, const std::vector<py::ssize_t>& shape) {
  // check_ tests without converting: the object must be an ndarray or a subclass, of float64, in C
  // order. A list, a float32 array or a Fortran-ordered one fails and falls through to the message
  // below.
  if (Records::check_(out)) {
    // Takes another reference to the same object. A converting constructor might make a new array,
    // and the records would then be written where the caller never sees them.
    auto a = py::reinterpret_borrow<Records>(out);
    // The number of axes is compared before any length, because shape(d) below may only be asked
    // for axes the array has. For a wanted (2, 4, 9) an array (2, 36) stops here with fits false,
    // and the loop reads nothing.
    bool fits = a.writeable() && a.ndim() == static_cast<py::ssize_t>(shape.size());
    for (std::size_t d = 0; fits && d < shape.size(); ++d)
      fits = a.shape(static_cast<py::ssize_t>(d)) == shape[d];
    if (fits) return a;
  }
  // The shape is written as Python writes a tuple: {2, 4, 9} gives "(2, 4, 9)" and {5} gives
  // "(5,)" with its lone comma. An empty s marks the first length, since to_string gives at least
  // one digit.
  std::string s;
  for (const py::ssize_t n : shape) s += (s.empty() ? "" : ", ") + std::to_string(n);
  throw std::invalid_argument("out must be a writeable C-ordered float64 array of shape (" + s +
                              (shape.size() == 1 ? ",)" : ")"));
}

// A quantity by its name.
veldran::Quantity quantityof(const std::string& name) {
  // Exact, case-sensitive names, shared by fso and the constructor of Run so that both accept the
  // same words and refuse others with the same text.
  if (name == "fso") return veldran::Quantity::fso;
  if (name == "cosz") return veldran::Quantity::cosz;
  if (name == "lit_fraction") return veldran::Quantity::lit_fraction;
  throw std::invalid_argument("quantity: \"fso\", \"cosz\" or \"lit_fraction\", not \"" + name +
                              "\"");
}

// A mean by its name.
veldran::Mean meanof(const std::string& name) {
  // Like quantityof, called ahead of any other work, so that a misspelt name costs no allocation
  // and issues no warning.
  if (name == "step") return veldran::Mean::step;
  if (name == "continuous") return veldran::Mean::continuous;
  throw std::invalid_argument("mean: \"step\" or \"continuous\", not \"" + name + "\"");
}

// The shape of a record of grid: (ilat, ilg1), or (points,) of a set of points.
std::vector<py::ssize_t> recordshape(const veldran::Grid& grid) {
  // A set of points is taken first because its ilat and ilg1 are 0, which would give the shape (0,
  // 0). The lengths multiply to grid.size(), the count of values written per record: 4 rows of
  // ilg1 = 9 give (4, 9) and 36 values, 3 points give (3,) and 3.
  if (grid.pointset()) return {static_cast<py::ssize_t>(grid.size())};
  return {static_cast<py::ssize_t>(grid.ilat()), static_cast<py::ssize_t>(grid.ilg1())};
}

// Records [start, start + count) of the run (count None: to the end) into a new or
// the given array, with the GIL released; a pending signal (Ctrl-C) ends the call
// between batches of steps with its exception. start and count outside the run are
// refused by the library, after the run itself.
Records fso(const veldran::Grid& grid, const veldran::Card& card, const veldran::Steps& steps,
            std::int64_t start, std::optional<std::int64_t> count, const py::object& out,
            int threads, const veldran::Orbit& orbit, const std::string& quantity,
            const std::string& mean) {
  // Both names are resolved first, before the slice, the array and the warnings, so a wrong word
  // raises with nothing else done.
  const veldran::Quantity q = quantityof(quantity);
  const veldran::Mean m = meanof(mean);
  // Refused here and not left to the library, because a negative count already has a use in the
  // call below: -1 is passed for None, and a caller's own -1 would silently ask for every record.
  if (count && *count < 0)
    throw std::invalid_argument("count must not be negative (None: every record from start)");
  // start == nout is inside the run: it is the empty slice at its end and gives an array of 0
  // records. A negative nout makes this false for every start.
  const bool within = start >= 0 && start <= steps.nout;
  // Subtracted only when start lies in the run, so the result is between 0 and nout and cannot
  // overflow. For nout = 10 and start = 4 it is 6.
  const std::int64_t left = within ? steps.nout - start : 0;
  // An array for the records asked for; for a slice outside the run none, the
  // caller's out unlooked at: the library refuses the call.
  const bool slice = within && (!count || *count <= left);
  // With nout = 10 and start = 4: count None gives 6, count 2 gives 2, and count 7 is no slice of
  // the run and gives 0.
  const std::int64_t n = slice ? count.value_or(left) : 0;
  std::vector<py::ssize_t> shape = recordshape(grid);
  // The record axis goes in front: (n, ilat, ilg1), or (n, points) for a set of points. The same
  // shape serves a new array and the check of the caller's.
  shape.insert(shape.begin(), static_cast<py::ssize_t>(n));
  // Outside the run the array has no records and serves only as a valid object until the library
  // throws; checking out against a shape of 0 records would report the wrong mistake. A misfitting
  // out in a proper slice raises here, before any card warning.
  Records a = out.is_none() || !slice ? Records(shape) : outof(out, shape);
  // Issued while the GIL is still held and before the computation, so that a filter that turns
  // warnings into errors stops the call early.
  warn(veldran::cardwarnings("", card));
  // Fetched before the GIL is released, since it goes through the Python object. The local a holds
  // a reference throughout, so the buffer stays alive while the library writes to it.
  double* data = a.mutable_data();
  const std::size_t size = grid.size();
  // Declared outside the try block so that it still exists in the handler, which asks it why the
  // call ended.
  Signals signals;
  try {
    // Its scope is the try block alone. When the library throws, this object is destroyed and the
    // GIL taken back before a handler is entered, so the code in the catch may use Python. Moved
    // outside the block, it would leave the handler running without the GIL.
    const py::gil_scoped_release free;
    // The span holds n records of size values, none for a slice outside the run. start and count
    // go on as the caller gave them, not as clipped numbers, so that the library sees the request
    // it has to refuse. Nothing between here and the end of the block may touch a Python object.
    veldran::fso(grid, card, steps, {data, static_cast<std::size_t>(n) * size}, start,
                 count.value_or(-1), nullptr, threads, orbit, signals.cancel(), q, m);
  } catch (const veldran::Cancelled&) {
    // The signal handler's exception, a KeyboardInterrupt for Ctrl-C, is already set in Python;
    // error_already_set picks it up and carries it to the caller. With none set it would have
    // nothing to carry, hence the test and the plain rethrow after it.
    if (signals.raised()) throw py::error_already_set();
    throw;
  }
  // When out was given this is that very object, so "fso(..., out=x) is x" holds in Python.
  return a;
}

// The card, steps and orbit of the keyword form, as a tuple.
py::tuple keywords(double day, double gmt, double delt, std::int64_t nt1, std::int64_t nt3,
                   std::int64_t nout, long incday, double solarc, const py::object& orbit,
                   std::optional<long> year, const py::object& calendar) {
  // Gives the arguments of the class form from those of the keyword form. Nothing about the run is
  // checked here; only orbitof can refuse, for an orbit, year or calendar that do not go together.
  // Card's members are filled by position, so incday and solarc come straight after delt although
  // the steps stand between them in the parameter list.
  return py::make_tuple(veldran::Card{day, gmt, delt, incday, solarc},
                        veldran::Steps{nt1, nt3, nout}, orbitof(orbit, year, calendar));
}

// A run record by record, with the shape of its records.
struct Cursor {
  // Holds the position in the run. Both ways of stepping, iteration and next(out), advance this
  // one object, so a caller may mix them and no record comes twice.
  veldran::Run run;
  // Shape and size are taken from the grid once, at construction, so that each step can make or
  // check an array without the grid.
  std::vector<py::ssize_t> shape;
  // The values of one record, the product of shape; the length of the span given to run.next.
  std::size_t size;
};

// The sizes of a grid are keywords: mkgrid takes ILG1 ILAT, the grids ilat and
// ilg1, and sizes given in the other order would make another grid without a word.
// A positional call gets this, which shows the keyword form.
[[noreturn]] void positional(const char* call) {
  // Becomes a TypeError in Python. Being noreturn lets the overloads that call it be declared to
  // return a Grid without a return statement.
  throw py::type_error(std::string(call));
}

// The values without their last column, a view: values[..., :-1].
py::object droprepeated(const py::array& values, const veldran::Grid* grid) {
  // grid is null when Python gives None, and then only the length of the axis is checked. A set of
  // points is refused first because its ilg1 is 0 and the comparison below would report a
  // misleading length.
  if (grid != nullptr && grid->pointset())
    throw std::invalid_argument("a set of points repeats no point: its values are as they are");
  // An array without axes has no last one to ask for; it counts as length 0 and is refused by one
  // of the tests below.
  const py::ssize_t n = values.ndim() > 0 ? values.shape(values.ndim() - 1) : 0;
  // Guards against dropping twice: (2, 4, 9) passes for ilg1 = 9, but its result (2, 4, 8) given
  // again with the same grid is refused. Without a grid the second call cannot be told from the
  // first.
  if (grid != nullptr && n != grid->ilg1())
    throw std::invalid_argument("the last axis holds " + std::to_string(n) +
                                " points, not the grid's ilg1 = " + std::to_string(grid->ilg1()) +
                                " (its points a row + 1)");
  // Two is the least that leaves a point: a row of 2 keeps 1, a row of 1 would keep none.
  if (n < 2)
    throw std::invalid_argument(
        "values whose last axis is a row of at least 2 points, the last repeating the first");
  // Indexing through Python gives numpy's basic slice: no values are copied, a write to the result
  // shows in values, and a subclass is kept. The ellipsis admits any number of leading axes. With
  // more than one row the view skips a value at each row's end and is no longer contiguous, so fso
  // would not take it as out.
  return values[py::make_tuple(py::ellipsis(), py::slice(0, n - 1, 1))];
}

// This text and those after it are what help() shows. They repeat names, defaults, limits and
// messages from the bindings below, so a change there needs the matching text changed here.
const char* const MODULEDOC = R"doc(The compiled part of the package veldran.

Use it through the package: ``import veldran`` (see ``help(veldran)``). It holds
the library's nouns and calls (Grid, Card, Steps, Calendar, Orbit, fso, Run,
period, sun, quantize, readcard, the exceptions) and its CF metadata (the
submodule cf, also ``veldran.cf``).)doc";

// The limit 2560 is written out as text, while the attribute MAXGAUSS reads the library's
// constant; a new limit has to be entered here by hand. In the example ilg1 = 9 gives 360 / (9 -
// 1) = 45 degrees between points.
const char* const GRIDDOC =
    R"doc(The grid of a run: ilat rows from south to north, ilg1 points a row; or a
set of points anywhere.

The points of a row lie from 0 degrees east, 360 / (ilg1 - 1) degrees apart, the
last repeating the first (at 360 degrees): ilg1 counts the points of a row + 1,
as the program's grids hold them. A grid is made by Grid.gaussian or
Grid.latitudes, the sizes given as keywords; a set of points (a mesh's cells,
stations) by Grid.points or point_grid. Its arrays are copies.

Attributes
----------
ilat : int
    Rows, south to north (0 for a set of points).
ilg1 : int
    Points a row + 1, the last point repeating the first (0 for a set of
    points).
pointset : bool
    Whether the grid is a set of points: one value a point a record.
size : int
    Values a record: ilat x ilg1, or the points of a set.
lat : numpy.ndarray
    Latitude of each row or point, degrees north (float64, ilat or size).
lon : numpy.ndarray
    Longitude of each point, degrees east: of a row 0 to 360 (float64, ilg1),
    of a set of points as given (float64, size).
weights : numpy.ndarray
    Gaussian weight of each row, summing to 2 (float64, ilat); empty for a
    grid of latitudes or a set of points.
sinl, cosl : numpy.ndarray
    Sine and cosine of each row's or point's latitude, as the fluxes use them.
MAXGAUSS : int
    Rows of a grid at most (2560).

Examples
--------
>>> import veldran
>>> grid = veldran.Grid.gaussian(ilat=4, ilg1=9)
>>> grid
<veldran.Grid 4 rows x 9 points>
>>> grid.lat.round(2)
array([-59.44, -19.88,  19.88,  59.44])
>>> grid.lon
array([  0.,  45.,  90., 135., 180., 225., 270., 315., 360.]))doc";

// The last example quotes word for word the message that the positional overload of gaussian
// passes to positional(); the two have to change together.
const char* const GAUSSIANDOC = R"doc(The Gaussian grid of ilat rows and ilg1 points a row + 1.

Up to 96 rows the program's grid, bit for bit (of an odd ilat the last row has
sine and cosine 0, as in the program); beyond, an even ilat, nodes and weights
to the last bit or so.

Parameters
----------
ilat : int, keyword-only
    Rows, from south to north: 2 to Grid.MAXGAUSS, an even number above 96.
ilg1 : int, keyword-only
    Points a row + 1, at least 2: the last point repeats the first, so that
    ilg1=193 is a row of 192 points 1.875 degrees apart. The grid tool takes
    the two sizes the other way round (``mkgrid FILE ILG1 ILAT``): hence
    keywords here.

Returns
-------
Grid

Raises
------
Refused
    Code -5: fewer than 2 rows or 2 points a row, more rows than
    Grid.MAXGAUSS, or an odd number of rows above 96.
TypeError
    The sizes given positionally.

Examples
--------
>>> import veldran
>>> grid = veldran.Grid.gaussian(ilat=96, ilg1=193)
>>> grid.ilat, grid.ilg1
(96, 193)
>>> float(grid.lon[1]), round(float(grid.weights.sum()), 12)
(1.875, 2.0)
>>> veldran.Grid.gaussian(96, 193)
Traceback (most recent call last):
    ...
TypeError: Grid.gaussian() takes its sizes as keywords: Grid.gaussian(ilat=ROWS, ilg1=POINTS_A_ROW + 1), as Grid.gaussian(ilat=96, ilg1=193))doc";

// In the example 73 rows over 180 degrees lie 180 / 72 = 2.5 degrees apart, so row 36 is at -90 +
// 36 x 2.5 = 0, the equator, with cosine 1, and rows 0 and 72 are the poles.
const char* const LATITUDESDOC =
    R"doc(A grid of rows at the given latitudes and ilg1 points a row + 1.

Rows at the given latitudes in degrees, south to north, poles included (a
regular latitude-longitude grid, say): the sine and cosine of each, the cosine
of a pole 0. The grid has no weights.

Parameters
----------
lat_deg : array_like
    Latitude of each row, degrees north, -90 to 90, from south to north:
    one-dimensional, 2 to Grid.MAXGAUSS values.
ilg1 : int, keyword-only
    Points a row + 1, at least 2: the last point repeats the first, so that
    ilg1=145 is a row of 144 points 2.5 degrees apart.

Returns
-------
Grid

Raises
------
Refused
    Code -5: fewer than 2 rows or 2 points a row, or more rows than
    Grid.MAXGAUSS.
ValueError
    lat_deg not one-dimensional, or a latitude outside -90 to 90.
TypeError
    ilg1 given positionally.

Examples
--------
>>> import numpy as np
>>> import veldran
>>> grid = veldran.Grid.latitudes(np.linspace(-90, 90, 73), ilg1=145)
>>> grid.ilat, grid.ilg1, float(grid.lon[1])
(73, 145, 2.5)
>>> grid.cosl[[0, 36, 72]]
array([0., 1., 0.]))doc";

// The shape (1, 3) in the example is one record of three points: the row and longitude axes of a
// grid are replaced by a single axis in the order the points were given.
const char* const POINTSDOC = R"doc(A set of points at the given latitudes and longitudes.

Any number of points anywhere, in any order: the cells of an icosahedral,
Voronoi or cubed-sphere mesh, HEALPix, a list of stations. A record holds one
value a point, in the order given. Each value is the straightforward
evaluation of a row's with the point's own latitude and longitude: SINL and
COSL of the latitude as Grid.latitudes makes them (a pole's cosine 0), the
hour-angle term -cos(RADTIM GMT + lon) with lon in radians by the program's pi
(3.141592654) over 180, and the program's sum and threshold at each step.

Points at a row's latitudes give that row's sines and cosines, but a row's own
longitudes (i 2 pi / (ilg1 - 1) radians) rarely round to i 360 / (ilg1 - 1)
degrees in radians: for the program's values on rows evenly spaced in
longitude use Grid.gaussian or Grid.latitudes; for any other grid this.

Parameters
----------
lat_deg : array_like
    Latitude of each point, degrees north, -90 to 90 (one-dimensional).
lon_deg : array_like
    Longitude of each point, degrees east, any finite value (as many).

Returns
-------
Grid
    A grid whose pointset is True and size the number of points.

Raises
------
ValueError
    Arrays not one-dimensional, of other lengths or empty, a latitude outside
    -90 to 90, a longitude that is not finite.

Examples
--------
>>> import veldran
>>> stations = veldran.Grid.points([48.14, -33.87, 78.22], [11.58, 151.21, 15.65])
>>> stations
<veldran.Grid 3 points>
>>> day = veldran.fso(stations, day=172, gmt=0, delt=3600, nt1=24, nt3=24, nout=1,
...                   solarc=1361)
>>> day.shape, bool(day[0, 1] < day[0, 0] < day[0, 2])
((1, 3), True))doc";

// The example gives whole numbers and prints 172.0 and 1800.0 because those members are doubles;
// incday is an integer and prints as 1.
const char* const CARDDOC =
    R"doc(The five values of the program's card: DAY, GMT, DELT, INCDAY, SOLARC.

DAY and GMT are the instant of model step nt1 (see Steps): the end of the first
record's interval, not its start (the interval reaches back nt3 x DELT seconds
from there). DELT and GMT x 3600 are used as whole seconds (truncated).

Parameters
----------
day : float
    Day of the year of step nt1; 1 January is day 1. The program warns of a DAY
    outside 1 to 366 (CardWarning).
gmt : float
    Hours after midnight of step nt1. The program warns of a GMT outside 0 to
    24.
delt : float
    The model step, seconds: 1 to 86399 whole seconds.
incday : int, default 1
    0 holds one day for the whole run on every orbit: the day the clock starts
    on, at the start of the first interval (DAY, or the day before when the
    interval reaches back past midnight); each step keeps its own time of day.
    Any other value: the day advances at midnight.
solarc : float, default 0.0
    The solar constant, W m-2; 0 or less is 1370. The annual mean flux at the
    Earth's mean distance on Orbit.legacy and Orbit.elements, the flux at 1 au
    on Orbit.almanac.

Attributes
----------
day, gmt, delt, incday, solarc
    The parameters, as given; each can be set.

See Also
--------
readcard : the Card of an 80-column card line.

Examples
--------
>>> import veldran
>>> veldran.Card(day=172, gmt=0, delt=1800, solarc=1361)
veldran.Card(day=172.0, gmt=0.0, delt=1800.0, incday=1, solarc=1361.0))doc";

// The example line can be counted off: eleven blanks and "172." fill columns 1 to 15, "   0." 16
// to 20, "     1800." 21 to 30, "    1" 31 to 35 and "     1361." 36 to 45. Removing one blank
// moves every later field.
const char* const READCARDDOC =
    R"doc(The Card of an 80-column card line, read as the program reads it.

DAY in columns 11-15 and GMT in 16-20 (the instant of step nt1, the end of the
first record's interval), DELT in 21-30, INCDAY in 31-35, SOLARC in 36-45.

Parameters
----------
line : str
    The card line, without its newline; a line shorter than 45 columns has
    blanks beyond its end.

Returns
-------
Card

Raises
------
ValueError
    A field that is not a number, or a card with no field (columns 11-45
    blank).
Unrepresentable
    A field beyond the largest real, or one holding a character beyond ASCII.

Warns
-----
CardWarning
    What the program says of the line (digits outside its fields, blanks inside
    one). Of its values (DAY, GMT) the call that computes the run warns.

Examples
--------
>>> import veldran
>>> veldran.readcard("           172.   0.     1800.    1     1361.")
veldran.Card(day=172.0, gmt=0.0, delt=1800.0, incday=1, solarc=1361.0))doc";

// In the example the records end at steps 12, 24, 36 and 48, each the mean of the 12 steps up to
// its end; 12 steps of 30 minutes are 6 hours.
const char* const STEPSDOC =
    R"doc(The output steps of a run: record k ends at model step nt1 + k nt3.

Record k, for k from 0 to nout - 1, is the mean over the nt3 model steps that
end at step nt1 + k nt3; the card's DAY and GMT are the instant of step nt1.
Steps count from 0: the first interval may not begin before step 0, so that
nt1 >= nt3.

Parameters
----------
nt1 : int
    The model step at which record 0 ends: the step of the card's DAY and GMT.
nt3 : int
    Model steps a record, above 0: the length of every interval.
nout : int
    Records of the run, its total, 0 or more (fso's start and count choose
    among them).

Attributes
----------
nt1, nt3, nout : int
    The parameters, as given; each can be set.

Examples
--------
>>> import veldran
>>> veldran.Steps(nt1=12, nt3=12, nout=4)   # four 6-hour means of 30-minute steps
veldran.Steps(nt1=12, nt3=12, nout=4))doc";

// For records at steps 6, 12 and 24: nt3 = 12 - 6 = 6 and nout = (24 - 6 + 6) // 6 = 4, the ends
// being 6, 12, 18 and 24.
const char* const RECORDSDOC =
    R"doc(The steps as the program counts them from the records of a file.

The steps of the first, second and last GRID records of the program's input:
nt1 = first, nt3 = second - first, nout = (last - first + nt3) // nt3.

Parameters
----------
first, second, last : int
    The model steps of the first, second and last records.

Returns
-------
Steps

Examples
--------
>>> import veldran
>>> veldran.Steps.records(6, 12, 24)
veldran.Steps(nt1=6, nt3=6, nout=4))doc";

// The number in the example's repr is the enumerator's value. The same number is written into a
// pickled Orbit, so it should not be changed lightly.
const char* const CALENDARDOC = R"doc(The calendar of Orbit.almanac.

Attributes
----------
noleap
    365 days a year: day d of a year is that day's date with 29 February
    skipped (the CF calendar "365_day").
proleptic_gregorian
    Real dates, leap days included.

Examples
--------
>>> import veldran
>>> veldran.Orbit.almanac(2000, veldran.Calendar.proleptic_gregorian).calendar
<Calendar.proleptic_gregorian: 1>)doc";

// Kind's value 2 in the last example is also what a pickled almanac orbit carries as its first
// item.
const char* const ORBITDOC = R"doc(The orbit of the Sun.

Made by Orbit.elements or Orbit.almanac, or the program's, Orbit.legacy.

Attributes
----------
legacy : Orbit
    The program's orbit, the default everywhere: a fixed orbit of about 1950,
    the equinox on day 80.5, the Sun moved at midnight only, no equation of
    time. Its values bit for bit.
kind : Orbit.Kind
    legacy, elements or almanac.
eccentricity, obliquity, perihelion : float
    Of Orbit.elements: eccentricity, obliquity (degrees) and longitude of
    perihelion (degrees); 0 otherwise.
year : int
    Of Orbit.almanac: the calendar year of day 1; 1 otherwise.
calendar : Calendar
    Of Orbit.almanac: the calendar of its days.

Notes
-----
On Orbit.legacy and Orbit.elements the distance factor's mean over a year is 1,
so that the card's SOLARC is the annual mean; on Orbit.almanac it is
(1 au / r)^2, so that SOLARC is the flux at 1 au.

Examples
--------
>>> import veldran
>>> veldran.Orbit.legacy
veldran.Orbit.legacy
>>> veldran.Orbit.elements(eccentricity=0.0187, obliquity=22.95, perihelion=90.0)
veldran.Orbit.elements(0.0187, 22.95, 90.0)
>>> veldran.Orbit.almanac(2000, "proleptic_gregorian").kind
<Kind.almanac: 2>)doc";

const char* const ELEMENTSDOC =
    R"doc(The program's formula with other orbital elements, for other climates.

Parameters
----------
eccentricity : float
    0 to 1 (less); the program's is 0.016724.
obliquity : float
    Degrees; the program's is 23.446.
perihelion : float
    Longitude of perihelion, degrees; the program's is 282.04.

Returns
-------
Orbit

Raises
------
ValueError
    Not here but in the call that uses the orbit: an eccentricity outside 0 to
    1 (less), an obliquity or perihelion that is not finite.

Examples
--------
>>> import veldran
>>> past = veldran.Orbit.elements(eccentricity=0.0187, obliquity=22.95, perihelion=90.0)
>>> june = veldran.sun(172, past)     # perihelion in June: the Sun nearer
>>> round(june.sind, 3), round(june.rrsq, 3)
(0.39, 1.038))doc";

// The example passes a name and prints an enumerator: calendarof has already turned the text into
// a Calendar, and the Orbit keeps no trace of which was given.
const char* const ALMANACDOC =
    R"doc(The Astronomical Almanac's low-precision Sun at each model step's instant.

Day 1 is 1 January of year in calendar; the hour angle is corrected by the
equation of time, and the card's SOLARC is the flux at 1 au.

Parameters
----------
year : int
    The calendar year of day 1, -32767 to 32767.
calendar : Calendar or str, default Calendar.noleap
    The calendar of the days, or its CF name: "365_day" (or "noleap"),
    "proleptic_gregorian".

Returns
-------
Orbit

Raises
------
ValueError
    A calendar of another name; a year outside -32767 to 32767 in the call
    that uses the orbit.

Examples
--------
>>> import veldran
>>> veldran.Orbit.almanac(2000, "proleptic_gregorian")
veldran.Orbit.almanac(2000, veldran.Calendar.proleptic_gregorian))doc";

// Describes both overloads at once and is attached to the second. A parameter or default changed
// in either m.def("fso", ...) has to be changed here, and usually in both.
const char* const FSODOC =
    R"doc(The solar flux at the top of the atmosphere, W m-2, as interval means.

Records start to start + count - 1 of a run as float64 (count, ilat, ilg1): bit
for bit the values the program writes in records of density 0 or 1. Record k
of the run is the mean over the steps.nt3 model steps of card.delt seconds that
end at model step steps.nt1 + k steps.nt3, for k from 0 to steps.nout - 1:
card.day and card.gmt are the instant of step nt1, the end of the first
record's interval, not its start.

Two forms of one call (the signatures above): 1. the run as a Card and Steps;
2. a convenience, the same call with Card(day, gmt, delt, incday, solarc) and
Steps(nt1, nt3, nout) given as keywords, every argument after grid a keyword.

Parameters
----------
grid : Grid
    ilat rows from south to north, ilg1 points a row + 1 from 0 degrees east.
card : Card
    The program's card: DAY and GMT (the instant of step nt1), DELT, INCDAY,
    SOLARC.
steps : Steps
    The output steps: nt1 (the step of record 0's end), nt3 (steps a record),
    nout (records of the run).
start : int, default 0
    The first record computed (record 0 ends at step nt1): 0 <= start <= nout.
count : int or None, default None
    Records from start: 0 <= count <= nout - start; None: every record from
    start. Slices of a run give the bits of the whole run.
out : numpy.ndarray, optional
    A writeable C-ordered float64 array (count, ilat, ilg1), of a subclass of
    ndarray too, filled and returned itself; None: a new array.
threads : int, default 1
    Threads that share the records, no more than the CPUs the process may run
    on; the values do not depend on them.
orbit : Orbit, default Orbit.legacy
    The Sun's orbit. The keyword form also takes "legacy" (the default) or
    "almanac", which with year and calendar builds Orbit.almanac(year,
    calendar).
day, gmt, delt : float
    Keyword form: the card's DAY, GMT and DELT (see Card).
nt1, nt3, nout : int
    Keyword form: the steps (see Steps); none has a default.
incday : int, default 1
    Keyword form: the card's INCDAY.
solarc : float, default 0.0
    Keyword form: the card's SOLARC, W m-2 (0 or less: 1370).
year : int, optional
    Keyword form, orbit="almanac": the calendar year of day 1.
calendar : Calendar or str, optional
    Keyword form, orbit="almanac": "365_day" (the default) or
    "proleptic_gregorian".
quantity : {"fso", "cosz", "lit_fraction"}, default "fso"
    What the records hold, each the mean over the record's steps of: "fso",
    S x COSZ, the flux, COSZ counting as 0 at or below 0.001 (the program's
    values); "cosz", COSZ where the program counts it and 0 elsewhere, so that
    fso = S cosz where S is the same for the interval's steps (on the program's
    orbit, within a day); "lit_fraction", the fraction of the steps whose COSZ
    exceeds 0.001.
mean : {"step", "continuous"}, default "step"
    How a record averages over its interval (the nt3 x delt seconds that end at
    its step): "step", over the model steps, each at its instant (the
    program's values); "continuous", the exact time mean over the interval of
    S x max(0, COSZ) without the 0.001 threshold ("cosz": of max(0, COSZ);
    "lit_fraction": the fraction of the interval where COSZ exceeds 0.001),
    integrated over the hour angle in closed form, with the Sun of each day on
    the program's orbit (it moves at midnight) and of each model step's middle
    on the almanac's.

Returns
-------
numpy.ndarray
    float64 (count, ilat, ilg1): record, row from south to north, point from
    0 degrees east, the last point repeating the first; of a set of points
    (count, points). In W m-2; "cosz" and "lit_fraction" are numbers from 0 to
    1. The array is out when given.

Raises
------
Refused
    A run the program refuses, its .code: -1 DELT outside 1 to 86399 seconds,
    -3 an interval that would begin before step 0, -6 steps that do not
    increase, -7 a clock beyond a 64-bit integer.
Unrepresentable
    A value no 64-bit integer or real holds: a card value that is not finite,
    GMT x 3600 or the day of the Sun beyond 64 bits, a flux beyond the largest
    real.
ValueError
    start or count outside the run, an out not as above, an orbit the library
    refuses.
TypeError
    The keyword form without one of day, gmt, delt, nt1, nt3, nout or with its
    run given positionally; the class form with an orbit's name.
KeyboardInterrupt
    Ctrl-C (SIGINT): the call stops between batches of model steps.

Warns
-----
CardWarning
    DAY outside 1 to 366, GMT outside 0 to 24 hours, in the program's words;
    the values are computed all the same.

See Also
--------
Run : the records one at a time.
period : the period the records cover.
cf.drop_repeated : the records without their last column, as CF files hold
    them.

Notes
-----
The call releases the GIL: other Python threads run meanwhile.

Examples
--------
>>> import veldran
>>> grid = veldran.Grid.gaussian(ilat=4, ilg1=9)
>>> card = veldran.Card(day=172, gmt=0, delt=3600, solarc=1361)
>>> steps = veldran.Steps(nt1=6, nt3=6, nout=2)
>>> f = veldran.fso(grid, card, steps)
>>> f.shape
(2, 4, 9)

Record 0 is the mean over the hourly steps from 18:00 of day 171 to 00:00 of
day 172; its northernmost row, point by point from 0 degrees east:

>>> f[0, -1].round(1).tolist()
[75.4, 2.8, 150.6, 523.7, 891.5, 1001.5, 789.1, 378.8, 75.4]

The keyword form, and a slice of the run:

>>> same = veldran.fso(grid, day=172, gmt=0, delt=3600, nt1=6, nt3=6, nout=2,
...                    solarc=1361)
>>> bool((same == f).all())
True
>>> bool((veldran.fso(grid, card, steps, start=1, count=1) == f[1:]).all())
True

The cosine of the zenith angle and the lit fraction of the same steps (record
0 reaches back into day 171, record 1 lies within day 172, where fso = S cosz):

>>> cosz = veldran.fso(grid, card, steps, quantity="cosz")
>>> lit = veldran.fso(grid, card, steps, quantity="lit_fraction")
>>> s = 1361 * veldran.sun(172).rrsq
>>> bool(abs(f[1] - s * cosz[1]).max() < 1e-9), lit[0, -1].round(3).tolist()
(True, [0.5, 0.167, 0.667, 1.0, 1.0, 1.0, 1.0, 1.0, 0.5])

The continuous mean of the same intervals, and how far the hourly steps are
from it (W m-2):

>>> exact = veldran.fso(grid, card, steps, mean="continuous")
>>> float(abs(f - exact).max().round(1))
98.9)doc";

// The example follows one position through three records: next(run) takes record 0, run.next(out)
// takes record 1 and leaves record at 2, the list collects the one that remains, and the last call
// finds none and gives False.
const char* const RUNDOC =
    R"doc(A run record by record, for a caller that wants each record as its interval ends.

Iterating gives each record as a new float64 (ilat, ilg1) array; next(out) fills
the caller's. The records are those of fso, bit for bit.

Parameters
----------
grid : Grid
    The grid.
card : Card
    The program's card: DAY and GMT the instant of step nt1.
steps : Steps
    The output steps: record k ends at model step nt1 + k nt3, for nout
    records.
orbit : Orbit, default Orbit.legacy
    The Sun's orbit.
quantity : {"fso", "cosz", "lit_fraction"}, default "fso"
    What the records hold, as fso's quantity: a radiation scheme calling at
    each of its steps takes "cosz" (and "lit_fraction") on its own clock.
mean : {"step", "continuous"}, default "step"
    As fso's mean: a radiation step takes the continuous mean of "cosz" over
    its own interval.

Attributes
----------
record : int
    The record next gives next, from 0.
nout : int
    Records of the run.

Raises
------
Refused, Unrepresentable, ValueError
    As fso, for a run it refuses.

Warns
-----
CardWarning
    As fso.

Examples
--------
>>> import numpy as np
>>> import veldran
>>> grid = veldran.Grid.gaussian(ilat=4, ilg1=9)
>>> run = veldran.Run(grid, veldran.Card(day=172, gmt=0, delt=3600),
...                   veldran.Steps(nt1=6, nt3=6, nout=3))
>>> next(run).shape
(4, 9)
>>> out = np.empty((4, 9))
>>> run.next(out), run.record
(True, 2)
>>> [r.shape for r in run]
[(4, 9)]
>>> run.next(out)
False)doc";

const char* const RUNNEXTDOC = R"doc(The next record into out.

Parameters
----------
out : numpy.ndarray
    A writeable C-ordered float64 array (ilat, ilg1).

Returns
-------
bool
    True with out filled; False, out untouched, when every record is done.

Raises
------
ValueError
    An out not as above.

Examples
--------
>>> import numpy as np
>>> import veldran
>>> grid = veldran.Grid.gaussian(ilat=4, ilg1=9)
>>> run = veldran.Run(grid, veldran.Card(day=172, gmt=0, delt=3600),
...                   veldran.Steps(nt1=6, nt3=6, nout=1))
>>> out = np.empty((grid.ilat, grid.ilg1))
>>> run.next(out), run.next(out)
(True, False))doc";

// In the example 48 steps of 1800 seconds are one day. The first record ends on day 2 at 0 hours
// and so starts on day 1; the last ends 30 records later, on day 32. 31 whole days give no
// warning.
const char* const PERIODDOC =
    R"doc(The period the output of a run covers, as the program's report gives it.

From day0 at gmt0 hours (the start of the first interval) to day1 at gmt1 (the
end of the last).

Attributes
----------
day0, gmt0 : float
    Day and hours after midnight of the start of the first interval.
day1, gmt1 : float
    Day and hours after midnight of the end of the last interval.
warning : bool
    Whether the program warns that the period is not a whole number of days.
nout : int
    Records of the run.

Examples
--------
>>> import veldran
>>> p = veldran.period(veldran.Card(day=2, gmt=0, delt=1800),
...                    veldran.Steps(nt1=48, nt3=48, nout=31))   # daily means
>>> (p.day0, p.gmt0), (p.day1, p.gmt1), p.warning
((1.0, 0.0), (32.0, 0.0), False))doc";

// In the example the first record ends on day 172 at 0 hours and starts 6 hours before, at 18
// hours of day 171; the second ends at 6 hours of day 172. That is 12 hours in all, not a whole
// number of days, so warning is True.
const char* const PERIODFUNCDOC =
    R"doc(The period the output of a run covers, as the program's report gives it.

Parameters
----------
card : Card
    The program's card: DAY and GMT the instant of step nt1.
steps : Steps
    The output steps.

Returns
-------
Period
    From the start of the first record's interval to the end of the last.

Raises
------
Refused, Unrepresentable
    As fso, for a run it refuses.

Examples
--------
>>> import veldran
>>> p = veldran.period(veldran.Card(day=172, gmt=0, delt=3600),
...                    veldran.Steps(nt1=6, nt3=6, nout=2))
>>> (p.day0, p.gmt0), (p.day1, p.gmt1), p.warning
((171.0, 18.0), (172.0, 6.0), True))doc";

// Day 45.5 in the example is 31 days of January and 14 of February, with half a day for noon. The
// negative result means that apparent solar time is behind mean time.
const char* const SUNDOC = R"doc(The Sun of a day as a run finds it.

Attributes
----------
cosd, sind : float
    Cosine and sine of the Sun's declination.
rrsq : float
    The distance factor: (a / r)^2 sqrt(1 - e^2) on Orbit.legacy and
    Orbit.elements (its mean over a year 1), (1 au / r)^2 on Orbit.almanac.
month : int
    The month, 1 to 12.
eqtime : float
    The equation of time, hours: apparent minus mean solar time (0 but on
    Orbit.almanac).

Examples
--------
>>> import veldran
>>> s = veldran.sun(45.5, veldran.Orbit.almanac(2000))   # noon of 14 February
>>> s.month, round(s.eqtime * 60, 1)   # minutes
(2, -14.2))doc";

// In the example the months January to May hold 151 days, so day 172 is 21 June and month is 6.
const char* const SUNFUNCDOC = R"doc(The Sun of a day as a run finds it.

Parameters
----------
day : float
    Day of the year, 1 January being day 1. On Orbit.legacy and
    Orbit.elements the Sun of the day; on Orbit.almanac that of the instant
    (day 1.5 is noon of 1 January).
orbit : Orbit, default Orbit.legacy
    The orbit.

Returns
-------
Sun

Raises
------
Unrepresentable
    A day no 64-bit integer holds, or one that is not finite.
ValueError
    An orbit the library refuses.

Examples
--------
>>> import veldran
>>> s = veldran.sun(172)
>>> s.month, round(s.sind, 4), round(s.rrsq, 4)
(6, 0.3978, 0.9681))doc";

// The example can be worked by hand: 16 bits give codes 0 to 65535 over the range 0 to 1. 0.25 x
// 65535 = 16383.75 goes to code 16384, and 16384 / 65535 = 0.25000381. The extremes 0 and 1 fall
// on codes exactly and come back unchanged.
const char* const QUANTIZEDOC = R"doc(The values a packed record holds for the given values.

Parameters
----------
values : array_like
    The values, of any shape (float64).
density : int
    The packing density, 0 to 4: 2, 3 and 4 give what codes of 32, 21 or 16
    bits between the extremes of values hold; 0 and 1 the values themselves.

Returns
-------
numpy.ndarray
    float64, the shape of values.

Raises
------
ValueError
    A density outside 0 to 4.
Unrepresentable
    Values whose range exceeds the largest real.

Examples
--------
>>> import numpy as np
>>> import veldran
>>> values = np.array([[0.0, 0.1], [0.25, 1.0]])
>>> veldran.quantize(values, 4)     # codes of 16 bits from 0 to 1
array([[0.        , 0.10000763],
       [0.25000381, 1.        ]])
>>> bool((veldran.quantize(values, 1) == values).all())
True)doc";

const char* const CFDOC = R"doc(The CF metadata of a run, as rec2nc writes it.

What a CF-1.8 file of interval means carries beside the values: the time stamps
and bounds of each record, the coordinates and bounds of the grid, its cell
areas, and the attributes of the file, the coordinates and each field. Times are
seconds from the start of day 1 (00:00 of 1 January of the file's year): a
record is stamped at the middle of the interval it averages, its bounds the
interval's start and end. Imported as ``veldran.cf``.

Routine listings
----------------
name, original
    A field's variable name, and its original_name.
Timeaxis, Interval
    The time axis of a run.
axes, Axes, cellarea
    The coordinates of a grid, its bounds and cell areas.
drop_repeated
    Values without the repeated last column, as CF files hold them.
Attr
    An attribute.)doc";

// For "2 m temp" the blanks become underscores, and the leading digit then calls for the "v".
// "2_m_temp" gives the same result, an example of two fields with one name; a caller who writes
// several fields to one file has to look out for that.
const char* const CFNAMEDOC = R"doc(The variable name of a field.

Blanks at either end aside, "FSO" becomes rsdt; any other name keeps its
letters, digits and underscores, every other character becomes an underscore,
and a name that would not begin with a letter gets a "v" before it ("unnamed"
for a blank name). Two names can map to one.

Parameters
----------
field : str
    The field's name, as a record's NAME holds it.

Returns
-------
str

Examples
--------
>>> import veldran
>>> veldran.cf.name("FSO"), veldran.cf.name("2 m temp")
('rsdt', 'v2_m_temp'))doc";

// The raw string matters here: in an ordinary literal the \x of \xNN would begin an escape
// sequence, and help() would not show it as written.
const char* const CFORIGINALDOC = R"doc(The name of a field as the attribute original_name keeps it.

Parameters
----------
field : str
    The field's name.

Returns
-------
str
    The name, blanks at either end aside, a byte that is not printable ASCII
    (and the backslash) written as \xNN.

Examples
--------
>>> import veldran
>>> print(veldran.cf.original(" FSO  "))
FSO)doc";

// In the example step 12 is 06:00, so record 1 ends at step 24, 12 x 1800 seconds later, at 12:00.
// It starts 12 steps before that, at 06:00, and its middle is 09:00.
const char* const INTERVALDOC =
    R"doc(The interval a record averages, in seconds from the start of day 1.

Attributes
----------
start : float
    Its start: nt3 model steps before its end.
end : float
    Its end, the instant of its model step: whole days of DAY, GMT x 3600 in
    whole seconds, whole seconds of DELT a step (a fractional DAY moves only
    the Sun).
middle : float
    The mean of the two, where a CF file stamps the record.

Examples
--------
>>> import veldran
>>> t = veldran.cf.Timeaxis(veldran.Card(day=1, gmt=6, delt=1800),
...                         veldran.Steps(nt1=12, nt3=12, nout=4))
>>> i = t.record(1)       # hours 6 to 12 of 1 January
>>> i.start / 3600, i.end / 3600, i.middle / 3600
(6.0, 12.0, 9.0))doc";

const char* const ATTRDOC = R"doc(One CF attribute.

Attributes
----------
var : str
    The variable it belongs to; "" for the file.
name : str
    The attribute's name.
value : str or float
    Its value.

Examples
--------
>>> import veldran
>>> t = veldran.cf.Timeaxis(veldran.Card(day=1, gmt=6, delt=1800),
...                         veldran.Steps(nt1=12, nt3=12, nout=4))
>>> [(a.var, a.name, a.value) for a in t.fieldattrs("FSO") if a.name == "units"]
[('rsdt', 'units', 'W m-2')])doc";

// The columns in the example are start, end and middle, in that order. Each record's start is the
// end of the one before, since records follow one another by the same nt3 steps that they average.
const char* const TIMEAXISDOC =
    R"doc(The time axis of a run as its file stamps it, in seconds from the start of day 1.

Parameters
----------
card : Card
    The program's card: DAY and GMT the instant of step nt1.
steps : Steps
    The output steps.

Attributes
----------
nout : int
    Records of the run.

Raises
------
Refused
    A run the program refuses, as fso.
Unrepresentable
    A card value that is not finite, or one the clock cannot hold as a
    64-bit integer.

Examples
--------
>>> import veldran
>>> t = veldran.cf.Timeaxis(veldran.Card(day=1, gmt=6, delt=1800),
...                         veldran.Steps(nt1=12, nt3=12, nout=4))
>>> t.records() / 3600       # start, end and middle of each record, hours
array([[ 0.,  6.,  3.],
       [ 6., 12.,  9.],
       [12., 18., 15.],
       [18., 24., 21.]]))doc";

// Step 18 in the example is 6 steps of 30 minutes after step 12 at 06:00, hence 09:00. The
// interval is still nt3 = 12 steps long, so it starts at 03:00 and overlaps those of records 0 and
// 1.
const char* const TIMEAXISINTERVALDOC = R"doc(The interval that ends at a model step.

Parameters
----------
step : int
    Any model step of the run: a record's, or one between records.

Returns
-------
Interval
    The nt3 model steps that end at step.

Examples
--------
>>> import veldran
>>> t = veldran.cf.Timeaxis(veldran.Card(day=1, gmt=6, delt=1800),
...                         veldran.Steps(nt1=12, nt3=12, nout=4))
>>> i = t.interval(18)    # step 18, 09:00: between records 0 and 1
>>> i.start / 3600, i.end / 3600
(3.0, 9.0))doc";

// Record 3 in the example ends at step 12 + 3 x 12 = 48, which is 36 steps or 18 hours after
// 06:00: hour 24, the end of day 1, written as 24 and not as 0 of the next day.
const char* const TIMEAXISRECORDDOC = R"doc(The interval record k averages.

Parameters
----------
k : int
    The record, 0 to nout - 1; it ends at model step nt1 + k nt3.

Returns
-------
Interval

Raises
------
ValueError
    k outside the run.

Examples
--------
>>> import veldran
>>> t = veldran.cf.Timeaxis(veldran.Card(day=1, gmt=6, delt=1800),
...                         veldran.Steps(nt1=12, nt3=12, nout=4))
>>> t.record(3).end / 3600
24.0)doc";

const char* const TIMEAXISRECORDSDOC = R"doc(Every record's interval.

Returns
-------
numpy.ndarray
    float64 (nout, 3): the start, end and middle of each record's interval, in
    seconds from the start of day 1.

Examples
--------
>>> import veldran
>>> t = veldran.cf.Timeaxis(veldran.Card(day=1, gmt=6, delt=1800),
...                         veldran.Steps(nt1=12, nt3=12, nout=4))
>>> t.records()[0] / 3600
array([0., 6., 3.]))doc";

const char* const TIMEAXISATTRSDOC = R"doc(The attributes of the coordinates and of the file.

Of time, lat, lon and cell_area (and gw), and of the file: the time axis's
calendar is the almanac's on its orbit, 365_day on the others.

Parameters
----------
year : int
    The year whose 1 January the times count from.
gw : bool, default False
    Whether the file holds the Gaussian weights gw.
source, history : str, default ""
    The file's attributes source and history.
npack : float, default 0.0
    The packing density of the source records.
orbit : Orbit, default Orbit.legacy
    The orbit of the run, which the attributes name.

Returns
-------
list of Attr

Raises
------
ValueError
    An orbit the library refuses.

Examples
--------
>>> import veldran
>>> t = veldran.cf.Timeaxis(veldran.Card(day=1, gmt=6, delt=1800),
...                         veldran.Steps(nt1=12, nt3=12, nout=4))
>>> [a.value for a in t.attrs(2001) if a.var == "time" and a.name in ("units", "calendar")]
['seconds since 2001-01-01 00:00:00', '365_day'])doc";

const char* const TIMEAXISFIELDATTRSDOC =
    R"doc(The attributes of a field's variable, cf.name(field).

Parameters
----------
field : str
    The field's name ("FSO": rsdt, with its standard name and units).

Returns
-------
list of Attr

Examples
--------
>>> import veldran
>>> t = veldran.cf.Timeaxis(veldran.Card(day=1, gmt=6, delt=1800),
...                         veldran.Steps(nt1=12, nt3=12, nout=4))
>>> {a.name: a.value for a in t.fieldattrs("FSO")}["cell_methods"]
'time: mean (interval: 1800 s)')doc";

// In the example the points lie 45 degrees apart and the bounds half of that to either side, so
// the first cell begins at -22.5 and not at 337.5. The outer rows reach to the poles, which is why
// the areas add up to the whole sphere.
const char* const AXESDOC = R"doc(The coordinates of a grid as CF files carry them.

Attributes
----------
lat : numpy.ndarray
    Latitudes, degrees north, south to north (float64, ilat).
lat_bnds : numpy.ndarray
    Their bounds (float64, (ilat, 2)).
lon : numpy.ndarray
    Longitudes without the repeated last column, degrees east (float64,
    ilg1 - 1).
lon_bnds : numpy.ndarray
    Their bounds (float64, (ilg1 - 1, 2)).
cell_area : numpy.ndarray
    The area of each cell, m2 (float64, (ilat, ilg1 - 1)), on a sphere of
    radius metres; ValueError for axes made without areas.
radius : float
    The radius of the sphere, metres.

Examples
--------
>>> import math
>>> import veldran
>>> a = veldran.cf.axes(veldran.Grid.gaussian(ilat=4, ilg1=9))
>>> a.lat_bnds[[0, -1]].round(2).tolist()   # the bounds of the outer rows
[[-90.0, -40.7], [40.7, 90.0]]
>>> round(a.cell_area.sum() / (4 * math.pi * a.radius ** 2), 12)   # the sphere
1.0)doc";

// The example's 9 points a row become 8 longitudes, and the cell areas have the shape (4, 8) and
// not the grid's (4, 9); values need their last column dropped before they match.
const char* const AXESFUNCDOC =
    R"doc(The coordinates of a grid, their bounds and its cell areas, as CF files carry them.

Parameters
----------
grid : Grid
    A Gaussian grid, or one of latitudes increasing from south to north.
withareas : bool, default True
    Whether to compute the cell areas (cell_area).

Returns
-------
Axes

Raises
------
ValueError
    A grid of latitudes that do not increase.

Examples
--------
>>> import veldran
>>> a = veldran.cf.axes(veldran.Grid.gaussian(ilat=4, ilg1=9))
>>> a.lon
array([  0.,  45.,  90., 135., 180., 225., 270., 315.])
>>> a.lon_bnds[0], a.cell_area.shape
(array([-22.5,  22.5]), (4, 8)))doc";

const char* const CELLAREADOC = R"doc(The area of each cell of a row of a Gaussian grid, m2.

What cf.axes gives the row's cells.

Parameters
----------
w : float
    The row's Gaussian weight.
ilg1 : int
    Points a row + 1, at least 2: the last point repeats the first.

Returns
-------
float
    m2, on the sphere of Axes.radius.

Raises
------
ValueError
    ilg1 below 2.

Examples
--------
>>> import veldran
>>> grid = veldran.Grid.gaussian(ilat=4, ilg1=9)
>>> veldran.cf.cellarea(grid.weights[0], 9) == veldran.cf.axes(grid).cell_area[0, 0]
True)doc";

// The last example quotes the message built in droprepeated for 8 points against ilg1 = 9; the two
// have to change together.
const char* const DROPREPEATEDDOC =
    R"doc(Values without the repeated last column, as CF files hold them.

A grid's rows hold ilg1 points, the last (at 360 degrees) repeating the first;
a CF file's longitudes (cf.axes) stop before it. The last column is the first's
longitude and equals its values to rounding, not bit for bit, and is not
compared: give the grid to check that the last axis holds its ilg1 points (a
second call would drop a real column).

Parameters
----------
values : numpy.ndarray
    An array whose last axis is a row of points, the last repeating the first:
    what fso, Run or quantize give.
grid : Grid, optional
    The grid of values: the last axis must hold its ilg1 points.

Returns
-------
numpy.ndarray
    values[..., :-1], a view of values (of its class).

Raises
------
ValueError
    A last axis of fewer than 2 points, or not the grid's ilg1.

Examples
--------
>>> import veldran
>>> grid = veldran.Grid.gaussian(ilat=4, ilg1=9)
>>> f = veldran.fso(grid, day=172, gmt=0, delt=3600, nt1=6, nt3=6, nout=2)
>>> veldran.cf.drop_repeated(f, grid).shape
(2, 4, 8)
>>> veldran.cf.drop_repeated(f[..., :-1], grid)
Traceback (most recent call last):
    ...
ValueError: the last axis holds 8 points, not the grid's ilg1 = 9 (its points a row + 1))doc";

}  // namespace

// Runs once, at import. The order matters: pybind11 converts a default argument when the function
// is defined, so Calendar and Orbit have to be registered before any def that uses
// Calendar::noleap or Orbit::legacy as a default. Classes come before the functions that take or
// return them also so that signatures in help() show Python names.
PYBIND11_MODULE(_veldran, m) {
  m.doc() = MODULEDOC;

  // Static, because the translator below is a lambda without captures and may name only objects of
  // static duration; it also has to outlive this function, as exceptions are translated long after
  // the import. Constructing it adds Refused to the module, as a subclass of ValueError.
  static py::exception<veldran::Refused> refused(m, "Refused", PyExc_ValueError);
  // Set as an attribute because the constructor above is given no docstring.
  refused.attr("__doc__") = R"doc(A run the program refuses (a ValueError).

Attributes
----------
code : int
    The program's termination code: -1 DELT outside 1 to 86399 seconds, -3 an
    interval that would begin before step 0, -5 a grid of fewer than 2 rows or
    2 points a row, or beyond the library's limits, -6 steps that do not
    increase, -7 a clock that leaves the range of a 64-bit integer.

Notes
-----
Its text is the listing line the program writes, or what the code means where
it writes none.

Examples
--------
>>> import veldran
>>> try:
...     veldran.Grid.gaussian(ilat=1, ilg1=9)
... except veldran.Refused as e:
...     print(e.code)
-5)doc";
  // Static for the same reason as refused. Its base is OverflowError, which is no ValueError, so
  // Python code that catches ValueError does not catch this one.
  static py::exception<veldran::Unrepresentable> unrepresentable(m, "Unrepresentable",
                                                                 PyExc_OverflowError);
  unrepresentable.attr("__doc__") = R"doc(A value the computation cannot hold (an OverflowError).

A value no 64-bit integer holds where the program needs one (GMT x 3600, the
day of the Sun), a value that is not finite, a flux or a range of values beyond
the largest real (where the program traps: a SOLARC of 1.7E308, say), a card
field holding characters beyond ASCII, or an instant beyond the years -32767 to
32767 on the almanac's orbit.

Examples
--------
>>> import veldran
>>> try:
...     veldran.sun(1e19)
... except veldran.Unrepresentable:
...     print("no 64-bit day")
no 64-bit day)doc";
  // Made through the C API so as to give a docstring and UserWarning as its base in one call. The
  // name must hold a dot: what stands before it becomes the class's __module__. The reference
  // returned is kept in cardwarning for the life of the process.
  cardwarning = PyErr_NewExceptionWithDoc(
      "veldran.CardWarning",
      "What the program says of a card it reads all the same (a UserWarning).\n\n"
      "DAY outside 1 to 366, GMT outside 0 to 24 hours; and of a card line, digits\n"
      "outside its fields or blanks inside one. The run is computed all the same.\n\n"
      "Examples\n"
      "--------\n"
      ">>> import warnings\n"
      ">>> import veldran\n"
      ">>> grid = veldran.Grid.gaussian(ilat=4, ilg1=9)\n"
      ">>> with warnings.catch_warnings(record=True) as said:\n"
      "...     warnings.simplefilter(\"always\")\n"
      "...     f = veldran.fso(grid, day=400, gmt=0, delt=3600, nt1=6, nt3=6, nout=2)\n"
      ">>> [str(w.message) for w in said]\n"
      "['DAY 400 is outside 1 to 366']",
      PyExc_UserWarning, nullptr);
  // On failure the C API returns null with a Python exception set; throwing it makes the import
  // fail with that exception, and warn() can rely on a pointer that is not null.
  if (cardwarning == nullptr) throw py::error_already_set();
  // Borrowing adds a reference for the module and leaves the one cardwarning holds, so warn()
  // still has a live class if the module's attribute is deleted or replaced.
  m.attr("CardWarning") = py::reinterpret_borrow<py::object>(cardwarning);
  // pybind11 hands each C++ exception that leaves a binding to its translators in turn. Whatever
  // is not caught here is rethrown out of the lambda and goes to the next, down to pybind11's own,
  // where std::invalid_argument becomes ValueError.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      // Rethrowing is the only way to learn the type held by an exception_ptr. The test is needed
      // because rethrowing a null pointer is undefined.
      if (p) std::rethrow_exception(p);
    } catch (const veldran::Refused& e) {
      // An instance is built by hand because Python code reads .code from it, and setting an error
      // from a text alone would leave the attribute out. refused is viewed as a plain object for
      // this, since the call operator of py::exception sets an error and returns no instance.
      py::object x = py::reinterpret_borrow<py::object>(refused.ptr())(e.what());
      x.attr("code") = e.code();
      // Takes its own references to the class and the instance, so x may go out of scope right
      // after. The GIL is held, as it is whenever a translator runs.
      PyErr_SetObject(refused.ptr(), x.ptr());
    } catch (const veldran::Unrepresentable& e) {
      // The text is all there is to pass on, so py::exception's call operator is enough here.
      unrepresentable(e.what());
    }
  });

  // No constructor is bound, so Python can make a Grid only through the three static functions.
  // gaussian and latitudes are each bound twice, and pybind11 tries overloads in the order of
  // definition: the real one has to come first, the catch-all that explains the mistake second.
  py::class_<veldran::Grid>(m, "Grid", GRIDDOC)
      .def_static("gaussian", &veldran::Grid::gaussian, py::kw_only(), py::arg("ilat"),
                  py::arg("ilg1"), GAUSSIANDOC)
      .def_static(
          "gaussian",
          [](const py::object&, const py::args&, const py::kwargs&) -> veldran::Grid {
            // Reached when the keyword overload did not match and there is at least one positional
            // argument, as in Grid.gaussian(96, 193). A call with keywords alone but one missing
            // matches neither overload and gets pybind11's own TypeError.
            positional(
                "Grid.gaussian() takes its sizes as keywords: Grid.gaussian(ilat=ROWS, "
                "ilg1=POINTS_A_ROW + 1), as Grid.gaussian(ilat=96, ilg1=193)");
          },
          "A positional call: raises TypeError, the sizes being keywords.")
      .def_static(
          "latitudes",
          [](Array lat, int ilg1) {
            // Array converts lists and other number types to float64, of any number of axes. The
            // test is needed because size() counts all elements: a (2, 3) array would pass for 6
            // rows.
            if (lat.ndim() != 1)
              throw std::invalid_argument(
                  "lat_deg must be one-dimensional, the latitudes of the rows");
            // The span points into lat, which holds the converted array until the call returns.
            // The values and their number go to the library as they are, with no check of range or
            // order here.
            return veldran::Grid::latitudes({lat.data(), static_cast<std::size_t>(lat.size())},
                                            ilg1);
          },
          py::arg("lat_deg"), py::kw_only(), py::arg("ilg1"), LATITUDESDOC)
      .def_static(
          "latitudes",
          [](const py::object&, const py::object&, const py::args&,
             const py::kwargs&) -> veldran::Grid {
            // The first two parameters take the latitudes and a positional ilg1, so
            // Grid.latitudes(lats, 145) ends here, while Grid.latitudes(lats, ilg1=145) is taken
            // by the overload before.
            positional(
                "Grid.latitudes() takes ilg1 as a keyword: Grid.latitudes(lat_deg, "
                "ilg1=POINTS_A_ROW + 1), as Grid.latitudes(numpy.linspace(-90, 90, 73), "
                "ilg1=145)");
          },
          "A call with ilg1 positional: raises TypeError, ilg1 being a keyword.")
      .def_static(
          "points",
          [](Array lat, Array lon) {
            // As for latitudes, a two-dimensional mesh would otherwise be read as one long list.
            // Each array is passed with its own length, so a difference between the two is left
            // for the library to judge.
            if (lat.ndim() != 1 || lon.ndim() != 1)
              throw std::invalid_argument(
                  "lat_deg and lon_deg must be one-dimensional, a latitude and a longitude a "
                  "point");
            return veldran::Grid::points({lat.data(), static_cast<std::size_t>(lat.size())},
                                         {lon.data(), static_cast<std::size_t>(lon.size())});
          },
          py::arg("lat_deg"), py::arg("lon_deg"), POINTSDOC)
      .def_readonly_static("MAXGAUSS", &veldran::Grid::MAXGAUSS, "Rows of a grid at most.")
      .def_property_readonly("ilat", &veldran::Grid::ilat,
                             "Rows, south to north (0 for a set of points).")
      .def_property_readonly("ilg1", &veldran::Grid::ilg1,
                             "Points a row + 1, the last point repeating the first (0 for a set "
                             "of points).")
      .def_property_readonly("pointset", &veldran::Grid::pointset,
                             "Whether the grid is a set of points: one value a point a record.")
      .def_property_readonly("size", &veldran::Grid::size,
                             "Values a record: ilat x ilg1, or the points of a set.")
      .def_property_readonly(
          "lat", [](const veldran::Grid& g) { return copy(g.lat()); },
          "Latitude of each row (south to north, float64, ilat) or point (float64, size), "
          "degrees north.")
      .def_property_readonly(
          "lon", [](const veldran::Grid& g) { return copy(g.lon()); },
          "Longitude of each point, degrees east: of a row 0 to 360, the last 360 (float64, "
          "ilg1); of a set of points as given (float64, size).")
      .def_property_readonly(
          "weights", [](const veldran::Grid& g) { return copy(g.weights()); },
          "Gaussian weight of each row, summing to 2 (float64, ilat); empty for a grid of "
          "latitudes or a set of points.")
      .def_property_readonly(
          "sinl", [](const veldran::Grid& g) { return copy(g.sinl()); },
          "Sine of each row's or point's latitude (float64, ilat or size).")
      .def_property_readonly(
          "cosl", [](const veldran::Grid& g) { return copy(g.cosl()); },
          "Cosine of each row's or point's latitude (float64, ilat or size), 0 at a pole.")
      .def("__repr__", [](const veldran::Grid& g) {
        // A set of points has no rows to show, its ilat and ilg1 being 0, so its number of values
        // stands in their place.
        if (g.pointset()) return "<veldran.Grid " + std::to_string(g.size()) + " points>";
        // The second number is ilg1, the repeated point included, as the caller gave it.
        return "<veldran.Grid " + std::to_string(g.ilat()) + " rows x " + std::to_string(g.ilg1()) +
               " points>";
      });

  // Members can be set from Python, so a Card may change after use; each call reads the card as it
  // is at that moment.
  py::class_<veldran::Card>(m, "Card", CARDDOC)
      .def(py::init([](double day, double gmt, double delt, long incday, double solarc) {
             // Only stores the values: a delt of 0 or a day of 400 makes a Card without complaint,
             // and the refusal or warning comes from the call that uses it. The order is that of
             // the struct's members.
             return veldran::Card{day, gmt, delt, incday, solarc};
           }),
           py::arg("day"), py::arg("gmt"), py::arg("delt"), py::arg("incday") = 1,
           py::arg("solarc") = 0.0)
      .def_readwrite("day", &veldran::Card::day,
                     "DAY: day of the year of step nt1 (1 January is day 1).")
      .def_readwrite("gmt", &veldran::Card::gmt, "GMT: hours after midnight of step nt1.")
      .def_readwrite("delt", &veldran::Card::delt,
                     "DELT: the model step, seconds (1 to 86399 whole seconds).")
      .def_readwrite("incday", &veldran::Card::incday,
                     "INCDAY: 0 holds one day; otherwise the day advances at midnight.")
      .def_readwrite("solarc", &veldran::Card::solarc,
                     "SOLARC: the solar constant, W m-2 (0 or less: 1370).")
      .def("__eq__",
           [](const veldran::Card& a, const veldran::Card& b) {
             // Compares the numbers exactly, so a Card with a NaN in it does not equal itself.
             // Defining __eq__ without __hash__ makes pybind11 set __hash__ to None: Cards cannot
             // be dictionary keys, which suits an object that can change.
             return a.day == b.day && a.gmt == b.gmt && a.delt == b.delt && a.incday == b.incday &&
                    a.solarc == b.solarc;
           })
      .def("__repr__",
           [](const veldran::Card& c) {
             // Python's own format with !r gives the shortest text that reads back as the same
             // double, 1361.0; std::to_string would print 1361.000000 and lose digits of a small
             // value. The result is an expression that makes an equal Card.
             return py::str(
                        "veldran.Card(day={!r}, gmt={!r}, delt={!r}, incday={!r}, "
                        "solarc={!r})")
                 .format(c.day, c.gmt, c.delt, c.incday, c.solarc);
           })
      .def(py::pickle(
          [](const veldran::Card& c) {
            // The order of this tuple is the format of the pickle, and the function below reads it
            // by position: the two have to change together, and a change makes earlier pickles
            // unreadable or, worse, read into other members.
            return py::make_tuple(c.day, c.gmt, c.delt, c.incday, c.solarc);
          },
          [](const py::tuple& t) {
            return veldran::Card{t[0].cast<double>(), t[1].cast<double>(), t[2].cast<double>(),
                                 t[3].cast<long>(), t[4].cast<double>()};
          }));
  m.def(
      "readcard",
      [](const std::string& line) {
        // The fields are read first, so a line that cannot be read raises before any warning is
        // issued.
        const veldran::Card c = veldran::readcard(line);
        // What the program says of the line itself; of the values, fso and Run say it.
        std::vector<std::string> said = veldran::cardwarnings(line, c);
        // Cuts the remarks on the values off the end of the list. It relies on cardwarnings
        // putting the remarks on the line first and those on the values last: with 3 texts in all,
        // 1 of them on the values, the first 2 are kept. Were the order changed in the library,
        // the wrong ones would be issued here.
        said.resize(said.size() - veldran::cardwarnings("", c).size());
        // Under a filter that turns warnings into errors this throws, and the caller gets no Card.
        warn(said);
        return c;
      },
      py::arg("line"), READCARDDOC);

  py::class_<veldran::Steps>(m, "Steps", STEPSDOC)
      .def(py::init([](std::int64_t nt1, std::int64_t nt3, std::int64_t nout) {
             // Stores the numbers unchecked, like Card: nt3 = 0 or nt1 below nt3 is refused only
             // by the call that computes something from them.
             return veldran::Steps{nt1, nt3, nout};
           }),
           py::arg("nt1"), py::arg("nt3"), py::arg("nout"))
      .def_static("records", &veldran::Steps::records, py::arg("first"), py::arg("second"),
                  py::arg("last"), RECORDSDOC)
      .def_readwrite("nt1", &veldran::Steps::nt1,
                     "The model step at which record 0 ends: the step of the card's DAY and GMT.")
      .def_readwrite("nt3", &veldran::Steps::nt3, "Model steps a record.")
      .def_readwrite("nout", &veldran::Steps::nout, "Records of the run, its total.")
      .def("__eq__",
           [](const veldran::Steps& a, const veldran::Steps& b) {
             // Equality is of the three numbers and not of the records selected; with __eq__
             // alone, a Steps has no hash either.
             return a.nt1 == b.nt1 && a.nt3 == b.nt3 && a.nout == b.nout;
           })
      .def("__repr__",
           [](const veldran::Steps& s) {
             // std::to_string serves here because the members are integers and print without loss.
             return "veldran.Steps(nt1=" + std::to_string(s.nt1) +
                    ", nt3=" + std::to_string(s.nt3) + ", nout=" + std::to_string(s.nout) + ")";
           })
      .def(py::pickle([](const veldran::Steps& s) { return py::make_tuple(s.nt1, s.nt3, s.nout); },
                      [](const py::tuple& t) {
                        // Read by position in the order nt1, nt3, nout, as the function before
                        // wrote them; all three are integers, so a swapped order would pass
                        // unnoticed.
                        return veldran::Steps{t[0].cast<std::int64_t>(), t[1].cast<std::int64_t>(),
                                              t[2].cast<std::int64_t>()};
                      }));

  // Registered ahead of Orbit, whose almanac() has an enumerator as a default argument.
  py::enum_<veldran::Calendar>(m, "Calendar", CALENDARDOC)
      .value("noleap", veldran::Calendar::noleap)
      .value("proleptic_gregorian", veldran::Calendar::proleptic_gregorian);

  // Kept in a variable because the class is needed twice more: as the scope that Kind is nested
  // in, and to receive the attribute legacy once its definition is complete.
  py::class_<veldran::Orbit> orbitclass(m, "Orbit", ORBITDOC);
  py::enum_<veldran::Orbit::Kind>(
      orbitclass, "Kind",
      "Which orbit an Orbit is.\n\n"
      "Attributes\n"
      "----------\n"
      "legacy\n"
      "    Orbit.legacy, the program's.\n"
      "elements\n"
      "    Orbit.elements: the program's formula, other elements.\n"
      "almanac\n"
      "    Orbit.almanac: the Astronomical Almanac's Sun.\n\n"
      "Examples\n"
      "--------\n"
      ">>> import veldran\n"
      ">>> veldran.Orbit.almanac(2000).kind == veldran.Orbit.Kind.almanac\n"
      "True")
      .value("legacy", veldran::Orbit::Kind::legacy)
      .value("elements", veldran::Orbit::Kind::elements)
      .value("almanac", veldran::Orbit::Kind::almanac);
  // No constructor is bound and the members are read-only, so an Orbit cannot change once made.
  // That matters for Orbit.legacy, a single object that all Python code shares.
  orbitclass
      .def_static("elements", &veldran::Orbit::elements, py::arg("eccentricity"),
                  py::arg("obliquity"), py::arg("perihelion"), ELEMENTSDOC)
      .def_static(
          "almanac",
          [](long year, const py::object& calendar) {
            // Accepts an enumerator or a CF name through calendarof, the same function the keyword
            // form of fso uses, so both take the same names.
            return veldran::Orbit::almanac(year, calendarof(calendar));
          },
          py::arg("year"), py::arg("calendar") = veldran::Calendar::noleap, ALMANACDOC)
      .def_readonly("kind", &veldran::Orbit::kind, "Which orbit: legacy, elements or almanac.")
      .def_readonly("eccentricity", &veldran::Orbit::eccentricity,
                    "The eccentricity of Orbit.elements; 0 otherwise.")
      .def_readonly("obliquity", &veldran::Orbit::obliquity,
                    "The obliquity of Orbit.elements, degrees; 0 otherwise.")
      .def_readonly("perihelion", &veldran::Orbit::perihelion,
                    "The longitude of perihelion of Orbit.elements, degrees; 0 otherwise.")
      .def_readonly("year", &veldran::Orbit::year,
                    "The calendar year of day 1 of Orbit.almanac; 1 otherwise.")
      .def_readonly("calendar", &veldran::Orbit::calendar, "The calendar of Orbit.almanac.")
      .def("__eq__",
           [](const veldran::Orbit& a, const veldran::Orbit& b) {
             // All six fields are compared whatever the kind. Fields that a kind does not use hold
             // fixed values, so two almanac orbits are equal exactly when their year and calendar
             // are.
             return a.kind == b.kind && a.eccentricity == b.eccentricity &&
                    a.obliquity == b.obliquity && a.perihelion == b.perihelion &&
                    a.year == b.year && a.calendar == b.calendar;
           })
      // Pickled as its fields, so that dask can send a run's orbit to its workers.
      .def(py::pickle(
          [](const veldran::Orbit& o) {
            // The enums go in as plain integers, so a pickle does not depend on the Python enum
            // classes but does depend on the enumerators' values. Orbit.almanac(2000,
            // "proleptic_gregorian") gives (2, 0.0, 0.0, 0.0, 2000, 1).
            return py::make_tuple(static_cast<int>(o.kind), o.eccentricity, o.obliquity,
                                  o.perihelion, o.year, static_cast<int>(o.calendar));
          },
          [](const py::tuple& t) {
            // Every field is set from the tuple, so nothing of the default orbit remains. The
            // positions match those written above; a new field needs a place in both functions and
            // in __eq__.
            veldran::Orbit o;
            o.kind = static_cast<veldran::Orbit::Kind>(t[0].cast<int>());
            o.eccentricity = t[1].cast<double>();
            o.obliquity = t[2].cast<double>();
            o.perihelion = t[3].cast<double>();
            o.year = t[4].cast<long>();
            o.calendar = static_cast<veldran::Calendar>(t[5].cast<int>());
            return o;
          }))
      .def("__repr__", [](const veldran::Orbit& o) -> std::string {
        // Each branch gives the Python expression that makes an equal orbit, showing just the
        // fields its kind uses.
        switch (o.kind) {
          case veldran::Orbit::Kind::elements:
            // !r keeps all digits of the elements, so that the printed text gives back the same
            // doubles.
            return py::str("veldran.Orbit.elements({!r}, {!r}, {!r})")
                .format(o.eccentricity, o.obliquity, o.perihelion);
          case veldran::Orbit::Kind::almanac:
            // The calendar is written out even when it is the default, so the text says which days
            // are meant. With two calendars a choice between two texts is enough; a third would
            // need its own.
            return "veldran.Orbit.almanac(" + std::to_string(o.year) +
                   (o.calendar == veldran::Calendar::noleap
                        ? ", veldran.Calendar.noleap)"
                        : ", veldran.Calendar.proleptic_gregorian)");
          // Left for legacy, which has no parameters to show.
          default:
            return "veldran.Orbit.legacy";
        }
      });
  // Can only be set once the class is registered, since the C++ value has to be converted to a
  // Python Orbit. It comes before the functions below, whose default orbit is printed in their
  // signatures by the __repr__ just defined.
  orbitclass.attr("legacy") = veldran::Orbit::legacy;

  // Two forms of one call: the docstring follows both signatures.
  m.def("fso", &fso, py::arg("grid"), py::arg("card"), py::arg("steps"), py::arg("start") = 0,
        py::arg("count") = py::none(), py::arg("out") = py::none(), py::arg("threads") = 1,
        py::arg("orbit") = veldran::Orbit::legacy, py::arg("quantity") = "fso",
        py::arg("mean") = "step");
  // The second overload, tried when the class form does not match: a call with day= and no card
  // fails the first for want of card and steps. Everything after grid is keyword-only, so numbers
  // given by position match neither form and raise a TypeError instead of being taken in a wrong
  // order.
  m.def(
      "fso",
      [](const veldran::Grid& grid, double day, double gmt, double delt, std::int64_t nt1,
         std::int64_t nt3, std::int64_t nout, long incday, double solarc, std::int64_t start,
         std::optional<std::int64_t> count, const py::object& out, int threads,
         const py::object& orbit, std::optional<long> year, const py::object& calendar,
         const std::string& quantity, const std::string& mean) {
        // Builds a Card and Steps and calls the same function as the class form, so both give the
        // same values. The orbit is made before fso is entered, so a wrong orbit, year or calendar
        // is reported ahead of a wrong quantity or mean.
        return fso(grid, {day, gmt, delt, incday, solarc}, {nt1, nt3, nout}, start, count, out,
                   threads, orbitof(orbit, year, calendar), quantity, mean);
      },
      py::arg("grid"), py::kw_only(), py::arg("day"), py::arg("gmt"), py::arg("delt"),
      py::arg("nt1"), py::arg("nt3"), py::arg("nout"), py::arg("incday") = 1,
      py::arg("solarc") = 0.0, py::arg("start") = 0, py::arg("count") = py::none(),
      py::arg("out") = py::none(), py::arg("threads") = 1, py::arg("orbit") = "legacy",
      py::arg("year") = py::none(), py::arg("calendar") = py::none(), py::arg("quantity") = "fso",
      py::arg("mean") = "step", FSODOC);
  // For veldran.xr: the keyword form's card, steps and orbit, built as fso builds them.
  m.def("_keywords", &keywords, py::arg("day"), py::arg("gmt"), py::arg("delt"), py::arg("nt1"),
        py::arg("nt3"), py::arg("nout"), py::arg("incday") = 1, py::arg("solarc") = 0.0,
        py::arg("orbit") = "legacy", py::arg("year") = py::none(),
        py::arg("calendar") = py::none());

  // Python's Run is the Cursor, the library's Run together with the shape of its records, so that
  // the bindings can make arrays of the right shape.
  py::class_<Cursor>(m, "Run", RUNDOC)
      .def(py::init([](const veldran::Grid& grid, const veldran::Card& card,
                       const veldran::Steps& steps, const veldran::Orbit& orbit,
                       const std::string& quantity, const std::string& mean) {
             // The order is that of fso: names first, then the card's warnings, then the library,
             // which may still refuse the run. A refused run can therefore have warned already.
             const veldran::Quantity q = quantityof(quantity);
             const veldran::Mean how = meanof(mean);
             // Said once, when the run is made; stepping through the records does not repeat it.
             warn(veldran::cardwarnings("", card));
             // The members are filled in the order Cursor declares them. No record is asked for
             // here; that starts with the first next.
             return Cursor{veldran::Run(grid, card, steps, orbit, q, how), recordshape(grid),
                           grid.size()};
           }),
           py::arg("grid"), py::arg("card"), py::arg("steps"),
           py::arg("orbit") = veldran::Orbit::legacy, py::arg("quantity") = "fso",
           py::arg("mean") = "step")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__",
           [](Cursor& c) {
             // A new array for each record, so that records a caller keeps, as list(run) does, are
             // not overwritten by later ones. Since __iter__ returns the object itself, a second
             // loop goes on where the first stopped and does not start again.
             Records a(c.shape);
             // StopIteration is how Python learns that the records are done; the array just made
             // is dropped unfilled. The record is computed with the GIL held, unlike in fso.
             if (!c.run.next({a.mutable_data(), c.size})) throw py::stop_iteration();
             return a;
           })
      .def(
          "next",
          [](Cursor& c, const py::object& out) {
            // Checked before the run advances, so an out of the wrong shape raises without using
            // up a record: the caller can try again with another array.
            Records a = outof(out, c.shape);
            // The library's answer is passed on as a bool, where iteration would raise
            // StopIteration: the caller keeps one array and loops while this is true.
            return c.run.next({a.mutable_data(), c.size});
          },
          py::arg("out"), RUNNEXTDOC)
      .def_property_readonly(
          "record", [](const Cursor& c) { return c.run.record(); },
          "The record next gives next, from 0.")
      .def_property_readonly(
          "nout", [](const Cursor& c) { return c.run.nout(); }, "Records of the run.");

  // Read-only and without a constructor: a Period is a result of period(), not something to fill
  // in.
  py::class_<veldran::Period>(m, "Period", PERIODDOC)
      .def_readonly("day0", &veldran::Period::day0, "Day of the start of the first interval.")
      .def_readonly("gmt0", &veldran::Period::gmt0,
                    "Hours after midnight of the start of the first interval.")
      .def_readonly("day1", &veldran::Period::day1, "Day of the end of the last interval.")
      .def_readonly("gmt1", &veldran::Period::gmt1,
                    "Hours after midnight of the end of the last interval.")
      .def_readonly("warning", &veldran::Period::warning,
                    "Whether the program warns that the period is not a whole number of days.")
      .def_readonly("nout", &veldran::Period::nout, "Records of the run.");
  // Bound directly, without a call to warn(): a card with an unusual DAY gives its period in
  // silence, and a run the library refuses raises through the translator.
  m.def("period", &veldran::period, py::arg("card"), py::arg("steps"), PERIODFUNCDOC);

  // Like Period, a plain result. It holds what sun() found for one day and keeps no link to the
  // orbit it came from.
  py::class_<veldran::Sun>(m, "Sun", SUNDOC)
      .def_readonly("cosd", &veldran::Sun::cosd, "Cosine of the declination.")
      .def_readonly("sind", &veldran::Sun::sind, "Sine of the declination.")
      .def_readonly("rrsq", &veldran::Sun::rrsq,
                    "The distance factor: (a/r)^2 sqrt(1 - e^2), or (1 au / r)^2 on the almanac's "
                    "orbit.")
      .def_readonly("month", &veldran::Sun::month, "The month, 1 to 12.")
      .def_readonly("eqtime", &veldran::Sun::eqtime,
                    "The equation of time, hours (apparent minus mean solar time).");
  // The default orbit is converted and printed at this point, which is possible because Orbit and
  // its __repr__ are registered above.
  m.def("sun", &veldran::sun, py::arg("day"), py::arg("orbit") = veldran::Orbit::legacy,
        SUNFUNCDOC);

  m.def(
      "quantize",
      [](Array values, int density) {
        // values arrives in C order, converted and copied if need be, and is seen by the library
        // as one flat run of numbers. The extremes that the codes span are those of the whole
        // array: to get what separately packed records hold, quantize them one at a time and not
        // as (count, ilat, ilg1).
        const auto q =
            veldran::quantize({values.data(), static_cast<std::size_t>(values.size())}, density);
        // The flat result gets back the shape of the input. An array without axes gives an empty
        // list of lengths and so a result without axes, holding its one value.
        py::array_t<double> a(
            std::vector<py::ssize_t>(values.shape(), values.shape() + values.ndim()));
        // Both sides are in C order, so each value returns to its own place.
        std::copy(q.begin(), q.end(), a.mutable_data());
        return a;
      },
      py::arg("values"), py::arg("density"), QUANTIZEDOC);

  // ---- the CF metadata ----
  py::module_ cf = m.def_submodule("cf", CFDOC);
  // Bound as it stands. It is one-way: the name given to the file loses characters, and original,
  // next, keeps what is needed to recognise the field.
  cf.def("name", &veldran::cf::name, py::arg("field"), CFNAMEDOC);
  cf.def("original", &veldran::cf::original, py::arg("field"), CFORIGINALDOC);
  // Registered before Timeaxis, whose interval and record return it. The three times are members
  // computed by the library, so middle is not worked out again on each access.
  py::class_<veldran::cf::Interval>(cf, "Interval", INTERVALDOC)
      .def_readonly("start", &veldran::cf::Interval::start,
                    "Its start, seconds from the start of day 1.")
      .def_readonly("end", &veldran::cf::Interval::end,
                    "Its end, the instant of its model step, seconds from the start of day 1.")
      .def_readonly("middle", &veldran::cf::Interval::middle,
                    "The mean of start and end, seconds from the start of day 1.");
  // Read-only, made by attrs and fieldattrs. var groups them: a writer picks out the attributes of
  // one variable by comparing it.
  py::class_<veldran::cf::Attr>(cf, "Attr", ATTRDOC)
      .def_readonly("var", &veldran::cf::Attr::var,
                    "The variable the attribute belongs to; \"\" for the file.")
      .def_readonly("name", &veldran::cf::Attr::name, "The attribute's name.")
      .def_property_readonly(
          "value",
          [](const veldran::cf::Attr& a) {
            // isreal says which of the two members holds the value. Both branches are turned into
            // py::object because the conditional needs one type. A number stays a float, so that a
            // file writer stores it as a number and not as text.
            return a.isreal ? py::object(py::float_(a.real)) : py::object(py::str(a.text));
          },
          "Its value, a str or a float.");
  // Takes the same Card and Steps as fso, so its stamps belong to the records of that call. Card
  // warnings are not issued here; the call that computes the values gives them.
  py::class_<veldran::cf::Timeaxis>(cf, "Timeaxis", TIMEAXISDOC)
      .def(py::init<const veldran::Card&, const veldran::Steps&>(), py::arg("card"),
           py::arg("steps"))
      .def_property_readonly("nout", &veldran::cf::Timeaxis::nout, "Records of the run.")
      .def("interval", &veldran::cf::Timeaxis::interval, py::arg("step"), TIMEAXISINTERVALDOC)
      .def("record", &veldran::cf::Timeaxis::record, py::arg("k"), TIMEAXISRECORDDOC)
      .def(
          "records",
          [](const veldran::cf::Timeaxis& t) {
            // The run may be empty: nout = 0 gives an array of shape (0, 3) and the loop is not
            // entered.
            const auto n = static_cast<py::ssize_t>(t.nout());
            py::array_t<double> a({n, py::ssize_t{3}});
            // Walks through the array in memory order, three values a row. That is valid because a
            // new array without other flags is C-ordered and contiguous.
            double* p = a.mutable_data();
            // k stays between 0 and nout - 1, the range that record() accepts, so the loop does
            // not run into its ValueError. p moves by one row with each record.
            for (py::ssize_t k = 0; k < n; ++k, p += 3) {
              const veldran::cf::Interval I = t.record(k);
              // The column order start, end, middle is part of the interface: the docstring names
              // it and callers pick columns by number. The first two columns are the record's
              // bounds, the third its stamp.
              p[0] = I.start;
              p[1] = I.end;
              p[2] = I.middle;
            }
            return a;
          },
          TIMEAXISRECORDSDOC)
      .def("attrs", &veldran::cf::Timeaxis::attrs, py::arg("year"), py::arg("gw") = false,
           py::arg("source") = "", py::arg("history") = "", py::arg("npack") = 0.0,
           py::arg("orbit") = veldran::Orbit::legacy, TIMEAXISATTRSDOC)
      .def("fieldattrs", &veldran::cf::Timeaxis::fieldattrs, py::arg("field"),
           TIMEAXISFIELDATTRSDOC);
  // Each property builds a new array on each access, so code that reads one in a loop should keep
  // it in a variable, and a change made to one array is not seen by the next access.
  py::class_<veldran::cf::Axes>(cf, "Axes", AXESDOC)
      .def_property_readonly(
          "lat", [](const veldran::cf::Axes& a) { return copy(a.lat); },
          "Latitudes, degrees north, south to north (float64, ilat).")
      .def_property_readonly(
          "lat_bnds", [](const veldran::cf::Axes& a) { return pairs(a.latb); },
          "Bounds of the latitudes, degrees north (float64, (ilat, 2)).")
      .def_property_readonly(
          "lon", [](const veldran::cf::Axes& a) { return copy(a.lon); },
          "Longitudes without the repeated last column, degrees east (float64, ilg1 - 1).")
      .def_property_readonly(
          "lon_bnds", [](const veldran::cf::Axes& a) { return pairs(a.lonb); },
          "Bounds of the longitudes, degrees east (float64, (ilg1 - 1, 2)).")
      .def_property_readonly(
          "cell_area",
          [](const veldran::cf::Axes& a) {
            // The rows come from lat and the columns from lon, which has no repeated last point: 4
            // rows and ilg1 = 9 give (4, 8).
            py::array_t<double> x(
                {static_cast<py::ssize_t>(a.lat.size()), static_cast<py::ssize_t>(a.lon.size())});
            // The number of areas tells whether they were computed: 4 rows of 8 cells need 32, and
            // axes(grid, withareas=False) leaves them out. The test also keeps the copy within the
            // array. The areas are stored row by row, as the array is.
            if (a.area.size() == static_cast<std::size_t>(x.size()))
              std::copy(a.area.begin(), a.area.end(), x.mutable_data());
            else
              throw std::invalid_argument("axes made without areas");
            // Like the other properties, a new array that belongs to the caller.
            return x;
          },
          "The area of each cell, m2 (float64, (ilat, ilg1 - 1)); ValueError for axes made "
          "without areas.")
      .def_readonly("radius", &veldran::cf::Axes::radius, "The radius of the sphere, metres.");
  // withareas=False saves the work for a caller who needs only coordinates and bounds; cell_area
  // then raises a ValueError.
  cf.def("axes", &veldran::cf::axes, py::arg("grid"), py::arg("withareas") = true, AXESFUNCDOC);
  // One value serves a whole row, because the cells of a row are equally wide and share the row's
  // weight. It takes the weight and not the grid, so it does not apply to a grid of latitudes,
  // whose weights are empty.
  cf.def("cellarea", &veldran::cf::cellarea, py::arg("w"), py::arg("ilg1"), CELLAREADOC);
  // values has to be an ndarray already. A list is refused and not converted, since the result
  // would then be a view of a temporary array and not of the caller's. None for grid arrives as a
  // null pointer, which droprepeated takes as no grid to check against.
  cf.def("drop_repeated", &droprepeated, py::arg("values").noconvert(),
         py::arg("grid") = py::none(), DROPREPEATEDDOC);
}
