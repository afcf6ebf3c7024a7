/* The cross-front case (run.h) through the C entry. */
#include <veldran/veldran.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Turns the 23 arguments into grid, card, step and orbit structures, has the library compute into
   one buffer, then writes that buffer out in a single block. In "run" mode a handle is opened and
   pulled once per record; otherwise one call fills the whole range. Both modes branch again on
   whether the grid is a set of points. Status 2 means a bad argument count or an output file
   failure, 1 a failure the library reported. */
int main(int argc, char** argv) {
  veldran_grid grid;
  veldran_card card;
  veldran_steps steps;
  veldran_orbit orbit;
  veldran_point_grid points;
  double* lat;
  double *plat, *plon;
  double* out;
  char msg[300];
  int64_t n, records, k0, count;
  int i, j, rc = 0, pointset, quantity, mean;
  FILE* f;
  if (argc != 24) {
    fprintf(stderr, "fronts_c: 23 arguments expected, %d given\n", argc - 1);
    return 2;
  }
  grid.ilat = atoi(argv[2]);
  grid.ilg1 = atoi(argv[3]);
  lat = malloc(sizeof(double) * (size_t)grid.ilat);
  /* Both poles are included, so five rows give -90, -45, 0, 45 and 90; at least two rows are
     needed for a nonzero divisor. */
  for (j = 0; j < grid.ilat; ++j) lat[j] = -90.0 + 180.0 * j / (grid.ilat - 1);
  /* The grid borrows lat, which therefore stays allocated until the end. */
  grid.lat_deg = strcmp(argv[1], "gauss") == 0 ? NULL : lat;
  pointset = strcmp(argv[1], "points") == 0;
  points.n = (int64_t)grid.ilat * grid.ilg1;
  plat = malloc(sizeof(double) * (size_t)points.n);
  plon = malloc(sizeof(double) * (size_t)points.n);
  for (j = 0; j < grid.ilat; ++j)
    for (i = 0; i < grid.ilg1; ++i) {
      plat[j * grid.ilg1 + i] = lat[j];
      plon[j * grid.ilg1 + i] = 360.0 * i / (grid.ilg1 - 1);
    }
  points.lat_deg = plat;
  points.lon_deg = plon;
  card.day = strtod(argv[4], NULL);
  card.gmt = strtod(argv[5], NULL);
  card.delt = strtod(argv[6], NULL);
  card.incday = atol(argv[7]);
  card.solarc = strtod(argv[8], NULL);
  steps.nt1 = strtoll(argv[9], NULL, 10);
  steps.nt3 = strtoll(argv[10], NULL, 10);
  steps.nout = strtoll(argv[11], NULL, 10);
  memset(&orbit, 0, sizeof orbit);
  orbit.kind = strcmp(argv[12], "elements") == 0  ? VELDRAN_ORBIT_ELEMENTS
               : strcmp(argv[12], "almanac") == 0 ? VELDRAN_ORBIT_ALMANAC
                                                  : VELDRAN_ORBIT_LEGACY;
  orbit.eccentricity = strtod(argv[13], NULL);
  orbit.obliquity = strtod(argv[14], NULL);
  orbit.perihelion = strtod(argv[15], NULL);
  orbit.year = atol(argv[16]);
  orbit.calendar = atoi(argv[17]);
  n = (int64_t)grid.ilat * grid.ilg1;
  k0 = strtoll(argv[19], NULL, 10);
  count = strtoll(argv[20], NULL, 10);
  quantity = atoi(argv[21]);
  mean = atoi(argv[22]);
  /* A negative count means every record from k0 on: nout 10 and k0 4 give room for 6. */
  records = strcmp(argv[18], "run") == 0 ? steps.nout : count < 0 ? steps.nout - k0 : count;
  out = malloc(sizeof(double) * (size_t)(n * records));
  if (strcmp(argv[18], "run") == 0) {
    veldran_run* run;
    int64_t k = 0;
    rc = pointset ? veldran_point_run_open_mean(quantity, mean, &points, &card, &steps, &orbit,
                                                &run, msg, sizeof msg)
                  : veldran_run_open_mean(quantity, mean, &grid, &card, &steps, &orbit, &run, msg,
                                          sizeof msg);
    /* Record k lands at out + k * n. A return of 1 continues the loop; whatever ends it stays in
       rc for the check below. */
    if (rc == 0) {
      while ((rc = veldran_run_next(run, out + k * n, n, msg, sizeof msg)) == 1) ++k;
      /* Reached after a failed read too, but not after a failed open. */
      veldran_run_close(run);
    }
  } else {
    rc = pointset ? veldran_point_fso_mean(quantity, mean, &points, &card, &steps, k0, count, out,
                                           n * records, 1, &orbit, msg, sizeof msg)
                  : veldran_fso_mean(quantity, mean, &grid, &card, &steps, k0, count, out,
                                     n * records, 1, &orbit, msg, sizeof msg);
  }
  if (rc != 0) {
    fprintf(stderr, "fronts_c: %d %s\n", rc, msg);
    return 1;
  }
  f = fopen(argv[23], "wb");
  /* fclose is tested as well, because buffered bytes may fail to reach the file only then. */
  if (f == NULL || fwrite(out, sizeof(double), (size_t)(n * records), f) != (size_t)(n * records) ||
      fclose(f) != 0) {
    perror(argv[23]);
    return 2;
  }
  free(out);
  free(lat);
  free(plat);
  free(plon);
  return 0;
}
