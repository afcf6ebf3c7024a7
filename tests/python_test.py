"""The Python package veldran against runs of the program: the same values bit for
bit in the class form and the keyword form, every slice, output array, number of
threads and record by record, from two Python threads at once; a card line read,
quantize, the Sun, the period; the errors as Python exceptions; Ctrl-C ends a long
call. Arguments: the programs veldran, mkgrid and rec2nc; PYTHONPATH holds the
package."""
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import warnings

try:
    import numpy as np
    import veldran
    import veldran.xr
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from recfile import card, records  # noqa: E402

VELDRAN, MKGRID, REC2NC = (sys.argv[1:4] + [""])[:3]

# A small run: two records of 6 hourly steps ending at steps 6 and 12, DAY 172.
SMALL = (veldran.Card(172, 0, 3600), veldran.Steps(6, 6, 2))

# Runs: grid, steps of the input records (first, increment, count), density, card
# fields, and the card as keywords of fso.
RUNS = [
    ("65 x 32, SOLARC 0", 65, 32, (6, 6, 4), 1, ("80.", "6.", "3600.", "1", "0."),
     dict(day=80, gmt=6, delt=3600, incday=1, solarc=0.0)),
    ("33 x 16 across the year's end, fractional DAY", 33, 16, (12, 12, 6), 1,
     ("364.5", "12.", "3600.", "1", "1361."), dict(day=364.5, gmt=12, delt=3600, solarc=1361)),
    ("9 x 4, fractional DELT, NT3 1", 9, 4, (5, 1, 4), 1, ("30.", "23.5", "900.7", "1", "1361."),
     dict(day=30, gmt=23.5, delt=900.7, solarc=1361)),
    ("25 x 31, odd rows, INCDAY 0", 25, 31, (24, 24, 3), 1, ("200.", "3.", "1800.", "0", "1361."),
     dict(day=200, gmt=3, delt=1800, incday=0, solarc=1361)),
]


def program(ilg1, ilat, steps, npack, fields, keep=None):
    """The records of the program's run as an array (records, ilat, ilg1); with keep,
    the run's folder is that one and stays."""
    with (tempfile.TemporaryDirectory() if keep is None else _Here(keep)) as d:
        first, inc, n = steps
        subprocess.run([MKGRID, "in.grd", str(ilg1), str(ilat), str(n), str(first), str(inc),
                        str(npack), "little"], check=True, cwd=d, capture_output=True)
        with open(os.path.join(d, "card"), "w") as f:
            f.write(card(*fields))
        subprocess.run([VELDRAN, "in.grd", "out.fso", "card"], check=True, cwd=d,
                       capture_output=True)
        return np.array(records(os.path.join(d, "out.fso"))).reshape(-1, ilat, ilg1)


class _Here:
    def __init__(self, d):
        self.d = d

    def __enter__(self):
        return self.d

    def __exit__(self, *exc):
        return False


class _Mine(np.ndarray):
    """A subclass of ndarray of the caller's own."""


def bits(a):
    return np.ascontiguousarray(a).view(np.uint64)


def cardof(kw):
    """The Card of a run's keywords."""
    return veldran.Card(kw["day"], kw["gmt"], kw["delt"], kw.get("incday", 1),
                        kw.get("solarc", 0.0))


class Package(unittest.TestCase):
    def test_the_programs_values(self):
        # The class form, the keyword form, the card line read and the run record by
        # record: the program's bits, each of them.
        for what, ilg1, ilat, steps, npack, fields, kw in RUNS:
            with self.subTest(what):
                want = program(ilg1, ilat, steps, npack, fields)
                grid = veldran.Grid.gaussian(ilat=ilat, ilg1=ilg1)
                run = veldran.Steps.records(steps[0], steps[0] + steps[1],
                                            steps[0] + (steps[2] - 1) * steps[1])
                self.assertEqual(run, veldran.Steps(steps[0], steps[1], steps[2]))
                got = veldran.fso(grid, cardof(kw), run)
                self.assertEqual(got.shape, (steps[2], ilat, ilg1))
                self.assertTrue((bits(got) == bits(want)).all())
                keywords = veldran.fso(grid, nt1=steps[0], nt3=steps[1], nout=steps[2], **kw)
                self.assertTrue((bits(keywords) == bits(want)).all())
                line = card(*fields).rstrip("\n")
                self.assertEqual(veldran.readcard(line), cardof(kw))
                self.assertTrue((bits(veldran.fso(grid, veldran.readcard(line), run))
                                 == bits(want)).all())
                records = list(veldran.Run(grid, cardof(kw), run))
                self.assertTrue((bits(np.array(records)) == bits(want)).all())

    def test_slices_out_and_threads(self):
        what, ilg1, ilat, steps, npack, fields, kw = RUNS[1]
        grid = veldran.Grid.gaussian(ilat=ilat, ilg1=ilg1)
        c, run = cardof(kw), veldran.Steps(12, 12, 6)
        whole = veldran.fso(grid, c, run)
        # Slices of any length concatenate to the whole run; start and count are
        # those of the class form in the keyword form too, nout the run's total.
        for cut in ((0, 6), (0, 1, 6), (0, 2, 5, 6), (0, 3, 3, 6)):
            with self.subTest(cut=cut):
                parts = [veldran.fso(grid, c, run, start=a, count=b - a)
                         for a, b in zip(cut, cut[1:])]
                self.assertTrue((bits(np.concatenate(parts)) == bits(whole)).all())
        for start, count, want in ((3, None, whole[3:]), (3, 2, whole[3:5]), (6, None, whole[6:]),
                                   (2, 0, whole[2:2])):
            with self.subTest(start=start, count=count):
                part = veldran.fso(grid, c, run, start=start, count=count)
                self.assertEqual(part.shape, want.shape)
                self.assertTrue((bits(part) == bits(want)).all())
                keywords = veldran.fso(grid, nt1=12, nt3=12, nout=6, start=start, count=count,
                                       **kw)
                self.assertTrue((bits(keywords) == bits(want)).all())
        out = np.empty((6, ilat, ilg1))
        self.assertIs(veldran.fso(grid, c, run, out=out), out)
        self.assertTrue((bits(out) == bits(whole)).all())
        for threads in (2, 3, 200):
            t = veldran.fso(grid, c, run, threads=threads)
            self.assertTrue((bits(t) == bits(whole)).all(), threads)
        with self.assertRaises(ValueError):
            veldran.fso(grid, c, run, out=np.empty((5, ilat, ilg1)))
        with self.assertRaises(ValueError):
            veldran.fso(grid, c, run, start=3, out=np.empty((6, ilat, ilg1)))
        # A slice beyond the run is refused for what it is, whatever the out.
        with self.assertRaisesRegex(ValueError, "of a run of 6"):
            veldran.fso(grid, c, run, start=5, count=2, out=np.empty((2, ilat, ilg1)))
        # Record by record: next(out) into the caller's array, False at the end.
        cursor = veldran.Run(grid, c, run)
        self.assertEqual((cursor.record, cursor.nout), (0, 6))
        record = np.empty((ilat, ilg1))
        for k in range(6):
            self.assertTrue(cursor.next(record))
            self.assertTrue((bits(record) == bits(whole[k])).all(), k)
        self.assertFalse(cursor.next(record))
        self.assertEqual(list(cursor), [])
        with self.assertRaisesRegex(ValueError, "out must be"):
            veldran.Run(grid, c, run).next(np.empty((ilat + 1, ilg1)))

    def test_a_set_of_points(self):
        # The cells of a mesh: a spiral of points from pole to pole, 1100 of them.
        k = np.arange(1100)
        lat = np.degrees(np.arcsin(np.linspace(-1.0, 1.0, k.size)))
        lon = (137.508 * k) % 360.0 - 180.0
        grid = veldran.point_grid(lat, lon)
        self.assertEqual((grid.pointset, grid.size, grid.ilat, grid.ilg1), (True, 1100, 0, 0))
        self.assertTrue((grid.lon == lon).all())
        c, run = veldran.Card(171.5, 3, 2400, solarc=1361), veldran.Steps(18, 18, 5)
        whole = veldran.fso(grid, c, run)
        self.assertEqual(whole.shape, (5, 1100))
        self.assertTrue((whole >= 0).all() and whole.max() > 400)
        for threads in (2, 3):
            self.assertTrue((bits(veldran.fso(grid, c, run, threads=threads)) == bits(whole)).all())
        part = veldran.fso(grid, c, run, start=2, count=2, out=np.empty((2, 1100)))
        self.assertTrue((bits(part) == bits(whole[2:4])).all())
        for k, record in enumerate(veldran.Run(grid, c, run)):
            self.assertEqual(record.shape, (1100,))
            self.assertTrue((bits(record) == bits(whole[k])).all(), k)
        # A point is the same point in any company.
        alone = veldran.fso(veldran.point_grid(lat[[700]], lon[[700]]), c, run)
        self.assertTrue((bits(alone[:, 0]) == bits(whole[:, 700])).all())
        for bad in (([0.0, 1.0], [0.0]), ([], []), ([91.0], [0.0]), ([0.0], [np.inf]),
                    (np.zeros((2, 2)), np.zeros((2, 2)))):
            with self.subTest(bad=bad), self.assertRaises(ValueError):
                veldran.point_grid(*bad)
        with self.assertRaisesRegex(ValueError, "lat.cell. and lon.cell."):
            veldran.cf.axes(grid)
        with self.assertRaisesRegex(ValueError, "repeats no point"):
            veldran.cf.drop_repeated(whole, grid)

    def test_quantities(self):
        # 3-hourly means of day 80 from midnight to 21:00 (the step ending at 24:00
        # is the next day's): cosz and lit_fraction beside fso.
        grid = veldran.Grid.gaussian(ilat=32, ilg1=65)
        c, run = veldran.Card(80, 3, 1800, solarc=1361), veldran.Steps(6, 6, 7)
        f = veldran.fso(grid, c, run)
        z = veldran.fso(grid, c, run, quantity="cosz")
        lit = veldran.fso(grid, day=80, gmt=3, delt=1800, nt1=6, nt3=6, nout=7, solarc=1361,
                          quantity="lit_fraction")
        s = 1361.0 * veldran.sun(80).rrsq
        self.assertTrue(np.allclose(f, s * z, rtol=1e-13, atol=0.0))
        self.assertTrue(((f == 0) == (lit == 0)).all())
        self.assertTrue((np.round(lit * 6) * (1.0 / 6) == lit).all())
        cursor = veldran.Run(grid, c, run, quantity="cosz")
        self.assertTrue((bits(np.array(list(cursor))) == bits(z)).all())
        with self.assertRaisesRegex(ValueError, "quantity"):
            veldran.fso(grid, c, run, quantity="sza")

    def test_the_continuous_mean(self):
        # A day's continuous mean is the daily mean of the literature, whatever the
        # step; cosz gives fso / S; Run gives fso's bits.
        grid = veldran.Grid.latitudes(np.linspace(-80.0, 80.0, 9), ilg1=5)
        sun = veldran.sun(80)
        s = 1361.0 * sun.rrsq
        phi = np.radians(np.linspace(-80.0, 80.0, 9))
        h = np.arccos(np.clip(-np.tan(phi) * sun.sind / sun.cosd, -1.0, 1.0))
        daily = s / np.pi * (h * np.sin(phi) * sun.sind + np.cos(phi) * sun.cosd * np.sin(h))
        for delt, nt3 in ((3600, 24), (900, 96)):
            f = veldran.fso(grid, day=81, gmt=0, delt=delt, nt1=nt3, nt3=nt3, nout=1,
                            solarc=1361, mean="continuous")
            self.assertTrue(np.allclose(f[0], daily[:, None], rtol=1e-9, atol=1e-9), delt)
        c, run = veldran.Card(81, 6, 1800, solarc=1361), veldran.Steps(12, 12, 3)
        z = veldran.fso(grid, c, run, quantity="cosz", mean="continuous")
        f = veldran.fso(grid, c, run, mean="continuous")
        s = 1361.0 * veldran.sun(81).rrsq  # the records lie within day 81
        self.assertTrue(np.allclose(f, s * z, rtol=1e-13, atol=0.0))
        cursor = veldran.Run(grid, c, run, mean="continuous")
        self.assertTrue((bits(np.array(list(cursor))) == bits(f)).all())
        self.assertFalse((bits(f) == bits(veldran.fso(grid, c, run))).all())
        with self.assertRaisesRegex(ValueError, "mean"):
            veldran.fso(grid, c, run, mean="exact")

    def test_out_is_the_callers_array_or_refused(self):
        # An out that the values cannot go into as they are is refused and left as it
        # was: nothing is converted into a new array behind the caller's back.
        grid = veldran.Grid.gaussian(ilat=4, ilg1=9)
        want = veldran.fso(grid, *SMALL)
        out = np.zeros((2, 4, 9))
        self.assertIs(veldran.fso(grid, *SMALL, out=out), out)
        self.assertTrue((bits(out) == bits(want)).all())
        # An array of a subclass of ndarray comes back itself, not a view of it.
        for what, mine in (("masked", np.ma.zeros((2, 4, 9))),
                           ("a subclass of its own", np.zeros((2, 4, 9)).view(_Mine))):
            with self.subTest(what):
                self.assertIs(veldran.fso(grid, *SMALL, out=mine), mine)
                self.assertTrue((bits(np.asarray(mine)) == bits(want)).all())
        frozen = np.zeros((2, 4, 9))
        frozen.flags.writeable = False
        for what, bad in (("float32", np.zeros((2, 4, 9), np.float32)),
                          ("int64", np.zeros((2, 4, 9), np.int64)),
                          ("big-endian float64", np.zeros((2, 4, 9), ">f8")),
                          ("Fortran order", np.zeros((2, 4, 9), order="F")),
                          ("every other record of a larger array", np.zeros((4, 4, 9))[::2]),
                          ("read-only", frozen),
                          ("one record too few", np.zeros((1, 4, 9))),
                          ("flat", np.zeros(72)),
                          ("a list", [[[0.0] * 9] * 4] * 2)):
            with self.subTest(what):
                before = np.array(bad, copy=True)
                with self.assertRaisesRegex(ValueError, "out must be"):
                    veldran.fso(grid, *SMALL, out=bad)
                self.assertTrue((np.asarray(bad) == before).all())

    def test_arguments_that_make_no_run(self):
        grid = veldran.Grid.gaussian(ilat=4, ilg1=9)
        run = dict(day=172, gmt=0, delt=3600, nt1=6, nt3=6, nout=2)
        nan, inf = float("nan"), float("inf")
        for what, kw, error in (("nt1 and nt3 0", dict(nt1=0, nt3=0), ValueError),
                                ("nt3 negative", dict(nt3=-6), ValueError),
                                ("nt3 0 after nt1 6", dict(nt3=0), ValueError),
                                ("nout negative", dict(nout=-1), ValueError),
                                ("start negative", dict(start=-1), ValueError),
                                ("start beyond the run", dict(start=3), ValueError),
                                ("count beyond the records left", dict(start=1, count=2),
                                 ValueError),
                                ("count negative", dict(count=-1), ValueError),
                                ("start beyond 64 bits", dict(start=2 ** 63 - 1), ValueError),
                                ("DAY NaN", dict(day=nan), veldran.Unrepresentable),
                                ("GMT infinite", dict(gmt=inf), veldran.Unrepresentable),
                                ("DELT NaN", dict(delt=nan), veldran.Unrepresentable),
                                ("SOLARC -infinite", dict(solarc=-inf), veldran.Unrepresentable)):
            with self.subTest(what), warnings.catch_warnings():
                warnings.simplefilter("ignore", veldran.CardWarning)
                with self.assertRaises(error):
                    veldran.fso(grid, **dict(run, **kw))
        # nt1 has no default, the keyword form takes keywords only, and the class form
        # an Orbit only.
        for what, call in (("no nt1", lambda: veldran.fso(grid, day=172, gmt=0, delt=3600,
                                                          nt3=6, nout=2)),
                           ("the run positionally", lambda: veldran.fso(grid, 172, 0, 3600, 6, 6,
                                                                        2)),
                           ("an orbit's name in the class form",
                            lambda: veldran.fso(grid, *SMALL, orbit="legacy"))):
            with self.subTest(what), self.assertRaises(TypeError):
                call()

    def test_card_warnings(self):
        # What the program says of a card it reads all the same: DAY outside 1 to 366,
        # GMT outside 0 to 24, in its words; the values are computed all the same.
        self.assertTrue(issubclass(veldran.CardWarning, UserWarning))
        grid = veldran.Grid.gaussian(ilat=4, ilg1=9)
        run = dict(day=172, gmt=0, delt=3600, nt1=6, nt3=6, nout=2)
        for what, kw, texts in (("DAY 400", dict(day=400), ["DAY 400 is outside 1 to 366"]),
                                ("DAY 0.5", dict(day=0.5), ["DAY 0.5 is outside 1 to 366"]),
                                ("GMT 25", dict(gmt=25), ["GMT 25 is outside 0 to 24 hours"]),
                                ("DAY 367 and GMT -1", dict(day=367, gmt=-1),
                                 ["DAY 367 is outside 1 to 366", "GMT -1 is outside 0 to 24 hours"]),
                                ("DAY 366 and GMT 24", dict(day=366, gmt=24), [])):
            with self.subTest(what), warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                got = veldran.fso(grid, **dict(run, **kw))
                self.assertEqual(got.shape, (2, 4, 9))
                self.assertEqual([str(w.message) for w in caught
                                  if issubclass(w.category, veldran.CardWarning)], texts)
                c = veldran.Card(*(dict(run, **kw)[k] for k in ("day", "gmt", "delt")))
                veldran.Run(grid, c, SMALL[1])
                self.assertEqual([str(w.message) for w in caught
                                  if issubclass(w.category, veldran.CardWarning)], texts * 2)
        # A card line: what the program says of the line as it is read, of its values
        # as the run is computed; each once.
        line = card("172.", "25.", "3600.", "1", "0.").rstrip("\n") + "   7"
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            c = veldran.readcard(line)
            self.assertEqual(len(caught), 1)
            self.assertIn("past column 45", str(caught[0].message))
            veldran.fso(grid, c, SMALL[1])
        self.assertEqual([str(w.message) for w in caught][1:], ["GMT 25 is outside 0 to 24 hours"])
        with warnings.catch_warnings():
            warnings.simplefilter("error", veldran.CardWarning)
            with self.assertRaises(veldran.CardWarning):
                veldran.fso(grid, **dict(run, day=400))
        for line in ("hello", ""):
            with self.subTest(line), self.assertRaisesRegex(ValueError, "no field"):
                veldran.readcard(line)

    def test_two_python_threads_at_once(self):
        grid = veldran.Grid.gaussian(ilat=96, ilg1=193)
        run = (veldran.Card(172, 0, 1800, solarc=1361), veldran.Steps(12, 12, 8))
        alone = veldran.fso(grid, *run)
        got = [None, None]

        def call(k):
            got[k] = veldran.fso(grid, *run)

        team = [threading.Thread(target=call, args=(k,)) for k in (0, 1)]
        for t in team:
            t.start()
        for t in team:
            t.join()
        for g in got:
            self.assertTrue((bits(g) == bits(alone)).all())

    def test_quantize(self):
        # Codes of 32 bits between the extremes: each value comes back within half a
        # step of the range over 2^31 - 1; density 1 keeps the values.
        got = veldran.fso(veldran.Grid.gaussian(ilat=32, ilg1=65),
                          veldran.Card(80, 6, 3600, solarc=1361),
                          veldran.Steps(6, 6, 2))
        q = veldran.quantize(got, 2)
        self.assertEqual(q.shape, got.shape)
        step = (got.max() - got.min()) / (2.0 ** 31 - 1)
        self.assertLessEqual(np.abs(q - got).max(), step * 0.5000001)
        self.assertFalse((bits(q) == bits(got)).all())
        self.assertTrue((bits(veldran.quantize(got, 1)) == bits(got)).all())

    @unittest.skipUnless(REC2NC, "rec2nc is not built")
    def test_rsdt_dataset_is_rec2ncs_file(self):
        import xarray as xr
        what, ilg1, ilat, steps, npack, fields, kw = RUNS[1]
        with tempfile.TemporaryDirectory() as d:
            program(ilg1, ilat, steps, npack, fields, keep=d)
            subprocess.run([REC2NC, "out.fso", "out.nc", "card", "--year", "2001"], check=True,
                           cwd=d, capture_output=True)
            with xr.open_dataset(os.path.join(d, "out.nc"), use_cftime=True) as f:
                f.load()
                ds = veldran.xr.rsdt_dataset(veldran.Grid.gaussian(ilat=ilat, ilg1=ilg1),
                                             nt3=steps[1], nout=steps[2], nt1=steps[0],
                                             year=2001, **kw)
                self.assertTrue((bits(ds.rsdt.values) == bits(f.rsdt.values)).all())
                for v in ("lat", "lat_bnds", "lon", "lon_bnds", "cell_area"):
                    self.assertTrue((bits(ds[v].values) == bits(f[v].values)).all(), v)
                self.assertEqual(list(ds.time.values), list(f.time.values))
                self.assertEqual(list(ds.time_bnds.values.ravel()),
                                 list(f.time_bnds.values.ravel()))
                for v in ("rsdt", "time", "lat", "lon", "cell_area"):
                    self.assertEqual(ds[v].attrs, f[v].attrs, v)
                for k, value in ds.attrs.items():
                    if k not in ("source", "history", "veldran_card", "veldran_steps"):
                        self.assertEqual(value, f.attrs[k], k)
                # The class form: the same dataset.
                self.assertTrue(ds.rsdt.equals(veldran.xr.rsdt(
                    veldran.Grid.gaussian(ilat=ilat, ilg1=ilg1), cardof(kw), veldran.Steps(*steps),
                    year=2001)))

    def test_dask_chunks_on_a_cluster_of_two_processes(self):
        try:
            from distributed import Client, LocalCluster
        except ImportError:
            self.skipTest("dask.distributed is missing")
        what, ilg1, ilat, steps, npack, fields, kw = RUNS[1]
        grid = veldran.Grid.gaussian(ilat=ilat, ilg1=ilg1)
        whole = veldran.xr.rsdt(grid, nt3=12, nout=6, nt1=12, **kw)
        lazy = veldran.xr.rsdt(grid, nt3=12, nout=6, nt1=12, chunks={"time": 4}, **kw)
        self.assertEqual(lazy.chunks[0], (4, 2))
        with LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                          dashboard_address=None) as cluster, Client(cluster):
            got = lazy.compute()
        self.assertTrue((bits(got.values) == bits(whole.values)).all())
        self.assertEqual(list(got.time.values), list(whole.time.values))

    def test_rsdt_like_on_a_datasets_own_axes(self):
        import xarray as xr
        # A dataset made from a run: its own values, bit for bit, whichever way its
        # latitudes run and wherever its longitudes start.
        what, ilg1, ilat, steps, npack, fields, kw = RUNS[0]
        ds = veldran.xr.rsdt_dataset(veldran.Grid.gaussian(ilat=ilat, ilg1=ilg1), nt3=steps[1],
                                     nout=steps[2], nt1=steps[0], **kw)
        turned = ds.assign_coords(lon=(ds.lon + 180) % 360 - 180).sortby("lon").sortby(
            "lat", ascending=False)
        for d in (ds, turned):
            like = veldran.xr.rsdt_like(d, kw["delt"], solarc=kw["solarc"])
            self.assertTrue((bits(like.values) == bits(d.rsdt.values)).all())
            self.assertEqual(like.dims, d.rsdt.dims)
        self.assertEqual(like.attrs["units"], "W m-2")
        self.assertEqual(like.attrs["solar_constant"], 1370.0)

        # A regular grid with its poles and numpy times: two days of hourly steps,
        # then half a day, each part a run whose card is its first record's end.
        lat, lon = np.arange(-90.0, 91.0, 30.0), np.arange(0.0, 360.0, 30.0)
        ends = np.array(["2001-01-02", "2001-01-03", "2001-01-03T12"], dtype="datetime64[s]")
        starts = np.array(["2001-01-01", "2001-01-02", "2001-01-03"], dtype="datetime64[s]")
        d = xr.Dataset({"time_bnds": (("time", "bnds"), np.stack([starts, ends], axis=1))},
                       coords={"time": ends, "lat": lat, "lon": lon})
        d.time.attrs["bounds"] = "time_bnds"
        like = veldran.xr.rsdt_like(d, 3600, solarc=1361)
        grid = veldran.Grid.latitudes(lat, ilg1=13)
        days = veldran.fso(grid, day=2, gmt=0, delt=3600, nt1=24, nt3=24, nout=2, solarc=1361)
        half = veldran.fso(grid, day=3, gmt=12, delt=3600, nt1=12, nt3=12, nout=1, solarc=1361)
        want = np.concatenate([days, half])[:, :, :-1]
        self.assertTrue((bits(like.values) == bits(want)).all())

        for bad, why in ((d.drop_vars("time_bnds"), "no bounds"),
                         (d.assign_coords(lon=lon + 1.0), "start at"),
                         (d.assign_coords(lon=lon * 0.9), "evenly spaced")):
            with self.assertRaisesRegex(ValueError, why):
                veldran.xr.rsdt_like(bad, 3600)
        with self.assertRaisesRegex(ValueError, "whole number of steps"):
            veldran.xr.rsdt_like(d, 7 * 3600)

    def test_grid_sizes_are_keywords(self):
        # The grid tool takes ILG1 ILAT, the grids took ilat, ilg1: a positional call
        # is refused with the keyword form, whichever of the sizes it gives so.
        lat = np.linspace(-90.0, 90.0, 5)
        for what, call, form in (
                ("both sizes", lambda: veldran.Grid.gaussian(96, 193), "Grid.gaussian(ilat="),
                ("swapped", lambda: veldran.Grid.gaussian(193, 96), "Grid.gaussian(ilat="),
                ("ilat alone", lambda: veldran.Grid.gaussian(96, ilg1=193), "Grid.gaussian(ilat="),
                ("ilg1 of latitudes", lambda: veldran.Grid.latitudes(lat, 9),
                 "Grid.latitudes(lat_deg, ilg1=")):
            with self.subTest(what), self.assertRaises(TypeError) as e:
                call()
            self.assertIn(form, str(e.exception))
        g = veldran.Grid.gaussian(ilg1=9, ilat=4)
        self.assertEqual((g.ilat, g.ilg1, len(g.lon)), (4, 9, 9))
        for latitudes in (lat, list(lat)):
            g = veldran.Grid.latitudes(latitudes, ilg1=9)
            self.assertEqual((g.ilat, g.ilg1), (5, 9))

    def test_drop_repeated(self):
        # A view without the last column of fso's records, of the caller's class; with
        # the grid, only an array of its ilg1 columns.
        grid = veldran.Grid.gaussian(ilat=4, ilg1=9)
        whole = veldran.fso(grid, *SMALL)
        for values in (whole, whole[0], whole.view(_Mine), veldran.quantize(whole, 4)):
            with self.subTest(type(values).__name__, shape=values.shape):
                cut = veldran.cf.drop_repeated(values, grid)
                self.assertIs(type(cut), type(values))
                self.assertEqual(cut.shape, values.shape[:-1] + (8,))
                self.assertTrue(np.shares_memory(cut, values))
                self.assertTrue((bits(cut) == bits(values[..., :8])).all())
        # The columns left are those of the CF longitudes; without a grid, any row.
        self.assertEqual(veldran.cf.drop_repeated(whole).shape[-1],
                         len(veldran.cf.axes(grid).lon))
        for what, values, g, error in (("a second time", whole[..., :8], grid, ValueError),
                                       ("rows, not points", whole[..., 0], grid, ValueError),
                                       ("one column", np.zeros((4, 1)), None, ValueError),
                                       ("a scalar array", np.ones(()), None, ValueError),
                                       ("a list", [[1.0, 2.0]], None, TypeError)):
            with self.subTest(what), self.assertRaises(error):
                veldran.cf.drop_repeated(values, g)

    def test_errors(self):
        grid = veldran.Grid.gaussian(ilat=4, ilg1=9)
        with self.assertRaises(veldran.Refused) as e:
            veldran.fso(grid, SMALL[0], veldran.Steps(6, 12, 2))
        self.assertEqual(e.exception.code, -3)
        self.assertIsInstance(e.exception, ValueError)
        for delt in (86400, 0, -5, 0.4):
            with self.subTest(delt=delt), self.assertRaises(veldran.Refused) as e:
                veldran.fso(grid, veldran.Card(172, 0, delt), SMALL[1])
            self.assertEqual(e.exception.code, -1)
            self.assertEqual(str(e.exception), "DELT outside 1 to 86399 seconds")
        with self.assertRaises(veldran.Refused) as e:
            veldran.Grid.gaussian(ilat=1, ilg1=9)
        self.assertEqual(e.exception.code, -5)
        with self.assertRaises(OverflowError):
            veldran.fso(grid, veldran.Card(172, 1e300, 3600), SMALL[1])
        with self.assertRaises(veldran.Unrepresentable):
            veldran.sun(1e19)
        with self.assertRaises(ValueError):
            veldran.readcard("           17x.   0.     3600.    1")
        self.assertEqual(veldran.sun(172).month, 6)
        # The period of the report: from the first interval's start to the last's end.
        p = veldran.period(*SMALL)
        self.assertEqual((p.day0, p.gmt0, p.day1, p.gmt1, p.warning, p.nout),
                         (171.0, 18.0, 172.0, 6.0, True, 2))
        with self.assertRaises(veldran.Refused):
            veldran.period(SMALL[0], veldran.Steps(6, 0, 2))
        with self.assertRaisesRegex(ValueError, "one-dimensional"):
            veldran.Grid.latitudes(np.zeros((2, 3)), ilg1=9)
        # What no real holds where the program traps, and a card field beyond ASCII:
        # Unrepresentable, with a message.
        for what, call in (("SOLARC 1.7E308", lambda: veldran.fso(
                               grid, veldran.Card(2, 12, 3600, solarc=1.7e308), SMALL[1])),
                           ("quantize at the ends of the reals",
                            lambda: veldran.quantize(np.array([-1.7e308, 0.0, 1.7e308]), 2)),
                           ("a card field beyond ASCII",
                            lambda: veldran.readcard("          123.\u00e9  0.     3600.    1"))):
            with self.subTest(what), self.assertRaises(veldran.Unrepresentable) as e:
                call()
            self.assertTrue(str(e.exception).strip())

    def test_ctrl_c_ends_a_long_call(self):
        # Between records, between batches of steps within a record, and while the
        # clock is moved on to the first record: a run that would take hours ends with
        # KeyboardInterrupt when SIGINT comes, on one thread and on two.
        for what, call in (("many records", "Steps(1440, 1440, 100000)"),
                           ("one record of 10^9 steps", "Steps(10 ** 9, 10 ** 9, 1)"),
                           ("two such records on two threads",
                            "Steps(10 ** 9, 10 ** 9, 2), threads=2"),
                           ("a record whose clock is moved on 10^13 steps first",
                            "Steps(10 ** 9, 10 ** 9, 10 ** 4 + 1), start=10 ** 4")):
            with self.subTest(what):
                script = ("import veldran; g = veldran.Grid.gaussian(ilat=96, ilg1=193); "
                          "print('go', flush=True); "
                          "veldran.fso(g, veldran.Card(1, 0, 60, solarc=1361), veldran.%s)"
                          % call)
                p = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
                try:
                    self.assertEqual(p.stdout.readline().strip(), "go")
                    time.sleep(0.5)  # into the call
                    p.send_signal(signal.SIGINT)
                    _, err = p.communicate(timeout=60)
                finally:
                    p.kill()
                    p.wait()
                self.assertIn("KeyboardInterrupt", err)
                self.assertNotEqual(p.returncode, 0)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
