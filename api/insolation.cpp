// The library's interface (include/veldran/insolation.h) over the core of a run:
// the time axis, the clock, the flux of a record and the quantised packing, the
// same routines the program calls.
//
// Notes:
//  1. Record k of a run starts from the clock moved on k NT3 steps by the clock's
//     own arithmetic (Clock::advance), so that DAY takes the very sums it takes in
//     a run from record 0: any slice, cursor or split among threads gives the bits
//     of the whole run.
//  2. Each call computes in the default floating-point environment with flush to
//     zero and denormals-are-zero off, and puts the caller's back (Fenv); threads
//     started by a call set the same environment.
//  3. Where the program's traps (invalid operation, division by zero, overflow)
//     would end its run, the flags of the same exceptions are raised here with the
//     traps off; each record and each quantisation is checked for them and refused
//     as Unrepresentable, so that no infinity or NaN comes back for a value the
//     program would not write.
//  4. A call starts at most as many threads as the process may run on, and the
//     tables of its other threads go with it unless the caller gave a workspace. On
//     rows the threads take records; on a set of points they take tiles of points,
//     whose tables (up to KEPTTILES of them, 24 MB) stay in the workspace, the
//     calling thread's own included.
//  5. A new output array (numpy's, or one of new double[]) has no pages yet: the
//     kernel maps each on the first write, one fault and a page cleared per 4 KiB,
//     which cost a W-sized call three times the flux itself. A call that writes
//     several MiB therefore asks the kernel for huge pages over the whole 2 MiB
//     stretches of what it writes (a hint: the bytes are the same either way), and
//     each page is first written by the thread that computes its records.
//  6. A plain store first reads the cache line it writes. Into an output far larger
//     than the cache whose pages exist (an array kept from call to call), records of
//     few steps on a large grid then move twice the bytes they write, which cost a
//     day of the 0.25-degree grid half as much again as the flux: their sums go
//     past the cache (Fluxwork::STREAM). Not into new pages: those come cleared
//     from the kernel and still in the cache, where plain stores are cheaper; nor
//     records small enough to leave the memory time to keep up (W's).
//
// api/: the library's interface over the core. It never ends the process, prints or
// touches signals; it reports by exceptions and codes.
#include <veldran/insolation.h>

#include <sched.h>
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <numbers>
#include <thread>
#include <tuple>
#include <utility>

#include "api/coreof.h"
#include "core/arcs.h"
#include "core/bitfld.h"
#include "core/crmath.h"
#include "core/flux.h"
#include "core/fpenv.h"
#include "core/gauss.h"
#include "core/points.h"
#include "core/quantise.h"
#include "core/record.h"
#include "core/sizes.h"
#include "core/sun.h"
#include "core/timeaxis.h"

namespace veldran {

struct Workspace::Tables {
  Fluxwork W;
  // The tables of the other threads of a call with threads above 1, kept for the
  // next such call: a short call then neither allocates nor clears them again.
  std::vector<std::unique_ptr<Fluxwork>> team;
  // Of a set of points: the tables of its first tiles (KEPTTILES at most), kept from
  // call to call, and one a thread for the other tiles.
  std::vector<std::unique_ptr<Pointwork>> tiles, spare;
};

// Tiles of a set of points whose tables a workspace keeps from call to call: 32768
// points, 24 MB of tables.
constexpr std::size_t KEPTTILES = 64;

// The tables of a workspace, for the routines of this file.
struct Access {
  static Fluxwork& tables(Workspace& w) { return w.tables_->W; }
  // The tables of thread t (1 to n - 1) of a call of n threads.
  static Fluxwork& tables(Workspace& w, int t) {
    auto& team = w.tables_->team;
    while (team.size() < static_cast<std::size_t>(t)) team.push_back(std::make_unique<Fluxwork>());
    return *team[static_cast<std::size_t>(t) - 1];
  }
  // Frees the tables of the other threads.
  static void release(Workspace& w) {
    std::vector<std::unique_ptr<Fluxwork>>().swap(w.tables_->team);
    if (w.tables_->spare.size() > 1) w.tables_->spare.resize(1);
  }
  // Makes the tables of a call on a set of points of `tiles` tiles and nthread
  // threads, before its threads start: those of the first KEPTTILES tiles, kept
  // from call to call, and one for each thread for the other tiles.
  static void maketiles(Workspace& w, std::size_t tiles, int nthread);
  // The tables of tile t for thread `thread` of the call (maketiles made them): the
  // tile's own, or the thread's.
  static Pointwork& tile(Workspace& w, std::size_t t, int thread) {
    auto& tables = *w.tables_;
    return t < KEPTTILES ? *tables.tiles[t] : *tables.spare[static_cast<std::size_t>(thread)];
  }
  // What a set of points is: its number in the process, its longitudes in radians.
  static std::uint64_t serial(const Grid& g) { return g.serial_; }
  // The latitudes of g's rows or points, their sines and cosines, the cosine of a
  // pole 0; std::invalid_argument for a latitude outside -90 to 90 degrees.
  static void latitudes(Grid& g, std::span<const double> lat_deg) {
    for (const double lat : lat_deg) {
      if (!(lat >= -90.0 && lat <= 90.0))
        throw std::invalid_argument("a latitude outside -90 to 90 degrees: " + std::to_string(lat));
      const double r = lat * (std::numbers::pi / 180.0);
      const bool pole = lat == 90.0 || lat == -90.0;
      g.lat_.push_back(lat);
      g.sinl_.push_back(pole ? (lat > 0 ? 1.0 : -1.0) : cr::sin(r));
      g.cosl_.push_back(pole ? 0.0 : cr::cos(r));
    }
  }
  static std::span<const double> lonrad(const Grid& g) { return g.lonrad_; }
};

void Access::maketiles(Workspace& w, std::size_t tiles, int nthread) {
  auto& tables = *w.tables_;
  while (tables.tiles.size() < std::min(tiles, KEPTTILES))
    tables.tiles.push_back(std::make_unique<Pointwork>());
  while (tiles > KEPTTILES && tables.spare.size() < static_cast<std::size_t>(nthread))
    tables.spare.push_back(std::make_unique<Pointwork>());
}

namespace {

void checkgrid(int ilat, int ilg1, int maxlat) {
  if (ilat < 2 || ilat > maxlat || ilg1 < 2)
    throw Refused(-5, "GRID OUTSIDE 2 TO " + std::to_string(maxlat) +
                          " ROWS, AT LEAST 2 POINTS PER ROW: ILG1,ILAT =" + listfield(ilg1, 10) +
                          listfield(ilat, 10));
}

// How often a calling thread that has done its share of a call asks the caller's
// Cancel while the call's other threads finish theirs.
constexpr std::chrono::milliseconds WAITPOLL{10};

// Values of a piece of a grid whose rows the tables do not hold: 8 MiB.
constexpr std::size_t PIECEWORDS = std::size_t{1} << 20;

// The text for a step whose Sun is refused.
std::string unsun(const Clock& C, const Sunorbit& O) {
  return O.ALMANAC ? "an instant beyond the almanac's years, near day " + std::to_string(C.DAY)
                   : unwordtext("DAY", C.DAY + 0.01);
}

// The stop checks of a call's threads: the calling thread asks the caller's Cancel,
// and every thread stops once it has said so.
struct Stopper {
  Cancel cancel;
  std::atomic<bool> stopped{false};
  static bool caller(void* p) {
    auto& s = *static_cast<Stopper*>(p);
    if (!s.stopped.load(std::memory_order_relaxed) && s.cancel.stop(s.cancel.arg))
      s.stopped.store(true, std::memory_order_relaxed);
    return s.stopped.load(std::memory_order_relaxed);
  }
  static bool team(void* p) {
    return static_cast<Stopper*>(p)->stopped.load(std::memory_order_relaxed);
  }
  // Thread t's check; none without a Cancel.
  Stopcheck check(int t) {
    if (cancel.stop == nullptr) return {};
    return {t == 0 ? caller : team, this};
  }
};

// The refusal of a call its Cancel stopped.
[[noreturn]] void cancelled() {
  throw Cancelled("the call was cancelled");
}

// The refusal of a record that recordflux left unfinished: the call cancelled or
// the Sun of a step refused.
[[noreturn]] void unfinished(const Clock& C, const Sunorbit& O, Stopcheck check) {
  if (check.stop != nullptr && check.stop(check.arg)) cancelled();
  throw Unrepresentable(unsun(C, O));
}

// The record in hand into out (G.ILAT x G.ILG1 values) as mean takes it, the clock
// moved on past it. The continuous mean needs no tables. Over the steps, rows longer
// than the tables hold (MAXX points) are done in pieces of whole rows of a stretch
// of columns, at most PIECEWORDS values, each from the clock at the record's start
// and through room: a point's values do not depend on the other points.
void onerecord(Clock& C, const Sunorbit& O, word NT3, Mean mean, Fluxwork& W, std::span<double> out,
               const Fluxgrid& G, std::span<double> room, Stopcheck check) {
  if (mean == Mean::continuous) {
    if (!recordarc(C, NT3, out, G, check)) unfinished(C, O, check);
    return;
  }
  if (G.ILG1 <= MAXX) {
    if (!recordflux(C, NT3, &W, out, G, check)) unfinished(C, O, check);
    return;
  }
  const word pieces = (G.ILG1 + MAXX - 1) / MAXX;
  const word n = (G.ILG1 + pieces - 1) / pieces;
  const word R = static_cast<word>(PIECEWORDS) / n;
  const Clock start = C;
  for (word J0 = 0; J0 < G.ILAT; J0 += R)
    for (word I0 = 0; I0 < G.ILG1; I0 += n) {
      const Fluxgrid P = fluxpiece(G, J0, std::min(R, G.ILAT - J0), I0, std::min(n, G.ILG1 - I0));
      // The last piece moves the caller's clock on; the others a copy.
      Clock copy = start;
      Clock& c = J0 + R >= G.ILAT && I0 + n >= G.ILG1 ? C : copy;
      const auto w = static_cast<std::size_t>(P.ILG1);
      if (!recordflux(c, NT3, &W, room.first(static_cast<std::size_t>(P.ILAT) * w), P, check))
        unfinished(c, O, check);
      for (word j = 0; j < P.ILAT; ++j)
        std::copy_n(room.begin() + static_cast<std::ptrdiff_t>(j * P.ILG1), w,
                    out.begin() + static_cast<std::ptrdiff_t>((J0 + j) * G.ILG1 + I0));
    }
}

// The refusal of record k, whose sums raised the flag of an exception the program
// traps.
[[noreturn]] void overflowed(const Timeaxis& T, std::int64_t k) {
  char b[200];
  std::snprintf(b, sizeof b,
                "record %lld: a flux beyond the largest real (SOLARC %.6E), where the program "
                "traps",
                static_cast<long long>(k), T.SOLARC);
  throw Unrepresentable(b);
}
// Unrepresentable when the records computed since the flags were cleared raised the
// flag of an exception the program traps: record k is the one just computed.
void trapcheck(const Timeaxis& T, std::int64_t k) {
  if (std::fetestexcept(FPTRAPS) != 0) overflowed(T, k);
}

// Room for a piece of a grid whose rows the tables do not hold.
std::vector<double> room(const Grid& g) {
  return std::vector<double>(g.ilg1() > MAXX ? PIECEWORDS : 0);
}

// The records of a call, k0 + a for 0 <= a < count, handed out in chunks of
// consecutive records, in order, to the threads that compute them: a thread held
// back by other work on the machine leaves the chunks after its own to the others.
// Once a thread has failed no more are handed out: every record before the one it
// failed on is in a chunk handed out already.
class Shares {
 public:
  Shares(std::int64_t count, std::int64_t chunk) : count_(count), chunk_(chunk) {}
  // The next chunk [a, b); a == b when none is left.
  std::pair<std::int64_t, std::int64_t> take() {
    if (failed_.load(std::memory_order_relaxed)) return {count_, count_};
    const std::int64_t a = std::min(next_.fetch_add(chunk_, std::memory_order_relaxed), count_);
    return {a, std::min(a + chunk_, count_)};
  }
  void fail() { failed_.store(true, std::memory_order_relaxed); }

 private:
  const std::int64_t count_, chunk_;
  std::atomic<std::int64_t> next_{0};
  std::atomic<bool> failed_{false};
};

// The records of the chunks S hands out into out (record k0 + a at a), each chunk
// from the clock moved on to its first record, past the cache with stream; at is the
// record in hand, for the caller of one that fails. check is asked while the clock
// is moved on, before each record and between the batches of its steps. On rows.
void records(const Grid& g, const Timeaxis& T, const Sunorbit& O, Fluxsum sum, Mean mean,
             Fluxwork& W, std::span<double> out, bool stream, std::int64_t k0, Shares& S,
             std::int64_t& at, Stopcheck check) {
  Fluxgrid G = fluxgrid(g.ilg1(), g.ilat(), T.IDELT, g.sinl(), g.cosl());
  G.SUM = sum;
  const std::size_t size = g.size();
  W.STREAM = stream;
  std::vector<double> space = mean == Mean::continuous ? std::vector<double>() : room(g);
  Clock C(T, false, O);
  std::int64_t clockat = -k0;  // the record the clock is at, counted from k0
  std::feclearexcept(FPTRAPS);
  for (auto [a, b] = S.take(); a < b; std::tie(a, b) = S.take()) {
    at = a;
    if (!C.advance((a - clockat) * T.NT3, check)) cancelled();
    for (at = a; at < b; ++at) {
      if (check.stop != nullptr && check.stop(check.arg)) cancelled();
      onerecord(C, O, T.NT3, mean, W, out.subspan(static_cast<std::size_t>(at) * size, size), G,
                space, check);
      trapcheck(T, k0 + at);
    }
    clockat = b;
  }
}

// The longitudes of a set of points as the continuous mean takes them: modulo 360
// degrees (exactly), in radians by the flux's pi; none of a grid of rows.
std::vector<double> arclongitudes(const Grid& g) {
  std::vector<double> lon;
  if (g.pointset())
    for (const double d : g.lon()) lon.push_back(std::remainder(d, 360.0) * (flux::PI / 180.0));
  return lon;
}

// Asks the kernel to map the whole 2 MiB stretches of v with huge pages where it
// can (see Note 5); of an output smaller than HUGEWORDS, nothing.
constexpr std::size_t HUGEBYTES = std::size_t{2} << 20;
constexpr std::size_t HUGEWORDS = 2 * HUGEBYTES / sizeof(double);
void hugepages(std::span<double> v) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (v.size() < HUGEWORDS) return;
  const auto a = reinterpret_cast<std::uintptr_t>(v.data());
  const std::uintptr_t from = (a + HUGEBYTES - 1) / HUGEBYTES * HUGEBYTES;
  const std::uintptr_t to = (a + v.size_bytes()) / HUGEBYTES * HUGEBYTES;
  // A hint: refused (memory that is not the process's own anonymous memory, say),
  // it changes nothing.
  if (from < to) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)v;
#endif
}

// Whether the records of out (of size values each) go past the cache (Note 6): an
// output of STREAMBYTES or more, of records of RECORDBYTES or more, on a grid whose
// rows the tables hold, into pages the process has already (every one resident).
constexpr std::size_t STREAMBYTES = std::size_t{32} << 20;
constexpr std::size_t RECORDBYTES = std::size_t{1} << 20;
bool streams(const Grid& g, std::span<const double> out, std::size_t size) {
#if defined(__linux__)
  if (out.size_bytes() < STREAMBYTES || size * sizeof(double) < RECORDBYTES || g.ilg1() > MAXX)
    return false;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto a = reinterpret_cast<std::uintptr_t>(out.data());
  const std::uintptr_t from = a / page * page, to = a + out.size_bytes();
  std::vector<unsigned char> in((to - from + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return false;
  return std::all_of(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; });
#else
  (void)g;
  (void)out;
  (void)size;
  return false;
#endif
}

// Model steps a set of points takes from the clock at a time: 1.3 MB of them.
constexpr std::size_t STEPCAP = std::size_t{1} << 15;

// The name of tile t of a set of points in the tables (Pointwork::OWNER).
std::uint64_t tilename(const Grid& g, std::size_t t) {
  return (Access::serial(g) << 24) + t + 1;
}

// k lowered to a, where a is lower, whatever other threads do meanwhile: the first
// record that overflows of those the threads find.
void lowest(std::atomic<std::int64_t>& k, std::int64_t a) {
  std::int64_t now = k.load();
  while (a < now && !k.compare_exchange_weak(now, a)) {
  }
}

// Runs work(t) on threads 0 (the calling thread) to n - 1 and joins them; the
// exception of the first thread that failed, if any, is thrown after the join.
template <class F>
void team(int n, F&& work) {
  std::vector<std::exception_ptr> failed(static_cast<std::size_t>(n));
  const auto one = [&](int t) {
    try {
      work(t);
    } catch (...) {
      failed[static_cast<std::size_t>(t)] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> threads;
    for (int t = 1; t < n; ++t)
      threads.emplace_back([&one, t] {
        Fenv::standard();
        one(t);
      });
    one(0);
  }
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

// The next count records of a set of points from clock C into out (record k0 + a at
// a), on nthread threads, the tables of each tile from w (Access::tile). The clock gives the steps
// of STEPCAP at a time; then each thread takes tiles of points, in order, and adds those steps to
// the records of its tile, each record's sums kept in out from one stretch of steps
// to the next. A record whose sums leave the largest real is refused as
// Unrepresentable, the first such; so is a step whose Sun is refused, before the
// records of its stretch are computed.
void pointrecords(const Grid& g, const Timeaxis& T, const Sunorbit& O, Fluxsum sum, Clock& C,
                  Workspace& w, std::span<double> out, std::int64_t k0, std::int64_t count,
                  int nthread, Stopper& stopper) {
  const std::size_t n = g.size(), tiles = (n + Pointwork::TILE - 1) / Pointwork::TILE;
  const auto NT3 = static_cast<std::size_t>(T.NT3);
  Pointgrid G = pointgrid(T.IDELT, g.sinl(), g.cosl(), Access::lonrad(g));
  G.SUM = sum;
  const double FNORM = fnorm(T.NT3);
  const Simd P = simdpath();
  const auto total = static_cast<std::size_t>(count) * NT3;  // within the clock's range
  std::vector<Fluxstep> steps(std::min(total, STEPCAP));
  for (std::size_t done = 0; done < total;) {
    // The stretch of steps [done, done + m), from step `first` of record a0.
    const std::size_t m = std::min(total - done, STEPCAP);
    const Stopcheck ask = stopper.check(0);
    for (std::size_t i = 0; i < m; ++i) {
      if (ask.stop != nullptr && i % MAXBATCH == 0 && ask.stop(ask.arg)) cancelled();
      if (!C.step(steps[i])) throw Unrepresentable(unsun(C, O));
    }
    const std::size_t a0 = done / NT3, first = done % NT3;
    std::atomic<std::size_t> nexttile{0};
    std::atomic<std::int64_t> overflow{count};  // the first record whose sums overflow
    Access::maketiles(w, tiles, nthread);
    team(nthread, [&](int thread) {
      const Stopcheck check = stopper.check(thread);
      for (std::size_t t = nexttile++; t < tiles; t = nexttile++) {
        Pointwork& W = Access::tile(w, t, thread);
        W.OWNER = tilename(g, t);
        const std::size_t p0 = t * Pointwork::TILE, np = std::min(Pointwork::TILE, n - p0);
        const Pointgrid piece = pointpiece(G, p0, np);
        std::size_t a = a0, s = first;
        for (std::size_t i = 0; i < m;) {
          if (check.stop != nullptr && check.stop(check.arg)) cancelled();
          const std::size_t nb = std::min({MAXBATCH, m - i, NT3 - s});
          const std::span<double> F = out.subspan(a * n + p0, np);
          std::feclearexcept(FPTRAPS);
          pointadd(P, W, F, piece, {steps.data() + i, nb}, s == 0, s + nb == NT3, FNORM);
          // A sum that has left the range stays infinite without a further flag, in
          // this stretch and the next: the batch that raises it names its record.
          if (std::fetestexcept(FPTRAPS) != 0) lowest(overflow, static_cast<std::int64_t>(a));
          i += nb;
          s += nb;
          if (s == NT3) {
            s = 0;
            ++a;
          }
        }
      }
    });
    if (overflow.load() < count) overflowed(T, k0 + overflow.load());
    done += m;
  }
}

// The next count records of the continuous mean at a set of points (longitudes
// lonarc, in radians) from clock C into out (record k0 + a at a), C moved on past
// them, on nthread threads that take tiles of points: each tile's records from a
// copy of the clock, with the tables tables(tile, thread) gives. The first record
// whose sums leave the largest real is refused as Unrepresentable; so is a step
// whose Sun is refused.
template <class Tables>
void pointarcs(const Grid& g, const Timeaxis& T, const Sunorbit& O, Fluxsum sum,
               std::span<const double> lonarc, Clock& C, std::span<double> out, std::int64_t k0,
               std::int64_t count, int nthread, Stopper& stopper, Tables&& tables) {
  const std::size_t n = g.size(), tiles = (n + Arcwork::TILE - 1) / Arcwork::TILE;
  Pointgrid G = pointgrid(T.IDELT, g.sinl(), g.cosl(), lonarc);
  G.SUM = sum;
  const Clock start = C;
  std::atomic<std::size_t> nexttile{0};
  std::atomic<std::int64_t> overflow{count};  // the first record whose sums overflow
  team(nthread, [&](int thread) {
    const Stopcheck check = stopper.check(thread);
    for (std::size_t t = nexttile++; t < tiles; t = nexttile++) {
      Arcwork& W = tables(t, thread);
      W.OWNER = tilename(g, t);
      const std::size_t p0 = t * Arcwork::TILE, np = std::min(Arcwork::TILE, n - p0);
      const Pointgrid piece = pointpiece(G, p0, np);
      Clock c = start;
      for (std::int64_t a = 0; a < count; ++a) {
        if (check.stop != nullptr && check.stop(check.arg)) cancelled();
        std::feclearexcept(FPTRAPS);
        const auto at = static_cast<std::size_t>(a) * n + p0;
        if (!recordarc(c, T.NT3, out.subspan(at, np), piece, W, check)) unfinished(c, O, check);
        if (std::fetestexcept(FPTRAPS) != 0) {
          lowest(overflow, a);
          break;  // the records after it cannot be the first
        }
      }
    }
  });
  if (overflow.load() < count) overflowed(T, k0 + overflow.load());
  C.advance(count * T.NT3);
}

// What the core's steps add for a quantity of the library's.
Fluxsum sumof(Quantity q) {
  switch (q) {
    case Quantity::fso:
      return Fluxsum::FLUX;
    case Quantity::cosz:
      return Fluxsum::COSZ;
    case Quantity::lit_fraction:
      return Fluxsum::LIT;
  }
  throw std::invalid_argument("a quantity of fso, cosz or lit_fraction, not " +
                              std::to_string(static_cast<int>(q)));
}

// std::invalid_argument for a mean that is neither.
void checkmean(Mean m) {
  if (m != Mean::step && m != Mean::continuous)
    throw std::invalid_argument("a mean of step or continuous, not " +
                                std::to_string(static_cast<int>(m)));
}

// The CPUs the process may run on (its affinity), at least 1.
int cpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

}  // namespace

// The core's orbit for the library's; std::invalid_argument for elements that make
// no orbit or a year beyond the almanac's calendar.
Sunorbit sunorbit(const Orbit& o) {
  Sunorbit O;
  switch (o.kind) {
    case Orbit::Kind::legacy:
      break;
    case Orbit::Kind::elements:
      if (!(o.eccentricity >= 0.0 && o.eccentricity < 1.0) || !std::isfinite(o.obliquity) ||
          !std::isfinite(o.perihelion))
        throw std::invalid_argument(
            "orbital elements with an eccentricity of 0 to 1 (less) and "
            "a finite obliquity and perihelion");
      O.ECC = o.eccentricity;
      O.OBQ = o.obliquity;
      O.OMEGA = o.perihelion;
      break;
    case Orbit::Kind::almanac:
      if (o.year < -32767 || o.year > 32767)
        throw std::invalid_argument("an almanac year of -32767 to 32767, not " +
                                    std::to_string(o.year));
      O.ALMANAC = true;
      O.YEAR = o.year;
      O.LEAP = o.calendar == Calendar::proleptic_gregorian;
      break;
  }
  return O;
}

Grid Grid::gaussian(int ilat, int ilg1) {
  checkgrid(ilat, ilg1, MAXGAUSS);
  if (ilat > MAXLAT && ilat % 2 != 0)
    throw Refused(-5, "A GAUSSIAN GRID OF MORE THAN 96 ROWS HAS AN EVEN NUMBER OF ROWS: ILAT =" +
                          listfield(ilat, 10));
  Grid g;
  g.ilg1_ = ilg1;
  const auto n = static_cast<std::size_t>(ilat);
  g.sinl_.assign(n, 0.0);
  g.cosl_.assign(n, 0.0);
  g.weights_.assign(n, 0.0);
  g.lat_.assign(n, 0.0);
  {
    const Fenv env;
    if (ilat <= MAXLAT) {
      // The program's grid, bit for bit.
      std::vector<double> rad(n, 0.0), wocs(n, 0.0);
      gaussg(ilat / 2, g.sinl_, g.weights_, g.cosl_, rad, wocs);
      trigl(ilat / 2, g.sinl_, g.weights_, g.cosl_, rad, wocs);
      for (std::size_t j = 0; j < n; ++j) g.lat_[j] = rad[j] * (180.0 / std::numbers::pi);
    } else {
      gaussl(ilat, g.sinl_, g.cosl_, g.weights_, g.lat_);
    }
  }
  g.lon_.resize(static_cast<std::size_t>(ilg1));
  for (int i = 0; i < ilg1; ++i) g.lon_[i] = 360.0 * i / (ilg1 - 1);
  return g;
}

Grid Grid::latitudes(std::span<const double> lat_deg, int ilg1) {
  checkgrid(static_cast<int>(std::min<std::size_t>(lat_deg.size(), MAXGAUSS + 1)), ilg1, MAXGAUSS);
  Grid g;
  g.ilg1_ = ilg1;
  Access::latitudes(g, lat_deg);
  g.lon_.resize(static_cast<std::size_t>(ilg1));
  for (int i = 0; i < ilg1; ++i) g.lon_[i] = 360.0 * i / (ilg1 - 1);
  return g;
}

Grid Grid::points(std::span<const double> lat_deg, std::span<const double> lon_deg) {
  if (lat_deg.size() != lon_deg.size() || lat_deg.empty())
    throw std::invalid_argument("a set of points: as many longitudes as latitudes, at least one (" +
                                std::to_string(lat_deg.size()) + " latitudes, " +
                                std::to_string(lon_deg.size()) + " longitudes)");
  static std::atomic<std::uint64_t> made{0};
  Grid g;
  Access::latitudes(g, lat_deg);
  g.points_ = true;
  g.serial_ = ++made;
  g.lon_.assign(lon_deg.begin(), lon_deg.end());
  for (const double lon : lon_deg) {
    if (!std::isfinite(lon))
      throw std::invalid_argument("a longitude that is not finite: " + std::to_string(lon));
    g.lonrad_.push_back(lon * (flux::PI / 180.0));
  }
  return g;
}

Card readcard(const std::string& line) {
  // A field's bytes must be characters of the card's alphabet, ASCII; and a card has
  // at least one field that is not blank.
  bool blank = true;
  for (const Cardfield& f : CARDFIELDS)
    for (int col = f.col; col < f.col + f.width && static_cast<std::size_t>(col) <= line.size();
         ++col) {
      const auto ch = static_cast<unsigned char>(line[static_cast<std::size_t>(col) - 1]);
      if (ch >= 0x80) {
        char b[160];
        std::snprintf(b, sizeof b,
                      "cannot read %s from card columns %d-%d: column %d holds the byte 0x%02X, "
                      "not an ASCII character",
                      f.name, f.col, f.col + f.width - 1, col, ch);
        throw Unrepresentable(b);
      }
      blank = blank && ch == ' ';
    }
  if (blank)
    throw std::invalid_argument("a card with no field: columns " + std::to_string(FDAY.col) + "-" +
                                std::to_string(FSOLARC.col + FSOLARC.width - 1) + " are blank");
  // The fields as the program reads them, a field it cannot read in its words: beyond
  // the largest real or a word Unrepresentable, other text invalid_argument.
  Cardvalues C;
  if (const Cardfail F = cardreadline(line, C)) {
    if (F.beyond()) throw Unrepresentable(cardfailtext(line, F));
    throw std::invalid_argument(cardfailtext(line, F));
  }
  return {C.DAY, C.GMT, C.DELT, static_cast<long>(C.INCDAY), C.SOLARC};
}

Steps Steps::records(std::int64_t first, std::int64_t second, std::int64_t last) {
  const wide nt3 = wide{second} - first;
  Steps s;
  s.nt1 = first;
  // NT3 saturates as the program's does; one that is not positive is refused later.
  s.nt3 = static_cast<std::int64_t>(std::clamp<wide>(nt3, INT64_MIN, INT64_MAX));
  s.nout =
      nt3 > 0 ? static_cast<std::int64_t>(std::max<wide>(0, (wide{last} - first + nt3) / nt3)) : 0;
  return s;
}

Workspace::Workspace() : tables_(std::make_unique<Tables>()) {}
Workspace::~Workspace() = default;

void fso(const Grid& grid, const Card& card, const Steps& steps, std::span<double> out,
         std::int64_t k0, std::int64_t count, Workspace* work, int threads, Orbit orbit,
         Cancel cancel, Quantity quantity, Mean mean) {
  const Fenv env;
  const Fluxsum sum = sumof(quantity);
  checkmean(mean);
  const Sunorbit O = sunorbit(orbit);
  const Timeaxis T = axisof(card, steps);
  // Compared so that no sum leaves the range of the integers: count -1 is every
  // record from k0, any other negative count is refused.
  if (k0 < 0 || k0 > T.NOUT || count < -1 || (count >= 0 && count > T.NOUT - k0))
    throw std::invalid_argument(std::to_string(count) + " records from record " +
                                std::to_string(k0) + " of a run of " + std::to_string(T.NOUT) +
                                " (count -1: to the end)");
  if (count == -1) count = T.NOUT - k0;
  const std::size_t size = grid.size();
  if (out.size() / size < static_cast<std::size_t>(count))
    throw std::invalid_argument("out holds " + std::to_string(out.size()) + " values, " +
                                std::to_string(count) + " records need " +
                                std::to_string(static_cast<std::size_t>(count) * size));
  // No more threads than records, nor than the CPUs the process may run on.
  const int nthread =
      threads <= 1
          ? 1
          : static_cast<int>(std::clamp<std::int64_t>(
                threads, 1, std::min<std::int64_t>(std::max<std::int64_t>(count, 1), cpus())));
  const std::span<double> written = out.first(static_cast<std::size_t>(count) * size);
  const bool stream = !grid.pointset() && mean == Mean::step && streams(grid, written, size);
  hugepages(written);
  Stopper stopper{cancel};
  Workspace* release = nullptr;
  if (work == nullptr) {
    // The calling thread's own, kept from call to call: making and clearing its
    // 4 MB of tables would cost a short call more than its work. The tables of
    // the call's other threads go with the call.
    thread_local Workspace mine;
    work = release = &mine;
  }
  if (grid.pointset()) {
    // Threads take tiles of points: no more than there are.
    const auto tiles = static_cast<std::int64_t>((size + Pointwork::TILE - 1) / Pointwork::TILE);
    const int n = threads <= 1 ? 1
                               : static_cast<int>(std::min<std::int64_t>(
                                     threads, std::min<std::int64_t>(tiles, cpus())));
    struct Release {
      Workspace* w;
      ~Release() {
        if (w != nullptr) Access::release(*w);
      }
    } freed{release};
    Clock C(T, false, O);
    if (!C.advance(k0 * T.NT3, stopper.check(0))) cancelled();
    // The thread's own workspace keeps the tiles' tables too: the next call on the
    // same points (a notebook's, a dask worker's) does not compute their cosines again.
    if (mean == Mean::step) {
      pointrecords(grid, T, O, sum, C, *work, written, k0, count, n, stopper);
      return;
    }
    std::vector<std::unique_ptr<Arcwork>> arcs;
    for (int t = 0; t < n; ++t) arcs.push_back(std::make_unique<Arcwork>());
    pointarcs(grid, T, O, sum, arclongitudes(grid), C, written, k0, count, n, stopper,
              [&](std::size_t, int thread) -> Arcwork& {
                return *arcs[static_cast<std::size_t>(thread)];
              });
    return;
  }
  // Chunks of about an eighth of a thread's share, so that a thread the machine
  // holds back costs the call at most a chunk's wait at the end.
  Shares shares(count, nthread == 1 ? count : std::max<std::int64_t>(1, count / (8 * nthread)));
  if (nthread == 1) {
    std::int64_t at = 0;
    records(grid, T, O, sum, mean, Access::tables(*work), out, stream, k0, shares, at,
            stopper.check(0));
    return;
  }
  // The failure of each thread and the record it failed on: the call reports the one
  // of the first record, as one thread would.
  struct Failure {
    std::exception_ptr e;
    std::int64_t at = 0;
  };
  std::vector<Failure> failed(static_cast<std::size_t>(nthread));
  const auto share = [&](int t, Fluxwork& W) {
    Failure& f = failed[static_cast<std::size_t>(t)];
    try {
      records(grid, T, O, sum, mean, W, out, stream, k0, shares, f.at, stopper.check(t));
    } catch (...) {
      f.e = std::current_exception();
      shares.fail();
    }
  };
  std::vector<std::thread> team;
  {
    // The threads that have finished their share: with a Cancel the calling thread,
    // done with its own, keeps asking it while it waits for the others. Declared
    // before join, so that they outlive every thread that uses them.
    std::mutex m;
    std::condition_variable cv;
    int done = 0;
    // Threads started are joined even when starting the next one fails; then the
    // tables of a call without a workspace are freed.
    struct Join {
      std::vector<std::thread>& team;
      Workspace* release;
      ~Join() {
        for (std::thread& th : team) th.join();
        if (release != nullptr) Access::release(*release);
      }
    } join{team, release};
    for (int t = 1; t < nthread; ++t) {
      Fluxwork& W = Access::tables(*work, t);
      team.emplace_back([&share, &W, &m, &cv, &done, t] {
        Fenv::standard();
        share(t, W);
        {
          const std::lock_guard<std::mutex> lock(m);
          ++done;
        }
        cv.notify_one();
      });
    }
    share(0, Access::tables(*work));
    if (cancel.stop != nullptr) {
      std::unique_lock<std::mutex> lock(m);
      while (!cv.wait_for(lock, WAITPOLL, [&] { return done == nthread - 1; })) {
        lock.unlock();
        Stopper::caller(&stopper);
        lock.lock();
      }
    }
  }
  const Failure* first = nullptr;
  for (const Failure& f : failed)
    if (f.e && (first == nullptr || f.at < first->at)) first = &f;
  if (first != nullptr) std::rethrow_exception(first->e);
}

struct Run::State {
  Grid grid;
  Timeaxis T;
  Sunorbit orbit;
  Fluxsum sum;
  Mean mean;
  Clock clock;
  Workspace work;
  std::vector<double> room, lonarc;
  std::int64_t next = 0;
  // Of a set of points, the continuous mean's tables of its first KEPTTILES tiles,
  // and one for the others.
  std::vector<std::unique_ptr<Arcwork>> arcs;
};

Run::Run(const Grid& grid, const Card& card, const Steps& steps, Orbit orbit, Quantity quantity,
         Mean mean) {
  const Fenv env;
  const Sunorbit O = sunorbit(orbit);
  const Fluxsum sum = sumof(quantity);
  checkmean(mean);
  const Timeaxis T = axisof(card, steps);
  state_ = std::unique_ptr<State>(new State{
      grid, T, O, sum, mean, Clock(T, false, O), {}, room(grid), arclongitudes(grid), 0, {}});
}
Run::~Run() = default;
Run::Run(Run&&) noexcept = default;
Run& Run::operator=(Run&&) noexcept = default;

bool Run::next(std::span<double> out) {
  State& s = *state_;
  if (s.next >= s.T.NOUT) return false;
  const std::size_t size = s.grid.size();
  if (out.size() < size)
    throw std::invalid_argument("out holds " + std::to_string(out.size()) + " values, a record " +
                                std::to_string(size));
  const Fenv env;
  const std::span<double> F = out.first(size);
  Stopper none{};
  if (s.grid.pointset() && s.mean == Mean::step) {
    pointrecords(s.grid, s.T, s.orbit, s.sum, s.clock, s.work, F, s.next, 1, 1, none);
  } else if (s.grid.pointset()) {
    const std::size_t tiles = (size + Arcwork::TILE - 1) / Arcwork::TILE;
    while (s.arcs.size() < std::min(tiles, KEPTTILES + 1))
      s.arcs.push_back(std::make_unique<Arcwork>());
    pointarcs(s.grid, s.T, s.orbit, s.sum, s.lonarc, s.clock, F, s.next, 1, 1, none,
              [&](std::size_t t, int) -> Arcwork& { return *s.arcs[std::min(t, KEPTTILES)]; });
  } else {
    Fluxgrid G = fluxgrid(s.grid.ilg1(), s.grid.ilat(), s.T.IDELT, s.grid.sinl(), s.grid.cosl());
    G.SUM = s.sum;
    onerecord(s.clock, s.orbit, s.T.NT3, s.mean, Access::tables(s.work), F, G, s.room, {});
    trapcheck(s.T, s.next);
  }
  ++s.next;
  return true;
}

std::int64_t Run::record() const {
  return state_->next;
}
std::int64_t Run::nout() const {
  return state_->T.NOUT;
}

Sun sun(double day, Orbit orbit) {
  const Fenv env;
  const Sunorbit O = sunorbit(orbit);
  Sunvalues S;
  if (O.ALMANAC) {
    if (!almanac((day - 1.0) * static_cast<double>(DAYSEC), O, S))
      throw Unrepresentable("day " + std::to_string(day) + " of an almanac year beyond its years");
  } else if (!std::isfinite(day) || !sunpos(day, S, O)) {
    throw Unrepresentable(unwordtext("DAY", day + 0.01));
  }
  return {S.COSD, S.SIND, S.RRSQ, static_cast<int>(S.MONTH), S.EQT};
}

Period period(const Card& card, const Steps& steps) {
  const Fenv env;
  const Timeaxis T = axisof(card, steps);
  Clock C(T, false);
  C.advance(T.NOUT * T.NT3);
  constexpr double EPSILN = 0.1;  // hours: the report's tolerance
  const double GMTM = T.GMT - EPSILN;
  const double GMTP = EPSILN + T.GMT;
  return {T.DAY, T.GMT, C.DAY, C.GMT, C.GMT < GMTM || C.GMT > GMTP, T.NOUT};
}

std::vector<double> quantize(std::span<const double> values, int density) {
  if (density < 0 || density > 4)
    throw std::invalid_argument("a packing density of 0 to 4, not " + std::to_string(density));
  std::vector<double> X(values.begin(), values.end());
  if (density <= 1 || X.empty()) return X;
  for (const double v : X)
    if (!std::isfinite(v)) throw Unrepresentable("a value that is not finite");
  const Fenv env;
  const word NBITS = 64 / density;
  const auto n = static_cast<word>(X.size());
  std::vector<word> IX(X.size()),
      IXPAK(X.size() / static_cast<std::size_t>(Bitfld(NBITS).NPACK64) + 1);
  double XMIN = 0.0, XMAX = 0.0;
  quantise(X, IX, IXPAK, n, NBITS, XMIN, XMAX, 1);
  if (std::fetestexcept(FPTRAPS) != 0)
    throw Unrepresentable("values whose range leaves the largest real, where the program traps");
  return X;
}

}  // namespace veldran
