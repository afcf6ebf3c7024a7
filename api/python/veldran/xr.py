"""The interval means as xarray objects, with the coordinates, bounds, cell areas,
time stamps and attributes that rec2nc writes, from the same code (veldran.cf).

    ds = veldran.xr.rsdt_dataset(grid, card, steps, year=2001)

rsdt_dataset(grid, card, steps, year=None, chunks=None, orbit=Orbit.legacy) gives
the run of fso(grid, card, steps, orbit=orbit) as a Dataset whose times count from
1 January of year (by default the almanac's year on its orbit, else 1); rsdt gives
its DataArray rsdt. As with fso, a convenience takes the run as fso's keywords
instead (day, gmt, delt, nt1, nt3, nout, incday, solarc, orbit="legacy" or
"almanac", year, calendar), with the same meanings. The attributes name the orbit
and what SOLARC means on it; the time axis is in the almanac's calendar on its
orbit, 365_day on the others, and is decoded as xarray decodes rec2nc's file
(cftime). With chunks={"time": N} the values are a dask array of N records a
chunk, each chunk computed on its own (fso's start and count), so that a
dask.distributed cluster can spread a long run over many machines; the values are
those of the single call, bit for bit.

rsdt_like(ds, delt) gives the means on the grid and the time axis (with its
bounds) of an existing CF dataset, to set beside a model's own rsdt."""
import math

import numpy as np
import xarray as xr

from . import _veldran

# Degrees within which a dataset's coordinates are taken for the grid's.
_DEGREES = 1e-6


def _records(ilat, ilg1, card, steps, orbit, start, count):
    """Records start to start + count - 1 of a run on the Gaussian grid, without the
    repeated last column: one chunk, computed wherever dask puts it."""
    grid = _veldran.Grid.gaussian(ilat, ilg1)
    return _veldran.fso(grid, card, steps, start, count, orbit=orbit)[:, :, :-1]


def _values(grid, card, steps, orbit, chunks):
    nout = steps.nout
    if chunks is None:
        return _records(grid.ilat, grid.ilg1, card, steps, orbit, 0, nout)
    import dask
    import dask.array as da

    n = int(chunks.get("time", nout) if isinstance(chunks, dict) else chunks)
    if n < 1:
        raise ValueError("chunks of at least one record, not %r" % (chunks,))
    blocks = []
    for start in range(0, nout, n):
        count = min(n, nout - start)
        block = dask.delayed(_records, pure=True)(grid.ilat, grid.ilg1, card, steps, orbit,
                                                  start, count)
        blocks.append(da.from_delayed(block, shape=(count, grid.ilat, grid.ilg1 - 1),
                                      dtype="float64"))
    return da.concatenate(blocks, axis=0)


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


def rsdt_dataset(grid, card=None, steps=None, year=None, chunks=None, orbit=_veldran.Orbit.legacy,
                 calendar=None, **keywords):
    if card is None and steps is None and orbit is _veldran.Orbit.legacy:
        orbit = "legacy"
    card, steps, orbit, year = _run(card, steps, orbit, year, calendar, keywords)
    time = _veldran.cf.Timeaxis(card, steps)
    axes = _veldran.cf.axes(grid)
    intervals = time.records()
    values = _values(grid, card, steps, orbit, chunks)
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
        if a.name != "source_packing_density":
            (ds.attrs if a.var == "" else ds[a.var].attrs)[a.name] = a.value
    return xr.decode_cf(ds, use_cftime=True)


def rsdt(grid, card=None, steps=None, year=None, chunks=None, orbit=_veldran.Orbit.legacy,
         calendar=None, **keywords):
    return rsdt_dataset(grid, card, steps, year=year, chunks=chunks, orbit=orbit,
                        calendar=calendar, **keywords).rsdt


rsdt_dataset.__doc__ = rsdt.__doc__ = __doc__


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
    else rows at these latitudes; and the order that puts them south to north."""
    lat = np.asarray(lat, dtype="float64")
    order = np.argsort(lat, kind="stable")
    south = lat[order]
    if np.any(np.diff(south) <= 0):
        raise ValueError("latitudes that repeat")
    n = len(south)
    try:
        g = _veldran.Grid.gaussian(n, 2)
        if np.abs(np.asarray(g.lat) - south).max() <= _DEGREES:
            return "gaussian", n, None, order
    except (ValueError, _veldran.Refused):
        pass
    return "latitudes", n, south, order


def _columns(lon):
    """The grid's points a row and, for each longitude of lon, its column: the
    longitudes must be evenly spaced round the circle from a multiple of the spacing
    (0 to 357.5, -180 to 177.5, or with the first repeated at the end)."""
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
    return points + 1, (int(round(first)) + np.arange(n)) % points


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


def _hours(seconds):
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


def rsdt_like(ds, delt, incday=1, solarc=0.0, orbit="legacy"):
    """The interval means on the grid and time axis of the CF dataset ds, as a
    DataArray rsdt with the coordinates of ds: each record the mean over the model
    steps of delt seconds that end in its interval (the time bounds), the steps of
    an interval ending at its upper bound. Contiguous intervals of the same length
    are one run of the program, whose card is the day of the year and time of day of
    the run's first record's end; so the values of a dataset made by rsdt_dataset or
    rec2nc from a card with a whole DAY are those of its run, bit for bit.

    The latitudes may run either way; a Gaussian grid's are its nodes, others any
    latitudes. The longitudes must be evenly spaced round the circle from a multiple
    of the spacing (as 0 to 359 or -180 to 179). With orbit="almanac" the Sun is
    that of the dataset's own dates (its year and calendar, 365_day or a Gregorian
    one); an Orbit is taken as it is. Raises ValueError for a dataset whose axes these
    rules do not fit."""
    if np.asarray(ds.coords.get("time", xr.DataArray([]))).dtype.kind in "iuf":
        ds = xr.decode_cf(ds, use_cftime=True)
    time = _coordinate(ds, "time", ("time", "t"))
    lat = _coordinate(ds, "latitude", ("lat", "latitude", "y"))
    lon = _coordinate(ds, "longitude", ("lon", "longitude", "x"))
    name = time.attrs.get("bounds") or time.encoding.get("bounds")
    if name is None or name not in ds:
        raise ValueError("the time coordinate %r has no bounds" % time.name)
    bounds = np.asarray(ds[name].values)
    kind, ilat, south, order = _rows(lat.values)
    ilg1, columns = _columns(lon.values)
    grid = (_veldran.Grid.gaussian(ilat, ilg1) if kind == "gaussian"
            else _veldran.Grid.latitudes(south, ilg1))
    values = np.empty((len(time), ilat, len(columns)))
    back = np.empty_like(order)
    back[order] = np.arange(ilat)
    for k0, n, nt3 in _runs(bounds, delt):
        year, day, seconds, calendar = _dayclock(bounds[k0, 1])
        sun = _sun(orbit, year, calendar)
        card = _veldran.Card(float(day), _hours(seconds), float(delt), incday, solarc)
        f = _veldran.fso(grid, card, _veldran.Steps(nt3, nt3, n), orbit=sun)
        values[k0:k0 + n] = f[:, back][:, :, columns]
    out = xr.DataArray(values, dims=(time.dims[0], lat.dims[0], lon.dims[0]),
                       coords={time.name: time, lat.name: lat, lon.name: lon}, name="rsdt")
    meta = _veldran.cf.Timeaxis(_veldran.Card(1.0, 0.0, float(delt), incday, solarc),
                                _veldran.Steps(1, 1, 1))
    for a in meta.attrs(year, orbit=sun) + meta.fieldattrs("FSO"):
        if (a.var == "rsdt" and a.name not in ("cell_measures", "original_name")
                or a.var == "" and a.name not in ("Conventions", "title", "source", "history",
                                                  "orbit_year", "source_packing_density")):
            out.attrs[a.name] = a.value
    return out
