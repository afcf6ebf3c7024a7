// veldran: solar flux incident at the top of the atmosphere, averaged over each
// output interval, on the Gaussian grid and time axis of a file of GRID records.
//
// Units: 1 input records, 2 output records, 5 the input card, 6 the listing.
// Card columns: 11-15 DAY, 16-20 GMT (hours), 21-30 DELT (seconds), 31-35 INCDAY
// (0: the day stays fixed), 36-45 SOLARC (0 or less: 1370.0).
//
// The phases: binding, rewinds, card and echo, scan of unit 1 for GRID records, start
// of the first averaging interval, latitude tables, one FSO record per output step
// (the mean over the NT3 model steps that end at it), end-of-run report.
//
// Ends through xit("VELDRAN", code):
//    0  normal end
//   -1  DELT rounds to 86400 s or more
//   -2  fewer than two GRID records
//   -3  the first interval would begin before step 0 (NT3 > NT1)
//   -4  no card
//   -5  the first GRID record's grid is outside 2..96 rows, 2 or more points per
//       row, at most 18528 points
//   -6  the steps of the first two GRID records do not increase (NT3 <= 0)
//   -7  the time axis leaves the word range: the seconds of one interval, the
//       start of the first one, or the clock over the whole run
//   -8  the output records cannot fit the space free on the output file's file
//       system (checked when the output is a regular file)
//   -9  the output file exists and holds something else than FSO records (a
//       record file of other fields, a text file such as a card): checked once the
//       units are bound, before the card section is cut and anything is written
//
// Notes:
//  1. The time axis, the clock and the flux of a record are the core's (timeaxis.cpp,
//     record.cpp, which say how a fractional DELT, a start before midnight and steps
//     at the ends of the word range are taken); main writes the listing lines and
//     ends the run in the program's order. A value the core finds no word for ends
//     the run through iword, naming it.
//  2. The end-of-run warning compares times of day with no wrap at midnight. Kept.
//
// driver/: the program veldran. It ends the run and writes the listing.
#include "driver/veldran.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include <veldran/insolation.h>
#include "core/flux.h"
#include "core/gauss.h"
#include "core/record.h"
#include "core/sun.h"
#include "core/timeaxis.h"
#include "driver/blanck.h"
#include "driver/icom.h"
#include "driver/sdet2.h"
#include "jobctl/jobctl.h"
#include "packing/packing.h"
#include "platform/usage.h"
#include "records/records.h"

Icom icom;
Blanck blanck;

// The scan needs the labels only: it passes over the data records by their markers;
// the Sun is computed only when DAY changes; the output pairs reach the file through
// the unit's buffer. The straightforward program reads every record, computes the
// Sun and the flux at every step and point and writes every pair at once, so that
// the tests can show both ways end every run alike. A run chooses as it starts
// (veldranrun's argument): the program veldran one way, veldran_straight the other.
namespace {
bool veldranstraight = false;
}  // namespace

namespace {

constinit Fluxwork FLUXWORK;  // the fast flux's tables, filled at the first step

constexpr int INUNIT = 1;
constexpr int OUTUNIT = 2;
constexpr word UNITS[] = {INUNIT, OUTUNIT, CARDUNIT, LISTUNIT};
constexpr word WRITTEN[] = {OUTUNIT};  // besides the listing
constexpr word MINLAT = 2;
constexpr word MINLG = 2;

// The five latitude tables, south to north.
double SINL[MAXLAT], COSL[MAXLAT], W[MAXLAT], RAD[MAXLAT], WOCS[MAXLAT];

// A wide value as a word, saturated at the ends of the word range.
word saturate(wide v) {
  return static_cast<word>(
      std::clamp<wide>(v, std::numeric_limits<word>::min(), std::numeric_limits<word>::max()));
}

void labline(std::span<const word> IBUF) {
  Line l;
  labhead(l.text(" "), IBUF).i(IBUF[3], 10);
  for (int k = 4; k < 8; ++k) l.i(IBUF[k], 6);
  uwriteln(LISTUNIT, l.view());
}

// Ends the run on a DAY whose Sun sunpos refused, as sdet2 does.
[[noreturn]] void sunfail(double DAY) {
  double COSD = 0.0, SIND = 0.0;
  word MONTH = 0;
  sdet2(COSD, SIND, MONTH, DAY);
  fail("sdet2 accepted a DAY sunpos refused");  // not reached
}

// ---- the flux of the next records beside the writing of one ----
// Where a helper thread runs, the fast program computes the flux of the next records
// on it while this thread packs and writes one, each record with a field and its
// steps of its own. The steps of the records ahead are then taken before the record
// is written, and the helper may not trap: both hold where every S x NT3 stays far
// below the largest real and the first step's Sun was found (sdet2 accepts a DAY
// whose truncation fits a word, and every later DAY of the run then fits too), so
// that such a run ends exactly as one that takes every step in turn.
constexpr word OVERLAPSTEPS = 256;  // steps of a record kept whole, at most
// Point-steps of a record below which handing it over costs more than it saves
// (W's records have 222 336, W65's 24 960), unless VELDRAN_THREADS asks for the
// helper.
constexpr word OVERLAPWORK = 100000;
constexpr double OVERLAPSOLARC = 1e300;  // S x NT3 then stays below 2^1000 or so
// Records whose flux the helper may compute ahead of the one being written, handed
// over in fours once two are left ahead: the helper sleeps when it has none, and a
// thread woken can take a few hundred microseconds to run on a virtual machine,
// some records' writing.
constexpr word AHEAD = 6;
constexpr word AHEAD1 = AHEAD + 1;  // fields: those ahead and the one being written
static_assert(AHEAD <= Helper::DEPTH);
// The helper is given up for the rest of the run once this thread has waited for it
// more than a GIVEUP-th of the time since it took its first record, or of
// GIVEUPAFTER at the start: on a machine with other work the helper is not always
// running, and a run that waits for it would take longer than one that does the
// work itself.
// Where it runs freely this thread waits hardly at all, as the flux of a record
// takes less time than its packing and writing.
constexpr int GIVEUP = 8;
constexpr auto GIVEUPAFTER = std::chrono::milliseconds(5);

Helper HELPER;
Fluxstep RECSTEPS[AHEAD1][OVERLAPSTEPS];
alignas(64) double FSO2[AHEAD][MAXX];
// Field b of the records in flight: record K's is K mod AHEAD1.
std::span<double> field(word b) {
  return b == 0 ? std::span<double>(blanck.FSO) : std::span<double>(FSO2[b - 1]);
}

// The flux of one record on the helper: its field, grid and steps.
struct Recordjob {
  std::span<double> FSO;
  const Fluxgrid* G;
  std::span<const Fluxstep> STEPS;
};
Recordjob JOBS[AHEAD1];

void recordjob(void* job) {
  const Recordjob& J = *static_cast<const Recordjob*>(job);
  recordflux(FLUXWORK, J.FSO, *J.G, J.STEPS);
}

// Whether the run's records are made beside their writing.
bool overlap(word NOUT, word NT3, word NSIZE, double SOLARC) {
  return !veldranstraight && NOUT > 1 && NT3 <= OVERLAPSTEPS && SOLARC <= OVERLAPSOLARC &&
         (NT3 * NSIZE >= OVERLAPWORK || Helper::asked()) && HELPER.start();
}

}  // namespace

// The GRID records of another grid than the first's: the first of them and their count.
struct Othergrid {
  word count = 0, record = 0, step = 0, ilg1 = 0, ilat = 0;
  void add(word K, const word* IBUF) {
    if (count++ == 0) {
      record = K;
      step = IBUF[1];
      ilg1 = IBUF[4];
      ilat = IBUF[5];
    }
  }
};

// What the scan of the input found that a person should know: an input that did not
// exist, holds nothing or no record, a scan stopped by a damaged or cut record (the
// pair and its byte offset, counted again from the start), GRID records of another
// grid than the first.
void scannotices(word NSTEPS, const Othergrid& other, word ILG1, word ILAT) {
  const std::string name(uname(INUNIT));
  if (NSTEPS == 0 && ucreated(INUNIT)) {
    notice("the input file " + name +
           " did not exist: opening it made it, empty (is its name right?)");
  } else if (!uatend(INUNIT)) {
    const std::int64_t stop = uoffset(INUNIT);
    urewind(INUNIT);
    word pairs = 0;
    std::int64_t at = 0;
    while ((at = uoffset(INUNIT)) < stop && uskiprec(INUNIT, LHEAD) == Rec::ok &&
           uskiprec(INUNIT) == Rec::ok)
      ++pairs;
    Line l;
    if (pairs == 0 && !uswapped(INUNIT)) {
      l.text("the input file ").text(name).text(" holds no record: its first bytes are not ");
      l.text("a record's length (is it a file of labelled records?)");
    } else if (pairs > 0) {
      l.text("the input file ").text(name).text(" is damaged or cut short at pair ");
      l.i(pairs + 1, 0).text(", byte offset ").i(at, 0).text(": the run uses the ");
      l.i(NSTEPS, 0).text(" GRID records before it");
    }
    if (!l.view().empty()) notice(l.view());
  } else if (std::uint64_t dev = 0, ino = 0; NSTEPS == 0 && !uidentity(INUNIT, dev, ino)) {
    notice("the input file " + name + " is not a regular file and holds no labelled record");
  } else if (NSTEPS == 0 && uoffset(INUNIT) == 0) {
    notice("the input file " + name + " is empty");
  } else if (NSTEPS == 0) {
    notice("the input file " + name + " holds records, but no GRID record");
  }
  if (NSTEPS == 1) {
    notice("the input file " + name +
           " holds one GRID record: the time axis needs two, the second giving the steps of an"
           " interval");
  }
  if (other.count > 0) {
    Line l;
    l.text("GRID record ").i(other.record, 0).text(" (step ").i(other.step, 0).text(") is ");
    l.i(other.ilg1, 0).text(" x ").i(other.ilat, 0).text(", the first ").i(ILG1, 0);
    l.text(" x ").i(ILAT, 0).text(": the output is on the first's grid (GRID records of ");
    l.text("another grid: ").i(other.count, 0).text(" of ").i(NSTEPS, 0).text(")");
    notice(l.view());
  }
}

// ---- the files as bound ----
// An existing output is overwritten, as job chains expect of their own outputs;
// one that holds something else (the history file or the cards, given in the
// wrong order) is refused before a byte of it is lost. Empty files, files of FSO
// record pairs (whole, or cut short by a killed run) and files that are not
// regular files are written as ever.

// Whether bytes begin with a label record's length, 64, as a 4-byte count in either
// byte order: the start of a file of labelled records.
bool labelfirst(std::string_view bytes) {
  return bytes.starts_with(std::string_view("\x40\0\0\0", 4)) ||
         bytes.starts_with(std::string_view("\0\0\0\x40", 4));
}

// Whether bytes, the start of a file, begin with a label record of an FSO record
// (kind GRID, name FSO), in either byte order, as far as they go: an earlier run's
// output, perhaps cut short by a killed run or a full disk within its first pair.
bool fsolabel(std::string_view bytes) {
  if (!labelfirst(bytes)) return false;
  // A character word is stored reversed in a little-endian file, as it is in
  // memory in a big-endian one.
  const auto holds = [&](std::size_t at, const char* text) {
    word w = nc4to8(text);
    const std::string_view mem(reinterpret_cast<const char*>(&w), 8);
    if (bytes.size() < at + 8) return bytes.size() >= 12;  // cut before it: as far as it goes
    if (bytes.substr(at, 8) == mem) return true;
    reverse(w, 8);
    return bytes.substr(at, 8) == std::string_view(reinterpret_cast<const char*>(&w), 8);
  };
  return holds(4, "GRID") && holds(4 + 2 * 8, " FSO");
}

// A label read from a file with its character words in memory form, as recget
// turns them.
void memform(word* L) {
  if (ltest(lendian())) {
    reverse(L[0], 8);
    reverse(L[2], 8);
  }
}

// A label in memory form as a person reads it: "GRID ST at step 6".
std::string labelwords(const word* L) {
  const auto trim = [](std::string_view s) {
    const auto a = s.find_first_not_of(' ');
    return a == std::string_view::npos ? s.substr(0, 0)
                                       : s.substr(a, s.find_last_not_of(' ') + 1 - a);
  };
  Line l;
  l.text(trim(chars4(L[0]))).text(" ").text(trim(chars4(L[2]))).text(" at step ").i(L[1], 0);
  return std::string(l.view());
}

// What a regular, non-empty output file holds that is not FSO records, or "".
std::string otherdata() {
  std::uint64_t dev = 0, ino = 0;
  if (!uidentity(OUTUNIT, dev, ino)) return "";
  urewind(OUTUNIT);
  if (uatend(OUTUNIT)) return "";
  static const word GRID = nc4to8("GRID"), FSONAME = nc4to8(" FSO");
  word L[LHEAD];
  char first[4 + 8 * LHEAD];
  const std::string_view head(first, ufirstbytes(OUTUNIT, first));
  if (fsolabel(head)) {
    // The later pairs whole enough to read in the unit's byte order, each looked at.
    for (word pair = 1; ureadrec(OUTUNIT, L) == Rec::ok; ++pair) {
      memform(L);
      if (L[0] != GRID || L[2] != FSONAME)
        return "records of another field: pair " + std::to_string(pair) + " is " + labelwords(L);
      if (uskiprec(OUTUNIT) != Rec::ok) break;
    }
    return "";  // FSO pairs, the last perhaps cut short
  }
  urewind(OUTUNIT);
  if (ureadrec(OUTUNIT, L) == Rec::ok) {
    memform(L);
    return "records of another field: pair 1 is " + labelwords(L);
  }
  if (labelfirst(head)) return "labelled records of another field or another byte order";
  const std::string_view line =
      head.substr(0, std::min(head.find_first_of("\r\n"), std::size_t{40}));
  for (const char c : line)
    if (c < ' ' || c > '~') return "no labelled records (its first bytes are no record's length)";
  return "text, no labelled records (it begins \"" + std::string(line) + "\")";
}

// The program's test of its files, run once they are bound (jclpnt).
void boundfiles() {
  if (const std::string what = otherdata(); !what.empty()) {
    uwriteln(LISTUNIT, " THE OUTPUT FILE HOLDS OTHER DATA THAN FSO RECORDS: NOTHING WRITTEN");
    notice("the output file " + std::string(uname(OUTUNIT)) + " holds " + what +
           ": nothing written; remove it to write there, or check the order of the arguments" +
           " (veldran INPUT OUTPUT CARDS)");
    xit("VELDRAN", -9);
  }
}

// What veldran --help writes.
constexpr const char* HELP =
    "usage: veldran [INPUT [OUTPUT [CARDS [LISTING]]]]  (_ skips a position)\n"
    "       veldran --help | --version\n"
    "\n"
    "The solar flux at the top of the atmosphere (FSO, W m-2), averaged over the model\n"
    "steps of each output interval, on the grid and time axis of the GRID records of\n"
    "INPUT (unit 1), from the 80-column card read from CARDS (unit 5, Input_Cards by\n"
    "default: DAY in columns 11-15, GMT 16-20, DELT 21-30, INCDAY 31-35, SOLARC 36-45).\n"
    "Writes one packed FSO record per GRID record to OUTPUT (unit 2) and a listing to\n"
    "LISTING (unit 6, appended; standard output by default).\n"
    "\n"
    "Options, in any position:\n"
    "  input=FILE    the card file      output=FILE   the listing file\n"
    "  --help, --version  only as the sole argument: nothing is opened\n"
    "\n"
    "Exit status:\n"
    "  0    normal end (termination line VELDRAN 0)\n"
    "  134  abnormal end: a termination line with stars and a negative code\n"
    "       (VELDRAN -1 to -9, JCLPNT -1 to -8, RECGET, RECPUT, ...; see veldran(1))\n"
    "  2    an open, read or write that failed, a card field that is not a number,\n"
    "       a value no 64-bit word holds, a floating-point trap\n";

int veldranrun(int argc, char** argv, bool straight) {
  // The run's own state starts as a new process's does: a process that runs one
  // run after another (a whole-run test) sees each begin alike.
  veldranstraight = straight;
  blanck = Blanck{};
  icom = Icom{};
  recpk2new();
  if (const int rc = usage(argc, argv, "veldran", HELP, false); rc >= 0) return rc;
  setargs(argc, argv);
  armfpe();
  armdeath();

  word NFF = 4;
  ureread(INUNIT);  // the scan may read it again: a pipe is refused before it is opened
  jclpnt(NFF, UNITS, WRITTEN, boundfiles);
  urewind(INUNIT);
  urewind(OUTUNIT);

  // ---- the card ----
  std::string card;
  if (!ureadln(CARDUNIT, card)) {
    const Cardsource src = cardsource();
    notice(src.created ? "the card file " + std::string(src.name) +
                             " did not exist: opening it made it, empty (is its name right?)"
                       : "the card file " + std::string(src.name) + " holds no card");
    xit("VELDRAN", -4);
  }
  // A record file given as the card (the arguments in another order).
  if (labelfirst(card)) {
    failuser("the card file " + std::string(cardsource().name) +
             " looks like a file of labelled records, not a card: check the order of the" +
             " arguments (veldran INPUT OUTPUT CARDS)");
  }
  Cardvalues C;
  if (const Cardfail F = cardreadline(card, C)) failuser(cardfailtext(card, F));
  for (const std::string& w : cardwarnings(card, C)) notice("the card: " + w);

  const double SOLARC = solarconstant(C.SOLARC);

  Line echo;
  echo.text(" DAY,GMT,DELT,INCDAY,SOLARC...").f(C.DAY, 10, 2).f(C.GMT, 10, 2).f(C.DELT, 10, 2);
  echo.i(C.INCDAY, 6).es(SOLARC, 12, 4);
  uwriteln(LISTUNIT, echo.view());
  if (const word code = delttest(C.DELT); code != 0) {
    Line l;
    l.text("the card: ").text(DELTRANGE).text(": DELT ").text(cardvalue(C.DELT));
    l.text(" (columns ").i(FDELT.col, 0).text("-").i(FDELT.col + FDELT.width - 1, 0);
    l.text("); the model step is DELT's whole seconds, at least 1, and it must round below a");
    l.text(" day: nothing written");
    notice(l.view());
    xit("VELDRAN", code);
  }

  // ---- scan of unit 1 ----
  word* IBUF = icom.IBUF;
  const std::span<word> BUF(icom.IBUF, 8 + MAXX);
  const word GRID = nc4to8("GRID");
  word NSTEPS = 0, NT1 = 0, NTNEXT = 0, ILG1 = 0, ILAT = 0, NPACK = 0, OK = 0;
  Othergrid othergrids;
  for (;;) {
    recget(INUNIT, GRID, -1, -1, -1, BUF, MAXX, OK, veldranstraight);
    if (!ltest(OK)) break;
    NSTEPS = NSTEPS + 1;
    if (NSTEPS == 1) {
      NPACK = std::min<word>(IBUF[7], 2);
      NT1 = IBUF[1];
      ILG1 = IBUF[4];
      ILAT = IBUF[5];
    } else if (NSTEPS == 2) {
      NTNEXT = IBUF[1];
    }
    if (IBUF[4] != ILG1 || IBUF[5] != ILAT) othergrids.add(NSTEPS, IBUF);
  }
  scannotices(NSTEPS, othergrids, ILG1, ILAT);
  if (NSTEPS == 0 && uswapped(INUNIT)) {
    // A hint for the person at the terminal; the listing and the status are as ever.
    const std::string_view mine = ubigend(INUNIT) ? "big" : "little";
    const std::string_view other = ubigend(INUNIT) ? "little" : "big";
    Line l;
    l.text("the input file (unit 1) holds no ").text(mine).text("-endian record but ");
    l.text("looks ").text(other).text("-endian: F_UFMTENDIAN=").text(other).text(" reads it");
    notice(l.view());
  }
  if (NSTEPS <= 1) xit("VELDRAN", -2);
  const word NT2 = IBUF[1];  // the last label read, GRID or not

  if (ILAT < MINLAT || ILAT > MAXLAT || ILG1 < MINLG || ILG1 > MAXX / ILAT) {
    Line l;
    l.text(" GRID OF THE FIRST GRID RECORD OUTSIDE 2 TO 96 ROWS, 2 OR MORE POINTS PER ROW,");
    l.text(" AT MOST 18528 POINTS: ILG1,ILAT =").i(ILG1, 10).i(ILAT, 10);
    uwriteln(LISTUNIT, l.view());
    Line e;
    e.text("the first GRID record's grid is ").i(ILG1, 0).text(" x ").i(ILAT, 0);
    e.text(" (points a row x rows): veldran takes ").i(MINLAT, 0).text(" to ").i(MAXLAT, 0);
    e.text(" rows, ").i(MINLG, 0).text(" or more points a row and at most ").i(MAXX, 0);
    e.text(" points; the library and the Python package take Gaussian grids of up to ");
    e.i(veldran::Grid::MAXGAUSS, 0).text(" rows: nothing written");
    notice(e.view());
    xit("VELDRAN", -5);
  }
  // ---- start of the first averaging interval ----
  const Timeaxis T = timeaxis(C, NT1, NTNEXT, NT2);
  const word NT3 = T.NT3;
  if (T.code == -6 || T.code == -7) {
    Line l;  // the refusal's words in the listing's columns, after its carriage control
    uwriteln(LISTUNIT, l.text(" ").text(refusaltext(T)).view());
  }
  if (T.code == -6) {
    Line e;
    e.text("the steps of the first two GRID records, ").i(NT1, 0).text(" and ").i(NTNEXT, 0);
    e.text(", do not increase: ");
    e.text(NTNEXT == NT1 ? "the input holds more than one field a step, "
                         : "the input's records are not in the order of their steps, ");
    e.text("and veldran takes its time axis from one (recselect IN OUT NAME copies the ");
    e.text("records of one field): nothing written");
    notice(e.view());
  } else if (T.code == -7) {
    Line e;
    e.text("the time axis leaves the range of a 64-bit word (NT1 ").i(NT1, 0).text(", NT2 ");
    e.i(NT2, 0).text(", NT3 ").i(NT3, 0).text(" steps of ").i(T.IDELT, 0);
    e.text(" s): are the input's steps and the card's DELT right? Nothing written");
    notice(e.view());
  } else if (T.code == -3) {
    Line e;
    e.text("the first GRID record is at step ").i(NT1, 0).text(", fewer than the ").i(NT3, 0);
    e.text(" steps of one interval (the second is at step ").i(NTNEXT, 0);
    e.text("): its mean would reach back before step 0: nothing written");
    notice(e.view());
  }
  if (T.code == UNWORD) iword(T.value, T.what);  // ends the run, naming the value
  if (T.code != 0) xit("VELDRAN", T.code);
  const word NOUT = T.NOUT;
  const word IDELT = T.IDELT;
  const double GMT0 = T.GMT;
  const double DAYFIX = T.DAY;
  word NT = 0;

  // ---- output label and latitude tables ----
  const word NSIZE = ILG1 * ILAT;
  const word ILATH = ILAT / 2;
  // The output label: kind GRID, name FSO and the first GRID record's grid, whatever
  // the last label read (the steps and the counts are the run's).
  IBUF[0] = GRID;
  IBUF[2] = nc4to8(" FSO");
  IBUF[4] = ILG1;
  IBUF[5] = ILAT;
  IBUF[7] = NPACK;
  // Rows past 2 x ILATH (the last of an odd ILAT) keep sine and cosine 0: the
  // tables start as zeros, as the fuzzing build's runs one after another must too.
  for (double* tab : {SINL, COSL, W, RAD, WOCS}) std::fill(tab, tab + MAXLAT, 0.0);
  gaussg(ILATH, SINL, W, COSL, RAD, WOCS);
  trigl(ILATH, SINL, W, COSL, RAD, WOCS);
  const Fluxgrid G = fluxgrid(ILG1, ILAT, IDELT, SINL, COSL);
  const std::span<double> FSO(blanck.FSO, static_cast<std::size_t>(NSIZE));

  // ---- room for the output ----
  // NOUT record pairs of 8 label words and LEN - 8 data words, each record with its
  // two 4-byte markers. A run that could never finish ends here, before it fills a
  // file system other jobs share; the output file keeps its content.
  if (std::int64_t room = 0; NOUT > 0 && uroom(OUTUNIT, room)) {
    word LEN = 0, NWDS = 0, NPK = 0;
    lblchk(LEN, NWDS, NPK, BUF.first(LHEAD));
    // PAIR < 2^67 and NOUT < 2^63: their product can leave even 128 bits, so the
    // test divides, and the need is shown saturated.
    const wide PAIR = wide{LHEAD} * 8 + 8 + wide{std::max<word>(LEN - LHEAD, 0)} * 8 + 8;
    if (PAIR > room / NOUT) {
      const wide NEED = PAIR > std::numeric_limits<word>::max() / NOUT
                            ? wide{std::numeric_limits<word>::max()}
                            : PAIR * NOUT;
      Line l;
      l.text(" THE OUTPUT RECORDS NEED ")
          .i(saturate(NEED), 0)
          .text(" BYTES, THEIR FILE SYSTEM HAS ");
      l.i(room, 0).text(" FREE");
      uwriteln(LISTUNIT, l.view());
      Line e;
      e.text("the ").i(NOUT, 0).text(" output records need ").i(saturate(NEED), 0);
      e.text(" bytes and the file system of ").text(uname(OUTUNIT)).text(" has ").i(room, 0);
      e.text(" free (with what the file holds now): nothing written");
      notice(e.view());
      xit("VELDRAN", -8);
    }
  }

  // ---- one output record per output step ----
  // Pairs kept back are written before the label lines and the report, so that the
  // listing shows what it would if each pair were written at once.
  udefer(OUTUNIT, !veldranstraight);
  Clock clock(T, veldranstraight);
  const auto record = [&](word K, std::span<double> F) {
    const word NTIME = NT1 + K * NT3;
    NT = NT + 1;
    IBUF[1] = NTIME;
    putfld2(OUTUNIT, F, BUF, MAXX);
    if (NTIME == NT1 || NTIME == NT2) {
      recsync(OUTUNIT);  // the label line only once its record is in the file
      labline(BUF);
    }
  };
  word K = 0;  // the next record to write
  if (overlap(NOUT, NT3, NSIZE, SOLARC)) {
    // The helper computes the flux of the next records while this thread writes.
    // A run of the fuzzing build that ends inside the loop (by a throw) first waits
    // for the helper, so that no job outlives its run.
    const struct Drain {
      ~Drain() { HELPER.join(); }
    } drain;
    // The fields start as zeros past the grid, as blanck does. (Runs of the fuzzing
    // build follow one another in one process.)
    for (double* F : FSO2) std::fill(F, F + MAXX, 0.0);
    const auto post = [&](word R) {
      const auto b = static_cast<std::size_t>(R % AHEAD1);
      const std::span<Fluxstep> STEPS(RECSTEPS[b], static_cast<std::size_t>(NT3));
      for (Fluxstep& step : STEPS)
        if (!clock.step(step)) sunfail(clock.DAY);
      JOBS[b] = {field(static_cast<word>(b)).first(FSO.size()), &G, STEPS};
      HELPER.post(recordjob, &JOBS[b]);
    };
    // Record 0 on this thread, which makes the tables the helper then uses; the
    // helper computes the next records while this thread writes it.
    if (!recordflux(clock, NT3, &FLUXWORK, FSO, G)) sunfail(clock.DAY);
    word posted = 1;  // records computed or handed to the helper
    for (; posted <= AHEAD && posted < NOUT; ++posted) post(posted);
    const auto start = std::chrono::steady_clock::now();
    const auto waited = HELPER.waited();  // before this run
    bool keep = true;                     // whether the helper still takes the next records
    for (; K < posted; ++K) {
      if (K > 0) {
        // Record K is done when no more than the records after it are pending.
        HELPER.join(static_cast<std::uint32_t>(posted - K - 1));
        const auto spent = std::chrono::steady_clock::now() - start;
        keep = keep && (HELPER.waited() - waited) * GIVEUP <
                           std::max<std::chrono::steady_clock::duration>(spent, GIVEUPAFTER);
        // Records up to K + AHEAD, into the fields of records written, once no more
        // than AHEAD / 2 are handed over and not written (record K and two after it).
        if (keep && posted - K <= AHEAD / 2)
          for (; posted <= K + AHEAD && posted < NOUT; ++posted) post(posted);
      }
      record(K, field(K % AHEAD1));
    }
  }
  // The records not handed to a helper, each computed and written in turn (every
  // field handed over is written by now).
  for (; K < NOUT; ++K) {
    if (!recordflux(clock, NT3, veldranstraight ? nullptr : &FLUXWORK, FSO, G)) sunfail(clock.DAY);
    record(K, blanck.FSO);
  }
  const double DAY = clock.DAY;
  const double GMT = clock.GMT;
  recsync(OUTUNIT);

  // ---- end-of-run report ----
  Line l1, l2, l3, l4;
  l1.text(" ").i(NSTEPS, 10).text(" INPUT RECORDS");
  l2.text(" ").i(NT, 10).text(" OUTPUT RECORDS OF FSO");
  l3.text(" NT1,NT2,NT3 =").i(NT1, 10).i(NT2, 10).i(NT3, 10);
  l4.text(" THE PERIOD IS FROM DAY ").f(DAYFIX, 5, 1).text(" - ").f(GMT0, 6, 2);
  l4.text("Z TO DAY ").f(DAY, 5, 1).text(" - ").f(GMT, 6, 2).text("Z");
  for (const Line* l : {&l1, &l2, &l3, &l4}) uwriteln(LISTUNIT, l->view());
  const double EPSILN = 0.1;
  const double GMTM = GMT0 - EPSILN;
  const double GMTP = EPSILN + GMT0;
  if (GMT < GMTM || GMT > GMTP) {
    Line stars;
    stars.text(" ").repeat("*", 70);
    uwriteln(LISTUNIT, stars.view());
    uwriteln(LISTUNIT, "     THIS PERIOD IS NOT A MULTIPLE OF 24 HOUR");
    uwriteln(LISTUNIT, stars.view());
  }
  xit("VELDRAN", 0);
}
