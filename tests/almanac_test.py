"""The orbits of the Python package: the almanac's Sun against ERFA's (the IAU's
standard routines) over a year, hour by hour; interval means on the almanac's orbit
against means of ERFA's Sun with the same model steps; orbital elements of a past
climate moving the seasons the way the orbit says; the names of orbits a
convenience that builds the same Orbit. PYTHONPATH holds the package."""
import sys
import unittest

try:
    import erfa
    import numpy as np
    import veldran
    import veldran.xr
except ImportError as e:
    print("skipped: %s" % e)
    sys.exit(77)

DJM0 = 2400000.5
MJD2000 = 51544.0  # 2000-01-01 00:00
TT_UTC = 69.184  # seconds, 1999 to 2005 (32 leap seconds + 32.184): 0.0008 degrees of Sun
C_AU_DAY = 173.1446326846693  # the speed of light, au a day


def erfa_sun(mjd):
    """ERFA's apparent Sun at the UTC instants mjd: declination (degrees), equation of
    time (seconds: apparent minus mean solar time) and distance (au)."""
    mjd = np.asarray(mjd, dtype="float64")
    tt = mjd + TT_UTC / 86400.0
    pvh, pvb = erfa.epv00(DJM0, tt)
    s = -pvh["p"]  # the Sun from the Earth, au, ICRS axes
    r = np.linalg.norm(s, axis=-1)
    v = pvb["v"] / C_AU_DAY
    bm1 = np.sqrt(1.0 - np.sum(v * v, axis=-1))
    p = erfa.ab(s / r[:, None], v, r, bm1)  # with the aberration of light
    p = np.einsum("nij,nj->ni", erfa.pnm06a(DJM0, tt), p)  # true equator and equinox
    ra, dec = erfa.c2s(p)
    gast = erfa.gst06a(DJM0, mjd, DJM0, tt)
    # Apparent solar time is the Sun's hour angle + 12 h; the mean, UT.
    e = (gast - ra + np.pi) - 2.0 * np.pi * np.mod(mjd, 1.0)
    e = np.mod(e + np.pi, 2.0 * np.pi) - np.pi
    return np.degrees(dec), e * 86400.0 / (2.0 * np.pi), r


def means(lat, ilg1, dec, eqt, rrsq, gmt, nt3, solarc):
    """The interval means of the flux formula, step by step, from the Sun of each step
    (declination in degrees, equation of time in hours, distance factor) and its GMT."""
    pi = 3.141592654
    lon = np.arange(ilg1) * ((pi + pi) / (ilg1 - 1))
    sinl, cosl = np.sin(np.radians(lat))[:, None], np.cos(np.radians(lat))[:, None]
    sind, cosd = np.sin(np.radians(dec)), np.cos(np.radians(dec))
    out = np.zeros((len(gmt) // nt3, len(lat), ilg1))
    for s in range(len(gmt)):
        cosh = -np.cos((pi + pi) / 24.0 * (gmt[s] + eqt[s]) + lon)
        cosz = sinl * sind[s] + (cosl * cosd[s]) * cosh
        out[s // nt3] += solarc * rrsq[s] * np.where(cosz <= 0.001, 0.0, cosz)
    return out / nt3


class Almanac(unittest.TestCase):
    def test_the_sun_of_2000_against_erfa(self):
        days = np.arange(1.0, 367.0, 1.0 / 24.0)  # hourly through 2000 (366 days)
        orbit = veldran.Orbit.almanac(2000, veldran.Calendar.proleptic_gregorian)
        suns = [veldran.sun(d, orbit) for d in days]
        dec, eot, r = erfa_sun(MJD2000 + days - 1.0)
        mine = np.degrees(np.arcsin([s.sind for s in suns]))
        self.assertLess(np.abs(mine - dec).max(), 0.01)
        self.assertLess(np.abs(np.array([s.eqtime for s in suns]) * 3600.0 - eot).max(), 3.0)
        dist = np.array([s.rrsq for s in suns]) ** -0.5
        self.assertLess(np.abs(dist / r - 1.0).max(), 2e-4)
        # The legacy orbit, its Sun moved at midnight, is off by tenths of a degree.
        legacy = np.degrees(np.arcsin([veldran.sun(np.floor(d)).sind for d in days]))
        self.assertGreater(np.abs(legacy - dec).max(), 0.3)

    def test_six_hourly_means_against_erfas_sun(self):
        grid = veldran.Grid.gaussian(ilat=32, ilg1=65)
        delt, nt3, nout = 1800, 12, 4 * 366
        card, steps = veldran.Card(1, 6, delt, solarc=1361), veldran.Steps(nt3, nt3, nout)
        got = veldran.fso(grid, card, steps,
                          orbit=veldran.Orbit.almanac(2000, veldran.Calendar.proleptic_gregorian))
        seconds = 6 * 3600.0 + delt * np.arange(1 - nt3, nout * nt3 - nt3 + 1)  # each step
        dec, eot, r = erfa_sun(MJD2000 + seconds / 86400.0)
        want = means(grid.lat, 65, dec, eot / 3600.0, r ** -2.0,
                     np.mod(seconds, 86400.0) / 3600.0, nt3, 1361.0)
        rms = np.sqrt(np.mean((got - want) ** 2))
        self.assertLess(rms, 0.1)
        legacy = veldran.fso(grid, card, steps)
        self.assertGreater(np.sqrt(np.mean((legacy - want) ** 2)), 10 * rms)

    def test_a_past_climate_moves_the_seasons(self):
        # Perihelion in northern summer, a smaller tilt (the orbit of about 10,000
        # years ago): brighter northern summers, darker southern ones, less sunshine
        # at the poles over the year, the same global mean (the distance factor's mean
        # over a year is 1 on every orbit of elements).
        grid = veldran.Grid.gaussian(ilat=32, ilg1=65)
        past = veldran.Orbit.elements(eccentricity=0.0187, obliquity=22.95, perihelion=90.0)
        days = (veldran.Card(1, 0, 1800, solarc=1361), veldran.Steps(48, 48, 365))
        now = veldran.fso(grid, *days)[:, :, :-1].mean(axis=2)  # daily zonal means
        then = veldran.fso(grid, *days, orbit=past)[:, :, :-1].mean(axis=2)
        north = np.argmin(np.abs(grid.lat - 65.0))
        south = np.argmin(np.abs(grid.lat + 65.0))
        june, december = 171, 354  # records ending on days 172 and 355
        self.assertGreater(then[june, north] - now[june, north], 20.0)
        self.assertLess(then[december, south] - now[december, south], -20.0)
        self.assertLess(then[:, -1].mean() - now[:, -1].mean(), -2.0)
        self.assertLess(then[:, 0].mean() - now[:, 0].mean(), -2.0)
        w = np.asarray(grid.weights)
        self.assertAlmostEqual((then.mean(axis=0) * w).sum() / w.sum(),
                               (now.mean(axis=0) * w).sum() / w.sum(), delta=0.1)

    def test_datasets_record_the_orbit(self):
        grid = veldran.Grid.gaussian(ilat=4, ilg1=9)
        run = dict(day=60, gmt=0, delt=3600, nt1=24, nt3=24, nout=2, solarc=1361)
        orbit = veldran.Orbit.almanac(2004, veldran.Calendar.proleptic_gregorian)
        ds = veldran.xr.rsdt_dataset(grid, year=2004, orbit="almanac",
                                     calendar="proleptic_gregorian", **run)
        self.assertTrue(ds.attrs["orbit"].startswith("almanac"))
        self.assertEqual(ds.attrs["orbit_calendar"], "proleptic_gregorian")
        self.assertIn("1 au", ds.attrs["solar_constant_comment"])
        self.assertEqual(str(ds.time_bnds.values[0, 1]), "2004-02-29 00:00:00")
        self.assertEqual(str(ds.time.values[0]), "2004-02-28 12:00:00")  # the middle
        want = veldran.fso(grid, orbit="almanac", year=2004, calendar="proleptic_gregorian",
                           **run)[:, :, :-1]
        self.assertTrue((ds.rsdt.values == want).all())
        # The names are a convenience that builds the Orbit: the class form with it
        # gives the same bits, and the same dataset (its year the orbit's).
        card, steps = veldran.Card(60, 0, 3600, solarc=1361), veldran.Steps(24, 24, 2)
        self.assertTrue((veldran.fso(grid, card, steps, orbit=orbit)[:, :, :-1] == want).all())
        self.assertTrue(ds.identical(veldran.xr.rsdt_dataset(grid, card, steps, orbit=orbit)))
        self.assertEqual(veldran.Orbit.almanac(2004, "proleptic_gregorian"), orbit)
        like = veldran.xr.rsdt_like(ds, 3600, solarc=1361, orbit="almanac")
        self.assertTrue((like.values == want).all())
        self.assertTrue(like.attrs["orbit"].startswith("almanac"))
        legacy = veldran.xr.rsdt_dataset(grid, **run)
        self.assertTrue(legacy.attrs["orbit"].startswith("legacy"))
        with self.assertRaises(ValueError):
            veldran.xr.rsdt_dataset(grid, calendar="proleptic_gregorian", **run)
        with self.assertRaises(ValueError):
            veldran.fso(grid, orbit="almanac", **run)  # no year
        with self.assertRaises(ValueError):
            veldran.fso(grid, orbit="elements", **run)
        with self.assertRaises(ValueError):
            veldran.fso(grid, calendar="proleptic_gregorian", **run)  # not the legacy clock's
        with self.assertRaises(ValueError):
            veldran.fso(grid, orbit=veldran.Orbit.elements(1.5, 23.0, 280.0), **run)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
