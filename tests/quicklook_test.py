"""quicklook: the arrays it draws hold physical facts; its pictures have dates on the time
axis, round degrees and cells between the file's bounds; odd files get the pictures they
can have and a line why; a wrong command line or input gets one line and status 2.
Arguments: the veldran, mkgrid and rec2nc programs, the build directory's quicklook (the
copy with the version filled in) and the project's version.
Exits 77 (skipped) when Debian's xarray, netCDF4 or matplotlib is missing."""
import contextlib
import glob
import importlib.machinery
import importlib.util
import io
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

try:
    import cftime
    import matplotlib.image
    import netCDF4
    import numpy as np
    import xarray  # noqa: F401
except ImportError as e:
    print(f"skipped: {e}")
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "scripts", "quicklook")
VELDRAN, MKGRID, REC2NC, SCRIPT, VERSION = sys.argv[1:6]
loader = importlib.machinery.SourceFileLoader("quicklook", SCRIPT)
spec = importlib.util.spec_from_loader("quicklook", loader)
quicklook = importlib.util.module_from_spec(spec)
loader.exec_module(quicklook)

# Day 172 (21 June) from 00 UTC, records every six hours.
CARD = "           172.   6.     1800.    1   1361.\n"


def quick(*args, script=SCRIPT, env=None):
    """quicklook run as a program: (status, standard output, standard error)."""
    p = subprocess.run([sys.executable, script, *args], capture_output=True, text=True, env=env)
    return p.returncode, p.stdout, p.stderr


def writenc(path, *, ends, units, first=None, calendar="365_day", nlat=4, nlon=8, bounds=True,
            name="rsdt", dims=("time", "lat", "lon"), missing=()):
    """A small file shaped like rec2nc's: records ending at `ends` (numbers of `units`),
    each averaging over the interval since the previous end (the first from `first`, by
    default as long as the second, or one unit), equal-angle cells with bounds, values
    that vary in every direction, none in the records `missing` (from 0). Without
    `units` the time axis has numbers, not dates."""
    with netCDF4.Dataset(path, "w") as nc:
        nc.createDimension("time", None)
        nc.createDimension("lat", nlat)
        nc.createDimension("lon", nlon)
        nc.createDimension("bnds", 2)
        t = nc.createVariable("time", "f8", ("time",))
        if units:
            t.units, t.calendar = units, calendar
        if first is None:
            first = ends[0] - (ends[1] - ends[0] if len(ends) > 1 else 1)
        starts = [first] + list(ends[:-1])
        t[:] = ends
        dlat, dlon = 180 / nlat, 360 / nlon
        lat = nc.createVariable("lat", "f8", ("lat",))
        lat[:] = -90 + dlat * (np.arange(nlat) + 0.5)
        lon = nc.createVariable("lon", "f8", ("lon",))
        lon[:] = dlon * np.arange(nlon)
        if bounds:
            t.bounds, lat.bounds, lon.bounds = "time_bnds", "lat_bnds", "lon_bnds"
            nc.createVariable("time_bnds", "f8", ("time", "bnds"))[:] = np.c_[starts, ends]
            nc.createVariable("lat_bnds", "f8", ("lat", "bnds"))[:] = np.c_[
                lat[:] - dlat / 2, lat[:] + dlat / 2]
            nc.createVariable("lon_bnds", "f8", ("lon", "bnds"))[:] = np.c_[
                lon[:] - dlon / 2, lon[:] + dlon / 2]
        if name:
            v = nc.createVariable(name, "f8", dims)
            v.units = "W m-2"
            sizes = {"time": len(ends), "lat": nlat, "lon": nlon}
            grids = np.meshgrid(*[np.arange(sizes[d]) for d in dims], indexing="ij")
            values = sum((k + 1) * 10.0 ** k * g for k, g in enumerate(grids))
            values[list(missing)] = np.nan
            v[:] = values


def colours(png):
    """The number of colours in the middle of a picture (the inside of its axes)."""
    image = matplotlib.image.imread(png)
    h, w = image.shape[:2]
    middle = image[h // 4:3 * h // 4, w // 5:3 * w // 5].reshape(-1, image.shape[2])
    return len(np.unique(middle, axis=0))


def inprocess(*args):
    """quicklook's main called in this process: (status, standard output, standard error)."""
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        status = quicklook.main(list(args))
    return status, out.getvalue(), err.getvalue()


def ticks(axis):
    """The positions and label texts of an axis' ticks, as drawn."""
    axis.figure.canvas.draw()
    return list(axis.get_ticklocs()), [t.get_text() for t in axis.get_ticklabels()]


class Quicklook(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        d = cls.dir.name
        run = lambda *a: subprocess.run(a, cwd=d, check=True, capture_output=True)  # noqa: E731
        with open(os.path.join(d, "card"), "w") as f:
            f.write(CARD)
        # Four records on a 65 x 48 grid and two on a coarse 9 x 4 one.
        for name, grid in (("june", ("65", "48", "4")), ("coarse", ("9", "4", "2"))):
            run(MKGRID, name + ".grd", *grid, "12", "12", "2")
            run(VELDRAN, name + ".grd", name + ".fso", "card")
            run(REC2NC, name + ".fso", name + ".nc", "card")
        cls.fso = os.path.join(d, "june.fso")
        cls.nc = os.path.join(d, "june.nc")
        cls.coarse = os.path.join(d, "coarse.nc")
        cls.ds = quicklook.dataset(cls.nc)

    @classmethod
    def tearDownClass(cls):
        cls.ds.close()
        cls.dir.cleanup()

    def folder(self):
        """A fresh folder of the test's own."""
        return tempfile.mkdtemp(dir=self.dir.name)

    def test_polar_night_in_the_south(self):
        for record in range(self.ds.sizes["time"]):
            m = quicklook.maparray(self.ds, record)
            self.assertEqual(float(m.isel(lat=0).max()), 0.0)
            self.assertGreater(float(m.isel(lat=-1).min()), 0.0)  # polar day in the north

    def test_maximum_near_the_subsolar_point(self):
        # The second record averages 06 to 12 UTC: the sun stands over 90 E at 06 and
        # over 0 E at 12 UTC, at the declination of 21 June, 23.4 N.
        m = quicklook.maparray(self.ds, 1)
        top = m.where(m == m.max(), drop=True)
        self.assertAlmostEqual(float(top.lon[0]), 45.0, delta=25.0)
        self.assertAlmostEqual(float(top.lat[0]), 23.4, delta=15.0)
        self.assertEqual([str(t)[:19] for t in self.ds.time_bnds.values[1]],
                         ["0001-06-21 06:00:00", "0001-06-21 12:00:00"])

    def test_zonal_mean_against_time(self):
        z = quicklook.zonaltime(self.ds)
        self.assertEqual(z.dims, ("time", "lat"))
        self.assertEqual(z.shape, (4, 48))
        # The zonal mean of a quarter day hardly depends on the time of day.
        self.assertLess(float(abs(z.isel(time=0) - z.isel(time=2)).max()), 0.02 * float(z.max()))

    def test_both_pictures_at_their_size_and_not_blank(self):
        prefix = os.path.join(self.folder(), "pic")
        status, out, err = quick(self.nc, "--record", "2", "--out", prefix)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out.split(), [prefix + "_map.png", prefix + "_zonal_time.png"])
        for path in out.split():
            with open(path, "rb") as f:
                head = f.read(24)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">II", head[16:24]), (900, 450))
            self.assertGreater(colours(path), 10, path)

    def test_record_counts_from_one(self):
        self.assertEqual(quicklook.parser().parse_args(["in.nc"]).record, 1)
        made = []
        mapfigure = quicklook.mapfigure

        def keep(ds, index):
            made.append(mapfigure(ds, index))
            return made[-1]

        cases = [  # --record, the interval the map's title names
            ("1", "record 1 of 4, mean over 0001-06-21 00:00 to 0001-06-21 06:00"),
            ("2", "record 2 of 4, mean over 0001-06-21 06:00 to 0001-06-21 12:00"),
            ("4", "record 4 of 4, mean over 0001-06-21 18:00 to 0001-06-22 00:00"),
        ]
        quicklook.mapfigure = keep
        try:
            for record, title in cases:
                with self.subTest(record=record):
                    status, _, err = inprocess(self.nc, "--record", record,
                                               "--out", os.path.join(self.folder(), "p"))
                    self.assertEqual((status, err), (0, ""))
                    ax = made[-1].axes[0]
                    self.assertIn(title, ax.get_title())
                    drawn = np.asarray(ax.collections[0].get_array()).reshape(48, 64)
                    np.testing.assert_array_equal(drawn, self.ds.rsdt[int(record) - 1].values)
        finally:
            quicklook.mapfigure = mapfigure

    def test_dates_on_the_time_axis(self):
        cases = [  # name, file (None: rec2nc's), the labels of the time axis
            ("rec2nc, 6-hourly, 365_day", None,
             [f"0001-06-21\n{h}:00" for h in ("00", "06", "12", "18")] + ["0001-06-22\n00:00"]),
            ("daily over 29 February, proleptic_gregorian",
             dict(ends=[1, 2, 3, 4, 5], units="days since 2000-02-26",
                  calendar="proleptic_gregorian"),
             ["2000-02-26", "2000-02-27", "2000-02-28", "2000-02-29", "2000-03-01", "2000-03-02"]),
            ("the same days, 365_day: no 29 February",
             dict(ends=[1, 2, 3, 4, 5], units="days since 2000-02-26"),
             ["2000-02-26", "2000-02-27", "2000-02-28", "2000-03-01", "2000-03-02",
              "2000-03-03"]),
            ("monthly over a year, proleptic_gregorian",
             dict(ends=list(np.cumsum([31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31])),
                  first=0, units="days since 1990-01-01", calendar="proleptic_gregorian"),
             ["1990-01", "1990-03", "1990-05", "1990-07", "1990-09", "1990-11", "1991-01"]),
            ("ten years, 365_day, without bounds",
             dict(ends=[365 * k for k in range(1, 11)], units="days since 2001-01-01",
                  bounds=False),
             ["2002", "2004", "2006", "2008", "2010"]),
        ]
        for name, shape, labels in cases:
            with self.subTest(name):
                path = self.nc
                if shape:
                    path = os.path.join(self.folder(), "t.nc")
                    writenc(path, **shape)
                with quicklook.dataset(path) as ds:
                    fig = quicklook.zonalfigure(ds)
                    calendar = ds.time.encoding["calendar"]
                at, texts = ticks(fig.axes[0].xaxis)
                self.assertEqual(texts, labels)
                # Each label names the date at its position, in the file's calendar: a
                # month's label stands at 00:00 on its first day, and so on.
                for t, text in zip(at, texts):
                    d = cftime.num2date(t, quicklook.DAYS, calendar)
                    text = text.replace("\n", " ")
                    self.assertEqual(f"{d.year:04d}-{d.month:02d}-{d.day:02d} {d.hour:02d}:"
                                     f"{d.minute:02d}:{d.second:02d}",
                                     text + "0000-01-01 00:00:00"[len(text):])
                self.assertIn(calendar, fig.axes[0].get_xlabel())

    def test_round_degrees_and_cells_between_the_bounds(self):
        for path in (self.nc, self.coarse):
            with self.subTest(os.path.basename(path)):
                with quicklook.dataset(path) as ds:
                    fig = quicklook.mapfigure(ds, 0)
                    lon = np.append(ds.lon_bnds.values[:, 0], ds.lon_bnds.values[-1, 1])
                    lat = np.append(ds.lat_bnds.values[:, 0], ds.lat_bnds.values[-1, 1])
                ax = fig.axes[0]
                corners = ax.collections[0].get_coordinates()
                np.testing.assert_array_equal(corners[0, :, 0], lon)
                np.testing.assert_array_equal(corners[:, 0, 1], lat)
                self.assertEqual((lat[0], lat[-1]), (-90.0, 90.0))  # coarse cells reach the poles
                for axis, lo, hi, step in ((ax.xaxis, lon[0], lon[-1], 60),
                                           (ax.yaxis, -90, 90, 30)):
                    at, texts = ticks(axis)
                    self.assertEqual(at, list(range(step * -(-int(lo) // step), int(hi) + 1, step)))
                    self.assertEqual(texts, [f"{v}\N{DEGREE SIGN}" for v in at])

    def test_cells_without_bounds(self):
        cases = [  # centres, limit, edges
            ([-60.0, -20.0, 20.0, 60.0], 90.0, [-80.0, -40.0, 0.0, 40.0, 80.0]),
            ([-80.0, -40.0, 0.0, 40.0, 80.0], 90.0, [-90.0, -60.0, -20.0, 20.0, 60.0, 90.0]),
            ([0.0, 90.0, 180.0, 270.0], None, [-45.0, 45.0, 135.0, 225.0, 315.0]),
            ([5.0], None, [4.5, 5.5]),
        ]
        for centres, limit, want in cases:
            with self.subTest(centres=centres, limit=limit):
                self.assertEqual(list(quicklook.cells(centres, limit)), want)
        # A map of a file without bounds stands on those cells, latitudes within the poles.
        path = os.path.join(self.folder(), "nobounds.nc")
        writenc(path, ends=[6, 12], units="hours since 0001-06-21", nlat=5, bounds=False)
        with quicklook.dataset(path) as ds:
            ax = quicklook.mapfigure(ds, 1).axes[0]
            corners = ax.collections[0].get_coordinates()
            np.testing.assert_array_equal(corners[:, 0, 1], quicklook.cells(ds.lat.values, 90.0))
            np.testing.assert_array_equal(corners[0, :, 0], quicklook.cells(ds.lon.values))
        self.assertEqual((corners[0, 0, 1], corners[-1, 0, 1]), (-90.0, 90.0))
        self.assertEqual(ax.get_title(), "rsdt, record 2 of 2, at 0001-06-21 12:00")

    def test_odd_shapes_get_the_pictures_they_can_have(self):
        cases = [  # name, records, longitudes, the pictures, the line why one is missing
            ("one time step", [6], 8, ["map"], r"one time step, so no picture against time"),
            ("one longitude", [6, 12, 18], 1, ["zonal_time"], r"one longitude, so no map"),
            ("one latitude", [6, 12], 8, ["map", "zonal_time"], None),
            ("a record without values", [6, 12], 8, ["zonal_time"],
             r"record 1 has no values \(all missing\), so no map"),
        ]
        for name, ends, nlon, pictures, why in cases:
            with self.subTest(name):
                d = self.folder()
                path = os.path.join(d, "odd.nc")
                writenc(path, ends=ends, units="hours since 0001-06-21", nlon=nlon,
                        nlat=1 if name == "one latitude" else 4,
                        missing=[0] if name == "a record without values" else ())
                status, out, err = quick(path)
                self.assertEqual(status, 0, err)
                written = [os.path.join(d, f"odd_{p}.png") for p in pictures]
                self.assertEqual(out.split(), written)
                self.assertEqual(sorted(glob.glob(os.path.join(d, "*.png"))), sorted(written))
                for png in written:
                    self.assertGreater(colours(png), 1, png)
                if why is None:
                    self.assertEqual(err, "")
                else:
                    self.assertRegex(err, rf"\Aquicklook: {re.escape(path)}: {why}[^\n]*\n\Z")

    def test_refusals_are_one_line_and_status_2(self):
        d = self.folder()
        empty = os.path.join(d, "empty.nc")
        open(empty, "wb").close()
        nofield = os.path.join(d, "nofield.nc")
        writenc(nofield, ends=[6, 12], units="hours since 0001-06-21", name=None)
        other = os.path.join(d, "other.nc")
        writenc(other, ends=[6, 12], units="hours since 0001-06-21", name="tas",
                dims=("lat", "lon"))
        point = os.path.join(d, "point.nc")
        writenc(point, ends=[6], units="hours since 0001-06-21", nlon=1)
        nodates = os.path.join(d, "nodates.nc")
        writenc(nodates, ends=[6, 12], units=None)
        nothing = os.path.join(d, "nothing.nc")
        writenc(nothing, ends=[6, 12], units="hours since 0001-06-21", missing=[0, 1])
        missing = os.path.join(d, "missing.nc")
        cases = [  # name, arguments, the line on standard error after "quicklook: "
            ("no file", [missing], re.escape(missing) + ": no such file"),
            ("a record file", [self.fso], re.escape(self.fso)
             + r": not a NetCDF file \(for a record file, rec2nc writes one\)"),
            ("an empty file", [empty], re.escape(empty) + ": not a NetCDF file"),
            ("a folder", [d], re.escape(d) + ": a folder, not a NetCDF file"),
            ("record 0", [self.nc, "--record", "0"],
             "--record 0: " + re.escape(self.nc) + " has records 1 to 4"),
            ("record 5 of 4", [self.nc, "--record", "5"],
             "--record 5: " + re.escape(self.nc) + " has records 1 to 4"),
            ("record -1", [self.nc, "--record=-1"],
             "--record -1: " + re.escape(self.nc) + " has records 1 to 4"),
            ("record not a number", [self.nc, "--record", "two"],
             r"argument --record: invalid int value: 'two' \(quicklook --help tells more\)"),
            ("no output folder", [self.nc, "--out", os.path.join(d, "none", "pic")],
             "--out " + re.escape(os.path.join(d, "none", "pic")) + ": no folder "
             + re.escape(os.path.join(d, "none"))),
            ("no file named", [], "the following arguments are required: IN.nc"),
            ("an unknown option", [self.nc, "--colour"], "unrecognized arguments: --colour"),
            ("no flux variable", [nofield],
             re.escape(nofield) + r": no variable on \(time, lat, lon\)"),
            ("a variable on other axes", [other], re.escape(other) + ": no variable on"),
            ("one time step and one longitude", [point],
             re.escape(point) + ": one time step and one longitude, nothing to draw"),
            ("no values at all", [nothing],
             re.escape(nothing) + r": rsdt has no values \(all missing\), nothing to draw"),
            ("a time axis without dates", [nodates],
             re.escape(nodates) + r": the time axis has no dates \(units and calendar\)"),
            ("no file in no folder", [os.path.join(d, "none", "x.nc")],
             re.escape(os.path.join(d, "none", "x.nc")) + ": no such file"),
        ]
        # Every case through main in this process (an import of xarray and matplotlib
        # per case would take long), the first three also as a program of its own.
        pngs = lambda: set(glob.glob(os.path.join(self.dir.name, "**", "*.png"),  # noqa: E731
                                     recursive=True))
        for k, (name, args, line) in enumerate(cases):
            for how, call in (("main", inprocess), ("program", quick))[:2 if k < 3 else 1]:
                with self.subTest(name, how=how):
                    before = pngs()
                    status, out, err = call(*args)
                    self.assertEqual(status, 2, err)
                    self.assertEqual(out, "")
                    self.assertRegex(err, rf"\Aquicklook: {line}[^\n]*\n\Z")
                    self.assertEqual(pngs(), before)

    def test_a_picture_that_cannot_be_written(self):
        d = self.folder()
        os.mkdir(os.path.join(d, "pic_map.png"))  # a folder where the map should go
        status, out, err = quick(self.nc, "--out", os.path.join(d, "pic"))
        self.assertEqual((status, out), (1, ""))
        self.assertEqual(err, f"quicklook: cannot write {os.path.join(d, 'pic_map.png')}: "
                              "Is a directory\n")

    def test_missing_modules_are_named(self):
        # An xarray that cannot be imported stands first on the path.
        d = self.folder()
        with open(os.path.join(d, "xarray.py"), "w") as f:
            f.write("raise ImportError(\"No module named 'xarray'\")\n")
        env = dict(os.environ, PYTHONPATH=d)
        status, out, err = quick(self.nc, "--out", os.path.join(d, "p"), env=env)
        self.assertEqual((status, out), (1, ""))
        self.assertEqual(err, "quicklook: needs Debian's python3-xarray, python3-netcdf4 and "
                              "python3-matplotlib: No module named 'xarray'\n")
        self.assertEqual(glob.glob(os.path.join(d, "*.png")), [])
        # --help and --version need none of them.
        self.assertEqual(quick("--version", env=env)[:2], (0, f"quicklook (VELDRAN) {VERSION}\n"))

    def test_help_and_version(self):
        self.assertRegex(VERSION, r"\A\d+\.\d+\.\d+\Z")
        cases = [  # the copy run, the arguments, the start of its standard output
            (SCRIPT, ["--version"], f"quicklook (VELDRAN) {VERSION}\n"),
            (SOURCE, ["--version"], "quicklook (VELDRAN) unreleased (source tree)\n"),
            (SCRIPT, ["--help"], "usage: quicklook IN.nc [--record N] [--out PREFIX]\n"),
        ]
        for script, args, start in cases:
            with self.subTest(script=script, args=args):
                status, out, err = quick(*args, script=script)
                self.assertEqual((status, err), (0, ""))
                self.assertTrue(out.startswith(start), out)
                if args == ["--version"]:
                    self.assertEqual(out, start)
        out = quick("--help")[1]
        for part in ("--record N", "counted from 1", "--out PREFIX", "--version", "exit status:",
                     "0  the pictures are written", "1  a picture could not be written",
                     "2  the command line or the input file is wrong"):
            self.assertIn(part, out)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
