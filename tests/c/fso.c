/* A C program of a user of the library, compiled as strict C99: the cases of the
   C entry's test (capi_test.cpp), each as a block "= name status message" followed
   by the bits of the values it wrote in hexadecimal, one a line. The run: a 9 x 4
   Gaussian grid, DAY 172, GMT 0, DELT 3600, records at steps 6, 12 and 18. */
#include <veldran/veldran.h>

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

enum { ILG1 = 9, ILAT = 4, NOUT = 3, RECORD = ILG1 * ILAT };

static char msg[300];

static void block(const char* name, int status, const double* values, int64_t n) {
  int64_t i;
  printf("= %s %d %s\n", name, status, msg);
  for (i = 0; i < n; ++i) {
    uint64_t bits;
    memcpy(&bits, &values[i], sizeof bits);
    printf("%016" PRIx64 "\n", bits);
  }
}

int main(void) {
  static const double lat[] = {-90.0, -30.0, 10.0, 50.0, 90.0};
  const veldran_grid gaussian = {ILAT, ILG1, NULL};
  const veldran_grid latitudes = {5, ILG1, lat};
  const veldran_card card = {172.0, 0.0, 3600.0, 1, 1361.0};
  const veldran_steps steps = {6, 6, NOUT};
  const veldran_steps early = {6, 12, 2}; /* the first interval begins before step 0 */
  const veldran_orbit elements = {VELDRAN_ORBIT_ELEMENTS, 0.034, 22.1, 90.0, 0, 0};
  const veldran_orbit almanac = {VELDRAN_ORBIT_ALMANAC,  0.0, 0.0, 0.0, 2001,
                                 VELDRAN_CALENDAR_NOLEAP};
  const veldran_orbit gregorian = {
      VELDRAN_ORBIT_ALMANAC, 0.0, 0.0, 0.0, 2000, VELDRAN_CALENDAR_PROLEPTIC_GREGORIAN};
  const veldran_orbit nokind = {7, 0.0, 0.0, 0.0, 0, 0};
  const veldran_orbit nocalendar = {VELDRAN_ORBIT_ALMANAC, 0.0, 0.0, 0.0, 2001, 5};
  static const double plon[] = {0.0, 100.0, 200.0, -50.0, 725.0};
  const veldran_point_grid points = {5, lat, plon};
  const veldran_point_grid nopoints = {0, lat, plon};
  double out[5 * ILG1 * NOUT];
  veldran_run* run;
  int rc, n;

  rc = veldran_fso(&gaussian, &card, &steps, 0, -1, out, NOUT * RECORD, 1, NULL, msg, sizeof msg);
  block("legacy", rc, out, NOUT * RECORD);
  rc = veldran_fso(&gaussian, &card, &steps, 1, 2, out, 2 * RECORD, 1, &elements, msg, sizeof msg);
  block("elements", rc, out, 2 * RECORD);
  rc = veldran_fso(&latitudes, &card, &steps, 0, -1, out, 5 * ILG1 * NOUT, 2, &almanac, msg,
                   sizeof msg);
  block("almanac", rc, out, 5 * ILG1 * NOUT);

  /* Record by record, into consecutive records of out. */
  rc = veldran_run_open(&gaussian, &card, &steps, &gregorian, &run, msg, sizeof msg);
  n = 0;
  if (rc == 0)
    while ((rc = veldran_run_next(run, out + n * RECORD, RECORD, msg, sizeof msg)) == 1) ++n;
  if (rc == 0) sprintf(msg, "%" PRId64 " %" PRId64, veldran_run_record(run), veldran_run_nout(run));
  veldran_run_close(run);
  block("run", rc, out, (int64_t)n * RECORD);

  /* A set of points, in one call and record by record. */
  rc = veldran_point_fso(&points, &card, &steps, 0, -1, out, 5 * NOUT, 2, NULL, msg, sizeof msg);
  block("points", rc, out, 5 * NOUT);
  rc = veldran_point_run_open(&points, &card, &steps, &almanac, &run, msg, sizeof msg);
  n = 0;
  if (rc == 0)
    while ((rc = veldran_run_next(run, out + n * 5, 5, msg, sizeof msg)) == 1) ++n;
  veldran_run_close(run);
  block("pointrun", rc, out, (int64_t)n * 5);

  /* The cosine of the zenith angle, and the lit fraction of the points' steps. */
  rc = veldran_fso_of(VELDRAN_QUANTITY_COSZ, &gaussian, &card, &steps, 0, -1, out, NOUT * RECORD, 1,
                      NULL, msg, sizeof msg);
  block("cosz", rc, out, NOUT * RECORD);
  rc = veldran_point_run_open_of(VELDRAN_QUANTITY_LIT_FRACTION, &points, &card, &steps, NULL, &run,
                                 msg, sizeof msg);
  n = 0;
  if (rc == 0)
    while ((rc = veldran_run_next(run, out + n * 5, 5, msg, sizeof msg)) == 1) ++n;
  veldran_run_close(run);
  block("pointlit", rc, out, (int64_t)n * 5);

  /* The continuous mean: of the flux on the almanac's orbit, of the points' lit
     fraction record by record. */
  rc = veldran_fso_mean(VELDRAN_QUANTITY_FSO, VELDRAN_MEAN_CONTINUOUS, &gaussian, &card, &steps, 0,
                        -1, out, NOUT * RECORD, 2, &almanac, msg, sizeof msg);
  block("continuous", rc, out, NOUT * RECORD);
  rc = veldran_point_run_open_mean(VELDRAN_QUANTITY_LIT_FRACTION, VELDRAN_MEAN_CONTINUOUS, &points,
                                   &card, &steps, NULL, &run, msg, sizeof msg);
  n = 0;
  if (rc == 0)
    while ((rc = veldran_run_next(run, out + n * 5, 5, msg, sizeof msg)) == 1) ++n;
  veldran_run_close(run);
  block("pointarc", rc, out, (int64_t)n * 5);

  /* Errors: the code and text, nothing written. */
  rc = veldran_fso_of(7, &gaussian, &card, &steps, 0, -1, out, NOUT * RECORD, 1, NULL, msg,
                      sizeof msg);
  block("quantity", rc, out, 0);
  rc = veldran_point_fso_mean(VELDRAN_QUANTITY_FSO, 5, &points, &card, &steps, 0, -1, out, 5 * NOUT,
                              1, NULL, msg, sizeof msg);
  block("mean", rc, out, 0);
  rc = veldran_point_fso(NULL, &card, &steps, 0, -1, out, 5 * NOUT, 1, NULL, msg, sizeof msg);
  block("nullpoints", rc, out, 0);
  rc = veldran_point_fso(&nopoints, &card, &steps, 0, -1, out, 5 * NOUT, 1, NULL, msg, sizeof msg);
  block("nopoints", rc, out, 0);
  rc = veldran_fso(&gaussian, &card, &early, 0, -1, out, NOUT * RECORD, 1, NULL, msg, sizeof msg);
  block("refused", rc, out, 0);
  rc = veldran_fso(&gaussian, &card, &steps, NOUT + 1, -1, out, NOUT * RECORD, 1, NULL, msg,
                   sizeof msg);
  block("k0", rc, out, 0);
  rc = veldran_fso(&gaussian, &card, &steps, 1, NOUT, out, NOUT * RECORD, 1, NULL, msg, sizeof msg);
  block("count", rc, out, 0);
  rc = veldran_fso(&gaussian, &card, &steps, 0, -1, out, RECORD, 1, NULL, msg, sizeof msg);
  block("short", rc, out, 0);
  rc =
      veldran_fso(&gaussian, &card, &steps, 0, -1, out, NOUT * RECORD, 1, &nokind, msg, sizeof msg);
  block("kind", rc, out, 0);
  rc = veldran_fso(&gaussian, &card, &steps, 0, -1, out, NOUT * RECORD, 1, &nocalendar, msg,
                   sizeof msg);
  block("calendar", rc, out, 0);
  rc = veldran_fso(NULL, &card, &steps, 0, -1, out, NOUT * RECORD, 1, NULL, msg, sizeof msg);
  block("nullgrid", rc, out, 0);
  rc = veldran_fso(&gaussian, &card, &steps, 0, -1, NULL, NOUT * RECORD, 1, NULL, msg, sizeof msg);
  block("nullout", rc, out, 0);
  rc = veldran_run_open(&gaussian, &card, &early, NULL, &run, msg, sizeof msg);
  block(run == NULL ? "runrefused" : "runrefused-but-open", rc, out, 0);
  rc = veldran_run_open(&gaussian, &card, &steps, NULL, &run, msg, sizeof msg);
  if (rc == 0) rc = veldran_run_next(run, out, RECORD - 1, msg, sizeof msg);
  veldran_run_close(run);
  block("runshort", rc, out, 0);
  rc = veldran_run_next(NULL, out, RECORD, msg, sizeof msg);
  block("nullrun", rc, out, 0);
  return 0;
}
