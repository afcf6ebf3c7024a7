// VELDRAN insolation: the solar flux incident at the top of the atmosphere (W m-2),
// averaged exactly over the model steps of each output interval, on the caller's
// grid and the caller's clock: bit for bit the values the program veldran writes
// (a density 0 or 1 record), and the same time axis.
//
// A run is a grid, the five values of the program's card and the model steps of the
// output: record k (0 based) is the mean over the NT3 model steps that end at step
// NT1 + k NT3, the card's DAY and GMT being the instant of step NT1.
//
// The library never ends the process, prints, touches signals or arms traps. Each
// call computes in the default floating-point environment (rounding to nearest, no
// traps, no flush to zero) and gives the caller's environment back. Calls on
// different runs may go on at once in any number of threads, each call with its own
// workspace; the values do not depend on the number of threads.
//
// include/veldran/: installed; the library's public interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace veldran {

// A run the program refuses: code() is its termination code (-1 DELT outside 1 to
// 86399 seconds, -3 an interval that would begin before step 0, -5 a grid of fewer than 2 rows
// or 2 points a row, or beyond the library's limits, -6 steps that do not increase,
// -7 a clock that leaves the range of a 64-bit integer) and what() the listing line
// the program writes, or what the code means where it writes none.
class Refused : public std::invalid_argument {
 public:
  Refused(int code, const std::string& text) : std::invalid_argument(text), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// A value no 64-bit integer holds where the program needs one (GMT x 3600, the day
// of the Sun), a value that is not finite, a flux or a range of values beyond the
// largest real (where the program traps: a SOLARC of 1.7E308, say), a card field
// holding characters beyond ASCII, or an instant beyond the years -32767 to 32767
// on the almanac's orbit.
class Unrepresentable : public std::overflow_error {
 public:
  using std::overflow_error::overflow_error;
};

// The grid: ilat rows from south to north, ilg1 points a row from 0 degrees east at
// 360 / (ilg1 - 1) degrees apart, the last point repeating the first; or a set of
// points anywhere (pointset()), one value a point in the caller's order.
class Grid {
 public:
  // The Gaussian grid of ilat rows (2 to MAXGAUSS). Up to 96 rows the program's,
  // bit for bit (of an odd ilat the last row has sine and cosine 0, as in the
  // program); beyond, an even ilat, nodes and weights to the last bit or so.
  static Grid gaussian(int ilat, int ilg1);
  // Rows at the given latitudes in degrees, south to north, poles included (a
  // regular latitude-longitude grid, say): sine and cosine of each, the cosine of a
  // pole 0.
  static Grid latitudes(std::span<const double> lat_deg, int ilg1);
  // A set of points at the given latitudes (degrees north, -90 to 90) and longitudes
  // (degrees east, any finite value), one point each pair, at least one: the cells
  // of an icosahedral, Voronoi or cubed-sphere mesh, HEALPix, stations. Each point's
  // values are those of the straightforward evaluation of a row's, with its own
  // latitude and longitude: SINL = sin(lat), COSL = cos(lat) (radians by the
  // double nearest pi over 180, as latitudes() makes them; a pole's cosine 0), the
  // hour-angle term -cos(RADTIM GMT + lon) with lon in radians by the program's
  // pi (3.141592654) over 180, the pi of its hour angle, and the program's sum and
  // threshold at each step: COSZ = SINL SIND + (COSL COSD) (-cos(RADTIM GMT + lon)),
  // 0 when at most 0.001, S COSZ summed over the steps in order and times 1 / NT3.
  // Points at a row's latitudes therefore give that row's sines and cosines, but the
  // longitudes of a row (i (PI + PI) / (ilg1 - 1) radians) rarely round to those of
  // lon i x 360 / (ilg1 - 1) degrees: for the program's values on rows evenly spaced
  // in longitude use gaussian() or latitudes(), for any other grid points().
  // Throws std::invalid_argument for lists of other lengths or none, a latitude
  // outside -90 to 90 or a longitude that is not finite.
  static Grid points(std::span<const double> lat_deg, std::span<const double> lon_deg);

  static constexpr int MAXGAUSS = 2560;  // rows of a Gaussian grid, at most; any points a row

  // Whether the grid is a set of points: no rows (ilat() and ilg1() 0), size()
  // values a record.
  bool pointset() const { return points_; }
  std::size_t size() const { return points_ ? lat_.size() : sinl_.size() * lon_.size(); }
  int ilat() const { return points_ ? 0 : static_cast<int>(sinl_.size()); }
  int ilg1() const { return points_ ? 0 : ilg1_; }
  std::span<const double> lat() const { return lat_; }  // degrees, of each row or point
  std::span<const double> lon() const { return lon_; }  // degrees east, ilg1 values or a point's
  std::span<const double> weights() const { return weights_; }  // Gaussian; empty otherwise
  std::span<const double> sinl() const { return sinl_; }        // of each row or point
  std::span<const double> cosl() const { return cosl_; }

 private:
  friend struct Access;
  int ilg1_ = 0;
  bool points_ = false;
  std::uint64_t serial_ = 0;  // a set of points: its number in the process, for the tables
  std::vector<double> lat_, lon_, weights_, sinl_, cosl_;
  std::vector<double> lonrad_;  // a set of points: the longitudes in radians
};

// The five values of the program's card, with its rules: DELT and GMT x 3600 are
// used as whole seconds (truncated), SOLARC 0 or less is 1370. DAY and GMT are the
// instant of step NT1, the first record's step: the end of its interval, not its
// start (the interval reaches back NT3 x DELT seconds from there).
//
// INCDAY 0 holds one day for the whole run on every orbit, the program's rule: the
// day the clock starts on, at the start of the first interval. That is DAY, or the
// day before when the interval reaches back past midnight (DAY 100 at GMT 0 with
// daily records holds day 99; from DAY 1, day 365). Each step keeps its own time
// of day.
struct Card {
  double day = 1.0;     // day of the year of step NT1 (1 January is day 1)
  double gmt = 0.0;     // hours after midnight of step NT1
  double delt = 0.0;    // model step, seconds: 1 to 86399 whole seconds
  long incday = 1;      // 0: one day held (above); otherwise the day advances at midnight
  double solarc = 0.0;  // solar constant, W m-2
};

// The card's values read from an 80-column card as the program reads it: DAY in
// columns 11-15, GMT 16-20, DELT 21-30, INCDAY 31-35, SOLARC 36-45. Throws
// std::invalid_argument for a field that is not a number or a card with no field
// (all of columns 11-45 blank), Unrepresentable for a field beyond the largest real
// or one holding a byte beyond ASCII.
Card readcard(const std::string& line);

// The output steps: record k ends at model step nt1 + k nt3, for nout records.
struct Steps {
  std::int64_t nt1 = 0, nt3 = 0, nout = 0;
  // The steps as the program counts them from the steps of the first, second and
  // last GRID records of a file: nt3 = second - first and
  // nout = (last - first + nt3) div nt3.
  static Steps records(std::int64_t first, std::int64_t second, std::int64_t last);
};

// The calendar of the almanac's Sun: 365 days a year, day d of a year being that
// day's date with 29 February skipped; or real dates, leap days included.
enum class Calendar { noleap, proleptic_gregorian };

// The orbit of the Sun.
//  legacy: the program's (a fixed orbit of about 1950, the equinox on day 80.5, the
//    Sun moved at midnight only, no equation of time): its values bit for bit.
//  elements: the program's formula with another eccentricity, obliquity and
//    longitude of perihelion (degrees; the program's are 0.016724, 23.446 and
//    282.04), for other climates.
//  almanac: the Astronomical Almanac's low-precision Sun at each model step's
//    instant (day 1 being 1 January of `year` in `calendar`), the hour angle
//    corrected by the equation of time. Its distance factor is (1 au / r)^2, so that
//    SOLARC is then the flux at 1 au; on the other two the factor's mean over a
//    year is 1, so that SOLARC is the annual mean.
struct Orbit {
  enum class Kind { legacy, elements, almanac };
  Kind kind = Kind::legacy;
  double eccentricity = 0.0, obliquity = 0.0, perihelion = 0.0;  // elements
  long year = 1;                                                 // almanac
  Calendar calendar = Calendar::noleap;                          // almanac

  static constexpr Orbit elements(double eccentricity, double obliquity_deg,
                                  double perihelion_deg) {
    return {Kind::elements, eccentricity, obliquity_deg, perihelion_deg};
  }
  static constexpr Orbit almanac(long year, Calendar calendar = Calendar::noleap) {
    return {Kind::almanac, 0.0, 0.0, 0.0, year, calendar};
  }
  static const Orbit legacy;
};
inline constexpr Orbit Orbit::legacy{};

// What a record holds, each on the run's clock and grid, the mean over its steps of:
//  fso: S x COSZ (W m-2), COSZ counting as 0 at or below 0.001: the program's
//    values;
//  cosz: COSZ where the program counts it and 0 elsewhere (what a radiation scheme
//    takes as the cosine of the zenith angle), so that fso = S cosz where S is the
//    same for every step of the interval (on the program's orbit, within a day):
//    fso / (S cosz) is the distance factor where the Sun is up;
//  lit_fraction: the fraction of the steps whose COSZ exceeds 0.001.
// Each is the straightforward evaluation of the program's flux with S taken as 1
// (cosz), and also COSZ as 1 where it exceeds 0.001 (lit_fraction): their sums run
// in the same order and round the same way.
enum class Quantity { fso, cosz, lit_fraction };

// How a record averages over its interval (the NT3 x DELT seconds that end at its
// step):
//  step: over the model steps, each at its instant, as the program does: its
//    values.
//  continuous: the exact time mean over the interval of S max(0, COSZ), without the
//    0.001 threshold (cosz: of max(0, COSZ); lit_fraction: the fraction of the
//    interval where COSZ exceeds 0.001), COSZ = A - B cos x with A = SINL SIND,
//    B = COSL COSD and the hour angle x = RADTIM GMT + lon turning continuously. On
//    the program's orbit and on other elements the Sun is that of each day (it
//    moves at midnight, as the clock moves it), and each day's part of the
//    interval is integrated in closed form: the integral of max(0, A - B cos x)
//    over x is A x - B sin x over the lit arcs, the x within H = acos(-A / B) of pi
//    modulo 2 pi (every x where A >= B, none where A <= -B), and a whole day gives
//    the daily mean S (A H + B sin H) / pi. On the almanac's orbit the Sun of the
//    middle of each model step holds over that step (the equation of time with
//    it; with INCDAY 0, the middle's time of day on the day held). A set of points takes its
//    longitudes modulo 360 degrees.
// The continuous mean is not the program's: its values agree with the step mean
// of the same interval as the steps shrink, less what the threshold takes.
enum class Mean { step, continuous };

// The tables of the fast evaluation, kept from call to call: a call given one does
// not allocate them again, nor those of its other threads. One call at a time per
// workspace.
class Workspace {
 public:
  Workspace();
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

 private:
  friend struct Access;
  struct Tables;
  std::unique_ptr<Tables> tables_;
};

// A caller's means to end a long call early (a binding that answers Ctrl-C, say):
// fso calls stop(arg) on the calling thread between batches of model steps, within
// records and between them, and while the clock is moved on to the first record
// asked for; once it returns true every thread of the call stops at its next batch
// and fso throws Cancelled, out then holding part of the records.
// The library itself never looks at signals.
struct Cancel {
  bool (*stop)(void* arg) = nullptr;
  void* arg = nullptr;
};
class Cancelled : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Records [k0, k0 + count) of the run into out, grid.size() values a record in C
// order (row j, point i at j ilg1 + i; of a set of points, point p at p): 0 <= k0 <= nout and 0 <=
// count <= nout - k0, or count -1 for every record from k0. Without a workspace the call uses its
// thread's own, kept for the thread's next call. threads above 1 split the records
// (of a set of points: tiles of its points) among that many threads, but no more
// than the CPUs the process may run on (its affinity); the tables of the other
// threads are kept in a workspace given, and freed at the end of a call without
// one. A set of points keeps the tables of up to 32768 of its points (24 MB) in the
// workspace, the thread's own included, for the next call on the same points. Throws Refused,
// Unrepresentable, Cancelled, or std::invalid_argument for an out too short, a k0 or count outside
// those bounds. quantity: what the records hold (the flux unless given); mean: over
// the steps (the program's) or continuous.
void fso(const Grid& grid, const Card& card, const Steps& steps, std::span<double> out,
         std::int64_t k0 = 0, std::int64_t count = -1, Workspace* work = nullptr, int threads = 1,
         Orbit orbit = Orbit::legacy, Cancel cancel = {}, Quantity quantity = Quantity::fso,
         Mean mean = Mean::step);

// A run record by record, for a caller that wants each record as its interval ends
// (a coupler, a stream): next() fills out with the next record.
class Run {
 public:
  Run(const Grid& grid, const Card& card, const Steps& steps, Orbit orbit = Orbit::legacy,
      Quantity quantity = Quantity::fso, Mean mean = Mean::step);
  ~Run();
  Run(Run&&) noexcept;
  Run& operator=(Run&&) noexcept;
  // The next record into out (grid.size() values); false when every record is done.
  bool next(std::span<double> out);
  std::int64_t record() const;  // the record next() gives next
  std::int64_t nout() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The Sun of a day as a run finds it: on the program's orbit or other elements, that
// of the day; on the almanac's, that of the instant (day 1.5 is noon of 1 January).
struct Sun {
  double cosd = 0.0, sind = 0.0;  // cosine and sine of the declination
  double rrsq = 0.0;              // the distance factor: (a/r)^2 sqrt(1 - e^2), or (1 au / r)^2
  int month = 0;                  // 1 to 12
  double eqtime = 0.0;            // equation of time, hours (apparent minus mean solar time)
};
Sun sun(double day, Orbit orbit = Orbit::legacy);

// The period the output covers, as the program's report gives it: from day0 at
// gmt0 hours (the start of the first interval) to day1 at gmt1 (the end of the
// last), and whether the program warns that it is not a whole number of days.
struct Period {
  double day0 = 0.0, gmt0 = 0.0, day1 = 0.0, gmt1 = 0.0;
  bool warning = false;
  std::int64_t nout = 0;
};
Period period(const Card& card, const Steps& steps);

// The values a record of packing density 2, 3 or 4 holds for values (codes of 32,
// 21 or 16 bits between the extremes); density 0 or 1 gives the values themselves.
std::vector<double> quantize(std::span<const double> values, int density);

}  // namespace veldran
