"""scripts/quicklook: the arrays it draws hold physical facts, and both pictures are
written at their size. Arguments: the veldran, mkgrid and rec2nc programs.
Exits 77 (skipped) when Debian's xarray or matplotlib is missing."""
import importlib.machinery
import importlib.util
import os
import struct
import subprocess
import sys
import tempfile
import unittest

try:
    import matplotlib  # noqa: F401
    import xarray  # noqa: F401
except ImportError as e:
    print(f"skipped: {e}")
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "scripts", "quicklook")
VELDRAN, MKGRID, REC2NC = sys.argv[1:4]
loader = importlib.machinery.SourceFileLoader("quicklook", SCRIPT)
spec = importlib.util.spec_from_loader("quicklook", loader)
quicklook = importlib.util.module_from_spec(spec)
loader.exec_module(quicklook)


class Quicklook(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        d = cls.dir.name
        run = lambda *a: subprocess.run(a, cwd=d, check=True, capture_output=True)  # noqa: E731
        # Day 172 (21 June) from 00 UTC, records every six hours on a 65 x 48 grid.
        run(MKGRID, "in.grd", "65", "48", "4", "12", "12", "2")
        with open(os.path.join(d, "card"), "w") as f:
            f.write("           172.   6.     1800.    1   1361.\n")
        run(VELDRAN, "in.grd", "out.fso", "card")
        run(REC2NC, "out.fso", "june.nc", "card")
        cls.nc = os.path.join(d, "june.nc")
        cls.ds = quicklook.xr.open_dataset(cls.nc, use_cftime=True)

    @classmethod
    def tearDownClass(cls):
        cls.ds.close()
        cls.dir.cleanup()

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
        self.assertTrue(str(self.ds.time.values[1]).startswith("0001-06-21 12:00:00"))

    def test_zonal_mean_against_time(self):
        z = quicklook.zonaltime(self.ds)
        self.assertEqual(z.dims, ("time", "lat"))
        self.assertEqual(z.shape, (4, 48))
        # The zonal mean of a quarter day hardly depends on the time of day.
        self.assertLess(float(abs(z.isel(time=0) - z.isel(time=2)).max()), 0.02 * float(z.max()))

    def test_both_pictures_at_their_size(self):
        prefix = os.path.join(self.dir.name, "pic")
        out = subprocess.run([sys.executable, SCRIPT, self.nc, "--record", "1", "--out", prefix],
                             check=True, capture_output=True, text=True).stdout.split()
        self.assertEqual(out, [prefix + "_map.png", prefix + "_zonal_time.png"])
        for path in out:
            with open(path, "rb") as f:
                head = f.read(24)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">II", head[16:24]), (900, 450))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
