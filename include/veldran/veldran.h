/* VELDRAN insolation from C (and from Fortran through the module veldran.f90): the
   interval means of the program veldran on the caller's grid and clock. The C++
   interface is <veldran/insolation.h>; this is the same work in its words: a grid,
   a card, the steps, an orbit, veldran_fso for any records of a run and
   veldran_run for one record at a time. Plain C (C89 with <stdint.h>); the structs
   have no defaults, every member is read.

   Every call returns 0 or a code: the program's refusal codes (-1 DELT outside 1
   to 86399 seconds, -3 an interval that would begin before step 0, -5 a grid of
   fewer than 2 rows or 2 points a row or beyond the library's limits, -6 steps
   that do not increase, -7 a clock that leaves the range of a 64-bit integer),
   VELDRAN_UNREPRESENTABLE or VELDRAN_BADARGUMENT (also for a quantity that is
   none of the three below, a mean neither of the two); and its text into msg (msglen bytes,
   NUL-terminated, cut to fit; "" on success; msg may be NULL).

   include/veldran/: installed; the library's public interface. */
#ifndef VELDRAN_VELDRAN_H
#define VELDRAN_VELDRAN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A value no 64-bit integer holds where the program needs one, a value that is not
   finite, a flux beyond the largest real (where the program traps: solarc 1.7E308,
   say), an instant beyond the years -32767 to 32767 on the almanac's orbit. */
#define VELDRAN_UNREPRESENTABLE 2
/* An argument out of range: a NULL pointer where one is not allowed, k0 or count
   outside the records, an out too short, an orbit kind, elements or calendar that
   make no orbit. */
#define VELDRAN_BADARGUMENT 3

/* The grid: ilat rows from south to north, ilg1 points a row from 0 degrees east at
   360 / (ilg1 - 1) degrees apart, the last point repeating the first. lat_deg NULL:
   the Gaussian grid of ilat rows (2 to 2560; up to 96 rows the program's, bit for
   bit). Otherwise the ilat latitudes of the rows in degrees, south to north, poles
   included; they are read during the call (veldran_fso, veldran_run_open) only. */
typedef struct veldran_grid {
  int ilat;
  int ilg1;
  const double* lat_deg;
} veldran_grid;

/* A set of points anywhere (the cells of a mesh, stations): n points (at least 1),
   point p at latitude lat_deg[p] (degrees north, -90 to 90) and longitude
   lon_deg[p] (degrees east, any finite value); a record holds one value a point, in
   this order. The values are those of the C++ Grid::points (<veldran/insolation.h>:
   a row's evaluation with each point's own latitude and longitude). The arrays are
   read during the call (veldran_point_fso, veldran_point_run_open) only. */
typedef struct veldran_point_grid {
  int64_t n;
  const double* lat_deg;
  const double* lon_deg;
} veldran_point_grid;

/* The five values of the program's card, with its rules: delt and gmt x 3600 are
   used as whole seconds (truncated), solarc 0 or less is 1370. day and gmt are the
   instant of step nt1, the first record's step: the end of its interval, not its
   start (the interval reaches back nt3 x delt seconds from there). incday 0 holds
   one day for the whole run on every orbit: the day the clock starts on, at the
   start of the first interval (day, or the day before when the interval reaches
   back past midnight); otherwise the day advances at midnight. */
typedef struct veldran_card {
  double day;    /* day of the year of step nt1 (1 January is day 1) */
  double gmt;    /* hours after midnight of step nt1 */
  double delt;   /* model step, seconds: 1 to 86399 whole seconds */
  long incday;   /* 0: one day held (above) */
  double solarc; /* solar constant, W m-2 */
} veldran_card;

/* The output steps: record k (0 based) ends at model step nt1 + k nt3, for nout
   records, the run's total. */
typedef struct veldran_steps {
  int64_t nt1;
  int64_t nt3;
  int64_t nout;
} veldran_steps;

/* The orbit of the Sun (kind):
    VELDRAN_ORBIT_LEGACY: the program's (a fixed orbit of about 1950): its values
      bit for bit. The other members are not read.
    VELDRAN_ORBIT_ELEMENTS: the program's formula with another eccentricity,
      obliquity and longitude of perihelion (degrees; the program's are 0.016724,
      23.446 and 282.04).
    VELDRAN_ORBIT_ALMANAC: the Astronomical Almanac's Sun at each model step's
      instant, day 1 being 1 January of year in calendar (VELDRAN_CALENDAR_NOLEAP:
      365 days a year, 29 February skipped; VELDRAN_CALENDAR_PROLEPTIC_GREGORIAN:
      real dates, leap days included). solarc is then the flux at 1 au; on the
      other two orbits, the annual mean.
   A NULL orbit is the legacy orbit. */
#define VELDRAN_ORBIT_LEGACY 0
#define VELDRAN_ORBIT_ELEMENTS 1
#define VELDRAN_ORBIT_ALMANAC 2
#define VELDRAN_CALENDAR_NOLEAP 0
#define VELDRAN_CALENDAR_PROLEPTIC_GREGORIAN 1
typedef struct veldran_orbit {
  int kind;
  double eccentricity; /* elements */
  double obliquity;
  double perihelion;
  long year; /* almanac */
  int calendar;
} veldran_orbit;

/* What the records hold (the C++ veldran::Quantity), each the mean over a
   record's steps of: VELDRAN_QUANTITY_FSO, the flux S x COSZ (W m-2), COSZ
   counting as 0 at or below 0.001, the program's values; VELDRAN_QUANTITY_COSZ,
   COSZ where the program counts it and 0 elsewhere (fso = S cosz where S is the
   same for the interval's steps); VELDRAN_QUANTITY_LIT_FRACTION, the fraction of
   the steps whose COSZ exceeds 0.001. The functions ending in _of take it first,
   over the steps; those ending in _mean take it first and the mean second; the
   others give the flux over the steps. */
#define VELDRAN_QUANTITY_FSO 0
#define VELDRAN_QUANTITY_COSZ 1
#define VELDRAN_QUANTITY_LIT_FRACTION 2
/* How a record averages over its interval (the C++ veldran::Mean):
   VELDRAN_MEAN_STEP over its model steps, the program's values;
   VELDRAN_MEAN_CONTINUOUS the exact time mean over the interval, without the
   0.001 threshold (the lit fraction: of the interval where COSZ exceeds 0.001),
   each day's Sun (the almanac's: each step's middle) integrated in closed form
   over the hour angle. */
#define VELDRAN_MEAN_STEP 0
#define VELDRAN_MEAN_CONTINUOUS 1

/* Records k0 to k0 + count - 1 of the run into out, ilat x ilg1 values a record in
   C order (record, row, point: in Fortran out(ilg1, ilat, count)); size is the
   number of doubles out holds (out may be NULL when size is 0). 0 <= k0 <= nout;
   count 0 to nout - k0, or -1 for every record from k0 to the last; any other k0 or
   count, or an out shorter than the records, is VELDRAN_BADARGUMENT. threads above
   1 share the records among that many threads, at most as many as the CPUs the
   process may run on, whose tables are freed when the call returns; the values do
   not depend on threads. grid, card and steps may not be NULL. Each call makes the
   grid anew (the nodes of a large Gaussian grid take a while: of 2560 rows, about
   half a second); for a record at a time, veldran_run makes it once. */
int veldran_fso(const veldran_grid* grid, const veldran_card* card, const veldran_steps* steps,
                int64_t k0, int64_t count, double* out, int64_t size, int threads,
                const veldran_orbit* orbit, char* msg, int msglen);
int veldran_fso_of(int quantity, const veldran_grid* grid, const veldran_card* card,
                   const veldran_steps* steps, int64_t k0, int64_t count, double* out, int64_t size,
                   int threads, const veldran_orbit* orbit, char* msg, int msglen);
int veldran_fso_mean(int quantity, int mean, const veldran_grid* grid, const veldran_card* card,
                     const veldran_steps* steps, int64_t k0, int64_t count, double* out,
                     int64_t size, int threads, const veldran_orbit* orbit, char* msg, int msglen);

/* veldran_fso on a set of points: records k0 to k0 + count - 1 into out, n values a
   record (in Fortran out(n, count)); the rest as veldran_fso. A NULL points, n
   below 1, a NULL array, a latitude outside -90 to 90 or a longitude that is not
   finite is VELDRAN_BADARGUMENT. */
int veldran_point_fso(const veldran_point_grid* points, const veldran_card* card,
                      const veldran_steps* steps, int64_t k0, int64_t count, double* out,
                      int64_t size, int threads, const veldran_orbit* orbit, char* msg, int msglen);
int veldran_point_fso_of(int quantity, const veldran_point_grid* points, const veldran_card* card,
                         const veldran_steps* steps, int64_t k0, int64_t count, double* out,
                         int64_t size, int threads, const veldran_orbit* orbit, char* msg,
                         int msglen);
int veldran_point_fso_mean(int quantity, int mean, const veldran_point_grid* points,
                           const veldran_card* card, const veldran_steps* steps, int64_t k0,
                           int64_t count, double* out, int64_t size, int threads,
                           const veldran_orbit* orbit, char* msg, int msglen);

/* A run record by record, for a caller that wants each record as its interval ends
   (a coupler, a stream), with the values of veldran_fso:

     veldran_run* run;
     int rc = veldran_run_open(&grid, &card, &steps, NULL, &run, msg, sizeof msg);
     if (rc == 0)
       while ((rc = veldran_run_next(run, out, size, msg, sizeof msg)) == 1) use(out);
     veldran_run_close(run);
     (rc is 0 when every record was given, a code otherwise)

   veldran_run_open returns 0 and the run in *run, or a code and *run NULL (run may
   not be NULL; orbit NULL is the legacy orbit). The run keeps its own copy of the
   grid. */
typedef struct veldran_run veldran_run;
int veldran_run_open(const veldran_grid* grid, const veldran_card* card, const veldran_steps* steps,
                     const veldran_orbit* orbit, veldran_run** run, char* msg, int msglen);
int veldran_run_open_of(int quantity, const veldran_grid* grid, const veldran_card* card,
                        const veldran_steps* steps, const veldran_orbit* orbit, veldran_run** run,
                        char* msg, int msglen);
int veldran_run_open_mean(int quantity, int mean, const veldran_grid* grid,
                          const veldran_card* card, const veldran_steps* steps,
                          const veldran_orbit* orbit, veldran_run** run, char* msg, int msglen);
/* The same on a set of points: each record n values. A model that calls once a
   radiation step keeps the cosines of up to 32768 points from record to record. */
int veldran_point_run_open(const veldran_point_grid* points, const veldran_card* card,
                           const veldran_steps* steps, const veldran_orbit* orbit,
                           veldran_run** run, char* msg, int msglen);
int veldran_point_run_open_of(int quantity, const veldran_point_grid* points,
                              const veldran_card* card, const veldran_steps* steps,
                              const veldran_orbit* orbit, veldran_run** run, char* msg, int msglen);
int veldran_point_run_open_mean(int quantity, int mean, const veldran_point_grid* points,
                                const veldran_card* card, const veldran_steps* steps,
                                const veldran_orbit* orbit, veldran_run** run, char* msg,
                                int msglen);
/* The next record into out (ilat x ilg1 values, or n of a set of points; size the
   doubles out holds): 1 when
   it gave one, 0 when every record has been given, otherwise a code (never 0 or 1:
   VELDRAN_BADARGUMENT for a NULL run or out, an out too short). */
int veldran_run_next(veldran_run* run, double* out, int64_t size, char* msg, int msglen);
/* The record veldran_run_next gives next (0 based), and the run's records; -1 for
   a NULL run. */
int64_t veldran_run_record(const veldran_run* run);
int64_t veldran_run_nout(const veldran_run* run);
/* Ends the run and frees it; NULL is allowed. */
void veldran_run_close(veldran_run* run);

#ifdef __cplusplus
}
#endif

#endif
