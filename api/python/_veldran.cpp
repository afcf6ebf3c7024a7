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

py::array_t<double> copy(std::span<const double> v) {
  py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

// Values in pairs (bounds) as an (n, 2) array.
py::array_t<double> pairs(const std::vector<double>& v) {
  py::array_t<double> x({static_cast<py::ssize_t>(v.size() / 2), py::ssize_t{2}});
  std::copy(v.begin(), v.end(), x.mutable_data());
  return x;
}

// The almanac's calendar: a Calendar, or (a convenience) the CF name of one:
// "365_day" or "noleap", "proleptic_gregorian".
veldran::Calendar calendarof(const py::object& calendar) {
  if (py::isinstance<veldran::Calendar>(calendar)) return calendar.cast<veldran::Calendar>();
  const auto name = calendar.cast<std::string>();
  if (name == "365_day" || name == "noleap") return veldran::Calendar::noleap;
  if (name == "proleptic_gregorian") return veldran::Calendar::proleptic_gregorian;
  throw std::invalid_argument("calendar \"365_day\" or \"proleptic_gregorian\", not \"" + name +
                              "\"");
}

// The orbit of the keyword form: an Orbit as it is, or (a convenience that builds
// one) "legacy", or "almanac" with year, the calendar year of day 1, and calendar.
// A calendar other than 365 days belongs to the almanac's orbit alone.
veldran::Orbit orbitof(const py::object& orbit, std::optional<long> year,
                       const py::object& calendar) {
  const bool days365 = calendar.is_none() || calendarof(calendar) == veldran::Calendar::noleap;
  if (py::isinstance<veldran::Orbit>(orbit)) {
    if (!calendar.is_none())
      throw std::invalid_argument("calendar= goes with orbit=\"almanac\"; an Orbit has its own");
    return orbit.cast<veldran::Orbit>();
  }
  if (!py::isinstance<py::str>(orbit))
    throw std::invalid_argument("orbit: an Orbit, or \"legacy\" or \"almanac\"");
  const auto name = orbit.cast<std::string>();
  if (name == "almanac") {
    if (!year)
      throw std::invalid_argument("orbit \"almanac\" needs year=, the calendar year of day 1");
    return veldran::Orbit::almanac(
        *year, calendar.is_none() ? veldran::Calendar::noleap : calendarof(calendar));
  }
  if (name != "legacy")
    throw std::invalid_argument("orbit: an Orbit, or \"legacy\" or \"almanac\", not \"" + name +
                                "\"");
  if (!days365)
    throw std::invalid_argument(
        "the clock of the program's orbit keeps a 365_day calendar; calendar=\"" +
        calendar.cast<std::string>() + "\" needs orbit=\"almanac\"");
  return veldran::Orbit::legacy;
}

// veldran.CardWarning, set when the module is made.
PyObject* cardwarning = nullptr;

void warn(const std::vector<std::string>& texts) {
  for (const std::string& w : texts)
    if (PyErr_WarnEx(cardwarning, w.c_str(), 1) != 0) throw py::error_already_set();
}

// The Cancel of a call made with the GIL released: asked between batches of steps
// on the calling thread, it takes the GIL at most every POLL and looks for a pending
// signal, whose exception (KeyboardInterrupt) stays set for the call to raise.
class Signals {
 public:
  veldran::Cancel cancel() { return {ask, this}; }
  bool raised() const { return raised_; }

 private:
  static constexpr std::chrono::milliseconds POLL{20};
  static bool ask(void* p) {
    auto& s = *static_cast<Signals*>(p);
    const auto now = std::chrono::steady_clock::now();
    if (now < s.next_) return false;
    s.next_ = now + POLL;
    const py::gil_scoped_acquire gil;
    s.raised_ = PyErr_CheckSignals() != 0;
    return s.raised_;
  }
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now() + POLL;
  bool raised_ = false;
};

// The records of fso: a C-ordered float64 array, held as the very object made or
// given (an array_t of other flags would be a base-class view of a subclass's).
using Records = py::array_t<double, py::array::c_style>;

// The caller's out as it is, of its own class: a writeable C-ordered float64 array
// of the given shape; anything else is refused, nothing converted.
Records outof(const py::object& out, const std::vector<py::ssize_t>& shape) {
  if (Records::check_(out)) {
    auto a = py::reinterpret_borrow<Records>(out);
    bool fits = a.writeable() && a.ndim() == static_cast<py::ssize_t>(shape.size());
    for (std::size_t d = 0; fits && d < shape.size(); ++d)
      fits = a.shape(static_cast<py::ssize_t>(d)) == shape[d];
    if (fits) return a;
  }
  std::string s;
  for (const py::ssize_t n : shape) s += (s.empty() ? "" : ", ") + std::to_string(n);
  throw std::invalid_argument("out must be a writeable C-ordered float64 array of shape (" + s +
                              (shape.size() == 1 ? ",)" : ")"));
}

// Records [start, start + count) of the run (count None: to the end) into a new or
// the given array, with the GIL released; a pending signal (Ctrl-C) ends the call
// between batches of steps with its exception. start and count outside the run are
// refused by the library, after the run itself.
Records fso(const veldran::Grid& grid, const veldran::Card& card, const veldran::Steps& steps,
            std::int64_t start, std::optional<std::int64_t> count, const py::object& out,
            int threads, const veldran::Orbit& orbit) {
  if (count && *count < 0)
    throw std::invalid_argument("count must not be negative (None: every record from start)");
  const bool within = start >= 0 && start <= steps.nout;
  const std::int64_t left = within ? steps.nout - start : 0;
  // An array for the records asked for; for a slice outside the run none, the
  // caller's out unlooked at: the library refuses the call.
  const bool slice = within && (!count || *count <= left);
  const std::int64_t n = slice ? count.value_or(left) : 0;
  const auto ilat = static_cast<py::ssize_t>(grid.ilat());
  const auto ilg1 = static_cast<py::ssize_t>(grid.ilg1());
  const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(n), ilat, ilg1};
  Records a = out.is_none() || !slice ? Records(shape) : outof(out, shape);
  warn(veldran::cardwarnings("", card));
  double* data = a.mutable_data();
  const auto size = static_cast<std::size_t>(ilat * ilg1);
  Signals signals;
  try {
    const py::gil_scoped_release free;
    veldran::fso(grid, card, steps, {data, static_cast<std::size_t>(n) * size}, start,
                 count.value_or(-1), nullptr, threads, orbit, signals.cancel());
  } catch (const veldran::Cancelled&) {
    if (signals.raised()) throw py::error_already_set();
    throw;
  }
  return a;
}

// The card, steps and orbit of the keyword form, as a tuple.
py::tuple keywords(double day, double gmt, double delt, std::int64_t nt1, std::int64_t nt3,
                   std::int64_t nout, long incday, double solarc, const py::object& orbit,
                   std::optional<long> year, const py::object& calendar) {
  return py::make_tuple(veldran::Card{day, gmt, delt, incday, solarc},
                        veldran::Steps{nt1, nt3, nout}, orbitof(orbit, year, calendar));
}

// A run record by record, with the shape of its records.
struct Cursor {
  veldran::Run run;
  py::ssize_t ilat, ilg1;
};

const char* const FSODOC =
    R"(Records start to start + count - 1 of a run (count None: to the end of the
run), as float64 (count, ilat, ilg1): bit for bit the program's density 0 and 1
values.

fso(grid, card, steps, start=0, count=None, out=None, threads=1,
    orbit=Orbit.legacy)
  Record k of the run is the mean over the steps.nt3 model steps of card.delt
  seconds that end at model step steps.nt1 + k steps.nt3, for k from 0 to
  steps.nout - 1: card.day and card.gmt are the instant of step nt1, the end of
  the first record's interval. start and count choose a slice of those records,
  with 0 <= start <= nout and count <= nout - start; slices give the bits of the
  whole run.

fso(grid, *, day, gmt, delt, nt1, nt3, nout, incday=1, solarc=0.0, start=0,
    count=None, out=None, threads=1, orbit="legacy", year=None, calendar=None)
  A convenience: the same call with Card(day, gmt, delt, incday, solarc) and
  Steps(nt1, nt3, nout), keywords only. orbit is an Orbit, or "legacy", or
  "almanac" with year (the calendar year of day 1) and calendar ("365_day", the
  default, or "proleptic_gregorian"), which build one.

out, if given, is a writeable C-ordered float64 array of that shape (of a
subclass of ndarray too), filled and returned itself; any other out raises
ValueError. threads share the records among at most as many threads as the
process may run on. Other Python threads run meanwhile, and Ctrl-C (SIGINT)
stops the call between batches of model steps with KeyboardInterrupt. A run the
program refuses raises Refused, a value no 64-bit integer or real holds
Unrepresentable; DAY outside 1 to 366 and GMT outside 0 to 24 warn with
CardWarning, in the program's words.)";

}  // namespace

PYBIND11_MODULE(_veldran, m) {
  m.doc() = "The solar flux at the top of the atmosphere, averaged over model steps (VELDRAN).";

  static py::exception<veldran::Refused> refused(m, "Refused", PyExc_ValueError);
  static py::exception<veldran::Unrepresentable> unrepresentable(m, "Unrepresentable",
                                                                 PyExc_OverflowError);
  cardwarning = PyErr_NewExceptionWithDoc(
      "veldran.CardWarning",
      "What the program says of a card it reads all the same: DAY outside 1 to 366, GMT "
      "outside 0 to 24 hours, and of a card line, digits outside its fields.",
      PyExc_UserWarning, nullptr);
  if (cardwarning == nullptr) throw py::error_already_set();
  m.attr("CardWarning") = py::reinterpret_borrow<py::object>(cardwarning);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const veldran::Refused& e) {
      py::object x = py::reinterpret_borrow<py::object>(refused.ptr())(e.what());
      x.attr("code") = e.code();
      PyErr_SetObject(refused.ptr(), x.ptr());
    } catch (const veldran::Unrepresentable& e) {
      unrepresentable(e.what());
    }
  });

  py::class_<veldran::Grid>(m, "Grid",
                            "The grid: ilat rows from south to north, ilg1 points a row from 0 "
                            "degrees east, the last point repeating the first.")
      .def_static("gaussian", &veldran::Grid::gaussian, py::arg("ilat"), py::arg("ilg1"),
                  "The Gaussian grid of ilat rows (2 to Grid.MAXGAUSS): the program's up to 96 "
                  "rows, bit for bit.")
      .def_static(
          "latitudes",
          [](Array lat, int ilg1) {
            if (lat.ndim() != 1)
              throw std::invalid_argument(
                  "lat_deg must be one-dimensional, the latitudes of the rows");
            return veldran::Grid::latitudes({lat.data(), static_cast<std::size_t>(lat.size())},
                                            ilg1);
          },
          py::arg("lat_deg"), py::arg("ilg1"),
          "Rows at the given latitudes in degrees, south to north, poles included.")
      .def_readonly_static("MAXGAUSS", &veldran::Grid::MAXGAUSS)
      .def_property_readonly("ilat", &veldran::Grid::ilat)
      .def_property_readonly("ilg1", &veldran::Grid::ilg1)
      .def_property_readonly("lat", [](const veldran::Grid& g) { return copy(g.lat()); })
      .def_property_readonly("lon", [](const veldran::Grid& g) { return copy(g.lon()); })
      .def_property_readonly("weights", [](const veldran::Grid& g) { return copy(g.weights()); })
      .def_property_readonly("sinl", [](const veldran::Grid& g) { return copy(g.sinl()); })
      .def_property_readonly("cosl", [](const veldran::Grid& g) { return copy(g.cosl()); })
      .def("__repr__", [](const veldran::Grid& g) {
        return "<veldran.Grid " + std::to_string(g.ilat()) + " rows x " + std::to_string(g.ilg1()) +
               " points>";
      });

  py::class_<veldran::Card>(m, "Card",
                            "The five values of the program's card: DAY and GMT the instant of "
                            "step nt1, DELT the model step (whole seconds, 1 to 86399), INCDAY 0 "
                            "holding one day, SOLARC 0 or less being 1370.")
      .def(py::init([](double day, double gmt, double delt, long incday, double solarc) {
             return veldran::Card{day, gmt, delt, incday, solarc};
           }),
           py::arg("day"), py::arg("gmt"), py::arg("delt"), py::arg("incday") = 1,
           py::arg("solarc") = 0.0)
      .def_readwrite("day", &veldran::Card::day)
      .def_readwrite("gmt", &veldran::Card::gmt)
      .def_readwrite("delt", &veldran::Card::delt)
      .def_readwrite("incday", &veldran::Card::incday)
      .def_readwrite("solarc", &veldran::Card::solarc)
      .def("__eq__",
           [](const veldran::Card& a, const veldran::Card& b) {
             return a.day == b.day && a.gmt == b.gmt && a.delt == b.delt && a.incday == b.incday &&
                    a.solarc == b.solarc;
           })
      .def("__repr__",
           [](const veldran::Card& c) {
             return py::str(
                        "veldran.Card(day={!r}, gmt={!r}, delt={!r}, incday={!r}, "
                        "solarc={!r})")
                 .format(c.day, c.gmt, c.delt, c.incday, c.solarc);
           })
      .def(py::pickle(
          [](const veldran::Card& c) {
            return py::make_tuple(c.day, c.gmt, c.delt, c.incday, c.solarc);
          },
          [](const py::tuple& t) {
            return veldran::Card{t[0].cast<double>(), t[1].cast<double>(), t[2].cast<double>(),
                                 t[3].cast<long>(), t[4].cast<double>()};
          }));
  m.def(
      "readcard",
      [](const std::string& line) {
        const veldran::Card c = veldran::readcard(line);
        // What the program says of the line itself; of the values, fso and Run say it.
        std::vector<std::string> said = veldran::cardwarnings(line, c);
        said.resize(said.size() - veldran::cardwarnings("", c).size());
        warn(said);
        return c;
      },
      py::arg("line"),
      R"(The Card of an 80-column card line as the program reads it: DAY in
columns 11-15 and GMT 16-20 (the instant of the first record's step), DELT 21-30,
INCDAY 31-35, SOLARC 36-45. What the program says of the line (digits outside its
fields, blanks inside one) warns with CardWarning; of its values (DAY, GMT), the
call that computes the run. A field that is not a number, or a card with no
field, raises ValueError; a field beyond the largest real or holding characters
beyond ASCII raises Unrepresentable.)");

  py::class_<veldran::Steps>(m, "Steps",
                             "The output steps: record k ends at model step nt1 + k nt3, for "
                             "nout records (the run's total).")
      .def(py::init([](std::int64_t nt1, std::int64_t nt3, std::int64_t nout) {
             return veldran::Steps{nt1, nt3, nout};
           }),
           py::arg("nt1"), py::arg("nt3"), py::arg("nout"))
      .def_static("records", &veldran::Steps::records, py::arg("first"), py::arg("second"),
                  py::arg("last"),
                  "The steps as the program counts them from the steps of the first, second "
                  "and last records of a file.")
      .def_readwrite("nt1", &veldran::Steps::nt1)
      .def_readwrite("nt3", &veldran::Steps::nt3)
      .def_readwrite("nout", &veldran::Steps::nout)
      .def("__eq__",
           [](const veldran::Steps& a, const veldran::Steps& b) {
             return a.nt1 == b.nt1 && a.nt3 == b.nt3 && a.nout == b.nout;
           })
      .def("__repr__",
           [](const veldran::Steps& s) {
             return "veldran.Steps(nt1=" + std::to_string(s.nt1) +
                    ", nt3=" + std::to_string(s.nt3) + ", nout=" + std::to_string(s.nout) + ")";
           })
      .def(py::pickle([](const veldran::Steps& s) { return py::make_tuple(s.nt1, s.nt3, s.nout); },
                      [](const py::tuple& t) {
                        return veldran::Steps{t[0].cast<std::int64_t>(), t[1].cast<std::int64_t>(),
                                              t[2].cast<std::int64_t>()};
                      }));

  py::enum_<veldran::Calendar>(m, "Calendar",
                               "The almanac's calendar: 365 days a year (noleap), or real "
                               "dates with leap days (proleptic_gregorian).")
      .value("noleap", veldran::Calendar::noleap)
      .value("proleptic_gregorian", veldran::Calendar::proleptic_gregorian);

  py::class_<veldran::Orbit> orbitclass(
      m, "Orbit",
      "The orbit of the Sun: Orbit.legacy (the program's, bit for "
      "bit), Orbit.elements(eccentricity, obliquity, perihelion) or "
      "Orbit.almanac(year, calendar).");
  py::enum_<veldran::Orbit::Kind>(orbitclass, "Kind")
      .value("legacy", veldran::Orbit::Kind::legacy)
      .value("elements", veldran::Orbit::Kind::elements)
      .value("almanac", veldran::Orbit::Kind::almanac);
  orbitclass
      .def_static("elements", &veldran::Orbit::elements, py::arg("eccentricity"),
                  py::arg("obliquity"), py::arg("perihelion"),
                  "The program's formula with other orbital elements (degrees; the program's "
                  "are 0.016724, 23.446 and 282.04).")
      .def_static(
          "almanac",
          [](long year, const py::object& calendar) {
            return veldran::Orbit::almanac(year, calendarof(calendar));
          },
          py::arg("year"), py::arg("calendar") = veldran::Calendar::noleap,
          "The Astronomical Almanac's low-precision Sun at each model step's instant, day 1 "
          "being 1 January of year in calendar (a Calendar, or its CF name \"365_day\" or "
          "\"proleptic_gregorian\"); SOLARC is then the flux at 1 au.")
      .def_readonly("kind", &veldran::Orbit::kind)
      .def_readonly("eccentricity", &veldran::Orbit::eccentricity)
      .def_readonly("obliquity", &veldran::Orbit::obliquity)
      .def_readonly("perihelion", &veldran::Orbit::perihelion)
      .def_readonly("year", &veldran::Orbit::year)
      .def_readonly("calendar", &veldran::Orbit::calendar)
      .def("__eq__",
           [](const veldran::Orbit& a, const veldran::Orbit& b) {
             return a.kind == b.kind && a.eccentricity == b.eccentricity &&
                    a.obliquity == b.obliquity && a.perihelion == b.perihelion &&
                    a.year == b.year && a.calendar == b.calendar;
           })
      // Pickled as its fields, so that dask can send a run's orbit to its workers.
      .def(py::pickle(
          [](const veldran::Orbit& o) {
            return py::make_tuple(static_cast<int>(o.kind), o.eccentricity, o.obliquity,
                                  o.perihelion, o.year, static_cast<int>(o.calendar));
          },
          [](const py::tuple& t) {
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
        switch (o.kind) {
          case veldran::Orbit::Kind::elements:
            return py::str("veldran.Orbit.elements({!r}, {!r}, {!r})")
                .format(o.eccentricity, o.obliquity, o.perihelion);
          case veldran::Orbit::Kind::almanac:
            return "veldran.Orbit.almanac(" + std::to_string(o.year) +
                   (o.calendar == veldran::Calendar::noleap
                        ? ", veldran.Calendar.noleap)"
                        : ", veldran.Calendar.proleptic_gregorian)");
          default:
            return "veldran.Orbit.legacy";
        }
      });
  orbitclass.attr("legacy") = veldran::Orbit::legacy;

  m.def("fso", &fso, py::arg("grid"), py::arg("card"), py::arg("steps"), py::arg("start") = 0,
        py::arg("count") = py::none(), py::arg("out") = py::none(), py::arg("threads") = 1,
        py::arg("orbit") = veldran::Orbit::legacy, FSODOC);
  m.def(
      "fso",
      [](const veldran::Grid& grid, double day, double gmt, double delt, std::int64_t nt1,
         std::int64_t nt3, std::int64_t nout, long incday, double solarc, std::int64_t start,
         std::optional<std::int64_t> count, const py::object& out, int threads,
         const py::object& orbit, std::optional<long> year, const py::object& calendar) {
        return fso(grid, {day, gmt, delt, incday, solarc}, {nt1, nt3, nout}, start, count, out,
                   threads, orbitof(orbit, year, calendar));
      },
      py::arg("grid"), py::kw_only(), py::arg("day"), py::arg("gmt"), py::arg("delt"),
      py::arg("nt1"), py::arg("nt3"), py::arg("nout"), py::arg("incday") = 1,
      py::arg("solarc") = 0.0, py::arg("start") = 0, py::arg("count") = py::none(),
      py::arg("out") = py::none(), py::arg("threads") = 1, py::arg("orbit") = "legacy",
      py::arg("year") = py::none(), py::arg("calendar") = py::none());
  // For veldran.xr: the keyword form's card, steps and orbit, built as fso builds them.
  m.def("_keywords", &keywords, py::arg("day"), py::arg("gmt"), py::arg("delt"), py::arg("nt1"),
        py::arg("nt3"), py::arg("nout"), py::arg("incday") = 1, py::arg("solarc") = 0.0,
        py::arg("orbit") = "legacy", py::arg("year") = py::none(),
        py::arg("calendar") = py::none());

  py::class_<Cursor>(m, "Run",
                     "A run record by record, for a caller that wants each record as its "
                     "interval ends: iterating gives each record as a new (ilat, ilg1) array, "
                     "next(out) fills the caller's.")
      .def(py::init([](const veldran::Grid& grid, const veldran::Card& card,
                       const veldran::Steps& steps, const veldran::Orbit& orbit) {
             warn(veldran::cardwarnings("", card));
             return Cursor{veldran::Run(grid, card, steps, orbit), grid.ilat(), grid.ilg1()};
           }),
           py::arg("grid"), py::arg("card"), py::arg("steps"),
           py::arg("orbit") = veldran::Orbit::legacy)
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__",
           [](Cursor& c) {
             Records a({c.ilat, c.ilg1});
             if (!c.run.next({a.mutable_data(), static_cast<std::size_t>(c.ilat * c.ilg1)}))
               throw py::stop_iteration();
             return a;
           })
      .def(
          "next",
          [](Cursor& c, const py::object& out) {
            Records a = outof(out, {c.ilat, c.ilg1});
            return c.run.next({a.mutable_data(), static_cast<std::size_t>(c.ilat * c.ilg1)});
          },
          py::arg("out"),
          "The next record into out (a writeable C-ordered float64 array (ilat, ilg1)); "
          "False when every record is done.")
      .def_property_readonly(
          "record", [](const Cursor& c) { return c.run.record(); }, "The record next gives next.")
      .def_property_readonly("nout", [](const Cursor& c) { return c.run.nout(); });

  py::class_<veldran::Period>(m, "Period",
                              "The period the output covers, as the program's report gives it: "
                              "from day0 at gmt0 hours (the start of the first interval) to day1 "
                              "at gmt1 (the end of the last), and whether the program warns that "
                              "it is not a whole number of days.")
      .def_readonly("day0", &veldran::Period::day0)
      .def_readonly("gmt0", &veldran::Period::gmt0)
      .def_readonly("day1", &veldran::Period::day1)
      .def_readonly("gmt1", &veldran::Period::gmt1)
      .def_readonly("warning", &veldran::Period::warning)
      .def_readonly("nout", &veldran::Period::nout);
  m.def("period", &veldran::period, py::arg("card"), py::arg("steps"));

  py::class_<veldran::Sun>(m, "Sun")
      .def_readonly("cosd", &veldran::Sun::cosd)
      .def_readonly("sind", &veldran::Sun::sind)
      .def_readonly("rrsq", &veldran::Sun::rrsq)
      .def_readonly("month", &veldran::Sun::month)
      .def_readonly("eqtime", &veldran::Sun::eqtime);
  m.def("sun", &veldran::sun, py::arg("day"), py::arg("orbit") = veldran::Orbit::legacy,
        "The Sun of a day as a run finds it: on the program's orbit or other elements that "
        "of the day, on the almanac's that of the instant (day 1.5 is noon of 1 January).");

  m.def(
      "quantize",
      [](Array values, int density) {
        const auto q =
            veldran::quantize({values.data(), static_cast<std::size_t>(values.size())}, density);
        py::array_t<double> a(
            std::vector<py::ssize_t>(values.shape(), values.shape() + values.ndim()));
        std::copy(q.begin(), q.end(), a.mutable_data());
        return a;
      },
      py::arg("values"), py::arg("density"),
      "The values a record of packing density 2, 3 or 4 holds for values; 0 or 1 the values "
      "themselves.");

  // ---- the CF metadata ----
  py::module_ cf = m.def_submodule("cf", "The CF metadata of a run, as rec2nc writes it.");
  cf.def("name", &veldran::cf::name, py::arg("field"));
  cf.def("original", &veldran::cf::original, py::arg("field"));
  py::class_<veldran::cf::Interval>(cf, "Interval")
      .def_readonly("start", &veldran::cf::Interval::start)
      .def_readonly("end", &veldran::cf::Interval::end)
      .def_readonly("middle", &veldran::cf::Interval::middle);
  py::class_<veldran::cf::Attr>(cf, "Attr")
      .def_readonly("var", &veldran::cf::Attr::var)
      .def_readonly("name", &veldran::cf::Attr::name)
      .def_property_readonly("value", [](const veldran::cf::Attr& a) {
        return a.isreal ? py::object(py::float_(a.real)) : py::object(py::str(a.text));
      });
  py::class_<veldran::cf::Timeaxis>(cf, "Timeaxis",
                                    "The time axis of a run as its file stamps it, in seconds "
                                    "from the start of day 1.")
      .def(py::init<const veldran::Card&, const veldran::Steps&>(), py::arg("card"),
           py::arg("steps"))
      .def_property_readonly("nout", &veldran::cf::Timeaxis::nout)
      .def("interval", &veldran::cf::Timeaxis::interval, py::arg("step"))
      .def("record", &veldran::cf::Timeaxis::record, py::arg("k"))
      .def(
          "records",
          [](const veldran::cf::Timeaxis& t) {
            const auto n = static_cast<py::ssize_t>(t.nout());
            py::array_t<double> a({n, py::ssize_t{3}});
            double* p = a.mutable_data();
            for (py::ssize_t k = 0; k < n; ++k, p += 3) {
              const veldran::cf::Interval I = t.record(k);
              p[0] = I.start;
              p[1] = I.end;
              p[2] = I.middle;
            }
            return a;
          },
          "Every record's interval as float64 (nout, 3): start, end, middle.")
      .def("attrs", &veldran::cf::Timeaxis::attrs, py::arg("year"), py::arg("gw") = false,
           py::arg("source") = "", py::arg("history") = "", py::arg("npack") = 0.0,
           py::arg("orbit") = veldran::Orbit::legacy)
      .def("fieldattrs", &veldran::cf::Timeaxis::fieldattrs, py::arg("field"));
  py::class_<veldran::cf::Axes>(cf, "Axes")
      .def_property_readonly("lat", [](const veldran::cf::Axes& a) { return copy(a.lat); })
      .def_property_readonly("lat_bnds", [](const veldran::cf::Axes& a) { return pairs(a.latb); })
      .def_property_readonly("lon", [](const veldran::cf::Axes& a) { return copy(a.lon); })
      .def_property_readonly("lon_bnds", [](const veldran::cf::Axes& a) { return pairs(a.lonb); })
      .def_property_readonly("cell_area",
                             [](const veldran::cf::Axes& a) {
                               py::array_t<double> x({static_cast<py::ssize_t>(a.lat.size()),
                                                      static_cast<py::ssize_t>(a.lon.size())});
                               if (a.area.size() == static_cast<std::size_t>(x.size()))
                                 std::copy(a.area.begin(), a.area.end(), x.mutable_data());
                               else
                                 throw std::invalid_argument("axes made without areas");
                               return x;
                             })
      .def_readonly("radius", &veldran::cf::Axes::radius);
  cf.def("axes", &veldran::cf::axes, py::arg("grid"), py::arg("withareas") = true);
  cf.def("cellarea", &veldran::cf::cellarea, py::arg("w"), py::arg("ilg1"));
}
