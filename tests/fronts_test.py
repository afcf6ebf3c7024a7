"""One run, four fronts: the same runs through C++, C, Fortran and Python give the
same bits, slices and record-by-record runs included, and on the program's grid and
orbit the program's own values (density 0).

Arguments: veldran, mkgrid, and the front programs fronts_cpp, fronts_c, fronts_f
(the last "" without gfortran); PYTHONPATH holds the package (without it the Python
front is left out and said so)."""
import os
import subprocess
import sys
import tempfile
import unittest

try:
    import numpy as np
except ImportError:
    print("skipped: numpy is not installed for this Python")
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from recfile import card, records  # noqa: E402

VELDRAN, MKGRID, FRONT_CPP, FRONT_C, FRONT_F = (sys.argv[1:6] + [""] * 5)[:5]
try:
    import veldran
except ImportError:
    veldran = None

# The card and steps of every case: six-hourly means of 30-minute steps from DAY
# 300.5 (a fractional day), four records.
CARD = dict(day=300.5, gmt=6.0, delt=1800.0, incday=1, solarc=1361.0)
STEPS = dict(nt1=12, nt3=12, nout=4)
GRIDS = [
    ("the program's grid", "gauss", 96, 193),
    ("a regular grid with poles", "regular", 19, 37),
    ("the regular grid as a set of points", "points", 19, 37),
    ("a 2560-row Gaussian grid", "gauss", 2560, 5),
]
ORBITS = [
    ("legacy", dict()),
    ("elements", dict(eccentricity=0.034, obliquity=22.1, perihelion=90.0)),
    ("almanac", dict(year=2000, calendar=1)),
]
# Whole run, a slice of two records from record 1, and one record at a time.
MODES = [("fso", 0, -1), ("fso", 1, 2), ("run", 0, -1)]
# What the records hold and how they average: the program's, and two of the others.
QUANTITIES = ["fso", "cosz", "lit_fraction"]
MEANS = ["step", "continuous"]
WAYS = [("fso", "step"), ("cosz", "continuous"), ("lit_fraction", "continuous")]


def args(grid, orbit, mode, way, out):
    _, kind, ilat, ilg1 = grid
    name, el = orbit
    m, k0, count = mode
    quantity, mean = way
    return [kind, ilat, ilg1, CARD["day"], CARD["gmt"], CARD["delt"], CARD["incday"],
            CARD["solarc"], STEPS["nt1"], STEPS["nt3"], STEPS["nout"], name,
            el.get("eccentricity", 0.0), el.get("obliquity", 0.0), el.get("perihelion", 0.0),
            el.get("year", 1), el.get("calendar", 0), m, k0, count,
            QUANTITIES.index(quantity), MEANS.index(mean), out]


def native(exe, grid, orbit, mode, way, d):
    out = os.path.join(d, "out")
    p = subprocess.run([exe] + [str(a) for a in args(grid, orbit, mode, way, out)],
                       capture_output=True, text=True)
    if p.returncode != 0:
        raise AssertionError(f"{os.path.basename(exe)}: status {p.returncode}: {p.stderr}")
    return np.fromfile(out, dtype=np.float64)


def python(grid, orbit, mode, way):
    _, kind, ilat, ilg1 = grid
    name, el = orbit
    m, k0, count = mode
    quantity, mean = way
    lat = [-90.0 + 180.0 * j / (ilat - 1) for j in range(ilat)]
    if kind == "gauss":
        g = veldran.Grid.gaussian(ilat=ilat, ilg1=ilg1)
    elif kind == "points":
        g = veldran.point_grid([la for la in lat for i in range(ilg1)],
                               [360.0 * i / (ilg1 - 1) for la in lat for i in range(ilg1)])
    else:
        g = veldran.Grid.latitudes(lat, ilg1=ilg1)
    c = veldran.Card(CARD["day"], CARD["gmt"], CARD["delt"], CARD["incday"], CARD["solarc"])
    s = veldran.Steps(STEPS["nt1"], STEPS["nt3"], STEPS["nout"])
    o = {"legacy": lambda: veldran.Orbit.legacy,
         "elements": lambda: veldran.Orbit.elements(el["eccentricity"], el["obliquity"],
                                                    el["perihelion"]),
         "almanac": lambda: veldran.Orbit.almanac(
             el["year"], veldran.Calendar.proleptic_gregorian)}[name]()
    if m == "run":
        return np.array(list(veldran.Run(g, c, s, orbit=o, quantity=quantity,
                                         mean=mean))).ravel()
    return veldran.fso(g, c, s, start=k0, count=None if count < 0 else count, orbit=o,
                       quantity=quantity, mean=mean).ravel()


def program(ilat, ilg1):
    """The program's density 0 records of the run on its Gaussian grid."""
    with tempfile.TemporaryDirectory() as d:
        n, nt1, nt3 = STEPS["nout"], STEPS["nt1"], STEPS["nt3"]
        subprocess.run([MKGRID, "in.grd", str(ilg1), str(ilat), str(n), str(nt1), str(nt3), "0"],
                       check=True, cwd=d, capture_output=True)
        with open(os.path.join(d, "card"), "w") as f:
            f.write(card(str(CARD["day"]), str(CARD["gmt"]), str(CARD["delt"]),
                         str(CARD["incday"]), str(CARD["solarc"])))
        subprocess.run([VELDRAN, "in.grd", "out.fso", "card"], check=True, cwd=d,
                       capture_output=True)
        return np.array(records(os.path.join(d, "out.fso"))).ravel()


class Fronts(unittest.TestCase):
    def test_same_bits_in_every_front(self):
        fronts = [(n, e) for n, e in (("C++", FRONT_CPP), ("C", FRONT_C), ("Fortran", FRONT_F))
                  if e]
        if not FRONT_F:
            print("the Fortran front is left out: no gfortran")
        if veldran is None:
            print("the Python front is left out: the package is not built")
        self.assertIn("C++", dict(fronts))
        with tempfile.TemporaryDirectory() as d:
            for grid in GRIDS:
                _, _, ilat, ilg1 = grid
                n = ilat * ilg1
                for orbit, way in ((o, w) for o in ORBITS for w in WAYS):
                    whole = None
                    for mode in MODES:
                        with self.subTest(grid=grid[0], orbit=orbit[0], mode=mode, way=way):
                            got = {name: native(exe, grid, orbit, mode, way, d)
                                   for name, exe in fronts}
                            if veldran is not None:
                                got["Python"] = python(grid, orbit, mode, way)
                            ref = got["C++"]
                            records = STEPS["nout"] if mode[2] < 0 else mode[2]
                            self.assertEqual(ref.size, records * n)
                            for name, v in got.items():
                                self.assertTrue(np.array_equal(v.view(np.uint64),
                                                               ref.view(np.uint64)), name)
                            if whole is None:
                                whole = ref
                            else:
                                k0 = mode[1]
                                self.assertTrue(np.array_equal(
                                    ref.view(np.uint64),
                                    whole[k0 * n:(k0 + records) * n].view(np.uint64)))
                    if (grid[0] == "the program's grid" and orbit[0] == "legacy"
                            and way == WAYS[0]):
                        self.assertTrue(np.array_equal(program(ilat, ilg1).view(np.uint64),
                                                       whole.view(np.uint64)))

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
