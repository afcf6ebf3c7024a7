// rec2nc: a file of labelled records on a Gaussian grid as CF-1.8 NetCDF-4.
//
//   rec2nc [--float] [--gw] [--year YEAR] [--stamp middle|end] [--trust-card]
//          IN OUT.nc CARDS
//
// CARDS is the run's input card (for example the Ftn_Unit_5 a run leaves), read by
// the program's card reader (cardreadline) for DAY, GMT, DELT, INCDAY and SOLARC,
// a field it cannot read said in the program's words after CARDS. Each name of
// the GRID records of IN becomes one variable (time, lat, lon); "FSO" becomes rsdt,
// the incident shortwave flux at the top of the atmosphere, and any other name its
// letters, digits and underscores (veldran::cf::name), the name itself kept in the
// attribute original_name. Values are the decoded doubles exactly (--float: rounded
// to single precision), compressed with deflate and shuffle. Records of other kinds
// (text, zonal, spectral) are passed over with one line each on standard error.
//
// Time: calendar 365_day, "seconds since YEAR-01-01 00:00:00" (--year, default 1).
// The time axis, the coordinates and the attributes are the library's
// (<veldran/cf.h>), as the Python package and a C++ caller have them.
// A record at step N is the mean of the NT3 model steps that end at N; time_bnds
// is that interval and time its middle, the mean of the bounds (--stamp end: its
// end, the record's step). The seconds come from the run's own time axis: step NT1
// of the first record is the card's instant, the whole days of DAY (day 1 is 1
// January; a fractional DAY moves only the Sun, as in the run) at GMT hours in whole
// seconds, and each further step adds DELT whole seconds; NT3 is the difference of
// the first two steps. A card and steps that the program would refuse (DELT of a day
// or more, NT3 not positive or above NT1, a clock leaving the word range) are
// refused here too.
//
// The card against the data: the area mean of an FSO record (Gaussian weights, the
// repeated last column left out) is SOLARC x the distance factor / 4, the factor
// the mean over the record's model steps of the Sun's as the run's clock finds it.
// A record whose mean differs from that by more than the grid's discretisation and
// its packing allow is refused (--trust-card: exported all the same).
//
// Grid: any Gaussian grid of an even number of rows up to the library's 2560: lat
// the Gaussian latitudes (the program's up to 96 rows), south to north, with bounds
// whose sines differ by the Gaussian weights; lon without the repeated last column,
// with bounds; cell_area from the weights on a sphere of radius 6371000 m. --gw adds
// the weights as gw(lat) (some tools then see two grids).
//
// The file is read twice, labels first, then one record at a time: memory follows
// one record and the grid, not the length of the file. A pipe or FIFO IN is read
// once, into a temporary file (recread::attach). A record is exported when its grid
// has at most MAXPOINTS points (2560 rows of 5121); cell_area is written a row at a
// time.
//
// OUT.nc is written whole or not at all (tools/outfile.h): a temporary beside it,
// named .rec2nc.XXXXXX as netCDF creates files by name, takes its name only when it
// is whole, so that whatever ends the export before that (an error, a full disk,
// the file-size limit, a signal but KILL) leaves an older OUT.nc as it was and no
// temporary. OUT.nc may not be IN or CARDS under any name (a link, hard or
// symbolic); a symbolic link OUT.nc is followed and its target replaced, keeping
// its mode. NetCDF needs a file it can seek in: a device or FIFO OUT.nc is refused.
//
// Exit status 0; 2 with one line on standard error when an argument, the input, the
// card or the output is not usable; a signal ends it by the same signal.
#include "tools/recread.h"

#include <netcdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <veldran/cf.h>
#include <veldran/insolation.h>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/card.h"
#include "core/record.h"
#include "core/timeaxis.h"
#include "platform/usage.h"
#include "records/records.h"
#include "tools/outfile.h"

namespace {

namespace cf = veldran::cf;

constexpr int INUNIT = 1;
constexpr int DEFLATE = 4;
constexpr std::size_t PIECE = std::size_t{1} << 17;         // values decoded and written at a time
constexpr std::size_t CHUNKMAX = std::size_t{1} << 19;      // values of a field's chunk, at most
constexpr std::size_t RECORDSCHUNK = std::size_t{1} << 15;  // values of a chunk of small records
constexpr std::size_t TIMECHUNK = 4096;  // time stamps of a chunk, and written at a time
constexpr std::size_t CACHE = std::size_t{1} << 20;  // chunk cache of a variable, bytes at least
constexpr std::size_t MAXNAMES = 1024;               // names (variables) of a file, at most
// Points of a grid exported, at most: the library's most rows, each of twice as many
// longitudes and the repeated one.
constexpr wide MAXPOINTS = wide{veldran::Grid::MAXGAUSS} * (2 * veldran::Grid::MAXGAUSS + 1);

// The card check. The area mean of the flux on the sphere is SOLARC x the distance
// factor / 4; on a Gaussian grid of ILAT rows and ILG points a row the discrete
// mean differs from it, measured on runs of the program on grids of 2 to 256 rows
// and 2 to 512 points a row through the year at every quarter hour (the worst at
// the equinoxes), by at most 0.16 / ILAT^2 + 4 / ILG^2 of it (the rows and the
// columns cut the day-night edge). The check allows ROWSLACK / ILAT^2 + COLSLACK /
// ILG^2 of it, about 1.5 times that (1.5E-4 on the 193 x 96 grid, 1.2E-3 on
// 65 x 48), plus half a step of the packing's codes.
constexpr double ROWSLACK = 0.25;
constexpr double COLSLACK = 4.5;
// The model steps the check follows through the records, at most: the clock walks
// them in some seconds.
constexpr wide MAXCHECKSTEPS = wide{1} << 32;

const char* const HELP =
    "usage: rec2nc [OPTIONS] IN OUT.nc CARDS\n"
    "\n"
    "The GRID records of the record file IN as a CF-1.8 NetCDF-4 file OUT.nc, on the\n"
    "run's time axis from the input card CARDS (DAY, GMT, DELT, INCDAY, SOLARC): FSO\n"
    "becomes rsdt (W m-2) on Gaussian lat and lon with bounds and cell_area, each\n"
    "record stamped at the middle of the interval it averages, with time_bnds.\n"
    "Records of other kinds are passed over with one line each. The area mean of\n"
    "each FSO record is checked against the solar constant and the Sun of the card.\n"
    "IN may be a pipe (read once, into a temporary file). OUT.nc is replaced only\n"
    "when the new file is whole, keeping its mode; a symbolic link is followed, and\n"
    "a device or FIFO is refused (NetCDF needs a file it can seek in).\n"
    "\n"
    "  --float            store the values in single precision\n"
    "  --gw               add the Gaussian weights as gw(lat)\n"
    "  --year YEAR        day 1 is 1 January of YEAR, 0 to 9999 (default 1)\n"
    "  --stamp middle     stamp each record at the middle of its interval (default)\n"
    "  --stamp end        stamp each record at the end of its interval, its step\n"
    "  --trust-card       export FSO records whose area mean disagrees with the card\n"
    "  --help             this text\n"
    "  --version          the version\n"
    "\n"
    "Exit status:\n"
    "  0    OUT.nc was written\n"
    "  2    one line on standard error: a usage error; IN, CARDS or OUT.nc cannot be\n"
    "       opened, read or written (a full disk, the file-size limit); OUT.nc is IN or\n"
    "       CARDS; a broken pair, a record off the Gaussian grid, on a grid larger than\n"
    "       rec2nc exports or at steps the card makes no time axis of; an FSO record\n"
    "       that disagrees with the card. Nothing is written then, and an older OUT.nc\n"
    "       is kept.\n"
    "  128+N  ended by signal N (INT, TERM, HUP and the like); an older OUT.nc kept\n";

// The dataset being written, -1 when closed; failed: a netCDF call on it failed.
int ncid = -1;
bool ncfailed = false;

// Takes the output away. The dataset is aborted when its calls succeeded so far;
// after a failed one it is left to the end of the process (netCDF-C crashes
// aborting a dataset whose write failed), which closes it unwritten.
void discard() {
  if (ncid >= 0 && !ncfailed) nc_abort(ncid);
  ncid = -1;
  outfile::discard();
}

// Ends the export: the temporary file removed, one line on standard error, status
// 2. The process ends without the libraries' exit handlers, which would try again
// to write a dataset whose writing failed.
[[noreturn]] void die(const std::string& what) {
  discard();
  std::fprintf(stderr, "rec2nc: %s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(2);
}

// The reason of a failed netCDF call: the system's for a write that failed on the
// disk (errno is cleared before each write), else netCDF's.
std::string why(int status) {
  const int e = errno;
  if (e == ENOSPC || e == EFBIG || e == EDQUOT || e == EIO || e == EROFS) return std::strerror(e);
  return nc_strerror(status);
}

std::string outname;  // OUT.nc as given, for messages

// A netCDF call that writes the output (what it writes): a failure ends the export.
template <class F>
void put(const char* what, F call) {
  errno = 0;
  if (const int s = call(); s != NC_NOERR) {
    ncfailed = true;
    const std::string reason = why(s);
    die("cannot write " + outname + ": " + reason +
        (reason == nc_strerror(s) ? std::string(" (") + what + ")" : ""));
  }
}

std::string number(double x) {
  char s[32];
  std::snprintf(s, sizeof s, "%.6g", x);
  return s;
}

// "pair K (KIND "NAME" step N)", the name as original_name gives it.
std::string pairname(long k, const recread::Pair& p) {
  return "pair " + std::to_string(k) + " (" + cf::original(p.kind()) + " \"" +
         cf::original(p.name()) + "\" step " + std::to_string(p.label[1]) + ")";
}

// The card's five values, read as the program reads its card: the first line of
// the file, of which the first LINEMAX characters count; a line that has not ended
// within LINEBOUND bytes (a card file that is /dev/zero) ends the export, as it
// ends the program.
Cardvalues readcard(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) die("cannot open file " + path + ": " + std::strerror(errno));
  std::string line;
  int c = 0;
  for (std::int64_t n = 0; (c = std::getc(f)) != EOF && c != '\n'; ++n) {
    if (n == LINEBOUND) {
      std::fclose(f);
      die("a line of file " + path + " has not ended within " + std::to_string(LINEBOUND) +
          " bytes");
    }
    if (line.size() < LINEMAX) line += static_cast<char>(c);
  }
  const bool empty = c == EOF && line.empty();
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) die("cannot read file " + path);
  if (empty) die("no card in " + path);
  Cardvalues card;
  if (const Cardfail F = cardreadline(line, card)) die(path + ": " + cardfailtext(line, F));
  return card;
}

// One variable: the GRID records of one name, counted and digested in the first
// reading and again in the second, so that a file that changed in between is
// caught.
struct Series {
  word name = 0;    // the label's NAME word
  std::string var;  // the variable's name
  bool fso = false;
  std::int64_t count = 0, again = 0;
  word first = 0, second = 0, last = 0;
  std::uint64_t digest = 0, redigest = 0;  // of the steps, in order
  int id = -1;
};

// The next digest of a sequence of steps: a 64-bit mix of the digest so far and
// the step (murmur3's finaliser), so that names at other steps differ.
std::uint64_t mix(std::uint64_t h, word step) {
  std::uint64_t x = h * 0x9E3779B97F4A7C15u + static_cast<std::uint64_t>(step);
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDu;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53u;
  x ^= x >> 33;
  return x;
}

// The area mean of the flux a card implies, record by record: the run's clock (the
// core's, on the time axis of the card and steps, which the library's axis of the
// same took) walked from the first interval's start, each record's S = SOLARC x the
// distance factor averaged over its NT3 steps.
class Cardcheck {
 public:
  Cardcheck(const Cardvalues& card, const veldran::Steps& s)
      : T_(timeaxis(card, s.nt1, s.nt1 + s.nt3, s.nt1 + (s.nout - 1) * s.nt3)),
        clock_(T_, false),
        at_(wide{T_.NT1} - T_.NT3) {}
  double solarc() const { return T_.SOLARC; }  // the solar constant used
  // SOLARC x the mean distance factor of the record at `step`, the k-th FSO record.
  double S(long k, word step) {
    const wide start = wide{step} - T_.NT3;
    if (start < at_)
      die("FSO record " + std::to_string(k) + " (step " + std::to_string(step) +
          ") averages steps the record before it averages too: no run of the card makes such "
          "records (--trust-card exports them unchecked)");
    clock_.advance(static_cast<word>(start - at_));
    double sum = 0.0;
    for (word n = 0; n < T_.NT3; ++n) {
      Fluxstep f{};
      if (!clock_.step(f))
        die("FSO record " + std::to_string(k) + ": the card's day " + number(clock_.DAY) +
            " has no Sun");
      sum += f.S;
    }
    at_ = step;
    return sum / static_cast<double>(T_.NT3);
  }

 private:
  const Timeaxis T_;
  Clock clock_;
  wide at_;  // the step the clock stands at
};

// The command line: the flags, the three files, and the line itself for the
// history attribute.
struct Options {
  bool single = false;  // --float
  bool gw = false;      // --gw
  bool middle = true;   // --stamp middle (false: end)
  bool trust = false;   // --trust-card
  long year = 1;        // --year
  std::string in, cards;
  std::string history;
};

// The options of the command line; an unusable one ends the export. Not three
// files: the usage line on standard error, and nullopt.
std::optional<Options> options(int argc, char** argv) {
  Options o;
  std::vector<std::string> pos;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--float") {
      o.single = true;
    } else if (arg == "--gw") {
      o.gw = true;
    } else if (arg == "--trust-card") {
      o.trust = true;
    } else if (arg == "--year") {
      char* end = nullptr;
      errno = 0;
      if (a + 1 < argc) o.year = std::strtol(argv[++a], &end, 10);
      if (end == nullptr || end == argv[a] || *end != '\0' || errno != 0 || o.year < 0 ||
          o.year > 9999)
        die("--year wants a year from 0 to 9999");
    } else if (arg == "--stamp") {
      const std::string v = a + 1 < argc ? argv[++a] : "";
      if (v != "middle" && v != "end") die("--stamp wants middle or end");
      o.middle = v == "middle";
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
      die("unknown option " + arg + " (rec2nc --help tells the options)");
    } else {
      pos.push_back(arg);
    }
  }
  if (pos.size() != 3) {
    // The usage line, the first of the help.
    std::fwrite(HELP, 1, static_cast<std::size_t>(std::strchr(HELP, '\n') + 1 - HELP), stderr);
    return std::nullopt;
  }
  o.in = pos[0];
  outname = pos[1];
  o.cards = pos[2];
  for (int a = 0; a < argc; ++a) {
    if (a > 0) o.history += ' ';
    o.history += argv[a];
  }
  return o;
}

// Opens IN and begins OUT.nc's temporary (tools/outfile.h), refusing an OUT.nc
// that is IN or CARDS; then IN is read on INUNIT (a pipe copied first).
void begin(recread::File& f, const Options& o) {
  std::string reason;
  if (!recread::openin(f, o.in, reason)) die("cannot open file " + o.in + ": " + reason);
  struct stat sc {};
  std::vector<outfile::Other> others = {{f.dev, f.ino}};
  if (::stat(o.cards.c_str(), &sc) == 0) others.push_back({sc.st_dev, sc.st_ino});
  if (const int e = outfile::begin(outname, others, "rec2nc", outfile::Through::name)) {
    if (e < 0)
      die(outname + (e == -1 ? " is the input file " + o.in : " is the card " + o.cards) +
          ": nothing written");
    if (e == ESPIPE)
      die("cannot write " + outname +
          ": not a regular file, and NetCDF needs one it can seek "
          "in: nothing written");
    die("cannot write " + outname + ": " + std::strerror(e));
  }
  if (!recread::attach(f, INUNIT, reason)) die("cannot open file " + o.in + ": " + reason);
}

// The KIND word of a field.
word gridkind() {
  static const word GRID = nc4to8("GRID");
  return GRID;
}

// Ends the export at pair k that cannot be read (either reading).
[[noreturn]] void broken(long k, const recread::Pair& p, const std::string& in,
                         const std::string& reason) {
  die("pair " + std::to_string(k) + " at byte offset " + std::to_string(p.offset) + " of " + in +
      ": " + reason);
}

// The series of the given NAME word; nullptr when none has it.
Series* named(std::vector<Series>& series, word name) {
  for (auto& s : series)
    if (s.name == name) return &s;
  return nullptr;
}

// What the first reading found: the series of the GRID records, in the order of
// their first records, and the grid and packing of the first.
struct Scan {
  std::vector<Series> series;
  word ILG1 = 0, ILAT = 0, NPACK = 0;
  long firstfield = 0;  // the pair of that first record
};

// The series of field pair k, checked against the grid of the first (whose grid
// and packing it notes); nullptr for a name not seen before.
Series* seriesof(Scan& S, long k, const recread::Pair& p) {
  if (const std::string off = recread::offgrid(p); !off.empty())
    die(pairname(k, p) + " is not a field on a Gaussian grid: " + off);
  if (wide{p.label[4]} * p.label[5] > MAXPOINTS)
    die(pairname(k, p) + " is on a grid of " + std::to_string(p.label[4]) + " x " +
        std::to_string(p.label[5]) + " points, more than the " +
        std::to_string(static_cast<long long>(MAXPOINTS)) + " rec2nc exports (" +
        std::to_string(veldran::Grid::MAXGAUSS) + " rows of " +
        std::to_string(2 * veldran::Grid::MAXGAUSS + 1) + ")");
  if (S.firstfield == 0) {
    S.firstfield = k;
    S.ILG1 = p.label[4];
    S.ILAT = p.label[5];
    S.NPACK = p.label[7];
  } else if (p.label[4] != S.ILG1 || p.label[5] != S.ILAT) {
    die(pairname(k, p) + " is on a grid of " + std::to_string(p.label[4]) + " x " +
        std::to_string(p.label[5]) + " points, pair " + std::to_string(S.firstfield) +
        " on one of " + std::to_string(S.ILG1) + " x " + std::to_string(S.ILAT));
  }
  return named(S.series, p.label[2]);
}

// The first reading, labels only: each pair whole in the file, the GRID records on
// one Gaussian grid, each name's steps in time order and every name at the same
// steps; the other records passed over with a line each.
Scan scan(recread::File& f, const std::string& in) {
  Scan S;
  std::string reason;
  recread::Pair p;
  for (long k = 1;; ++k) {
    const recread::Got g = recread::next(f, p, false, reason);
    if (g == recread::Got::end) break;
    if (g == recread::Got::broken) broken(k, p, in, reason);
    // The data record the label asks for is in the file (as its markers say), before
    // the grid it claims counts for anything.
    if (wide{p.LEN - LHEAD} * 8 + 8 > wide{uoffset(f.unit)} - p.offset - (8 * LHEAD + 8))
      die("pair " + std::to_string(k) + " at byte offset " + std::to_string(p.offset) + " of " +
          in + ": the data record is cut short: the label asks for " +
          std::to_string(p.LEN - LHEAD) + " words, more than the file holds");
    if (p.label[0] != gridkind()) {
      std::fprintf(stderr, "rec2nc: %s is not a field: passed over\n", pairname(k, p).c_str());
      continue;
    }
    Series* s = seriesof(S, k, p);
    if (s == nullptr) {
      if (S.series.size() == MAXNAMES)
        die(pairname(k, p) + ": more than " + std::to_string(MAXNAMES) + " names in " + in);
      s = &S.series.emplace_back();
      s->name = p.label[2];
      s->fso = cf::name(p.name()) == "rsdt";
    } else if (p.label[1] <= s->last) {
      die(pairname(k, p) + " does not follow step " + std::to_string(s->last) +
          " of the record of its name before it: the records of a name must be in time order");
    }
    const word step = p.label[1];
    if (s->count == 0) s->first = step;
    if (s->count == 1) s->second = step;
    s->last = step;
    ++s->count;
    s->digest = mix(s->digest, step);
  }
  if (S.series.empty()) die(in + " holds no GRID record");
  const Series& s0 = S.series[0];
  for (const auto& s : S.series)
    if (s.count != s0.count || s.digest != s0.digest)
      die("the records named \"" + cf::original(chars4(s.name)) + "\" of " + in +
          " are not at the steps of those named \"" + cf::original(chars4(s0.name)) + "\" (" +
          std::to_string(s.count) + " and " + std::to_string(s0.count) + " records)");
  return S;
}

// The library's time axis of the card and steps (<veldran/cf.h>), refused as the
// program would refuse it, in rec2nc's words.
cf::Timeaxis runaxis(const Options& o, const Cardvalues& card, const veldran::Steps& steps) {
  try {
    return cf::Timeaxis({card.DAY, card.GMT, card.DELT, card.INCDAY, card.SOLARC}, steps);
  } catch (const cf::Unfit& e) {
    die(e.quantity() + " of the card does not fit an integer word: " + o.cards);
  } catch (const veldran::Refused& e) {
    // A refused step says why: DELT alone decides it.
    die("the card " + o.cards + " and the steps of " + o.in +
        " make no time axis the program would run (it ends such a run with code " +
        std::to_string(e.code()) + ")" +
        (e.code() == -1 ? ": " + std::string(e.what()) + " (DELT " + cardvalue(card.DELT) + ")"
                        : ""));
  }
}

// The run's time axis from the card and the steps of the first series (its first,
// second and last records), refused as the program would refuse it; and whether
// the FSO records are checked against the card (check), which needs a span of
// steps the clock can walk.
struct Axis {
  veldran::Steps steps;
  cf::Timeaxis T;
  bool check = false;
};
Axis axis(const Options& o, const Cardvalues& card, const Scan& S) {
  // One record alone is taken as the mean of one step.
  const Series& s0 = S.series[0];
  const word NT1 = s0.first;
  const word NTNEXT = s0.count > 1                             ? s0.second
                      : NT1 < std::numeric_limits<word>::max() ? NT1 + 1
                                                               : NT1;
  const veldran::Steps steps = veldran::Steps::records(NT1, NTNEXT, s0.last);
  Axis A{steps, runaxis(o, card, steps), false};
  A.check = !o.trust &&
            std::any_of(S.series.begin(), S.series.end(), [](const Series& s) { return s.fso; });
  if (A.check && wide{s0.last} - NT1 + steps.nt3 > MAXCHECKSTEPS)
    die("the FSO records of " + o.in + " span more model steps than the " +
        std::to_string(static_cast<long long>(MAXCHECKSTEPS)) +
        " rec2nc follows to check the card (--trust-card exports them unchecked)");
  return A;
}

// The Gaussian grid of the records and its CF axes (the cell areas left to be
// written a row at a time): nlat rows of row points, nlon of them exported, rows of
// them decoded and written at a time (PIECE values at most, or one row).
struct Gridaxes {
  veldran::Grid grid;
  cf::Axes axes;
  word ILG1 = 0, ILAT = 0;
  std::size_t nlat = 0, nlon = 0, row = 0, rows = 0;
  std::span<const double> w() const { return grid.weights(); }
};
Gridaxes gridaxes(const Scan& S, const std::string& in) {
  if (S.ILG1 > INT_MAX) die("the grid of " + in + " has more points a row than rec2nc holds");
  Gridaxes G{veldran::Grid::gaussian(static_cast<int>(S.ILAT), static_cast<int>(S.ILG1)), {}};
  G.axes = cf::axes(G.grid, false);  // the areas a row at a time
  G.ILG1 = S.ILG1;
  G.ILAT = S.ILAT;
  G.nlat = static_cast<std::size_t>(S.ILAT);
  G.nlon = G.axes.lon.size();
  G.row = static_cast<std::size_t>(S.ILG1);
  G.rows = std::clamp<std::size_t>(PIECE / G.row, 1, G.nlat);
  return G;
}

// Each series' variable name: cf::name's, with underscores added until it is not a
// name the file already has.
void names(std::vector<Series>& series) {
  std::set<std::string> taken = {"time",     "time_bnds", "lat", "lat_bnds", "lon",
                                 "lon_bnds", "cell_area", "gw",  "bnds"};
  for (auto& s : series) {
    s.var = cf::name(chars4(s.name));
    while (taken.count(s.var) != 0) s.var += '_';
    taken.insert(s.var);
  }
}

// The dataset and the ids of its variables (vgw -1 without --gw).
struct Dataset {
  int id = -1;
  int vtime = -1, vtimeb = -1, vlat = -1, vlatb = -1, vlon = -1, vlonb = -1, varea = -1, vgw = -1;
};

// The dataset in the temporary: its dimensions, the variables of the axes and of
// each series (their ids into the series) with their chunks, compression and
// caches, and the attributes (<veldran/cf.h>, as the Python package gives them too).
Dataset define(const Options& o, Scan& S, const cf::Timeaxis& T, const Gridaxes& G) {
  std::vector<Series>& series = S.series;
  // Each variable caches a chunk or two of its own, whatever the file's length.
  nc_set_chunk_cache(CACHE, 61, 0.75f);
  put("create", [&] { return nc_create(outfile::path().c_str(), NC_NETCDF4 | NC_CLOBBER, &ncid); });
  Dataset D;
  const int id = D.id = ncid;
  int dtime = 0, dlat = 0, dlon = 0, dbnd = 0;
  put("time", [&] { return nc_def_dim(id, "time", NC_UNLIMITED, &dtime); });
  put("lat", [&] { return nc_def_dim(id, "lat", G.nlat, &dlat); });
  put("lon", [&] { return nc_def_dim(id, "lon", G.nlon, &dlon); });
  put("bnds", [&] { return nc_def_dim(id, "bnds", 2, &dbnd); });
  auto var = [&](const std::string& name, nc_type type, std::vector<int> dims) {
    int v = 0;
    put(name.c_str(), [&] {
      return nc_def_var(id, name.c_str(), type, static_cast<int>(dims.size()), dims.data(), &v);
    });
    return v;
  };
  D.vtime = var("time", NC_DOUBLE, {dtime});
  D.vtimeb = var("time_bnds", NC_DOUBLE, {dtime, dbnd});
  for (const int v : {D.vtime, D.vtimeb}) {
    const std::size_t chunk[] = {TIMECHUNK, 2};  // time takes the first
    put("chunking", [&] { return nc_def_var_chunking(id, v, NC_CHUNKED, chunk); });
  }
  D.vlat = var("lat", NC_DOUBLE, {dlat});
  D.vlatb = var("lat_bnds", NC_DOUBLE, {dlat, dbnd});
  D.vlon = var("lon", NC_DOUBLE, {dlon});
  D.vlonb = var("lon_bnds", NC_DOUBLE, {dlon, dbnd});
  D.varea = var("cell_area", NC_DOUBLE, {dlat, dlon});
  if (o.gw) D.vgw = var("gw", NC_DOUBLE, {dlat});
  // A field's chunk: records of it when one is smaller than RECORDSCHUNK values (so
  // that a long file of small records is not one chunk a record), the whole record
  // when it fits CHUNKMAX values, else rows of it, else a part of a row.
  const std::size_t nlat = G.nlat, nlon = G.nlon;
  const std::size_t crows = std::clamp<std::size_t>(CHUNKMAX / nlon, 1, nlat);
  const std::size_t crecs = std::clamp<std::size_t>(RECORDSCHUNK / (nlat * nlon), 1,
                                                    static_cast<std::size_t>(series[0].count));
  const std::size_t chunk[] = {crecs, crows, std::min(nlon, CHUNKMAX)};
  const std::size_t chunkbytes =
      crecs * crows * chunk[2] * (o.single ? sizeof(float) : sizeof(double));
  for (auto& s : series) {
    s.id = var(s.var, o.single ? NC_FLOAT : NC_DOUBLE, {dtime, dlat, dlon});
    put("chunking", [&] { return nc_def_var_chunking(id, s.id, NC_CHUNKED, chunk); });
    put("deflate", [&] { return nc_def_var_deflate(id, s.id, 1, 1, DEFLATE); });
    put("cache", [&] {
      return nc_set_var_chunk_cache(id, s.id, std::max(CACHE, 2 * chunkbytes), 61, 0.75f);
    });
  }
  const std::map<std::string, int> ids = {{"time", D.vtime},      {"lat", D.vlat}, {"lon", D.vlon},
                                          {"cell_area", D.varea}, {"gw", D.vgw},   {"", NC_GLOBAL}};
  const auto attr = [id](int v, const cf::Attr& a) {
    put(a.name.c_str(), [&] {
      return a.isreal ? nc_put_att_double(id, v, a.name.c_str(), NC_DOUBLE, 1, &a.real)
                      : nc_put_att_text(id, v, a.name.c_str(), a.text.size(), a.text.c_str());
    });
  };
  const std::string source = "veldran: labelled records of " + o.in;
  for (const cf::Attr& a : T.attrs(o.year, o.gw, source, o.history, static_cast<double>(S.NPACK)))
    attr(ids.at(a.var), a);
  for (const auto& s : series)
    for (const cf::Attr& a : T.fieldattrs(chars4(s.name))) attr(s.id, a);
  put("enddef", [&] { return nc_enddef(id); });
  return D;
}

// The grid's variables: lat, lon and their bounds, cell_area a row at a time, gw.
void writegrid(const Dataset& D, const Gridaxes& G, bool gw) {
  const int id = D.id;
  put("lat", [&] { return nc_put_var_double(id, D.vlat, G.axes.lat.data()); });
  put("lat_bnds", [&] { return nc_put_var_double(id, D.vlatb, G.axes.latb.data()); });
  put("lon", [&] { return nc_put_var_double(id, D.vlon, G.axes.lon.data()); });
  put("lon_bnds", [&] { return nc_put_var_double(id, D.vlonb, G.axes.lonb.data()); });
  std::vector<double> area(G.nlon);
  for (std::size_t j = 0; j < G.nlat; ++j) {
    std::fill(area.begin(), area.end(), cf::cellarea(G.w()[j], G.ILG1));
    const std::size_t start[] = {j, 0}, count[] = {1, G.nlon};
    put("cell_area", [&] { return nc_put_vara_double(id, D.varea, start, count, area.data()); });
  }
  if (gw) put("gw", [&] { return nc_put_var_double(id, D.vgw, G.w().data()); });
}

// The time stamps and bounds of the records not yet written: written TIMECHUNK
// records at a time, and the rest at the end.
class Stamps {
 public:
  explicit Stamps(const Dataset& D) : D_(D) {}
  void add(const cf::Interval& I, bool middle) {
    times_.push_back(middle ? I.middle : I.end);
    bounds_.push_back(I.start);
    bounds_.push_back(I.end);
    if (times_.size() == TIMECHUNK) flush();
  }
  void flush() {
    if (times_.empty()) return;
    const std::size_t start[] = {at_, 0}, count[] = {times_.size(), 2};
    put("time", [&] { return nc_put_vara_double(D_.id, D_.vtime, start, count, times_.data()); });
    put("time_bnds",
        [&] { return nc_put_vara_double(D_.id, D_.vtimeb, start, count, bounds_.data()); });
    at_ += times_.size();
    times_.clear();
    bounds_.clear();
  }

 private:
  const Dataset& D_;
  std::vector<double> times_, bounds_;
  std::size_t at_ = 0;  // the record of times_[0]
};

// The values of pair p, record t of series s, into its variable a piece at a time
// (whole rows when a row fits a piece; buf holds a piece), the repeated last column
// left out. Returns the record's area mean, its sums taken in the order of the
// values, row by row.
double writevalues(const recread::Pair& p, const Series& s, std::size_t t, const Gridaxes& G,
                   const Dataset& D, std::vector<double>& buf) {
  const std::size_t nlat = G.nlat, nlon = G.nlon, row = G.row;
  const auto w = G.w();
  double area = 0.0, wsum = 0.0;
  const auto addrow = [&](std::size_t j, double rowsum) {
    area += w[j] * rowsum;
    wsum += w[j] * static_cast<double>(nlon);
  };
  const auto write = [&](std::size_t j, std::size_t i, std::size_t r, std::size_t n) {
    const std::size_t start[] = {t, j, i}, count[] = {1, r, n};
    put(s.var.c_str(), [&] { return nc_put_vara_double(D.id, s.id, start, count, buf.data()); });
  };
  if (row <= PIECE) {
    const std::size_t rows = G.rows;
    for (std::size_t j = 0; j < nlat; j += rows) {
      const std::size_t r = std::min(rows, nlat - j);
      recread::decode(p, j * row, std::span<double>(buf).first(r * row));
      for (std::size_t q = 0; q < r; ++q) {
        const auto from = buf.begin() + static_cast<std::ptrdiff_t>(q * row);
        const auto to = buf.begin() + static_cast<std::ptrdiff_t>(q * nlon);
        std::copy(from, from + static_cast<std::ptrdiff_t>(nlon), to);  // to <= from
        addrow(j + q, std::accumulate(to, to + static_cast<std::ptrdiff_t>(nlon), 0.0));
      }
      write(j, 0, r, nlon);
    }
  } else {
    for (std::size_t j = 0; j < nlat; ++j) {
      double rowsum = 0.0;
      for (std::size_t i = 0; i < nlon; i += PIECE) {
        const std::size_t n = std::min(PIECE, nlon - i);
        recread::decode(p, j * row + i, std::span<double>(buf).first(n));
        rowsum = std::accumulate(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n), rowsum);
        write(j, i, 1, n);
      }
      addrow(j, rowsum);
    }
  }
  return area / wsum;
}

// The card check of FSO record fsos (pair k, area mean `mean`): within the slack of
// the grid and of the packing's codes of the card's SOLARC x distance factor / 4,
// or the export ends, naming both.
void check(Cardcheck& cardcheck, long fsos, long k, const recread::Pair& p, double mean,
           const Gridaxes& G, const std::string& cards) {
  const double S = cardcheck.S(fsos, p.label[1]);
  const double want = S / 4.0;
  const std::size_t nlat = G.nlat, nlon = G.nlon;
  double slack =
      (ROWSLACK / static_cast<double>(nlat * nlat) + COLSLACK / static_cast<double>(nlon * nlon)) *
      std::fabs(want);
  if (p.NPACK >= 2 && p.data.size() >= 2) {
    const word NBITS = std::min<word>(64 / p.NPACK, 31);
    slack += 0.5 * std::fabs(std::bit_cast<double>(p.data[1]) - std::bit_cast<double>(p.data[0])) /
             static_cast<double>((word{1} << NBITS) - 1);
  }
  if (!(std::fabs(mean - want) <= slack))
    die("FSO record " + std::to_string(fsos) + " (pair " + std::to_string(k) + ", step " +
        std::to_string(p.label[1]) + "): its area mean is " + number(mean) + ", the card implies " +
        number(want) + " (SOLARC " + number(cardcheck.solarc()) + " x distance factor " +
        number(S / cardcheck.solarc()) + " / 4): the card " + cards +
        " is not this run's (--trust-card exports it all the same)");
}

// The second reading, one record at a time: each GRID record's values into its
// series' variable, the first series' stamps into time and time_bnds, each FSO
// record checked against the card (A.check). A file whose labels are not those of
// the first reading changed in between and ends the export.
void write(recread::File& f, const Options& o, const Cardvalues& card, std::vector<Series>& series,
           const Axis& A, const Gridaxes& G, const Dataset& D) {
  urewind(INUNIT);
  Stamps stamps(D);
  std::optional<Cardcheck> cardcheck;
  if (A.check) cardcheck.emplace(card, A.steps);
  const auto changed = [&] { die(o.in + " changed while rec2nc read it"); };
  std::vector<double> buf(std::min(G.rows * G.row, PIECE));  // no more than PIECE values
  long fsos = 0;                                             // FSO records so far
  recread::Pair p;
  std::string reason;
  for (long k = 1;; ++k) {
    recread::Got g{};
    try {
      g = recread::next(f, p, true, reason);
    } catch (const std::bad_alloc&) {  // p holds the label read
      die(pairname(k, p) + ", " + std::to_string(p.label[4]) + " x " + std::to_string(p.label[5]) +
          " values: reading its " + std::to_string(p.LEN - LHEAD) + " data words needs " +
          std::to_string(static_cast<long long>(wide{p.LEN - LHEAD} * 8)) +
          " bytes of memory, more than rec2nc could have");
    }
    if (g == recread::Got::end) break;
    if (g == recread::Got::broken) broken(k, p, o.in, reason);
    if (p.label[0] != gridkind()) continue;
    if (!recread::ongrid(p) || p.label[4] != G.ILG1 || p.label[5] != G.ILAT) changed();
    Series* s = named(series, p.label[2]);
    if (s == nullptr || s->again == s->count) changed();
    const auto t = static_cast<std::size_t>(s->again++);
    s->redigest = mix(s->redigest, p.label[1]);
    if (s == &series[0]) stamps.add(A.T.interval(p.label[1]), o.middle);
    const double mean = writevalues(p, *s, t, G, D, buf);
    if (!s->fso || !cardcheck) continue;
    ++fsos;
    check(*cardcheck, fsos, k, p, mean, G, o.cards);
  }
  stamps.flush();
  for (const auto& s : series)
    if (s.again != s.count || s.redigest != s.digest) changed();
  uclose(INUNIT);
}

// The dataset closed and the temporary given OUT.nc's name (tools/outfile.h): the
// output exists whole from here, or an older OUT.nc is kept.
void commit(const Dataset& D) {
  ncid = -1;
  put("close", [&] { return nc_close(D.id); });
  if (const int e = outfile::finish()) die("cannot write " + outname + ": " + std::strerror(e));
}

}  // namespace

// The export, step by step; main() adds --help, --version and the failures of the
// library.
static int run(int argc, char** argv) {
  const std::optional<Options> o = options(argc, argv);
  if (!o) return 2;
  const Cardvalues card = readcard(o->cards);
  recread::File f;
  begin(f, *o);
  Scan S = scan(f, o->in);
  const Axis A = axis(*o, card, S);
  const Gridaxes G = gridaxes(S, o->in);
  names(S.series);
  const Dataset D = define(*o, S, A.T, G);
  writegrid(D, G, o->gw);
  write(f, *o, card, S.series, A, G, D);
  commit(D);
  return 0;
}

int main(int argc, char** argv) {
  if (const int u = usage(argc, argv, "rec2nc", HELP); u >= 0) return u;
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {  // the memory of a grid or a record, say
    die(std::string("cannot export: ") + e.what());
  }
}
