// The platform layer: the process, numbered units, fixed-field text and the
// uncaught-failure path, as the routine library and the main routine expect them.
//
// Units 1 to 100 are numbered file channels. A unit is opened by name as a text
// file or as an unformatted record file; it is read and written sequentially.
// Opening an existing file never truncates it, but the first record written at a
// position becomes the file's last one (the file is cut there), as a sequential
// Fortran-style file behaves. A unit used before it was opened is connected to
// the file "Ftn_Unit_<n>" in the working directory (status unknown); unit 6 is
// standard output until it is opened on a file.
//
// Unformatted records are framed by 4-byte byte counts before and after the data;
// a record longer than a 31-bit byte count is written as subrecords (the rule:
// submarks, urec.cpp). The byte order of a unit's records comes from the environment
// (F_UFMTENDIAN, FORT_CONVERTn).
#pragma once

#include <array>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/card.h"
#include "core/fpenv.h"
#include "core/simd.h"
#include "core/word.h"

// ---- process -------------------------------------------------------------------

// Starts the process's input/output layer with the command line: descriptors 0, 1
// and 2 are opened on /dev/null when closed, and SIGXFSZ is ignored.
void setargs(int argc, char** argv);
int nargs();                     // number of arguments after the invocation name
std::string_view getarg(int i);  // argument i; 0 is the invocation name

// Exit status of an uncaught failure (I/O error without an error branch, a card
// field that is not a number, a floating-point trap).
constexpr int FAIL_STATUS = 2;
// Exit status of the abort path.
constexpr int ABORT_STATUS = 134;

// Arms the traps on FPTRAPS. Underflow and inexact results stay untrapped;
// subnormals are kept (no flush to zero).
void armfpe();
// TERM, INT and HUP write out the records kept back on every unit (ukeptout) and
// then end the run by the same signal; a signal the process ignores stays ignored.
// PIPE is ignored: a reader of an output that goes away is a write error the run
// reports.
void armdeath();
// Writes the records kept back on every unit (udefer) with the system's write
// alone: safe in a signal handler. The buffers hold whole record groups only.
void ukeptout();

// Ends the run on a fault of the program itself (an internal error; the traps end
// the same way): one line on standard error, a call-stack report with demangled
// names, every unit flushed and closed, exit status FAIL_STATUS.
[[noreturn]] void fail(std::string_view what);
// Ends the run on a failure the person running it caused or can mend (a file that
// cannot be opened, read or written, a card field that is not a number): the one
// line "veldran: <what>" on standard error, every unit flushed and closed, exit
// status FAIL_STATUS; no call-stack report.
[[noreturn]] void failuser(std::string_view what);
// "cannot <verb> file <name>: <system reason>": the words of every failed open,
// read or write of a file.
std::string ioerror(std::string_view verb, std::string_view name, int err);
// failuser() with ioerror's words.
[[noreturn]] void failio(std::string_view verb, std::string_view name, int err);

// Writes one line to standard error, unbuffered.
void errln(std::string_view line);
// Writes "veldran: <text>" as one line on standard error: what a person who sees
// only the exit status and the files should know, the listing unchanged.
void notice(std::string_view text);

// Flushes and closes every open unit, files kept; the failure paths call it.
// Unless quiet, a unit that cannot be flushed ends the run through failio().
void uflushall(bool quiet);

// Ends the process with the status; every end of a run comes here last, and an
// end from the trap handler at quittrap. They are alone in quit.cpp, so that a
// process that runs one run after another (the whole-run fuzz targets) links its
// own in their place.
[[noreturn]] void quit(int status);
[[noreturn]] void quittrap(int status);

// Flushes and closes every open unit (files kept) and exits with the status.
// A unit that cannot be flushed turns the end into an uncaught failure.
[[noreturn]] void endrun(int status);

// ---- a helper thread -------------------------------------------------------------

// One helper thread that runs jobs for the thread that hands them over, one after
// another in the order given, so that the two work at once. A job runs in the caller's
// floating-point environment (rounding, traps) and must be pure computation on storage the caller
// leaves alone until join(): it may not fail, trap, print or end the run. Every signal is blocked
// in the helper, so signals reach the program's own thread. A waiting thread spins a few
// microseconds and then sleeps, so that it gives its CPU back to other work at once.
class Helper {
 public:
  static constexpr std::uint32_t DEPTH = 8;  // jobs handed over and not done, at most

  // Starts the helper once per process and says whether it runs: it does where the
  // process may run on two CPUs or more (its affinity), unless VELDRAN_THREADS is
  // "1"; VELDRAN_THREADS "2" starts it on one CPU too.
  bool start();
  // Whether VELDRAN_THREADS asks for the helper ("2").
  static bool asked();
  // Hands fn(arg) to the helper, which must run, to be run after every job handed
  // over before it; waits while DEPTH jobs are pending.
  void post(void (*fn)(void*), void* arg);
  // Waits until at most `pending` of the jobs handed over are not done: join()
  // waits for every one, join(1) for all but the last.
  void join(std::uint32_t pending = 0);
  // The time join() has waited so far, in all.
  std::chrono::steady_clock::duration waited() const { return waited_; }

 private:
  struct Job {
    void (*fn)(void*);
    void* arg;
    fenv_t env;
  };
  void serve();
  Job jobs_[DEPTH]{};
  std::atomic<std::uint32_t> posted_{0}, done_{0};
  bool tried_ = false, running_ = false;
  std::chrono::steady_clock::duration waited_{};
};

// ---- units -----------------------------------------------------------------------

constexpr int MAXUNIT = 100;
// The listing: standard output until it is opened on a file.
constexpr int LISTUNIT = 6;

enum class Form { formatted, unformatted };
// unknown: an existing file is used, a missing one made; old: the file must exist;
// work: a work file of the program's own at a fixed name, as unknown, except that a
// symbolic link or a file with other hard links found at the name is removed and
// the name opened without following a link, so that a link planted in a shared
// folder cannot make the run write another file. The default file "Ftn_Unit_<n>"
// of a unit the program writes is opened so too, but a link found there ends the
// run with a line (it may be a job's way to name the file: the command line is).
enum class Status { unknown, old, work };

// Opens unit u on the file name (trailing blanks dropped). Returns 0 or the
// system's error number. atend positions the unit at the end of the file, for
// appending: then a file that may not be written is an error, where otherwise it
// is opened to be read only.
int uopen(int u, std::string_view name, Form form, Status status, bool atend);
// uopen() that ends the run through failio() when the open fails.
void uopenx(int u, std::string_view name, Form form, Status status = Status::unknown);
// Whether opening unit u made its file (it did not exist); its file's name ("" when
// not open); whether nothing is left to read past its position (a regular file at
// or past its end; true for any other file).
bool ucreated(int u);
// Marks unit u as only written: a file of it that is not a regular file (a FIFO, a
// terminal) is opened write-only, and a FIFO with no reader fails at open.
void uwriteonly(int u);
// Marks unit u as only read: a file of it that is not a regular file (a pipe, a
// FIFO) is opened read-only, so that the process holds no writing end of it itself
// and sees its end. Its default file "Ftn_Unit_<n>" may be a link (to the data).
void ureadonly(int u);
// Marks unit u as read again from its start: a pipe or FIFO named for it ends the
// run before it is opened (a FIFO with no writer would wait for ever), with a line
// that says so and what to do instead.
void ureread(int u);
// Up to dst.size() bytes from the start of unit u's file, whatever its position
// (none of a file that is not a regular one): the bytes read.
std::size_t ufirstbytes(int u, std::span<char> dst);
// The device and inode of unit u's file; false when it is not open or not a regular
// file (a terminal, /dev/null or a pipe may serve several units).
bool uidentity(int u, std::uint64_t& dev, std::uint64_t& ino);
std::string_view uname(int u);
// The system's error number of the last write to unit u that fell short (0: none).
int uwriteerror(int u);
bool uatend(int u);
void urewind(int u);
void uendfile(int u);  // the file ends at the current position
void uclose(int u);    // file kept
bool uisopen(int u);
// The byte offset in unit u's file of the next byte to be read or written.
std::int64_t uoffset(int u);
// The bytes unit u's file can grow to from its start: the space its file system
// has free for this process, plus what the file holds now. False when the unit is
// not on a regular file.
bool uroom(int u, std::int64_t& bytes);

// Text lines. ureadln() returns false at end of file; an error ends the run. Of a
// longer line it keeps the first LINEMAX characters and passes over the rest.
constexpr std::size_t LINEMAX = 512;
// A line that has not ended within LINEBOUND bytes (a card file that is /dev/zero)
// ends the run through failuser(), naming the file: no card is that long.
constexpr std::int64_t LINEBOUND = std::int64_t{256} << 20;
bool ureadln(int u, std::string& line);
void uwriteln(int u, std::string_view line);

// Unformatted records of words.
enum class Rec {
  ok,      // record read; it held at least the words asked for
  eof,     // no record left at the current position; nothing consumed
  shortr,  // a well-framed record with fewer words than asked for; consumed
  broken,  // framing broken; the unit stays at the start of the record
};
// Reads the next record and transfers its first dst.size() words; the rest of the
// record is passed over without being read.
Rec ureadrec(int u, std::span<word> dst);
// Passes over the next record, checked as ureadrec checks it for words words (its
// framing, and ok only when it holds at least that many), without reading its data.
Rec uskiprec(int u, std::int64_t words = 0);
// Writes one record and hands it to the system; false when the write fails.
bool uwriterec(int u, std::span<const word> src);
// Writes records one after another, framed as uwriterec frames them, in one system
// call when the unit is in the machine's byte order. Returns recs.size() when
// nothing failed; otherwise the place, in the call that handed it over, of the first
// record not written whole (with udefer, possibly one kept back from an earlier
// call). The file then holds every record before that one.
std::size_t uwriterecs(int u, std::span<const std::span<const word>> recs);
// Lets uwriterecs keep the records of unit u (machine byte order, one subrecord
// each) in the unit's buffer, written out in whole aligned stretches of the buffer's
// length. A failure then surfaces at a later uwriterecs or usyncrecs, naming the
// record that failed. Whoever turns this on calls usyncrecs before anything that
// must follow the records.
void udefer(int u, bool on);
// Writes the records kept back on unit u. True when the file holds them all;
// otherwise place receives the place, in the call that handed it over, of the first
// record not written whole.
bool usyncrecs(int u, std::size_t& place);

// Largest data bytes of one subrecord (a multiple of 8 below 2^31). Changeable so
// that tests can exercise subrecords on small records.
constexpr std::int64_t SUBREC_MAX = 2147483640;
void setsubrec(std::int64_t bytes);

// Byte order of unformatted unit u from the environment: true for big-endian.
bool ubigend(int u);
// True when the first length marker of unit u's file is not that of a label record
// (64 bytes) in the unit's byte order but is in the other: a file of the other order.
bool uswapped(int u);

// ---- fixed-field text ------------------------------------------------------------

// One listing line built in fixed storage, fields right-aligned in w columns; a
// number that does not fit fills its field with asterisks. A width of 0 takes as
// many columns as the number needs.
class Line {
 public:
  Line& text(std::string_view s);
  Line& repeat(std::string_view s, int times);
  Line& blanks(int n);
  Line& i(std::int64_t v, int w);    // integer
  Line& f(double v, int w, int d);   // fixed point, d decimals
  Line& es(double v, int w, int d);  // d.dddd with a signed two-digit exponent
  std::string_view view() const { return {buf_.data(), n_}; }

 private:
  Line& field(std::string_view s, int w);
  std::array<char, 1024> buf_{};
  std::size_t n_ = 0;
};

// x truncated toward zero to a word; a NaN or a value outside the word range ends
// the run through failuser(), naming what.
word iword(double x, std::string_view what);
