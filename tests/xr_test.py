"""veldran.xr on dates and on any grid: the dates front gives the bits of the run by
the program's counters that its card and steps name; what cannot be a run is
refused with the reason; a grid of latitudes gets CF coordinates, bounds and areas
of its own; rsdt_like gives a dataset's own values on its axes in any order, at
once or in dask chunks; a set of points is a dataset of one cell dimension and
back. PYTHONPATH holds the package."""
import sys
import unittest

try:
    import numpy as np
    import veldran
    import veldran.xr
    import xarray as xr
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)


def bits(a):
    return np.asarray(a, dtype="float64").view("uint64")


GAUSS = veldran.Grid.gaussian(ilat=6, ilg1=13)


class Dates(unittest.TestCase):
    def test_the_counters_the_dates_name(self):
        # The card is the instant of the first record's end, NT1 counts steps from
        # midnight of the start's day; the same run by counters gives the same bits.
        cases = [
            # start, end, freq, step, keywords; card (day, gmt, delt), steps, year; the
            # first interval's start and the last's end as the time bounds say them
            ("6-hourly, 30-min steps", "2000-06-21", "2000-06-22", "6h", "30min", {},
             (172, 6.0, 1800.0), (12, 12, 4), 2000, "2000-06-21 00:00", "2000-06-22 00:00"),
            ("across the year's end, from 18:00", "2000-12-31T18:00", "2001-01-01T12", "6H",
             3600, {}, (1, 0.0, 3600.0), (24, 6, 3), 2001, "2000-12-31 18:00",
             "2001-01-01 12:00"),
            ("daily, 20-min steps, numpy dates", np.datetime64("2001-03-01"),
             np.datetime64("2001-03-04"), np.timedelta64(1, "D"), np.timedelta64(20, "m"),
             {"solarc": 1361.0}, (61, 0.0, 1200.0), (72, 72, 3), 2001, "2001-03-01 00:00",
             "2001-03-04 00:00"),
            ("a leap day on the almanac's Gregorian Sun", "2004-02-28T12", "2004-03-01T12",
             "12h", "15min", {"calendar": "proleptic_gregorian", "orbit": "almanac"},
             (60, 0.0, 900.0), (96, 48, 4), 2004, "2004-02-28 12:00", "2004-03-01 12:00"),
            ("a start that is not a whole hour", "2001-07-01T01:30", "2001-07-01T03:30", "1h",
             "30min", {}, (182, 2.5, 1800.0), (5, 2, 2), 2001, "2001-07-01 01:30",
             "2001-07-01 03:30"),
            ("a GMT of no short decimal (00:10)", "2001-07-01", "2001-07-01T00:30", "10min",
             "5min", {}, (182, 600 / 3600, 300.0), (2, 2, 3), 2001, "2001-07-01 00:00",
             "2001-07-01 00:30"),
        ]
        for what, start, end, freq, step, kw, card, steps, year, first, last in cases:
            with self.subTest(what):
                ds = veldran.xr.rsdt_dataset(GAUSS, start, end, freq, step, **kw)
                self.assertEqual(ds.attrs["veldran_steps"], "NT1=%d NT3=%d NOUT=%d" % steps)
                self.assertEqual(str(ds.time_bnds.values[0, 0])[:16], first)
                self.assertEqual(str(ds.time_bnds.values[-1, 1])[:16], last)
                orbit = (veldran.Orbit.almanac(year, veldran.Calendar.proleptic_gregorian)
                         if kw.get("orbit") == "almanac" else veldran.Orbit.legacy)
                c = veldran.Card(day=card[0], gmt=card[1], delt=card[2],
                                 solarc=kw.get("solarc", 0.0))
                counted = veldran.fso(GAUSS, c, veldran.Steps(*steps), orbit=orbit)[:, :, :-1]
                self.assertTrue((bits(ds.rsdt.values) == bits(counted)).all())
                by = veldran.xr.rsdt_dataset(GAUSS, c, veldran.Steps(*steps), year=year,
                                             orbit=orbit)
                self.assertEqual(list(ds.time.values), list(by.time.values))
                self.assertEqual(ds.attrs["veldran_card"].split()[0], "DAY=%d" % card[0])

    def test_dates_of_every_kind_are_the_same_run(self):
        import cftime
        import datetime
        want = veldran.xr.rsdt(GAUSS, "2001-05-01T06:00", "2001-05-02T06:00", "3h", "10min")
        for start, end, freq, step in (
                (np.datetime64("2001-05-01T06"), np.datetime64("2001-05-02T06"), "180min", 600),
                (datetime.datetime(2001, 5, 1, 6), datetime.datetime(2001, 5, 2, 6),
                 datetime.timedelta(hours=3), datetime.timedelta(minutes=10)),
                (cftime.DatetimeNoLeap(2001, 5, 1, 6), cftime.DatetimeNoLeap(2001, 5, 2, 6),
                 np.timedelta64(3, "h"), "600s")):
            with self.subTest(type(start).__name__):
                got = veldran.xr.rsdt(GAUSS, start, end, freq, step)
                self.assertTrue((bits(got.values) == bits(want.values)).all())
                self.assertEqual(list(got.time.values), list(want.time.values))

    def test_what_cannot_be_a_run(self):
        cases = [
            ("a freq that is not whole steps", ("2000-01-01", "2000-01-02", "1h", "25min"),
             {}, "not a whole number of model steps"),
            ("a start off the steps", ("2000-01-01T00:10", "2000-01-02T00:10", "1h", "20min"),
             {}, "not on a model step: steps of 1200 s from midnight fall at 2000-01-01 00:00:00 "
                 "and 2000-01-01 00:20:00"),
            ("a span that is not whole intervals", ("2000-01-01", "2000-01-01T10", "6h", "1h"),
             {}, "not a whole number of intervals"),
            ("an end before the start", ("2000-01-02", "2000-01-01", "6h", "1h"), {},
             "end 2000-01-01 00:00:00 is not after start 2000-01-02 00:00:00"),
            ("a step of a day", ("2000-01-01", "2000-01-03", "1D", "1D"), {}, "1 to 86399"),
            ("a step of half a second", ("2000-01-01", "2000-01-02", "1h", 0.5), {},
             "1 to 86399"),
            ("a date the calendar lacks", ("2001-02-29", "2001-03-02", "1D", "1h"), {},
             "not a date of the calendar"),
            ("a date that is no date", ("1 January 2000", "2000-01-02", "1D", "1h"), {},
             "a date"),
            ("a freq in months", ("2000-01-01", "2000-03-01", "1M", "1h"), {},
             "a number and a unit"),
            ("a Gregorian calendar on the program's orbit", ("2000-01-01", "2000-01-02", "1D",
                                                              "1h"),
             {"calendar": "proleptic_gregorian"}, "needs orbit=\"almanac\""),
            ("an almanac's Orbit of another year", ("2000-01-01", "2000-01-02", "1D", "1h"),
             {"orbit": veldran.Orbit.almanac(1990)}, "the Sun of 1990"),
            ("an almanac's Orbit of another calendar", ("2000-03-01", "2000-03-02", "1D", "1h"),
             {"orbit": veldran.Orbit.almanac(2000, veldran.Calendar.proleptic_gregorian)},
             "not of these dates (2000, '365_day')"),
            ("an unknown calendar", ("2000-01-01", "2000-01-02", "1D", "1h"),
             {"calendar": "julian"}, "calendar 'julian'"),
            ("fractions of a second", ("2000-01-01T00:00:00.5", "2000-01-02", "1D", "1h"), {},
             "whole second"),
            ("a cftime date of another calendar", (None, "2000-01-02", "1D", "1h"), {},
             "calendar 'proleptic_gregorian', not '365_day'"),
        ]
        import cftime
        for what, run, kw, why in cases:
            if run[0] is None:
                run = (cftime.DatetimeProlepticGregorian(2000, 1, 1),) + run[1:]
            with self.subTest(what), self.assertRaises(ValueError) as e:
                veldran.xr.rsdt(GAUSS, *run, **kw)
            self.assertIn(why, str(e.exception), what)
        with self.assertRaisesRegex(TypeError, "year"):
            veldran.xr.rsdt(GAUSS, "2000-01-01", "2000-01-02", "1D", "1h", year=2000)
        with self.assertRaisesRegex(TypeError, "start, end, freq and step"):
            veldran.xr.rsdt(GAUSS, "2000-01-01", "2000-01-02", "1D")

    def test_dates_as_keywords_and_an_orbit_of_their_own(self):
        want = veldran.xr.rsdt(GAUSS, "2004-02-28", "2004-03-01", "6h", "1h",
                               calendar="proleptic_gregorian", orbit="almanac")
        for kw in ({"orbit": "almanac"},
                   {"orbit": veldran.Orbit.almanac(2004, veldran.Calendar.proleptic_gregorian)}):
            got = veldran.xr.rsdt(GAUSS, start="2004-02-28", end="2004-03-01", freq="6h",
                                  step="1h", calendar="proleptic_gregorian", **kw)
            self.assertTrue((bits(got.values) == bits(want.values)).all())

    def test_dask_chunks_of_a_run_by_dates(self):
        try:
            import dask  # noqa: F401
        except ImportError:
            self.skipTest("dask is missing")
        run = (GAUSS, "2000-01-01", "2000-01-03", "6h", "1h")
        lazy = veldran.xr.rsdt(*run, chunks={"time": 3})
        self.assertEqual(lazy.chunks[0], (3, 3, 2))
        self.assertEqual(veldran.xr.rsdt(*run, chunks={"time": -1}).chunks[0], (8,))
        self.assertTrue((bits(lazy.compute().values) == bits(veldran.xr.rsdt(*run).values))
                        .all())


class Latitudes(unittest.TestCase):
    def test_a_regular_grid_dataset(self):
        lat = np.arange(-90.0, 91.0, 15.0)
        grid = veldran.Grid.latitudes(lat, ilg1=25)
        ds = veldran.xr.rsdt_dataset(grid, "2000-03-20", "2000-03-21", "6h", "1h", solarc=1361)
        want = veldran.fso(grid, day=79, gmt=6, delt=3600, nt1=6, nt3=6, nout=4,
                           solarc=1361)[:, :, :-1]
        self.assertTrue((bits(ds.rsdt.values) == bits(want)).all())
        self.assertEqual(list(ds.lat.values), list(lat))
        self.assertEqual(ds.lat.attrs["long_name"], "latitude")
        self.assertEqual(ds.lat_bnds.values[0].tolist(), [-90.0, -82.5])
        self.assertEqual(ds.lat_bnds.values[-1].tolist(), [82.5, 90.0])
        self.assertEqual(ds.lon_bnds.values[0].tolist(), [-7.5, 7.5])
        sphere = 4 * np.pi * 6371000.0**2
        self.assertAlmostEqual(float(ds.cell_area.sum()) / sphere, 1.0, places=12)
        # A grid of latitudes that run north to south has no CF bounds to give.
        with self.assertRaisesRegex(ValueError, "increasing"):
            veldran.xr.rsdt_dataset(veldran.Grid.latitudes(lat[::-1], ilg1=25), "2000-03-20",
                                    "2000-03-21", "6h", "1h")


class Like(unittest.TestCase):
    def test_a_datasets_own_values_in_any_order(self):
        # Rows south to north, north to south, in no order; longitudes from 0, from
        # -180, with the first repeated at the end; at once and in dask chunks.
        grid = veldran.Grid.latitudes(np.arange(-80.0, 81.0, 20.0), ilg1=13)
        ds = veldran.xr.rsdt_dataset(grid, "2001-06-01", "2001-06-03", "12h", "30min")
        shuffled = np.array([3, 0, 8, 5, 1, 7, 2, 6, 4])
        east = ds.assign_coords(lon=(ds.lon + 180) % 360 - 180).sortby("lon")
        cyclic = xr.concat([ds, ds.isel(lon=[0]).assign_coords(lon=[360.0])], dim="lon",
                           data_vars="minimal")
        for what, d in (("as made", ds), ("north to south", ds.sortby("lat", ascending=False)),
                        ("rows in no order", ds.isel(lat=shuffled)),
                        ("from -180", east), ("the first longitude repeated", cyclic),
                        ("from -180, north to south, in chunks",
                         east.sortby("lat", ascending=False))):
            with self.subTest(what):
                chunks = {"time": 3} if "chunks" in what else None
                like = veldran.xr.rsdt_like(d, 1800, chunks=chunks)
                if chunks:
                    self.assertEqual(like.chunks[0], (3, 1))
                    like = like.compute()
                self.assertEqual(like.dims, d.rsdt.dims)
                self.assertTrue((bits(like.values) == bits(d.rsdt.values)).all())
                self.assertEqual(list(like.lat.values), list(d.lat.values))

    def test_axes_it_takes_and_refuses(self):
        # Gaussian latitudes stored in single precision are still the Gaussian nodes.
        ds = veldran.xr.rsdt_dataset(veldran.Grid.gaussian(ilat=64, ilg1=9), "2001-01-01",
                                     "2001-01-02", "6h", "1h")
        single = ds.assign_coords(lat=ds.lat.astype("float32"))
        like = veldran.xr.rsdt_like(single, 3600)
        self.assertTrue((bits(like.values) == bits(ds.rsdt.values)).all())
        # Bounds off the whole seconds cannot be a run of the program's clock.
        import datetime
        off = ds.assign(time_bnds=ds.time_bnds + datetime.timedelta(seconds=0.5))
        with self.assertRaisesRegex(ValueError, "does not end on a whole second"):
            veldran.xr.rsdt_like(off, 3600)

    def test_many_records_pass_through_the_buffer(self):
        # Longitudes from -180, which fso's records are not through a view: more
        # records than one batch of the buffer, on a grid big enough that a batch is a
        # few records, every record in its place.
        grid = veldran.Grid.gaussian(ilat=96, ilg1=193)
        ds = veldran.xr.rsdt_dataset(grid, "2001-01-01", "2001-01-11", "6h", "1h")
        self.assertGreater(ds.rsdt.nbytes, veldran.xr._BUFFER)
        east = ds.assign_coords(lon=(ds.lon + 180) % 360 - 180).sortby("lon")
        like = veldran.xr.rsdt_like(east, 3600)
        self.assertTrue((bits(like.values) == bits(east.rsdt.values)).all())


class Points(unittest.TestCase):
    # A mesh's cells: a spiral of points from pole to pole.
    K = np.arange(300)
    LAT = np.degrees(np.arcsin(np.linspace(-1.0, 1.0, K.size)))
    LON = (137.508 * K) % 360.0

    def test_a_set_of_points_dataset(self):
        cells = veldran.point_grid(self.LAT, self.LON)
        ds = veldran.xr.rsdt_dataset(cells, "2001-06-01", "2001-06-03", "12h", "30min")
        self.assertEqual(ds.rsdt.dims, ("time", "cell"))
        self.assertEqual((ds.lat.dims, ds.lon.dims), (("cell",), ("cell",)))
        self.assertEqual(ds.lat.attrs["standard_name"], "latitude")
        self.assertNotIn("axis", ds.lon.attrs)
        self.assertNotIn("cell_measures", ds.rsdt.attrs)
        want = veldran.fso(cells, day=152, gmt=12, delt=1800, nt1=24, nt3=24, nout=4)
        self.assertTrue((bits(ds.rsdt.values) == bits(want)).all())
        chunked = veldran.xr.rsdt_dataset(cells, "2001-06-01", "2001-06-03", "12h", "30min",
                                          chunks={"time": 3})
        self.assertTrue((bits(chunked.rsdt.values) == bits(want)).all())
        # Written as CF and read back, its own values on its own axes.
        import os
        import tempfile
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "cells.nc")
            ds.to_netcdf(path)
            with xr.open_dataset(path, use_cftime=True) as back:
                names = back.rsdt.attrs.get("coordinates", back.rsdt.encoding.get("coordinates"))
                self.assertEqual(sorted(names.split()), ["lat", "lon"])
                like = veldran.xr.rsdt_like(back, 1800, chunks={"time": 2}).compute()
                self.assertTrue((bits(like.values) == bits(want)).all())

    def test_the_continuous_mean_by_dates_and_on_a_datasets_axes(self):
        cells = veldran.point_grid(self.LAT, self.LON)
        ds = veldran.xr.rsdt_dataset(cells, "2001-06-01", "2001-06-03", "12h", "30min",
                                     mean="continuous")
        want = veldran.fso(cells, day=152, gmt=12, delt=1800, nt1=24, nt3=24, nout=4,
                           mean="continuous")
        self.assertTrue((bits(ds.rsdt.values) == bits(want)).all())
        self.assertIn("continuous", ds.rsdt.attrs["veldran_mean"])
        self.assertEqual(ds.rsdt.attrs["cell_methods"], "time: mean")
        sun = veldran.xr.rsdt_dataset(cells, "2001-06-01", "2001-06-02", "6h", "30min",
                                      orbit="almanac", mean="continuous")
        self.assertIn("middle of each model step", sun.attrs["orbit"])
        self.assertNotIn("veldran_mean", veldran.xr.rsdt(cells, "2001-06-01", "2001-06-03",
                                                        "12h", "30min").attrs)
        # On the program's orbit the step does not matter to it, nor do chunks.
        like = veldran.xr.rsdt_like(ds, 600, mean="continuous", chunks={"time": 3}).compute()
        self.assertTrue(np.allclose(like.values, want, rtol=0, atol=1e-9))
        self.assertIn("continuous", like.attrs["veldran_mean"])
        with self.assertRaisesRegex(ValueError, "mean"):
            veldran.xr.rsdt_like(ds, 600, mean="steps")

    def test_a_models_cells_by_standard_name_in_radians(self):
        # As a mesh model writes its cells: dimension ncells, clat and clon in radians.
        cells = veldran.point_grid(self.LAT, self.LON)
        ds = veldran.xr.rsdt_dataset(cells, "2001-01-01", "2001-01-02", "6h", "1h")
        model = xr.Dataset(
            {"time_bnds": ds.time_bnds},
            coords={"time": ds.time,
                    "clat": ("ncells", np.radians(self.LAT),
                             {"standard_name": "latitude", "units": "radian"}),
                    "clon": ("ncells", np.radians(self.LON),
                             {"standard_name": "longitude", "units": "radian"})})
        like = veldran.xr.rsdt_like(model, 3600)
        self.assertEqual(like.dims, ("time", "ncells"))
        again = veldran.point_grid(np.degrees(np.radians(self.LAT)),
                                   np.degrees(np.radians(self.LON)))
        want = veldran.fso(again, day=1, gmt=6, delt=3600, nt1=6, nt3=6, nout=4)
        self.assertTrue((bits(like.values) == bits(want)).all())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
