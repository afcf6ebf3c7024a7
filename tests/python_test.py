"""The Python package veldran against runs of the program: the same values bit for
bit in every slice, output array and number of threads, from two Python threads
at once; fso_card, quantize, the Sun; the errors as Python exceptions; Ctrl-C ends
a long call. Arguments: the programs veldran and mkgrid; PYTHONPATH holds the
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

# Runs: grid, steps of the input records (first, increment, count), density, card
# fields, and the same as keywords of fso.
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


class Package(unittest.TestCase):
    def test_the_programs_values(self):
        for what, ilg1, ilat, steps, npack, fields, kw in RUNS:
            with self.subTest(what):
                want = program(ilg1, ilat, steps, npack, fields)
                grid = veldran.gaussian_grid(ilat, ilg1)
                got = veldran.fso(grid, nt3=steps[1], nout=steps[2], nt1=steps[0], **kw)
                self.assertEqual(got.shape, (steps[2], ilat, ilg1))
                self.assertTrue((bits(got) == bits(want)).all())
                line = card(*fields).rstrip("\n")
                self.assertTrue((bits(veldran.fso_card(grid, line, steps[0], steps[1], steps[2]))
                                 == bits(want)).all())

    def test_slices_out_and_threads(self):
        what, ilg1, ilat, steps, npack, fields, kw = RUNS[1]
        grid = veldran.gaussian_grid(ilat, ilg1)
        whole = veldran.fso(grid, nt3=12, nout=6, nt1=12, **kw)
        part = veldran.fso(grid, nt3=12, nout=2, nt1=12, start=3, **kw)
        self.assertTrue((bits(part) == bits(whole[3:5])).all())
        out = np.empty((6, ilat, ilg1))
        self.assertIs(veldran.fso(grid, nt3=12, nout=6, nt1=12, out=out, **kw), out)
        self.assertTrue((bits(out) == bits(whole)).all())
        for threads in (2, 3, 200):
            t = veldran.fso(grid, nt3=12, nout=6, nt1=12, threads=threads, **kw)
            self.assertTrue((bits(t) == bits(whole)).all(), threads)
        with self.assertRaises(ValueError):
            veldran.fso(grid, nt3=12, nout=6, nt1=12, out=np.empty((5, ilat, ilg1)), **kw)

    def test_out_is_the_callers_array_or_refused(self):
        # An out that the values cannot go into as they are is refused and left as it
        # was: nothing is converted into a new array behind the caller's back.
        grid = veldran.gaussian_grid(4, 9)
        want = veldran.fso(grid, 172, 0, 3600, 6, 2)
        out = np.zeros((2, 4, 9))
        self.assertIs(veldran.fso(grid, 172, 0, 3600, 6, 2, out=out), out)
        self.assertTrue((bits(out) == bits(want)).all())
        # An array of a subclass of ndarray comes back itself, not a view of it.
        for what, mine in (("masked", np.ma.zeros((2, 4, 9))),
                           ("a subclass of its own", np.zeros((2, 4, 9)).view(_Mine))):
            with self.subTest(what):
                self.assertIs(veldran.fso(grid, 172, 0, 3600, 6, 2, out=mine), mine)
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
                    veldran.fso(grid, 172, 0, 3600, 6, 2, out=bad)
                self.assertTrue((np.asarray(bad) == before).all())

    def test_arguments_that_make_no_run(self):
        grid = veldran.gaussian_grid(4, 9)
        run = dict(day=172, gmt=0, delt=3600, nt3=6, nout=2)
        nan, inf = float("nan"), float("inf")
        for what, kw, error in (("nt3 0", dict(nt3=0), ValueError),
                                ("nt3 negative", dict(nt3=-6), ValueError),
                                ("nt3 0 after nt1 6", dict(nt3=0, nt1=6), ValueError),
                                ("nout negative", dict(nout=-1), ValueError),
                                ("start negative", dict(start=-1), ValueError),
                                ("start + nout beyond 64 bits", dict(start=2 ** 63 - 1),
                                 ValueError),
                                ("DAY NaN", dict(day=nan), veldran.Unrepresentable),
                                ("GMT infinite", dict(gmt=inf), veldran.Unrepresentable),
                                ("DELT NaN", dict(delt=nan), veldran.Unrepresentable),
                                ("SOLARC -infinite", dict(solarc=-inf), veldran.Unrepresentable)):
            with self.subTest(what), warnings.catch_warnings():
                warnings.simplefilter("ignore", veldran.CardWarning)
                with self.assertRaises(error):
                    veldran.fso(grid, **dict(run, **kw))

    def test_card_warnings(self):
        # What the program says of a card it reads all the same: DAY outside 1 to 366,
        # GMT outside 0 to 24, in its words; the values are computed all the same.
        self.assertTrue(issubclass(veldran.CardWarning, UserWarning))
        grid = veldran.gaussian_grid(4, 9)
        run = dict(day=172, gmt=0, delt=3600, nt3=6, nout=2)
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
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            veldran.fso_card(grid, card("172.", "25.", "3600.", "1", "0.").rstrip("\n"), 6, 6, 2)
        self.assertEqual([str(w.message) for w in caught], ["GMT 25 is outside 0 to 24 hours"])
        with warnings.catch_warnings():
            warnings.simplefilter("error", veldran.CardWarning)
            with self.assertRaises(veldran.CardWarning):
                veldran.fso(grid, **dict(run, day=400))
        for line in ("hello", ""):
            with self.subTest(line), self.assertRaisesRegex(ValueError, "no field"):
                veldran.fso_card(grid, line, 6, 6, 2)

    def test_two_python_threads_at_once(self):
        grid = veldran.gaussian_grid(96, 193)
        alone = veldran.fso(grid, 172, 0, 1800, 12, 8, solarc=1361)
        got = [None, None]

        def call(k):
            got[k] = veldran.fso(grid, 172, 0, 1800, 12, 8, solarc=1361)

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
        got = veldran.fso(veldran.gaussian_grid(32, 65), 80, 6, 3600, 6, 2, solarc=1361)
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
                ds = veldran.xr.rsdt_dataset(veldran.gaussian_grid(ilat, ilg1), nt3=steps[1],
                                             nout=steps[2], nt1=steps[0], year=2001, **kw)
                self.assertTrue((bits(ds.rsdt.values) == bits(f.rsdt.values)).all())
                for v in ("lat", "lat_bnds", "lon", "lon_bnds", "cell_area"):
                    self.assertTrue((bits(ds[v].values) == bits(f[v].values)).all(), v)
                self.assertEqual(list(ds.time.values), list(f.time.values))
                self.assertEqual(list(ds.time_bnds.values.ravel()),
                                 list(f.time_bnds.values.ravel()))
                for v in ("rsdt", "time", "lat", "lon", "cell_area"):
                    self.assertEqual(ds[v].attrs, f[v].attrs, v)
                for k, value in ds.attrs.items():
                    if k not in ("source", "history"):
                        self.assertEqual(value, f.attrs[k], k)
                self.assertTrue(ds.rsdt.equals(veldran.xr.rsdt(
                    veldran.gaussian_grid(ilat, ilg1), nt3=steps[1], nout=steps[2], nt1=steps[0],
                    year=2001, **kw)))

    def test_dask_chunks_on_a_cluster_of_two_processes(self):
        try:
            from distributed import Client, LocalCluster
        except ImportError:
            self.skipTest("dask.distributed is missing")
        what, ilg1, ilat, steps, npack, fields, kw = RUNS[1]
        grid = veldran.gaussian_grid(ilat, ilg1)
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
        ds = veldran.xr.rsdt_dataset(veldran.gaussian_grid(ilat, ilg1), nt3=steps[1],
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
        grid = veldran.latitude_grid(lat, 13)
        days = veldran.fso(grid, day=2, gmt=0, delt=3600, nt3=24, nout=2, solarc=1361)
        half = veldran.fso(grid, day=3, gmt=12, delt=3600, nt3=12, nout=1, solarc=1361)
        want = np.concatenate([days, half])[:, :, :-1]
        self.assertTrue((bits(like.values) == bits(want)).all())

        for bad, why in ((d.drop_vars("time_bnds"), "no bounds"),
                         (d.assign_coords(lon=lon + 1.0), "start at"),
                         (d.assign_coords(lon=lon * 0.9), "evenly spaced")):
            with self.assertRaisesRegex(ValueError, why):
                veldran.xr.rsdt_like(bad, 3600)
        with self.assertRaisesRegex(ValueError, "whole number of steps"):
            veldran.xr.rsdt_like(d, 7 * 3600)

    def test_errors(self):
        grid = veldran.gaussian_grid(4, 9)
        with self.assertRaises(veldran.Refused) as e:
            veldran.fso(grid, 172, 0, 3600, 12, 2, nt1=6)
        self.assertEqual(e.exception.code, -3)
        self.assertIsInstance(e.exception, ValueError)
        for delt in (86400, 0, -5, 0.4):
            with self.subTest(delt=delt), self.assertRaises(veldran.Refused) as e:
                veldran.fso(grid, 172, 0, delt, 6, 2)
            self.assertEqual(e.exception.code, -1)
            self.assertEqual(str(e.exception), "DELT outside 1 to 86399 seconds")
        with self.assertRaises(veldran.Refused) as e:
            veldran.gaussian_grid(1, 9)
        self.assertEqual(e.exception.code, -5)
        with self.assertRaises(OverflowError):
            veldran.fso(grid, 172, 1e300, 3600, 6, 2)
        with self.assertRaises(veldran.Unrepresentable):
            veldran.sun(1e19)
        with self.assertRaises(ValueError):
            veldran.fso_card(grid, "           17x.   0.     3600.    1", 6, 6, 2)
        self.assertEqual(veldran.sun(172).month, 6)
        with self.assertRaisesRegex(ValueError, "one-dimensional"):
            veldran.latitude_grid(np.zeros((2, 3)), 9)
        # What no real holds where the program traps, and a card field beyond ASCII:
        # Unrepresentable, with a message.
        for what, call in (("SOLARC 1.7E308", lambda: veldran.fso(grid, 2, 12, 3600, 6, 2,
                                                                   solarc=1.7e308)),
                           ("quantize at the ends of the reals",
                            lambda: veldran.quantize(np.array([-1.7e308, 0.0, 1.7e308]), 2)),
                           ("a card field beyond ASCII",
                            lambda: veldran.read_card("          123.\u00e9  0.     3600.    1"))):
            with self.subTest(what), self.assertRaises(veldran.Unrepresentable) as e:
                call()
            self.assertTrue(str(e.exception).strip())

    def test_ctrl_c_ends_a_long_call(self):
        # Between records, between batches of steps within a record, and while the
        # clock is moved on to the first record: a run that would take hours ends with
        # KeyboardInterrupt when SIGINT comes, on one thread and on two.
        for what, call in (("many records", "1440, 100000"),
                           ("one record of 10^9 steps", "10 ** 9, 1"),
                           ("two such records on two threads", "10 ** 9, 2, threads=2"),
                           ("a record whose clock is moved on 10^13 steps first",
                            "10 ** 9, 1, start=10 ** 4")):
            with self.subTest(what):
                script = ("import veldran; g = veldran.gaussian_grid(96, 193); "
                          "print('go', flush=True); "
                          "veldran.fso(g, 1, 0, 60, %s, solarc=1361)" % call)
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
