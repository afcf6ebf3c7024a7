"""VELDRAN: the solar flux at the top of the atmosphere, as interval means.

The solar flux incident at the top of the atmosphere (FSO, W m-2), averaged
exactly over the model steps of each output interval, on the caller's grid and
clock: bit for bit the values the program veldran writes. The names are those of
the C++ library (<veldran/insolation.h>).

A run is a grid, a card and steps. Record k of a run is the mean over the
``steps.nt3`` model steps of ``card.delt`` seconds that end at model step
``steps.nt1 + k * steps.nt3``, for k from 0 to ``steps.nout - 1`` (nout is the
run's total). ``card.day`` and ``card.gmt`` are the instant of step nt1: the end
of the first record's interval, not its start. Records come as float64 arrays
(count, ilat, ilg1): record, row from south to north, point from 0 degrees east,
the last point repeating the first (ilg1 is the points of a row + 1).

Routine listings
----------------
Grid, point_grid
    The grid: ``Grid.gaussian(ilat=..., ilg1=...)``,
    ``Grid.latitudes(lat_deg, ilg1=...)`` (the sizes are keywords), or a set of
    points anywhere: ``point_grid(lat_deg, lon_deg)`` (``Grid.points``),
    records of one value a point.
Card, readcard
    The program's card (DAY, GMT, DELT, INCDAY, SOLARC), or read from its line.
Steps
    The output steps nt1, nt3, nout.
Orbit, Calendar
    The Sun's orbit: Orbit.legacy (the default, the program's, bit for bit),
    Orbit.elements (other orbital elements), Orbit.almanac (the Astronomical
    Almanac's Sun of each step, SOLARC the flux at 1 au).
fso
    The records of a run, or a slice of them; the run as a Card and Steps, or
    as keywords.
Run
    The records one at a time.
period, Period
    The period the records cover.
sun, Sun
    The Sun of a day.
quantize
    The values a packed record holds.
Refused, Unrepresentable, CardWarning
    A run the program refuses (a ValueError, with .code); a value no 64-bit
    integer or real holds (an OverflowError); what the program says of a card
    it reads all the same (a UserWarning).
cf
    The CF metadata of a run (``import veldran.cf``).
xr
    The runs as xarray datasets (``import veldran.xr``; needs xarray and cftime).

Notes
-----
Ctrl-C stops an fso call between batches of model steps, and other Python
threads run meanwhile.

Examples
--------
>>> import veldran
>>> grid = veldran.Grid.gaussian(ilat=96, ilg1=193)
>>> card = veldran.Card(day=172, gmt=0, delt=1800, solarc=1361)
>>> steps = veldran.Steps(nt1=12, nt3=12, nout=4)    # four 6-hour means
>>> veldran.fso(grid, card, steps).shape
(4, 96, 193)

The same run as keywords, on the almanac's orbit:

>>> veldran.fso(grid, day=172, gmt=0, delt=1800, nt1=12, nt3=12, nout=4,
...             solarc=1361, orbit="almanac", year=2000).shape
(4, 96, 193)
"""
import sys

from . import _build, _machine
from ._machine import MachineWarning

__version__ = _build.version
_machine.check(_build.machine)  # said before the module, which another processor cannot load
from . import _veldran  # noqa: E402
from ._veldran import (Calendar, Card, CardWarning, Grid, Orbit, Period, Refused, Run, Steps,
                       Sun, Unrepresentable, fso, period, quantize, readcard, sun)

cf = _veldran.cf
sys.modules[__name__ + ".cf"] = cf  # import veldran.cf
point_grid = Grid.points  # a set of points anywhere, one value a point a record

__all__ = ["Calendar", "Card", "CardWarning", "Grid", "MachineWarning", "Orbit", "Period",
           "Refused", "Run", "Steps", "Sun", "Unrepresentable", "cf", "fso", "period", "point_grid",
           "quantize", "readcard", "sun"]
