"""The interval means as xarray objects, with the coordinates, bounds, cell areas,
time stamps and attributes that rec2nc writes, from the same code.

    ds = veldran.xr.rsdt_dataset(grid, day=172, gmt=0, delt=1800, nt3=12, nout=4)

rsdt_dataset takes the keywords of veldran.fso (without start, out and threads) and
year (the year of day 1 of the 365_day calendar); rsdt gives its DataArray rsdt.
The time axis is decoded as xarray decodes rec2nc's file (cftime, 365_day)."""
import xarray as xr

from . import _veldran


def rsdt_dataset(grid, day, gmt, delt, nt3, nout, incday=1, solarc=0.0, nt1=None, year=1):
    nt1 = nt3 if nt1 is None else nt1
    meta = _veldran.cf_meta(grid, day, gmt, delt, nt3, nout, incday, solarc, nt1, year)
    values = _veldran.fso(grid, day, gmt, delt, nt3, nout, incday=incday, solarc=solarc,
                          nt1=nt1)[:, :, :-1]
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


def rsdt(grid, day, gmt, delt, nt3, nout, incday=1, solarc=0.0, nt1=None, year=1):
    return rsdt_dataset(grid, day, gmt, delt, nt3, nout, incday=incday, solarc=solarc,
                        nt1=nt1, year=year).rsdt
