"""The interval means as xarray objects, with the coordinates, bounds, cell areas,
time stamps and attributes that rec2nc writes, from the same code.

    ds = veldran.xr.rsdt_dataset(grid, day=172, gmt=0, delt=1800, nt3=12, nout=4)

rsdt_dataset takes the keywords of veldran.fso (without start, out and threads),
year (the year of day 1 of the 365_day calendar) and chunks; rsdt gives its
DataArray rsdt. The time axis is decoded as xarray decodes rec2nc's file (cftime,
365_day). With chunks={"time": N} the values are a dask array of N records a chunk,
each chunk computed on its own (a cursor of its own from its first record), so that
a dask.distributed cluster can spread a long run over many machines; the values are
those of the single call, bit for bit."""
import xarray as xr

from . import _veldran


def _records(ilat, ilg1, run, start, count):
    """Records start to start + count - 1 of a run on the Gaussian grid, without the
    repeated last column: one chunk, computed wherever dask puts it."""
    grid = _veldran.gaussian_grid(ilat, ilg1)
    return _veldran.fso(grid, nout=count, start=start, **run)[:, :, :-1]


def _values(grid, run, nout, chunks):
    if chunks is None:
        return _records(grid.ilat, grid.ilg1, run, 0, nout)
    import dask
    import dask.array as da

    n = int(chunks.get("time", nout) if isinstance(chunks, dict) else chunks)
    if n < 1:
        raise ValueError("chunks of at least one record, not %r" % (chunks,))
    blocks = []
    for start in range(0, nout, n):
        count = min(n, nout - start)
        block = dask.delayed(_records, pure=True)(grid.ilat, grid.ilg1, run, start, count)
        blocks.append(da.from_delayed(block, shape=(count, grid.ilat, grid.ilg1 - 1),
                                      dtype="float64"))
    return da.concatenate(blocks, axis=0)


def rsdt_dataset(grid, day, gmt, delt, nt3, nout, incday=1, solarc=0.0, nt1=None, year=1,
                 chunks=None):
    nt1 = nt3 if nt1 is None else nt1
    meta = _veldran.cf_meta(grid, day, gmt, delt, nt3, nout, incday, solarc, nt1, year)
    run = dict(day=day, gmt=gmt, delt=delt, nt3=nt3, incday=incday, solarc=solarc, nt1=nt1)
    values = _values(grid, run, nout, chunks)
    ds = xr.Dataset(
        {"rsdt": (("time", "lat", "lon"), values),
         "time_bnds": (("time", "bnds"), meta["time_bnds"]),
         "lat_bnds": (("lat", "bnds"), meta["lat_bnds"]),
         "lon_bnds": (("lon", "bnds"), meta["lon_bnds"]),
         "cell_area": (("lat", "lon"), meta["cell_area"])},
        coords={"time": ("time", meta["time"]), "lat": ("lat", meta["lat"]),
                "lon": ("lon", meta["lon"])})
    for var, name, value in meta["attrs"]:
        (ds.attrs if var == "" else ds[var].attrs)[name] = value
    return xr.decode_cf(ds, use_cftime=True)


def rsdt(grid, day, gmt, delt, nt3, nout, incday=1, solarc=0.0, nt1=None, year=1,
         chunks=None):
    return rsdt_dataset(grid, day, gmt, delt, nt3, nout, incday=incday, solarc=solarc,
                        nt1=nt1, year=year, chunks=chunks).rsdt
