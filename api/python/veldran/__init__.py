"""VELDRAN: the solar flux incident at the top of the atmosphere (W m-2), averaged
exactly over the model steps of each output interval, on the caller's grid and
clock: bit for bit the values the program veldran writes.

    grid = veldran.gaussian_grid(96, 193)
    fso = veldran.fso(grid, day=172, gmt=0, delt=1800, nt3=12, nout=4, solarc=1361)

fso(grid, day, gmt, delt, nt3, nout, incday=1, solarc=0.0, nt1=None, start=0,
out=None, threads=1) gives records start to start + nout - 1 of the run whose record
k ends at model step nt1 + k nt3 (nt1 defaults to nt3), as float64 (nout, ilat,
ilg1). day and gmt are the instant of step nt1, the first record's step: the end of
its interval, whose mean reaches back nt3 x delt seconds. out, if given, must be a
writeable C-ordered float64 array of that shape. Ctrl-C stops a call between
batches of model steps. fso_card reads the 80-column card as the program does. A
run the program refuses raises Refused (a ValueError, with .code); a value no
64-bit integer or real holds raises Unrepresentable (an OverflowError); DAY outside
1 to 366 and GMT outside 0 to 24 warn with CardWarning (a UserWarning), in the
program's words.

orbit="legacy" (the default) is the program's Sun, bit for bit; a dict of
eccentricity, obliquity and perihelion (degrees) the program's formula with other
orbital elements (Orbit.elements); orbit="almanac" with year (the calendar year of
day 1) and calendar ("365_day", the default, or "proleptic_gregorian") the
Astronomical Almanac's low-precision Sun at each model step, the hour angle
corrected by the equation of time, and SOLARC then the flux at 1 au."""
from ._veldran import (Card, CardWarning, Grid, Orbit, Refused, Sun, Unrepresentable, fso,
                       fso_card, gaussian_grid, latitude_grid, quantize, read_card, sun)

__all__ = ["Card", "CardWarning", "Grid", "Orbit", "Refused", "Sun", "Unrepresentable", "fso",
           "fso_card", "gaussian_grid", "latitude_grid", "quantize", "read_card", "sun"]
