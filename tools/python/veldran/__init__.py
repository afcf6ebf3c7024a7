"""VELDRAN: the solar flux incident at the top of the atmosphere (W m-2), averaged
exactly over the model steps of each output interval, on the caller's grid and
clock: bit for bit the values the program veldran writes.

    grid = veldran.gaussian_grid(96, 193)
    fso = veldran.fso(grid, day=172, gmt=0, delt=1800, nt3=12, nout=4, solarc=1361)

fso(grid, day, gmt, delt, nt3, nout, incday=1, solarc=0.0, nt1=None, start=0,
out=None, threads=1) gives records start to start + nout - 1 of the run whose record
k ends at model step nt1 + k nt3 (nt1 defaults to nt3), as float64 (nout, ilat,
ilg1); fso_card reads the 80-column card as the program does. A run the program
refuses raises Refused (a ValueError, with .code); a value no 64-bit integer
holds raises Unrepresentable (an OverflowError)."""
from ._veldran import (Card, Grid, Refused, Sun, Unrepresentable, fso, fso_card,
                       gaussian_grid, latitude_grid, quantize, read_card, sun)

__all__ = ["Card", "Grid", "Refused", "Sun", "Unrepresentable", "fso", "fso_card",
           "gaussian_grid", "latitude_grid", "quantize", "read_card", "sun"]
