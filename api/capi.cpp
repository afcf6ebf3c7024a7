// The C entry (include/veldran/veldran.h) over the C++ interface: the same work,
// its structs turned into the C++ values and its exceptions into the codes and
// texts of veldran.h.
//
// api/: the library's interface over the core. It never ends the process, prints or
// touches signals; it reports by exceptions and codes.
#include <veldran/insolation.h>
#include <veldran/veldran.h>

#include <cstdio>
#include <exception>
#include <new>
#include <string>

// The handle a C caller holds only by pointer. The Run sits inside it by value, so deleting the
// handle in veldran_run_close frees the Run, its grid and its tables with it.
struct veldran_run {
  veldran::Run run;
};

namespace {

// Cuts the text to msglen - 1 characters and ends it with a zero byte: "not enough memory" into 8
// bytes leaves "not eno". The text is an argument of "%s", not the format, as it may hold a
// percent sign.
void say(char* msg, int msglen, const char* text) {
  // A caller may do without the text. A negative msglen has to stop here, since the cast below
  // would make it a huge size.
  if (msg == nullptr || msglen <= 0) return;
  std::snprintf(msg, static_cast<std::size_t>(msglen), "%s", text);
}

// A NULL pointer where the C entry needs a value.
template <typename T>
T& given(T* p, const char* what) {
  // The exception becomes VELDRAN_BADARGUMENT in entry, so this and the converters below may run
  // only inside the work given to entry.
  if (p == nullptr) throw std::invalid_argument(std::string("no ") + what + " (NULL)");
  return *p;
}

// A NULL lat_deg asks for the Gaussian grid of ilat rows; otherwise lat_deg must hold ilat
// latitudes in degrees.
veldran::Grid gridof(const veldran_grid* g) {
  const veldran_grid& grid = given(g, "grid");
  if (grid.lat_deg == nullptr) return veldran::Grid::gaussian(grid.ilat, grid.ilg1);
  // Fewer than 2 rows is the program's refusal, which latitudes() gives.
  const auto rows = static_cast<std::size_t>(grid.ilat < 0 ? 0 : grid.ilat);
  // The span only borrows the caller's array. Grid::latitudes copies the values, so the array need
  // not outlive the call.
  return veldran::Grid::latitudes({grid.lat_deg, rows}, grid.ilg1);
}

veldran::Grid pointsof(const veldran_point_grid* p) {
  const veldran_point_grid& points = given(p, "points");
  // Tested before the cast to an unsigned size, where -1 would become an enormous count and the
  // spans would run far beyond the arrays.
  if (points.n < 1)
    throw std::invalid_argument("a set of at least 1 point, not " + std::to_string(points.n));
  const auto n = static_cast<std::size_t>(points.n);
  // given tests each array for NULL and yields its first element, whose address is the array's
  // pointer again. Both arrays must hold n values; Grid::points copies them.
  return veldran::Grid::points({&given(points.lat_deg, "lat_deg"), n},
                               {&given(points.lon_deg, "lon_deg"), n});
}

// A C caller can pass any int, so the value is matched case by case and not cast: a cast would let
// a number such as 7 through as a Quantity.
veldran::Quantity quantityof(int q) {
  switch (q) {
    case VELDRAN_QUANTITY_FSO:
      return veldran::Quantity::fso;
    case VELDRAN_QUANTITY_COSZ:
      return veldran::Quantity::cosz;
    case VELDRAN_QUANTITY_LIT_FRACTION:
      return veldran::Quantity::lit_fraction;
    default:
      throw std::invalid_argument("a quantity of 0 (fso), 1 (cosz) or 2 (lit_fraction), not " +
                                  std::to_string(q));
  }
}

// Matched case by case like quantityof, so that a number outside the two means is refused here
// with a text that lists the numbers a C caller may use.
veldran::Mean meanof(int m) {
  switch (m) {
    case VELDRAN_MEAN_STEP:
      return veldran::Mean::step;
    case VELDRAN_MEAN_CONTINUOUS:
      return veldran::Mean::continuous;
    default:
      throw std::invalid_argument("a mean of 0 (step) or 1 (continuous), not " + std::to_string(m));
  }
}

// The values go over by position, so their order must stay that of veldran::Card's members. They
// are not tested here: axisof refuses those that are not finite.
veldran::Card cardof(const veldran_card* c) {
  const veldran_card& card = given(c, "card");
  return {card.day, card.gmt, card.delt, card.incday, card.solarc};
}

// First step, steps per record and number of records, by position: nt1 0, nt3 12 and nout 3 mean
// records at steps 0, 12 and 24. Their range is tested later, in axisof.
veldran::Steps stepsof(const veldran_steps* s) {
  const veldran_steps& steps = given(s, "steps");
  return {steps.nt1, steps.nt3, steps.nout};
}

veldran::Orbit orbitof(const veldran_orbit* o) {
  // Unlike the grid, card and steps, the orbit may be left out: NULL is the legacy orbit, not an
  // error.
  if (o == nullptr) return veldran::Orbit::legacy;
  // Just the members that belong to the kind are read, so a caller may leave the others unset. The
  // ranges of the elements and of the year are tested later, in sunorbit.
  switch (o->kind) {
    case VELDRAN_ORBIT_LEGACY:
      return veldran::Orbit::legacy;
    case VELDRAN_ORBIT_ELEMENTS:
      return veldran::Orbit::elements(o->eccentricity, o->obliquity, o->perihelion);
    case VELDRAN_ORBIT_ALMANAC:
      // The calendar counts for this kind alone. It is compared with both known values so that
      // another number is refused instead of falling to one of them.
      if (o->calendar == VELDRAN_CALENDAR_NOLEAP)
        return veldran::Orbit::almanac(o->year, veldran::Calendar::noleap);
      if (o->calendar == VELDRAN_CALENDAR_PROLEPTIC_GREGORIAN)
        return veldran::Orbit::almanac(o->year, veldran::Calendar::proleptic_gregorian);
      throw std::invalid_argument("a calendar of 0 (noleap) or 1 (proleptic_gregorian), not " +
                                  std::to_string(o->calendar));
    default:
      throw std::invalid_argument("an orbit kind of 0 (legacy), 1 (elements) or 2 (almanac), not " +
                                  std::to_string(o->kind));
  }
}

// out as a span: NULL only for no values.
std::span<double> outof(double* out, std::int64_t size) {
  // A negative size has to be refused before the cast below turns it into a huge one.
  if (size < 0) throw std::invalid_argument("an out of " + std::to_string(size) + " values");
  // NULL with size 0 passes as an empty span, which is enough for a call of 0 records.
  if (out == nullptr && size > 0) throw std::invalid_argument("no out (NULL)");
  return {out, static_cast<std::size_t>(size)};
}

// Runs work, giving what it returns, or the code and text of what it threw.
template <typename Work>
int entry(char* msg, int msglen, Work work) {
  // Clears the text first, so that after a success the caller finds an empty string and not the
  // message of an earlier call.
  say(msg, msglen, "");
  try {
    // What work returns goes to the caller unchanged: 0 from the entries that compute or open, 1
    // or 0 from veldran_run_next.
    return work();
  } catch (const veldran::Refused& e) {
    // A refusal carries its own code, such as -5 for a grid outside the limits or -7 for steps
    // beyond the integers, and it is passed on as it is.
    say(msg, msglen, e.what());
    return e.code();
  } catch (const veldran::Unrepresentable& e) {
    say(msg, msglen, e.what());
    return VELDRAN_UNREPRESENTABLE;
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so its handler must stand before that one to give this
    // text. The text is a literal and needs no memory.
    say(msg, msglen, "not enough memory");
    return VELDRAN_BADARGUMENT;
  } catch (const std::exception& e) {
    // The std::invalid_argument of given and of the converters above ends here, with its text.
    say(msg, msglen, e.what());
    return VELDRAN_BADARGUMENT;
  } catch (...) {
    // The last handler keeps an exception of any other type from leaving through a C caller, which
    // could not catch it.
    say(msg, msglen, "a failure of unknown kind");
    return VELDRAN_BADARGUMENT;
  }
}

}  // namespace

// Record k0 + a starts at out[a * n], n being the values of one record. A count of -1 means every
// record from k0 on. With 96 rows of 193 points, 4 records need a size of at least 74112.
extern "C" int veldran_fso_mean(int quantity, int mean, const veldran_grid* grid,
                                const veldran_card* card, const veldran_steps* steps, int64_t k0,
                                int64_t count, double* out, int64_t size, int threads,
                                const veldran_orbit* orbit, char* msg, int msglen) {
  // The structs are converted inside the work, not before it, so that a NULL or a bad number is
  // reported as a code too.
  return entry(msg, msglen, [&] {
    // The nullptr leaves the tables to the calling thread's own workspace, and {} is a call
    // without a Cancel. C++ does not fix the order in which arguments are evaluated, so with two
    // bad ones either may be the one reported.
    veldran::fso(gridof(grid), cardof(card), stepsof(steps), outof(out, size), k0, count, nullptr,
                 threads, orbitof(orbit), {}, quantityof(quantity), meanof(mean));
    return 0;
  });
}

extern "C" int veldran_fso(const veldran_grid* grid, const veldran_card* card,
                           const veldran_steps* steps, int64_t k0, int64_t count, double* out,
                           int64_t size, int threads, const veldran_orbit* orbit, char* msg,
                           int msglen) {
  return veldran_fso_mean(VELDRAN_QUANTITY_FSO, VELDRAN_MEAN_STEP, grid, card, steps, k0, count,
                          out, size, threads, orbit, msg, msglen);
}

// As veldran_fso_mean, but a record is one value for each point: point p of record k0 + a is at
// out[a * n + p] for n points.
extern "C" int veldran_point_fso_mean(int quantity, int mean, const veldran_point_grid* points,
                                      const veldran_card* card, const veldran_steps* steps,
                                      int64_t k0, int64_t count, double* out, int64_t size,
                                      int threads, const veldran_orbit* orbit, char* msg,
                                      int msglen) {
  return entry(msg, msglen, [&] {
    veldran::fso(pointsof(points), cardof(card), stepsof(steps), outof(out, size), k0, count,
                 nullptr, threads, orbitof(orbit), {}, quantityof(quantity), meanof(mean));
    return 0;
  });
}

extern "C" int veldran_point_fso(const veldran_point_grid* points, const veldran_card* card,
                                 const veldran_steps* steps, int64_t k0, int64_t count, double* out,
                                 int64_t size, int threads, const veldran_orbit* orbit, char* msg,
                                 int msglen) {
  return veldran_point_fso_mean(VELDRAN_QUANTITY_FSO, VELDRAN_MEAN_STEP, points, card, steps, k0,
                                count, out, size, threads, orbit, msg, msglen);
}

// On success the caller owns the handle and must give it to veldran_run_close. The Run copies the
// points, card, steps and orbit, so the caller's structs and arrays may go once this returns.
extern "C" int veldran_point_run_open_mean(int quantity, int mean, const veldran_point_grid* points,
                                           const veldran_card* card, const veldran_steps* steps,
                                           const veldran_orbit* orbit, veldran_run** run, char* msg,
                                           int msglen) {
  // Set before anything can fail, so that after a refusal *run is NULL, which veldran_run_close
  // accepts, and not a stale pointer.
  if (run != nullptr) *run = nullptr;
  return entry(msg, msglen, [&] {
    given(run, "place for the run") =
        new veldran_run{veldran::Run(pointsof(points), cardof(card), stepsof(steps), orbitof(orbit),
                                     quantityof(quantity), meanof(mean))};
    return 0;
  });
}

extern "C" int veldran_point_run_open(const veldran_point_grid* points, const veldran_card* card,
                                      const veldran_steps* steps, const veldran_orbit* orbit,
                                      veldran_run** run, char* msg, int msglen) {
  return veldran_point_run_open_mean(VELDRAN_QUANTITY_FSO, VELDRAN_MEAN_STEP, points, card, steps,
                                     orbit, run, msg, msglen);
}

// The counterpart for rows of veldran_point_run_open_mean, with the same ownership; both kinds of
// handle then serve the same next, record, nout and close.
extern "C" int veldran_run_open_mean(int quantity, int mean, const veldran_grid* grid,
                                     const veldran_card* card, const veldran_steps* steps,
                                     const veldran_orbit* orbit, veldran_run** run, char* msg,
                                     int msglen) {
  // Done outside entry, as there: a failed open leaves NULL behind.
  if (run != nullptr) *run = nullptr;
  return entry(msg, msglen, [&] {
    given(run, "place for the run") =
        new veldran_run{veldran::Run(gridof(grid), cardof(card), stepsof(steps), orbitof(orbit),
                                     quantityof(quantity), meanof(mean))};
    return 0;
  });
}

extern "C" int veldran_run_open(const veldran_grid* grid, const veldran_card* card,
                                const veldran_steps* steps, const veldran_orbit* orbit,
                                veldran_run** run, char* msg, int msglen) {
  return veldran_run_open_mean(VELDRAN_QUANTITY_FSO, VELDRAN_MEAN_STEP, grid, card, steps, orbit,
                               run, msg, msglen);
}

// The entries of a quantity over the steps, as they were before the means.
extern "C" int veldran_fso_of(int quantity, const veldran_grid* grid, const veldran_card* card,
                              const veldran_steps* steps, int64_t k0, int64_t count, double* out,
                              int64_t size, int threads, const veldran_orbit* orbit, char* msg,
                              int msglen) {
  // quantity is passed on untested; quantityof refuses a bad one inside entry.
  return veldran_fso_mean(quantity, VELDRAN_MEAN_STEP, grid, card, steps, k0, count, out, size,
                          threads, orbit, msg, msglen);
}

extern "C" int veldran_point_fso_of(int quantity, const veldran_point_grid* points,
                                    const veldran_card* card, const veldran_steps* steps,
                                    int64_t k0, int64_t count, double* out, int64_t size,
                                    int threads, const veldran_orbit* orbit, char* msg,
                                    int msglen) {
  return veldran_point_fso_mean(quantity, VELDRAN_MEAN_STEP, points, card, steps, k0, count, out,
                                size, threads, orbit, msg, msglen);
}

extern "C" int veldran_run_open_of(int quantity, const veldran_grid* grid, const veldran_card* card,
                                   const veldran_steps* steps, const veldran_orbit* orbit,
                                   veldran_run** run, char* msg, int msglen) {
  return veldran_run_open_mean(quantity, VELDRAN_MEAN_STEP, grid, card, steps, orbit, run, msg,
                               msglen);
}

extern "C" int veldran_point_run_open_of(int quantity, const veldran_point_grid* points,
                                         const veldran_card* card, const veldran_steps* steps,
                                         const veldran_orbit* orbit, veldran_run** run, char* msg,
                                         int msglen) {
  return veldran_point_run_open_mean(quantity, VELDRAN_MEAN_STEP, points, card, steps, orbit, run,
                                     msg, msglen);
}

// Returns 1 when it has written the next record to out and 0 when the run has no more, so a caller
// loops while the result is 1 and treats other values as refusals.
extern "C" int veldran_run_next(veldran_run* run, double* out, int64_t size, char* msg,
                                int msglen) {
  return entry(msg, msglen, [&] {
    veldran_run& r = given(run, "run");
    // out is tested for NULL here because outof alone would accept it with size 0. A size above
    // one record is allowed: just the first values are written.
    return r.run.next(outof(&given(out, "out"), size)) ? 1 : 0;
  });
}

// The number of records done, which is also the index of the next: 0 after opening, nout after the
// last. With no place for a text, a NULL run gives -1, which no count can be.
extern "C" int64_t veldran_run_record(const veldran_run* run) {
  return run == nullptr ? -1 : run->run.record();
}

extern "C" int64_t veldran_run_nout(const veldran_run* run) {
  return run == nullptr ? -1 : run->run.nout();
}

// Deleting NULL does nothing, so the result of a failed open may be closed. After this the handle
// must not be used again.
extern "C" void veldran_run_close(veldran_run* run) {
  delete run;
}
