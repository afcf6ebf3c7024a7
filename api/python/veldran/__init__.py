"""VELDRAN: the solar flux incident at the top of the atmosphere (W m-2), averaged
exactly over the model steps of each output interval, on the caller's grid and
clock: bit for bit the values the program veldran writes. The names are those of
the C++ library (<veldran/insolation.h>):

    grid = veldran.Grid.gaussian(96, 193)
    card = veldran.Card(day=172, gmt=0, delt=1800, solarc=1361)
    steps = veldran.Steps(nt1=12, nt3=12, nout=4)
    fso = veldran.fso(grid, card, steps)       # (4, 96, 193): record, row, point

Record k of a run is the mean over the steps.nt3 model steps of card.delt seconds
that end at model step steps.nt1 + k steps.nt3, for k from 0 to steps.nout - 1
(nout is the run's total); card.day and card.gmt are the instant of step nt1, the
end of the first record's interval. fso(grid, card, steps, start=0, count=None,
out=None, threads=1, orbit=Orbit.legacy) gives records start to start + count - 1
(count None: to the end), as the C++ fso's k0 and count; Run(grid, card, steps,
orbit) gives them one at a time; period(card, steps) the period the output covers;
readcard(line) reads an 80-column card as the program does; sun(day, orbit) and
quantize(values, density) as in C++. veldran.cf holds the CF metadata of a run
(veldran.xr builds xarray datasets from it).

The orbit is an Orbit: Orbit.legacy (the default: the program's Sun, bit for
bit), Orbit.elements(eccentricity, obliquity, perihelion) (degrees) or
Orbit.almanac(year, Calendar.noleap or Calendar.proleptic_gregorian), the
Astronomical Almanac's low-precision Sun at each model step, the hour angle
corrected by the equation of time, and SOLARC then the flux at 1 au.

As a convenience, fso also takes the run as keywords, the same call with the same
meanings:

    fso = veldran.fso(grid, day=172, gmt=0, delt=1800, nt1=12, nt3=12, nout=4,
                      solarc=1361, orbit="almanac", year=2000)

builds Card(day, gmt, delt, incday, solarc) and Steps(nt1, nt3, nout) (nt1 must be
given, as in C++), and takes orbit="legacy" or orbit="almanac" with year= and
calendar= ("365_day", the default, or "proleptic_gregorian") for the Orbit they
build.

A run the program refuses raises Refused (a ValueError, with .code); a value no
64-bit integer or real holds raises Unrepresentable (an OverflowError); DAY outside
1 to 366 and GMT outside 0 to 24 warn with CardWarning (a UserWarning), in the
program's words. Ctrl-C stops an fso call between batches of model steps."""
import sys

from . import _veldran
from ._veldran import (Calendar, Card, CardWarning, Grid, Orbit, Period, Refused, Run, Steps,
                       Sun, Unrepresentable, fso, period, quantize, readcard, sun)

cf = _veldran.cf
sys.modules[__name__ + ".cf"] = cf  # import veldran.cf

__all__ = ["Calendar", "Card", "CardWarning", "Grid", "Orbit", "Period", "Refused", "Run",
           "Steps", "Sun", "Unrepresentable", "cf", "fso", "period", "quantize", "readcard", "sun"]
