// The Python module veldran._veldran: the library's grids, interval means, Sun and
// quantisation for numpy. Long calls release the GIL and look for a pending
// signal (Ctrl-C) between batches of model steps, through the library's Cancel.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include <veldran/insolation.h>
#include "api/orbitof.h"
#include "core/cfmeta.h"
#include "core/geometry.h"
#include "core/timeaxis.h"

namespace py = pybind11;

namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

py::array_t<double> copy(std::span<const double> v) {
  py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

// The orbit named by Python's arguments: "legacy", "almanac" (with year and
// calendar), a dict of orbital elements (eccentricity, obliquity, perihelion;
// degrees) or an Orbit.
veldran::Orbit orbitof(const py::object& orbit, std::optional<long> year,
                       const std::string& calendar) {
  if (py::isinstance<veldran::Orbit>(orbit)) return orbit.cast<veldran::Orbit>();
  if (py::isinstance<py::dict>(orbit)) {
    const auto d = orbit.cast<py::dict>();
    for (const auto& kv : d) {
      const auto k = kv.first.cast<std::string>();
      if (k != "eccentricity" && k != "obliquity" && k != "perihelion")
        throw std::invalid_argument(
            "orbital elements are eccentricity, obliquity and "
            "perihelion, not " +
            k);
    }
    if (d.size() != 3)
      throw std::invalid_argument("orbital elements need eccentricity, obliquity and perihelion");
    return veldran::Orbit::elements(d["eccentricity"].cast<double>(), d["obliquity"].cast<double>(),
                                    d["perihelion"].cast<double>());
  }
  const auto name = orbit.cast<std::string>();
  if (name == "legacy") return veldran::Orbit::legacy;
  if (name != "almanac")
    throw std::invalid_argument("orbit \"legacy\", \"almanac\" or a dict of elements, not \"" +
                                name + "\"");
  if (!year) throw std::invalid_argument("orbit \"almanac\" needs the calendar year of day 1");
  if (calendar == "365_day" || calendar == "noleap")
    return veldran::Orbit::almanac(*year, veldran::Calendar::noleap);
  if (calendar == "proleptic_gregorian")
    return veldran::Orbit::almanac(*year, veldran::Calendar::proleptic_gregorian);
  throw std::invalid_argument("calendar \"365_day\" or \"proleptic_gregorian\", not \"" + calendar +
                              "\"");
}

// veldran.CardWarning, set when the module is made.
PyObject* cardwarning = nullptr;

// What the program says of the card's values (cardwarnings, with line the card as
// read, or "" for values given as numbers), each as a CardWarning.
void warn(const veldran::Card& card, const std::string& line) {
  for (const std::string& w :
       cardwarnings(line, {card.day, card.gmt, card.delt, card.incday, card.solarc}))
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
// of nout records of the grid; anything else is refused, nothing converted.
Records outof(const py::object& out, std::int64_t nout, py::ssize_t ilat, py::ssize_t ilg1) {
  if (Records::check_(out)) {
    auto a = py::reinterpret_borrow<Records>(out);
    if (a.writeable() && a.ndim() == 3 && a.shape(0) == nout && a.shape(1) == ilat &&
        a.shape(2) == ilg1)
      return a;
  }
  throw std::invalid_argument("out must be a writeable C-ordered float64 array of shape (" +
                              std::to_string(nout) + ", " + std::to_string(ilat) + ", " +
                              std::to_string(ilg1) + ")");
}

// Records [start, start + nout) of the run into a new or the given array, with the
// GIL released; a pending signal (Ctrl-C) ends the call between batches of steps
// with its exception. line: the card as read, for its warnings ("" for values).
Records fso(const veldran::Grid& grid, const veldran::Card& card, const std::string& line,
            std::int64_t nt1, std::int64_t nt3, std::int64_t nout, std::int64_t start,
            const py::object& out, int threads, const veldran::Orbit& orbit) {
  if (nout < 0 || start < 0) throw std::invalid_argument("nout and start must not be negative");
  if (nout > INT64_MAX - start)
    throw std::invalid_argument("start + nout beyond the largest 64-bit integer");
  const auto ilat = static_cast<py::ssize_t>(grid.ilat());
  const auto ilg1 = static_cast<py::ssize_t>(grid.ilg1());
  Records a = out.is_none() ? Records({static_cast<py::ssize_t>(nout), ilat, ilg1})
                            : outof(out, nout, ilat, ilg1);
  warn(card, line);
  const veldran::Steps steps{nt1, nt3, start + nout};
  double* data = a.mutable_data();
  const auto size = static_cast<std::size_t>(ilat * ilg1);
  Signals signals;
  try {
    const py::gil_scoped_release free;
    veldran::fso(grid, card, steps, {data, static_cast<std::size_t>(nout) * size}, start, nout,
                 nullptr, threads, orbit, signals.cancel());
  } catch (const veldran::Cancelled&) {
    if (signals.raised()) throw py::error_already_set();
    throw;
  }
  return a;
}

// The attributes rec2nc writes for the run of T, as (variable, name, value), the
// dataset's own with variable "".
py::list attrsof(const Timeaxis& T, long year, const veldran::Orbit& orbit) {
  py::list attrs;
  const auto add = [&attrs](const Cfattr& x) {
    attrs.append(py::make_tuple(
        x.var, x.name, x.isreal ? py::object(py::float_(x.real)) : py::object(py::str(x.text))));
  };
  for (const Cfattr& x : cfattrs(T, year, false, "veldran: the Python package", "veldran.xr", 0.0,
                                 veldran::sunorbit(orbit)))
    if (x.name != "source_packing_density") add(x);
  for (const Cfattr& x : cffieldattrs("FSO", T)) add(x);
  return attrs;
}

// The time stamps (each record at the middle of its interval), coordinates, bounds,
// cell areas and attributes rec2nc writes for the run, from the same code (cfaxes,
// interval, cfattrs).
py::dict cfmeta(const veldran::Grid& grid, const veldran::Card& card, std::int64_t nt1,
                std::int64_t nt3, std::int64_t nout, long year, const veldran::Orbit& orbit) {
  veldran::period(card, {nt1, nt3, nout});  // the program's refusals, as exceptions
  const Timeaxis T = timeaxis({card.day, card.gmt, card.delt, card.incday, card.solarc}, nt1,
                              nt1 + nt3, nt1 + (nout - 1) * nt3);
  const Cfaxes a = cfaxes(grid.sinl(), grid.weights(), grid.ilg1());
  const auto n = static_cast<std::size_t>(nout);
  py::array_t<double> time(static_cast<py::ssize_t>(n));
  py::array_t<double> bounds({static_cast<py::ssize_t>(n), py::ssize_t{2}});
  for (std::size_t k = 0; k < n; ++k) {
    const Interval I = interval(T, nt1 + static_cast<std::int64_t>(k) * nt3);
    time.mutable_data()[k] = I.middle;
    bounds.mutable_data()[2 * k] = I.start;
    bounds.mutable_data()[2 * k + 1] = I.end;
  }
  const auto pairs = [](const std::vector<double>& v) {
    py::array_t<double> x({static_cast<py::ssize_t>(v.size() / 2), py::ssize_t{2}});
    std::copy(v.begin(), v.end(), x.mutable_data());
    return x;
  };
  py::array_t<double> area(
      {static_cast<py::ssize_t>(a.lat.size()), static_cast<py::ssize_t>(a.lon.size())});
  std::copy(a.area.begin(), a.area.end(), area.mutable_data());
  const py::list attrs = attrsof(T, year, orbit);
  py::dict d;
  d["time"] = time;
  d["time_bnds"] = bounds;
  d["lat"] = copy(a.lat);
  d["lat_bnds"] = pairs(a.latb);
  d["lon"] = copy(a.lon);
  d["lon_bnds"] = pairs(a.lonb);
  d["cell_area"] = area;
  d["attrs"] = attrs;
  return d;
}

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

  py::class_<veldran::Grid>(m, "Grid")
      .def_property_readonly("ilat", &veldran::Grid::ilat)
      .def_property_readonly("ilg1", &veldran::Grid::ilg1)
      .def_property_readonly("lat", [](const veldran::Grid& g) { return copy(g.lat()); })
      .def_property_readonly("lon", [](const veldran::Grid& g) { return copy(g.lon()); })
      .def_property_readonly("weights", [](const veldran::Grid& g) { return copy(g.weights()); })
      .def("__repr__", [](const veldran::Grid& g) {
        return "<veldran.Grid " + std::to_string(g.ilat()) + " rows x " + std::to_string(g.ilg1()) +
               " points>";
      });
  m.def("gaussian_grid", &veldran::Grid::gaussian, py::arg("ilat"), py::arg("ilg1"));
  m.def(
      "latitude_grid",
      [](Array lat, int ilg1) {
        if (lat.ndim() != 1)
          throw std::invalid_argument("lat_deg must be one-dimensional, the latitudes of the rows");
        return veldran::Grid::latitudes({lat.data(), static_cast<std::size_t>(lat.size())}, ilg1);
      },
      py::arg("lat_deg"), py::arg("ilg1"));

  py::class_<veldran::Card>(m, "Card")
      .def_readonly("day", &veldran::Card::day)
      .def_readonly("gmt", &veldran::Card::gmt)
      .def_readonly("delt", &veldran::Card::delt)
      .def_readonly("incday", &veldran::Card::incday)
      .def_readonly("solarc", &veldran::Card::solarc);
  m.def("read_card", &veldran::readcard, py::arg("line"),
        R"(The five values of an 80-column card as the program reads them: DAY in
columns 11-15 and GMT 16-20 (the instant of the first record's step), DELT 21-30,
INCDAY 31-35, SOLARC 36-45. A field that is not a number, or a card with no
field, raises ValueError; a field beyond the largest real or holding characters
beyond ASCII raises Unrepresentable.)");

  m.def(
      "fso",
      [](const veldran::Grid& grid, double day, double gmt, double delt, std::int64_t nt3,
         std::int64_t nout, long incday, double solarc, std::optional<std::int64_t> nt1,
         std::int64_t start, const py::object& out, int threads, const py::object& orbit,
         std::optional<long> year, const std::string& calendar) {
        return fso(grid, {day, gmt, delt, incday, solarc}, "", nt1.value_or(nt3), nt3, nout, start,
                   out, threads, orbitof(orbit, year, calendar));
      },
      py::arg("grid"), py::arg("day"), py::arg("gmt"), py::arg("delt"), py::arg("nt3"),
      py::arg("nout"), py::arg("incday") = 1, py::arg("solarc") = 0.0, py::arg("nt1") = py::none(),
      py::arg("start") = 0, py::arg("out") = py::none(), py::arg("threads") = 1,
      py::arg("orbit") = "legacy", py::arg("year") = py::none(), py::arg("calendar") = "365_day",
      R"(Records start to start + nout - 1 of a run, as float64 (nout, ilat, ilg1).

Record k is the mean over the nt3 model steps of delt seconds (whole seconds,
1 to 86399) that end at model step nt1 + k nt3 (nt1 defaults to nt3): bit for bit
the program's density 0 and 1 values. day (day of the year) and gmt (hours) are
the instant of model step nt1, the first record's step: the end of its interval,
whose mean reaches back nt3 x delt seconds from there. incday 0 holds the Sun of
one day, the day that interval begins on; solarc 0 or less is 1370.

out, if given, is a writeable C-ordered float64 array of that shape (of a
subclass of ndarray too), filled and returned itself; any other out raises
ValueError. threads share the records among at
most as many threads as the process may run on. Other Python threads run
meanwhile, and Ctrl-C (SIGINT) stops the call between batches of model steps
with KeyboardInterrupt. A run the program refuses raises Refused, a value no
64-bit integer or real holds Unrepresentable; DAY outside 1 to 366 and GMT
outside 0 to 24 warn with CardWarning, in the program's words.)");
  m.def(
      "fso_card",
      [](const veldran::Grid& grid, const std::string& line, std::int64_t nt1, std::int64_t nt3,
         std::int64_t nout) {
        return fso(grid, veldran::readcard(line), line, nt1, nt3, nout, 0, py::none(), 1,
                   veldran::Orbit::legacy);
      },
      py::arg("grid"), py::arg("card_line"), py::arg("nt1"), py::arg("nt3"), py::arg("nout"),
      R"(fso of the run of an 80-column card read as the program reads it (read_card).

DAY and GMT are the instant of step nt1, the first record's step. What the
program says of the card (digits outside its fields, blanks inside one, DAY
outside 1 to 366, GMT outside 0 to 24) warns with CardWarning; a card with no
field raises ValueError.)");

  m.def(
      "cf_meta",
      [](const veldran::Grid& grid, double day, double gmt, double delt, std::int64_t nt3,
         std::int64_t nout, long incday, double solarc, std::int64_t nt1, long year,
         const py::object& orbit, const std::string& calendar) {
        if (grid.weights().empty())
          throw std::invalid_argument("the CF coordinates are those of a Gaussian grid");
        return cfmeta(grid, {day, gmt, delt, incday, solarc}, nt1, nt3, nout, year,
                      orbitof(orbit, year, calendar));
      },
      py::arg("grid"), py::arg("day"), py::arg("gmt"), py::arg("delt"), py::arg("nt3"),
      py::arg("nout"), py::arg("incday"), py::arg("solarc"), py::arg("nt1"), py::arg("year"),
      py::arg("orbit") = "legacy", py::arg("calendar") = "365_day");

  m.def(
      "cf_attrs",
      [](double delt, long incday, double solarc, const py::object& orbit, std::optional<long> year,
         const std::string& calendar) {
        const veldran::Card card{1.0, 0.0, delt, incday, solarc};
        veldran::period(card, {1, 1, 1});  // the program's refusals, as exceptions
        return attrsof(timeaxis({card.day, card.gmt, card.delt, card.incday, card.solarc}, 1, 2, 1),
                       year.value_or(1), orbitof(orbit, year, calendar));
      },
      py::arg("delt"), py::arg("incday"), py::arg("solarc"), py::arg("orbit") = "legacy",
      py::arg("year") = py::none(), py::arg("calendar") = "365_day");

  py::class_<veldran::Sun>(m, "Sun")
      .def_readonly("cosd", &veldran::Sun::cosd)
      .def_readonly("sind", &veldran::Sun::sind)
      .def_readonly("rrsq", &veldran::Sun::rrsq)
      .def_readonly("month", &veldran::Sun::month)
      .def_readonly("eqtime", &veldran::Sun::eqtime);
  m.def(
      "sun",
      [](double day, const py::object& orbit, std::optional<long> year,
         const std::string& calendar) { return veldran::sun(day, orbitof(orbit, year, calendar)); },
      py::arg("day"), py::arg("orbit") = "legacy", py::arg("year") = py::none(),
      py::arg("calendar") = "365_day");

  py::class_<veldran::Orbit>(m, "Orbit")
      .def_static("legacy", [] { return veldran::Orbit::legacy; })
      .def_static("elements", &veldran::Orbit::elements, py::arg("eccentricity"),
                  py::arg("obliquity"), py::arg("perihelion"))
      .def_static(
          "almanac",
          [](long year, const std::string& calendar) {
            return orbitof(py::str("almanac"), year, calendar);
          },
          py::arg("year"), py::arg("calendar") = "365_day")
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
            return "<veldran.Orbit elements " + std::to_string(o.eccentricity) + " " +
                   std::to_string(o.obliquity) + " " + std::to_string(o.perihelion) + ">";
          case veldran::Orbit::Kind::almanac:
            return "<veldran.Orbit almanac " + std::to_string(o.year) +
                   (o.calendar == veldran::Calendar::noleap ? " 365_day>"
                                                            : " proleptic_gregorian>");
          default:
            return "<veldran.Orbit legacy>";
        }
      });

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
      py::arg("values"), py::arg("density"));
}
