/* VELDRAN insolation from C (and, through bind(C), from Fortran: veldran.f90):
   the interval means of the program veldran on the caller's grid and clock. The
   C++ interface is <veldran/insolation.h>; this is the same work. */
#ifndef VELDRAN_VELDRAN_H
#define VELDRAN_VELDRAN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What veldran_fso returns besides 0 and the program's refusal codes (-1 DELT
   outside 1 to 86399 seconds, -3, -5, -6, -7): a value no 64-bit integer holds,
   one that is not finite, a flux beyond the largest real (where the program
   traps: solarc 1.7E308, say); and an argument out of range (k0 or count outside
   the records, an out too short). */
#define VELDRAN_UNREPRESENTABLE 2
#define VELDRAN_BADARGUMENT 3

/* Records k0 to k0 + count - 1 of a run into out, ilat x ilg1 values a record, the
   points of a row together (in Fortran, out(ilg1, ilat, count)). 0 <= k0 <= nout;
   count is 0 to nout - k0 records, or -1 for every record from k0 to the last; any
   other k0 or count returns VELDRAN_BADARGUMENT. The grid: the program's Gaussian
   grid of ilat rows when lat_deg is NULL, otherwise rows at the ilat latitudes
   lat_deg (degrees, south to north); ilg1 points a row from 0 degrees east, the
   last repeating the first. The card: day, gmt, delt, incday, solarc as the
   program reads them, day and gmt the instant of step nt1 (the first record's
   step, the end of its interval); with incday 0 the day the first interval begins
   on is held. The steps: record k ends at model step nt1 + k nt3, nout records.
   outlen is the number of doubles out holds; threads above 1 share the records
   among threads, at most as many as the CPUs the process may run on, whose tables
   are freed when the call returns. Returns 0 or a code above, with its text in
   message (msglen bytes, NUL-terminated; message may be NULL). */
int veldran_fso(int ilat, int ilg1, const double* lat_deg, double day, double gmt, double delt,
                long incday, double solarc, int64_t nt1, int64_t nt3, int64_t nout, int64_t k0,
                int64_t count, double* out, int64_t outlen, int threads, char* message, int msglen);

/* The orbits of veldran_fso_orbit: the program's (veldran_fso's), the program's
   formula with other elements (eccentricity, obliquity and longitude of perihelion
   in degrees), or the Astronomical Almanac's Sun at each step's instant, day 1
   being 1 January of year in the calendar given (SOLARC then the flux at 1 au). */
#define VELDRAN_ORBIT_LEGACY 0
#define VELDRAN_ORBIT_ELEMENTS 1
#define VELDRAN_ORBIT_ALMANAC 2
#define VELDRAN_CALENDAR_365_DAY 0
#define VELDRAN_CALENDAR_PROLEPTIC_GREGORIAN 1

/* veldran_fso on the orbit given: the elements are read with VELDRAN_ORBIT_ELEMENTS,
   year and calendar with VELDRAN_ORBIT_ALMANAC. An orbit, elements or a calendar
   out of range return VELDRAN_BADARGUMENT. */
int veldran_fso_orbit(int ilat, int ilg1, const double* lat_deg, double day, double gmt,
                      double delt, long incday, double solarc, int64_t nt1, int64_t nt3,
                      int64_t nout, int64_t k0, int64_t count, double* out, int64_t outlen,
                      int threads, int orbit, double eccentricity, double obliquity,
                      double perihelion, long year, int calendar, char* message, int msglen);

#ifdef __cplusplus
}
#endif

#endif
