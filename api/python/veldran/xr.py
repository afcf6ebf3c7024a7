"""The interval means as xarray objects.

The values of ``veldran.fso`` with the coordinates, bounds, cell areas, time
stamps and attributes that the exporter ``rec2nc`` writes, from the same code
(``veldran.cf``), on a Gaussian grid, a grid of latitudes (a regular
latitude-longitude grid, say) or a set of points (a mesh's cells, stations).

Three ways to say which run:

- by dates: ``rsdt(grid, "2000-01-01", "2001-01-01", "6h", "30min")``, the means
  of 30-minute model steps over each 6 hours of the year 2000;
- by the program's counters: ``rsdt(grid, card, steps)``, a ``veldran.Card`` and
  ``veldran.Steps`` as ``veldran.fso`` takes them (or ``fso``'s keywords
  ``day=``, ``gmt=``, ``delt=``, ``nt1=``, ``nt3=``, ``nout=``...);
- on an existing dataset's grid and time axis: ``rsdt_like(ds, delt)``.

``rsdt_dataset`` gives a whole Dataset (``rsdt``, ``time_bnds``, ``lat_bnds``,
``lon_bnds``, ``cell_area``); ``rsdt`` its DataArray. With ``chunks={"time": N}``
the values are a dask array of N records a chunk, each computed on its own, so that
a dask cluster can spread a long run; the values are those of the single call, bit
for bit.

Examples
--------
>>> import veldran, veldran.xr
>>> grid = veldran.Grid.gaussian(ilat=4, ilg1=9)
>>> ds = veldran.xr.rsdt_dataset(grid, "2000-06-21", "2000-06-22", "6h", "30min")
>>> ds.rsdt.dims, ds.rsdt.shape
(('time', 'lat', 'lon'), (4, 4, 8))
>>> str(ds.time.values[0]), ds.attrs["veldran_card"], ds.attrs["veldran_steps"]
('2000-06-21 03:00:00', 'DAY=172 GMT=6.0 DELT=1800.0 INCDAY=1 SOLARC=0.0', 'NT1=12 NT3=12 NOUT=4')
"""
from __future__ import annotations

import datetime
import functools
import hashlib
import math
import re
from fractions import Fraction
from typing import Any, Iterator, Literal, Mapping, Optional, Union, overload

import numpy as np
import xarray as xr

from . import _veldran

__all__ = ["rsdt", "rsdt_dataset", "rsdt_like"]

#: A date: a string ``"YYYY-MM-DD[THH:MM[:SS]]"``, a numpy ``datetime64``, a
#: ``datetime.datetime`` or a ``cftime`` datetime.
Date = Union[str, np.datetime64, datetime.datetime, Any]
#: A length of time: a string such as ``"6h"``, ``"30min"``, ``"90s"``, ``"1D"``, a
#: ``datetime.timedelta``, a numpy ``timedelta64``, or a number of seconds.
Span = Union[str, datetime.timedelta, np.timedelta64, int, float]
#: The size of the chunks: ``{"time": N}`` or ``N`` records a chunk.
Chunks = Union[None, int, Mapping[str, int]]
_Mean = Literal["step", "continuous"]

# Degrees within which a dataset's coordinates are taken for the grid's.
_DEGREES = 1e-6
# Records a call of fso computes into rsdt_like's buffer before they are copied into
# place, on axes that are not fso's through a view: a few megabytes, so that the
# copy reads from the cache.
_BUFFER = 4 << 20


# ---- grids as dask can send them ----------------------------------------------------


class _Cells:
    """The latitudes and longitudes of a set of points as a grid's spec holds them:
    the arrays, named by a digest of their bytes, by which dask tokens them and the
    cache of grids finds them (a mesh's millions of cells are hashed once, not at
    every chunk)."""

    def __init__(self, lat, lon):
        self.lat = np.ascontiguousarray(lat, dtype="float64")
        self.lon = np.ascontiguousarray(lon, dtype="float64")
        self.digest = hashlib.sha256(self.lat.tobytes() + self.lon.tobytes()).hexdigest()

    def __hash__(self):
        return hash(self.digest)

    def __eq__(self, other):
        return isinstance(other, _Cells) and self.digest == other.digest

    def __dask_tokenize__(self):
        return ("veldran.xr._Cells", self.digest)


def _spec(grid: _veldran.Grid) -> tuple:
    """What makes grid again in another process: its kind, rows and ilg1, or the
    latitudes and longitudes of a set of points."""
    if grid.pointset:
        return ("points", _Cells(grid.lat, grid.lon), None)
    if len(grid.weights) > 0:
        return ("gaussian", grid.ilat, grid.ilg1)
    return ("latitudes", tuple(float(x) for x in grid.lat), grid.ilg1)


@functools.lru_cache(maxsize=2)
def _grid(spec: tuple) -> _veldran.Grid:
    kind, rows, ilg1 = spec
    if kind == "points":
        return _veldran.Grid.points(rows.lat, rows.lon)
    if kind == "gaussian":
        return _veldran.Grid.gaussian(ilat=rows, ilg1=ilg1)
    return _veldran.Grid.latitudes(np.asarray(rows), ilg1=ilg1)


def _shape(grid: _veldran.Grid) -> tuple:
    """The shape of a record on the dataset's axes: (lat, lon) without the repeated
    last column, or (cell,) of a set of points."""
    return (grid.size,) if grid.pointset else (grid.ilat, grid.ilg1 - 1)


# ---- values -------------------------------------------------------------------------


def _records(spec, card, steps, orbit, mean, start, count):
    """Records start to start + count - 1 of a run, without the repeated last column
    of a row: one chunk, computed wherever dask puts it (spec a grid's spec, or the
    grid itself)."""
    grid = spec if isinstance(spec, _veldran.Grid) else _grid(spec)
    f = _veldran.fso(grid, card, steps, start, count, orbit=orbit, mean=mean)
    return f if grid.pointset else f[:, :, :-1]


def _values(grid, card, steps, orbit, mean, chunks):
    nout = steps.nout
    if chunks is None:
        return _records(grid, card, steps, orbit, mean, 0, nout)
    import dask
    import dask.array as da

    n = _chunksize(chunks, nout)
    spec = dask.delayed(_spec(grid), pure=True)  # one key of the graph, whatever the chunks
    blocks = []
    for start in range(0, nout, n):
        count = min(n, nout - start)
        block = dask.delayed(_records, pure=True)(spec, card, steps, orbit, mean, start,
                                                          count)
        blocks.append(da.from_delayed(block, shape=(count,) + _shape(grid), dtype="float64"))
    return da.concatenate(blocks, axis=0)


def _chunksize(chunks: Chunks, nout: int) -> int:
    n = chunks.get("time", nout) if isinstance(chunks, Mapping) else chunks
    if n == -1:  # dask's word for one chunk
        return max(nout, 1)
    if not isinstance(n, (int, np.integer)) or n < 1:
        raise ValueError("chunks: {\"time\": N} or N records a chunk, N at least 1 (or -1, "
                         "one chunk), not %r" % (chunks,))
    return int(n)


# ---- the run by counters ------------------------------------------------------------


def _run(card, steps, orbit, year, calendar, keywords):
    """The card, steps and orbit of the class form, or those the keywords of fso's
    keyword form build; and the year the times count from."""
    if card is None and steps is None:
        card, steps, orbit = _veldran._keywords(orbit=orbit, year=year, calendar=calendar,
                                                **keywords)
    elif keywords or calendar is not None or not isinstance(orbit, _veldran.Orbit):
        raise TypeError("a card and steps with an Orbit, or fso's keywords instead of them, "
                        "not both")
    if year is None:
        year = orbit.year if orbit.kind == _veldran.Orbit.Kind.almanac else 1
    return card, steps, orbit, year


# ---- the run by dates ---------------------------------------------------------------

_DATE = re.compile(r"^\s*(-?\d{1,5})-(\d{1,2})-(\d{1,2})"
                   r"(?:[T ](\d{1,2})(?::(\d{1,2})(?::(\d{1,2}(?:\.\d*)?))?)?)?\s*$")
_SPAN = re.compile(r"^\s*(\d+(?:\.\d*)?)?\s*(s|sec|min|T|h|H|d|D)\s*$")
_UNITS = {"s": 1, "sec": 1, "min": 60, "T": 60, "h": 3600, "H": 3600, "d": 86400, "D": 86400}
# The calendars of the dates front, by their CF names, as the library's.
_CALENDARS = {"365_day": "365_day", "noleap": "365_day",
              "proleptic_gregorian": "proleptic_gregorian",
              "standard": "proleptic_gregorian", "gregorian": "proleptic_gregorian"}


# The CF name of each calendar of the almanac's orbit.
_ORBITCALENDARS = {_veldran.Calendar.noleap: "365_day",
                   _veldran.Calendar.proleptic_gregorian: "proleptic_gregorian"}


def _calendar(name: str) -> str:
    try:
        return _CALENDARS[name]
    except (KeyError, TypeError):
        raise ValueError("calendar %r: one of %s" % (name, ", ".join(sorted(_CALENDARS))))


def _seconds_of(span: Span, what: str) -> Fraction:
    """A length of time in seconds, exactly."""
    if isinstance(span, str):
        m = _SPAN.match(span)
        if not m:
            raise ValueError("%s %r: a number and a unit, such as \"6h\", \"30min\", \"90s\" or "
                             "\"1D\"" % (what, span))
        return Fraction(m.group(1) or "1") * _UNITS[m.group(2)]
    if isinstance(span, np.timedelta64):
        return Fraction(int(span.astype("timedelta64[ns]").astype("int64")), 10**9)
    if isinstance(span, datetime.timedelta):
        return (Fraction(span.days * 86400 + span.seconds)
                + Fraction(span.microseconds, 10**6))
    if isinstance(span, (int, float, np.integer, np.floating)) and math.isfinite(span):
        return Fraction(span)
    raise TypeError("%s: a string such as \"6h\", a timedelta or seconds, not %r" % (what, span))


def _date(t: Date, calendar: str, what: str):
    """t as a cftime datetime of the calendar, to the second."""
    import cftime

    if isinstance(t, np.datetime64):
        t = str(t.astype("datetime64[us]"))
    if isinstance(t, str):
        m = _DATE.match(t)
        if not m:
            raise ValueError("%s %r: a date \"YYYY-MM-DD\" or \"YYYY-MM-DDTHH:MM[:SS]\""
                             % (what, t))
        y, mo, d, h, mi = (int(x or 0) for x in m.groups()[:5])
        s = Fraction(m.group(6) or "0")
        parts = (y, mo, d, h, mi, s)
    elif isinstance(t, datetime.datetime):
        if t.tzinfo is not None and t.utcoffset():
            t = (t - t.utcoffset()).replace(tzinfo=None)
        parts = (t.year, t.month, t.day, t.hour, t.minute,
                 t.second + Fraction(t.microsecond, 10**6))
    elif isinstance(t, cftime.datetime):
        own = _CALENDARS.get(t.calendar)
        if own != calendar:
            raise ValueError("%s %s is a date of the calendar %r, not %r" % (what, t, t.calendar,
                                                                         calendar))
        parts = (t.year, t.month, t.day, t.hour, t.minute,
                 t.second + Fraction(t.microsecond, 10**6))
    else:
        raise TypeError("%s: a date string, datetime64, datetime or cftime date, not %r"
                        % (what, t))
    y, mo, d, h, mi, s = parts
    if s.denominator != 1:
        raise ValueError("%s %r is not on a whole second, as the program's clock counts" % (what, t))
    try:
        return cftime.datetime(y, mo, d, h, mi, int(s), calendar=calendar, has_year_zero=True)
    except ValueError as e:
        raise ValueError("%s %r is not a date of the calendar %r (%s)" % (what, t, calendar, e))


def _dates(start: Date, end: Date, freq: Span, step: Span, calendar: str, orbit, solarc: float):
    """The card, steps, orbit and year of the run of step-long model steps averaged over
    each freq from start to end, the model's steps falling on midnight."""
    cal = _calendar(calendar)
    t0, t1 = _date(start, cal, "start"), _date(end, cal, "end")
    if calendar in ("standard", "gregorian") and (t0.year, t0.month, t0.day) < (1582, 10, 15):
        raise ValueError("start %s: the %r calendar is the proleptic Gregorian one from "
                         "1582-10-15 only; say calendar=\"proleptic_gregorian\"" % (t0, calendar))
    delt, span = _seconds_of(step, "step"), _seconds_of(freq, "freq")
    if delt.denominator != 1 or not 1 <= delt <= 86399:
        raise ValueError("step %r: a model step of whole seconds from 1 to 86399, as the "
                         "program's DELT" % (step,))
    if span <= 0 or span % delt != 0:
        raise ValueError("freq %r is not a whole number of model steps of %s s" % (freq, delt))
    midnight = t0.hour * 3600 + t0.minute * 60 + t0.second
    off = int(midnight % delt)
    if off:
        before = t0 - datetime.timedelta(seconds=off)
        after = before + datetime.timedelta(seconds=int(delt))
        raise ValueError("start %s is not on a model step: steps of %s s from midnight fall at "
                         "%s and %s" % (t0, delt, before, after))
    whole = Fraction(int((t1 - t0).total_seconds()))
    if whole <= 0:
        raise ValueError("end %s is not after start %s" % (t1, t0))
    if whole % span != 0:
        raise ValueError("from start %s to end %s is not a whole number of intervals of %s s "
                         "(freq %r)" % (t0, t1, span, freq))
    nt3, nout = int(span / delt), int(whole / span)
    nt1 = int(midnight / delt) + nt3
    first = t0 + datetime.timedelta(seconds=int(span))  # the instant of step nt1
    seconds = first.hour * 3600 + first.minute * 60 + first.second
    card = _veldran.Card(day=float(first.dayofyr), gmt=_hours(seconds), delt=float(delt),
                         incday=1, solarc=float(solarc))
    steps = _veldran.Steps(nt1=nt1, nt3=nt3, nout=nout)
    if isinstance(orbit, _veldran.Orbit):
        sun = orbit
        if sun.kind != _veldran.Orbit.Kind.almanac:
            if cal != "365_day":
                raise ValueError("the clock of the program's orbit keeps a 365_day calendar; "
                                 "calendar=%r needs orbit=\"almanac\"" % (calendar,))
        elif (sun.year, _ORBITCALENDARS[sun.calendar]) != (first.year, cal):
            raise ValueError("%r is the Sun of %d in the calendar %r, not of these dates (%d, "
                             "%r): say orbit=\"almanac\"" % (sun, sun.year,
                                                             _ORBITCALENDARS[sun.calendar],
                                                             first.year, cal))
    else:
        sun = _veldran._keywords(day=1.0, gmt=0.0, delt=1.0, nt1=1, nt3=1, nout=1,
                                 orbit=orbit, year=first.year, calendar=cal)[2]
    return card, steps, sun, first.year


def _isdate(x) -> bool:
    return not isinstance(x, (_veldran.Card, type(None)))


def _counted(grid, run, kw):
    """The card, steps, orbit and year of a call of any of the three forms."""
    orbit = kw.pop("orbit", None)
    calendar = kw.pop("calendar", None)
    year = kw.pop("year", None)
    if run and _isdate(run[0]) or not run and "start" in kw:
        names = ("start", "end", "freq", "step")
        given = dict(zip(names, run))
        for name in names[len(run):]:
            if name in kw:
                given[name] = kw.pop(name)
        if len(run) > 4 or len(given) < 4:
            raise TypeError("the dates form takes start, end, freq and step")
        solarc = kw.pop("solarc", 0.0)
        if kw or year is not None:
            raise TypeError("the dates form takes calendar=, orbit= and solarc=, not %s"
                            % ", ".join(sorted(set(kw) | ({"year"} if year is not None else set()))))
        card, steps, sun, year = _dates(given["start"], given["end"], given["freq"],
                                        given["step"], calendar or "365_day",
                                        "legacy" if orbit is None else orbit, solarc)
        return card, steps, sun, year
    if len(run) > 2:
        raise TypeError("a card and steps, or dates (start, end, freq, step)")
    card = run[0] if run else kw.pop("card", None)
    steps = run[1] if len(run) > 1 else kw.pop("steps", None)
    if orbit is None:
        orbit = "legacy" if card is None and steps is None else _veldran.Orbit.legacy
    card, steps, orbit, year = _run(card, steps, orbit, year, calendar, kw)
    return card, steps, orbit, year


@overload
def rsdt_dataset(grid: _veldran.Grid, start: Date, end: Date, freq: Span, step: Span, *,
                 calendar: str = ..., orbit: Union[str, _veldran.Orbit] = ...,
                 solarc: float = ..., chunks: Chunks = ...,
                 mean: _Mean = ...) -> xr.Dataset: ...


@overload
def rsdt_dataset(grid: _veldran.Grid, card: _veldran.Card, steps: _veldran.Steps, *,
                 year: Optional[int] = ..., chunks: Chunks = ...,
                 orbit: _veldran.Orbit = ..., mean: _Mean = ...) -> xr.Dataset: ...


@overload
def rsdt_dataset(grid: _veldran.Grid, *, day: float, gmt: float, delt: float, nt1: int, nt3: int,
                 nout: int, incday: int = ..., solarc: float = ...,
                 orbit: Union[str, _veldran.Orbit] = ..., year: Optional[int] = ...,
                 calendar: Optional[str] = ..., chunks: Chunks = ...,
                 mean: _Mean = ...) -> xr.Dataset: ...


def rsdt_dataset(grid: _veldran.Grid, *run: Any, chunks: Chunks = None, mean: _Mean = "step",
                 **keywords: Any) -> xr.Dataset:
    """The interval means of a run as an xarray Dataset, with CF coordinates.

    Parameters
    ----------
    grid : veldran.Grid
        A Gaussian grid (``Grid.gaussian``), a grid of latitudes
        (``Grid.latitudes``, a regular latitude-longitude grid say) or a set of
        points (``point_grid``: a mesh's cells, stations).
    *run
        The run, in one of three forms:

        ``start, end, freq, step`` (dates)
            The means of model steps of ``step`` over each ``freq`` interval from
            ``start`` to ``end``: record k covers ``start + k freq`` to
            ``start + (k + 1) freq`` and is the mean over the model steps that end
            in it, its last step ending at its end. ``start`` and ``end`` are dates
            (strings ``"2000-01-01"``, ``"2000-01-01T06:00"``, numpy datetime64,
            ``datetime`` or ``cftime`` datetimes) of ``calendar``; ``freq`` and
            ``step`` lengths of time (``"6h"``, ``"30min"``, ``"90s"``, ``"1D"``,
            timedeltas or seconds). The model's steps fall on midnight: ``start``
            must be a whole number of steps after midnight of its day, ``freq`` a
            whole number of steps, ``end - start`` a whole number of ``freq``, and
            ``step`` whole seconds from 1 to 86399. Keywords: ``calendar``
            (``"365_day"``, the default, or ``"proleptic_gregorian"``, which needs
            the almanac's orbit), ``orbit`` (``"legacy"``, the default, the
            program's Sun; ``"almanac"``, the almanac's Sun of the dates; or an
            ``Orbit``) and ``solarc`` (W m-2; 0, the default, is the program's
            1370).
        ``card, steps`` (the program's counters)
            A ``veldran.Card`` and ``veldran.Steps`` as ``veldran.fso`` takes them,
            with keywords ``orbit`` (an ``Orbit``) and ``year``, the year whose
            1 January is day 1 (by default the almanac's year on its orbit, else 1).
        keywords of ``veldran.fso``
            ``day``, ``gmt``, ``delt``, ``nt1``, ``nt3``, ``nout``, ``incday``,
            ``solarc``, ``orbit`` (``"legacy"`` or ``"almanac"``), ``year``,
            ``calendar``, with fso's meanings.
    chunks : int or dict, optional
        ``{"time": N}`` (or ``N``): the values as a dask array of N records a
        chunk, each chunk computed on its own when dask asks for it. ``None``, the
        default, computes them at once.
    mean : {"step", "continuous"}, optional
        ``"step"``, the default: the mean over the model steps (the program's
        values); ``"continuous"``: the exact time mean over each interval, as
        ``veldran.fso`` gives it (``rsdt`` then says so in ``veldran_mean``).

    Returns
    -------
    xarray.Dataset
        ``rsdt`` (time, lat, lon), W m-2: the records, rows south to north, the
        longitudes from 0 degrees east without the repeated last column;
        ``time`` at the middle of each interval (cftime dates) with ``time_bnds``
        its start and end; ``lat_bnds``, ``lon_bnds`` and ``cell_area`` (m2). A
        Gaussian grid's latitude bounds enclose its weights; a grid of latitudes
        has its edges halfway between rows. The attributes name the orbit and
        what SOLARC means on it; ``veldran_card`` and ``veldran_steps`` give the
        card and the steps of the run: on a Gaussian grid the program gives the
        same values from a ``GRID`` file of those steps and a card of those values
        (``mkcard``), where the GMT fits the card's five columns (a GMT such as
        00:10, 0.16666666666666666 hours, does not).
        Of a set of points: ``rsdt`` (time, cell), its latitudes and longitudes
        the auxiliary coordinates ``lat(cell)`` and ``lon(cell)`` (CF), no cell
        bounds or areas.

    Raises
    ------
    ValueError
        For dates, lengths or a calendar that cannot be a run, with the reason;
        ``veldran.Refused`` (a ValueError) for a run the program refuses.
    TypeError
        For arguments that are none of the three forms.

    Examples
    --------
    By dates, a day of 6-hourly means of 30-minute steps; the same run by the
    program's counters gives the same bits:

    >>> import veldran, veldran.xr
    >>> grid = veldran.Grid.gaussian(ilat=4, ilg1=9)
    >>> a = veldran.xr.rsdt_dataset(grid, "2000-06-21", "2000-06-22", "6h", "30min")
    >>> b = veldran.xr.rsdt_dataset(grid, veldran.Card(day=172, gmt=6, delt=1800),
    ...                             veldran.Steps(nt1=12, nt3=12, nout=4), year=2000)
    >>> bool((a.rsdt == b.rsdt).all())
    True
    >>> [str(t) for t in a.time_bnds.values[0]], a.attrs["veldran_card"]
    (['2000-06-21 00:00:00', '2000-06-21 06:00:00'], 'DAY=172 GMT=6.0 DELT=1800.0 INCDAY=1 SOLARC=0.0')

    A regular 1-degree grid:

    >>> import numpy as np
    >>> ds = veldran.xr.rsdt_dataset(veldran.Grid.latitudes(np.arange(-90.0, 91.0), ilg1=361),
    ...                              "2000-01-01", "2000-01-02", "1D", "1h")
    >>> ds.rsdt.shape, ds.lat_bnds.values[0].tolist()
    ((1, 181, 360), [-90.0, -89.5])
    """
    card, steps, orbit, year = _counted(grid, run, dict(keywords))
    time = _veldran.cf.Timeaxis(card, steps)
    intervals = time.records()
    values = _values(grid, card, steps, orbit, _meanof(mean), chunks)
    if grid.pointset:
        # One cell dimension, its latitudes and longitudes auxiliary coordinates.
        ds = xr.Dataset(
            {"rsdt": (("time", "cell"), values),
             "time_bnds": (("time", "bnds"), intervals[:, :2])},
            coords={"time": ("time", intervals[:, 2]), "lat": ("cell", grid.lat),
                    "lon": ("cell", grid.lon)})
    else:
        axes = _veldran.cf.axes(grid)
        ds = xr.Dataset(
            {"rsdt": (("time", "lat", "lon"), values),
             "time_bnds": (("time", "bnds"), intervals[:, :2]),
             "lat_bnds": (("lat", "bnds"), axes.lat_bnds),
             "lon_bnds": (("lon", "bnds"), axes.lon_bnds),
             "cell_area": (("lat", "lon"), axes.cell_area)},
            coords={"time": ("time", intervals[:, 2]), "lat": ("lat", axes.lat),
                    "lon": ("lon", axes.lon)})
    attrs = time.attrs(year, source="veldran: the Python package", history="veldran.xr",
                       orbit=orbit) + time.fieldattrs("FSO")
    for a in attrs:
        if a.name == "source_packing_density" or a.var not in ("",) + tuple(ds.variables):
            continue
        if grid.pointset and a.var in ("lat", "lon", "rsdt") and a.name in (
                "axis", "bounds", "cell_measures"):
            continue  # auxiliary coordinates, no cell bounds or areas
        (ds.attrs if a.var == "" else ds[a.var].attrs)[a.name] = a.value
    if len(grid.weights) == 0:
        ds["lat"].attrs["long_name"] = "latitude"
    ds.attrs["veldran_card"] = "DAY=%s GMT=%r DELT=%r INCDAY=%d SOLARC=%r" % (
        _number(card.day), card.gmt, card.delt, card.incday, card.solarc)
    ds.attrs["veldran_steps"] = "NT1=%d NT3=%d NOUT=%d" % (steps.nt1, steps.nt3, steps.nout)
    _marked(ds["rsdt"], mean, ds.attrs)
    return xr.decode_cf(ds, use_cftime=True)


def _meanof(mean) -> str:
    if mean not in ("step", "continuous"):
        raise ValueError("mean: \"step\" or \"continuous\", not %r" % (mean,))
    return mean


def _marked(rsdt, mean, attrs) -> None:
    """Says on rsdt, and in attrs (its dataset's or its own), which mean it holds where
    it is not the program's: a mean over the whole interval (CF's cell_methods
    without the sampling interval of the model steps), the almanac's Sun that of each
    step's middle."""
    if mean != "continuous":
        return
    rsdt.attrs["cell_methods"] = "time: mean"
    rsdt.attrs["veldran_mean"] = ("continuous: the exact time mean over each interval, "
                                  "without the program's threshold of 0.001 on COSZ")
    if str(attrs.get("orbit", "")).startswith("almanac"):
        attrs["orbit"] = attrs["orbit"].replace(
            "at each model step", "of the middle of each model step, held over the step")


def _number(x: float) -> str:
    return str(int(x)) if x == int(x) else repr(x)


def rsdt(grid: _veldran.Grid, *run: Any, chunks: Chunks = None, mean: _Mean = "step",
         **keywords: Any) -> xr.DataArray:
    """The interval means of a run as an xarray DataArray ``rsdt`` (W m-2).

    The variable ``rsdt`` of ``rsdt_dataset`` with the same arguments (dates,
    counters or fso's keywords), its coordinates ``time``, ``lat`` and ``lon``.

    Parameters
    ----------
    grid : veldran.Grid
        A Gaussian grid, a grid of latitudes or a set of points.
    *run, chunks, mean, **keywords
        As ``rsdt_dataset``.

    Returns
    -------
    xarray.DataArray
        (time, lat, lon): one record an interval, rows south to north, longitudes
        from 0 degrees east without the repeated last column; (time, cell) of a
        set of points.

    Raises
    ------
    ValueError, TypeError
        As ``rsdt_dataset``.

    Examples
    --------
    >>> import veldran, veldran.xr
    >>> grid = veldran.Grid.gaussian(ilat=4, ilg1=9)
    >>> f = veldran.xr.rsdt(grid, "2000-01-01", "2000-01-02", "1D", "1h", orbit="almanac")
    >>> f.shape, f.attrs["units"]
    ((1, 4, 8), 'W m-2')
    >>> veldran.xr.rsdt(grid, "2000-01-01T00:20", "2000-01-02", "1h", "30min")
    Traceback (most recent call last):
    ...
    ValueError: start 2000-01-01 00:20:00 is not on a model step: steps of 1800 s from midnight fall at 2000-01-01 00:00:00 and 2000-01-01 00:30:00
    """
    return rsdt_dataset(grid, *run, chunks=chunks, mean=mean, **keywords).rsdt


# ---- on a dataset's own axes --------------------------------------------------------


def _coordinate(ds, standard_name, names):
    """The 1-D coordinate of ds with this standard_name (or one of these names)."""
    for name, c in ds.coords.items():
        if c.ndim == 1 and c.attrs.get("standard_name") == standard_name:
            return c
    for name in names:
        if name in ds.coords and ds.coords[name].ndim == 1:
            return ds.coords[name]
    raise ValueError("the dataset has no 1-D %s coordinate (standard_name %r or a name of %s)"
                     % (standard_name, standard_name, ", ".join(names)))


def _rows(lat):
    """The grid's rows for the latitudes lat (degrees, either order): the Gaussian
    rows where lat are those of a Gaussian grid (the program's nodes, bit for bit),
    else rows at these latitudes; and where each of lat's rows is on that grid: a
    slice where they run south to north or north to south, else an index array."""
    given = np.asarray(lat)
    # Latitudes stored in fewer bits than a double are the nodes within their rounding.
    close = max(_DEGREES, 4 * 90 * np.finfo(given.dtype).eps) if given.dtype.kind == "f" else (
        _DEGREES)
    lat = given.astype("float64")
    order = np.argsort(lat, kind="stable")
    south = lat[order]
    if np.any(np.diff(south) <= 0):
        raise ValueError("latitudes that repeat")
    n = len(south)
    back = np.empty_like(order)
    back[order] = np.arange(n)
    if np.array_equal(back, np.arange(n)):
        rows = slice(None)
    elif np.array_equal(back, np.arange(n)[::-1]):
        rows = slice(None, None, -1)
    else:
        rows = back
    try:
        g = _veldran.Grid.gaussian(ilat=n, ilg1=2)
        if np.abs(np.asarray(g.lat) - south).max() <= close:
            return ("gaussian", n), rows
    except (ValueError, _veldran.Refused):
        pass
    return ("latitudes", tuple(float(x) for x in south)), rows


def _columns(lon):
    """The grid's points a row and, for each longitude of lon, its column: the
    longitudes must be evenly spaced round the circle from a multiple of the spacing
    (0 to 357.5, -180 to 177.5, or with the first repeated at the end). The columns
    as (first, n): column c of lon is (first + c) mod the points a row."""
    lon = np.asarray(lon, dtype="float64")
    n = len(lon)
    if n < 2:
        raise ValueError("at least 2 longitudes")
    cyclic = abs(lon[-1] - lon[0] - 360.0) <= _DEGREES
    points = n - 1 if cyclic else n
    step = 360.0 / points
    if np.abs(np.diff(lon) - step).max() > _DEGREES:
        raise ValueError("longitudes that are not %d points evenly spaced round the circle"
                         % points)
    first = lon[0] / step
    if abs(first - round(first)) * step > _DEGREES:
        raise ValueError("longitudes that start at %r, not a multiple of the spacing %r"
                         % (lon[0], step))
    return points + 1, (int(round(first)) % points, n)


def _place(out, f, rows, columns):
    """Copies the records f (count, ilat, ilg1) into out (count, rows, columns) on a
    dataset's axes: rows a slice or index array, columns (first, n) as _columns
    gives them (column c from column (first + c) mod the points a row), in at most
    two slices."""
    first, n = columns
    points = f.shape[2] - 1  # the repeated last column is never taken: its bits are its own
    head = min(n, points - first)  # columns first to the last before the repeat
    if isinstance(rows, slice):
        out[:, :, :head] = f[:, rows, first:first + head]
        out[:, :, head:] = f[:, rows, :n - head]
    else:
        for j, r in enumerate(rows):
            out[:, j, :head] = f[:, r, first:first + head]
            out[:, j, head:] = f[:, r, :n - head]


def _seconds(times, origin):
    """Seconds from origin to each of times (cftime or numpy datetimes)."""
    d = np.asarray(times) - origin
    if d.dtype.kind == "m":
        return d / np.timedelta64(1, "s")
    return np.array([x.total_seconds() for x in d.ravel()]).reshape(d.shape)


def _dayclock(t):
    """The year, the day of the year (1 January is 1), the seconds after midnight and
    the almanac's calendar of t."""
    if isinstance(t, np.datetime64):
        day = t.astype("datetime64[D]")
        year = t.astype("datetime64[Y]")
        return (int(str(year)), int((day - year) / np.timedelta64(1, "D")) + 1,
                (t - day) / np.timedelta64(1, "s"), "proleptic_gregorian")
    calendar = t.calendar
    if calendar in ("365_day", "noleap"):
        calendar = "365_day"
    elif calendar in ("standard", "gregorian", "proleptic_gregorian"):
        calendar = "proleptic_gregorian"
    return (t.year, t.dayofyr, t.hour * 3600 + t.minute * 60 + t.second + t.microsecond * 1e-6,
            calendar)


def _hours(seconds: int) -> float:
    """Hours whose product with 3600 truncates to the whole seconds given, as the
    card's GMT is read."""
    g = seconds / 3600.0
    while int(g * 3600.0) < seconds:
        g = math.nextafter(g, math.inf)
    return g


def _runs(bounds, delt):
    """The runs of the intervals bounds (time, 2): the record ends as seconds from
    the first interval's start, each record's steps, and the records cut into runs
    of contiguous intervals of the same number of steps."""
    if not delt > 0 or delt != int(delt):
        raise ValueError("delt of a whole number of seconds above 0, not %r" % (delt,))
    first = bounds[0, 0]
    start, end = _seconds(bounds[:, 0], first), _seconds(bounds[:, 1], first)
    steps = (end - start) / delt
    for k in range(len(steps)):
        if steps[k] < 1 or steps[k] != round(steps[k]):
            raise ValueError("interval %d (%s to %s) is not a whole number of steps of %r s"
                             % (k, bounds[k, 0], bounds[k, 1], delt))
    steps = steps.astype("int64")
    runs, k0 = [], 0
    for k in range(1, len(steps) + 1):
        if k == len(steps) or steps[k] != steps[k0] or start[k] != end[k - 1]:
            runs.append((k0, k - k0, int(steps[k0])))
            k0 = k
    return runs


def _sun(orbit, year, calendar):
    """The orbit of rsdt_like: an Orbit as it is; "almanac" that of the dataset's
    own year and calendar; "legacy" the program's."""
    if isinstance(orbit, _veldran.Orbit):
        return orbit
    if orbit == "almanac":
        return _veldran.Orbit.almanac(year, calendar)
    if orbit == "legacy":
        return _veldran.Orbit.legacy
    raise ValueError("orbit: an Orbit, \"legacy\" or \"almanac\", not %r" % (orbit,))


def _pieces(bounds, delt, incday, solarc, orbit) -> Iterator[tuple]:
    """Each run of rsdt_like's records: its first record, its records, its card,
    steps and orbit."""
    for k0, n, nt3 in _runs(bounds, delt):
        year, day, seconds, calendar = _dayclock(bounds[k0, 1])
        if seconds != int(seconds):
            raise ValueError("the interval ending %s does not end on a whole second, as the "
                             "program's clock counts" % (bounds[k0, 1],))
        card = _veldran.Card(float(day), _hours(int(seconds)), float(delt), incday, solarc)
        yield k0, n, card, _veldran.Steps(nt3, nt3, n), _sun(orbit, year, calendar), year


def _degrees(c) -> np.ndarray:
    """The values of the coordinate c in degrees: as they are, or from radians where
    its units say so (as some meshes' cell centres are given)."""
    v = np.asarray(c.values, dtype="float64")
    return np.degrees(v) if c.attrs.get("units") in ("radian", "radians", "rad") else v


def _direct(rows, columns, ilg1):
    """Whether fso's records are the dataset's through a view: rows south to north
    or north to south, longitudes from 0 without the first repeated."""
    return isinstance(rows, slice) and columns == (0, ilg1 - 1)


def _like(spec, card, steps, sun, mean, start, count, rows, columns, shape, out=None):
    """Records start to start + count - 1 of a run on a dataset's axes. Where the axes
    are fso's through a view (_direct), fso writes into out (count, ilat, ilg1) and
    the view is returned; else the records are computed a few at a time into a
    buffer and copied into out (count, rows, columns). A new out when none is
    given."""
    grid = _grid(spec)
    if grid.pointset:
        return _veldran.fso(grid, card, steps, start, count, out=out, orbit=sun, mean=mean)
    if _direct(rows, columns, grid.ilg1):
        if out is None:
            out = np.empty((count, grid.ilat, grid.ilg1))
        _veldran.fso(grid, card, steps, start, count, out=out, orbit=sun, mean=mean)
        return out[:, rows, :-1]
    if out is None:
        out = np.empty((count,) + shape)
    size = grid.ilat * grid.ilg1 * 8
    batch = max(1, _BUFFER // size)
    buffer = np.empty((min(batch, count), grid.ilat, grid.ilg1))
    for k in range(0, count, batch):
        m = min(batch, count - k)
        f = _veldran.fso(grid, card, steps, start + k, m, out=buffer[:m], orbit=sun, mean=mean)
        _place(out[k:k + m], f, rows, columns)
    return out


def rsdt_like(ds: xr.Dataset, delt: float, incday: int = 1,
              solarc: float = 0.0, orbit: Union[str, _veldran.Orbit] = "legacy",
              chunks: Chunks = None, mean: _Mean = "step") -> xr.DataArray:
    """The interval means on the grid and time axis of an existing CF dataset.

    Each record is the mean over the model steps of ``delt`` seconds that end in
    its interval (the time bounds), the last step ending at the interval's upper
    bound: the values to set beside a model's own ``rsdt``. Contiguous intervals of
    the same length are one run of the program, whose card is the day of the year
    and time of day of the run's first record's end; so the values of a dataset made
    by ``rsdt_dataset`` or ``rec2nc`` from a card with a whole DAY are those of its
    run, bit for bit.

    Parameters
    ----------
    ds : xarray.Dataset
        With 1-D coordinates of time (with its CF bounds variable), latitude and longitude (found
        by ``standard_name``, else by the names time/t, lat/latitude/y,
        lon/longitude/x). The latitudes may run either way; a Gaussian grid's are
        its nodes, others any latitudes. The longitudes must be evenly spaced round
        the circle from a multiple of the spacing (as 0 to 359 or -180 to 179).
        Or a mesh, stations: latitude and longitude both along one cell dimension,
        ``lat(cell)`` and ``lon(cell)``, any values, in degrees or (units
        ``radian``) radians (a set of points, ``veldran.point_grid``).
    delt : float
        The model step, whole seconds.
    incday : int, optional
        The card's INCDAY: 0 holds one day, otherwise (the default) the day advances
        at midnight.
    solarc : float, optional
        The solar constant, W m-2; 0 or less, the default, is the program's 1370.
    orbit : {"legacy", "almanac"} or veldran.Orbit, optional
        ``"legacy"``, the program's Sun; ``"almanac"`` the almanac's Sun of the
        dataset's own dates (its year and calendar, 365_day or a Gregorian one); an
        ``Orbit`` is taken as it is.
    chunks : int or dict, optional
        ``{"time": N}`` (or ``N``): a dask array of N records a chunk, each computed
        when dask asks for it; ``None`` computes them at once.
    mean : {"step", "continuous"}, optional
        As ``rsdt_dataset``'s: ``"continuous"`` for the exact time mean over each
        interval, which does not depend on ``delt`` on the program's orbit.

    Returns
    -------
    xarray.DataArray
        ``rsdt`` (time, lat, lon) in the dimension order and on the coordinates of
        ``ds``, or (time, cell) of a set of points, W m-2.

    Raises
    ------
    ValueError
        For a dataset whose axes these rules do not fit, or intervals that are not
        a whole number of steps.

    Examples
    --------
    The means on the axes of a dataset made by ``rsdt_dataset`` are its own:

    >>> import veldran, veldran.xr
    >>> grid = veldran.Grid.gaussian(ilat=4, ilg1=9)
    >>> ds = veldran.xr.rsdt_dataset(grid, "2000-03-01", "2000-03-03", "1D", "1h")
    >>> f = veldran.xr.rsdt_like(ds, 3600)
    >>> bool((f == ds.rsdt).all())
    True

    So are those of a set of points, whose coordinates share one cell dimension:

    >>> cells = veldran.point_grid([-45.0, 0.0, 60.0], [30.0, 200.0, 355.0])
    >>> ds = veldran.xr.rsdt_dataset(cells, "2000-03-01", "2000-03-03", "1D", "1h")
    >>> f = veldran.xr.rsdt_like(ds, 3600)
    >>> f.dims, bool((f == ds.rsdt).all())
    (('time', 'cell'), True)
    """
    if np.asarray(ds.coords.get("time", xr.DataArray([]))).dtype.kind in "iuf":
        ds = xr.decode_cf(_axes(ds), use_cftime=True)
    time = _coordinate(ds, "time", ("time", "t"))
    lat = _coordinate(ds, "latitude", ("lat", "latitude", "y"))
    lon = _coordinate(ds, "longitude", ("lon", "longitude", "x"))
    name = time.attrs.get("bounds") or time.encoding.get("bounds")
    if name is None or name not in ds.variables:
        raise ValueError("the time coordinate %r has no bounds" % time.name)
    bounds = np.asarray(ds[name].values)
    cells = lat.dims == lon.dims  # one cell dimension: a set of points
    if cells:
        spec = _spec(_veldran.Grid.points(_degrees(lat), _degrees(lon)))
        rows, columns, shape = slice(None), None, (len(lat),)
    else:
        (kind, rowsof), rows = _rows(lat.values)
        ilg1, columns = _columns(lon.values)
        spec = (kind, rowsof, ilg1)
        shape = (len(lat), columns[1])
    mean = _meanof(mean)
    pieces = list(_pieces(bounds, delt, incday, solarc, orbit))
    if chunks is None:
        # fso writes every record into one array: the result itself, or (on axes that
        # are not fso's through a view) a few records at a time into a buffer.
        direct = not cells and _direct(rows, columns, ilg1)
        whole = np.empty((len(time), len(lat), ilg1) if direct else (len(time),) + shape)
        for k0, n, card, steps, sun, year in pieces:
            _like(spec, card, steps, sun, mean, 0, n, rows, columns, shape,
                  out=whole[k0:k0 + n])
        values = whole[:, rows, :-1] if direct else whole
    else:
        import dask
        import dask.array as da

        size = _chunksize(chunks, len(time))
        spec = dask.delayed(spec, pure=True)  # one key of the graph, whatever the chunks
        blocks = []
        for k0, n, card, steps, sun, year in pieces:
            for start in range(0, n, size):
                count = min(size, n - start)
                block = dask.delayed(_like, pure=True)(spec, card, steps, sun, mean, start,
                                                       count, rows, columns, shape)
                blocks.append(da.from_delayed(block, shape=(count,) + shape, dtype="float64"))
        values = da.concatenate(blocks, axis=0)
    sun, year = pieces[-1][4], pieces[-1][5]
    dims = (time.dims[0],) + lat.dims if cells else (time.dims[0], lat.dims[0], lon.dims[0])
    out = xr.DataArray(values, dims=dims, coords={time.name: time, lat.name: lat, lon.name: lon},
                       name="rsdt")
    meta = _veldran.cf.Timeaxis(_veldran.Card(1.0, 0.0, float(delt), incday, solarc),
                                _veldran.Steps(1, 1, 1))
    for a in meta.attrs(year, orbit=sun) + meta.fieldattrs("FSO"):
        if (a.var == "rsdt" and a.name not in ("cell_measures", "original_name")
                or a.var == "" and a.name not in ("Conventions", "title", "source", "history",
                                                  "orbit_year", "source_packing_density")):
            out.attrs[a.name] = a.value
    _marked(out, mean, out.attrs)
    return out


def _axes(ds):
    """The coordinates of ds and the variables its coordinates name as bounds: what
    rsdt_like decodes, leaving the data variables (a model's fields) alone."""
    keep = {c.attrs["bounds"] for c in ds.coords.values() if "bounds" in c.attrs}
    return ds[[v for v in ds.data_vars if v in keep]]
