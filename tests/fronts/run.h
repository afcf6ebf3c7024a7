// The run of a cross-front case, from the command line that every front's program
// takes alike:
//   GRID ILAT ILG1 DAY GMT DELT INCDAY SOLARC NT1 NT3 NOUT ORBIT ECC OBL PERI YEAR CAL
//   MODE K0 COUNT QUANTITY MEAN OUTFILE
// GRID "gauss" (the Gaussian grid of ILAT rows), "regular" (ILAT rows from -90 to
// 90 degrees, 180 / (ILAT - 1) apart) or "points" (the points of the regular grid,
// row after row, at longitudes 360 i / (ILG1 - 1) degrees, as a set of points);
// ORBIT "legacy", "elements" or "almanac"; CAL
// 0 (noleap) or 1 (proleptic Gregorian); MODE "fso" (records K0 to K0 + COUNT - 1 in
// one call) or "run" (every record, one at a time); QUANTITY 0 (fso), 1 (cosz) or 2
// (lit_fraction) and MEAN 0 (step) or 1 (continuous), the numbers of veldran.h. The
// records go to OUTFILE as raw doubles in the machine's order.
#pragma once
