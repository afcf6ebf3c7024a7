"""A user's script, as typed as mypy --strict wants it: the package's types (its
stubs, found through py.typed) must let it through as it is (tests/typing_test.py),
and it runs: daily means of a few days on three orbits, their global means, the
time stamps and the CF names of the records. PYTHONPATH holds the package."""
import numpy as np
import numpy.typing as npt

import veldran
import veldran.cf

Records = npt.NDArray[np.float64]


def daily_means(grid: veldran.Grid, first_day: float, days: int,
                orbit: veldran.Orbit) -> Records:
    """The daily means of 30-minute steps from the start of first_day, without the
    repeated last column: the card is the instant of the first record's end."""
    card = veldran.Card(day=first_day + 1, gmt=0.0, delt=1800.0, solarc=1361.0)
    steps = veldran.Steps(nt1=48, nt3=48, nout=days)
    return veldran.cf.drop_repeated(veldran.fso(grid, card, steps, orbit=orbit), grid)


def global_mean(values: Records, axes: veldran.cf.Axes) -> float:
    """The area-weighted mean of a record without its repeated column."""
    area: Records = axes.cell_area
    return float((values * area).sum() / area.sum())


def main() -> None:
    grid = veldran.Grid.gaussian(ilat=32, ilg1=65)
    axes = veldran.cf.axes(grid)
    orbits = {"legacy": veldran.Orbit.legacy,
              "past": veldran.Orbit.elements(eccentricity=0.0187, obliquity=22.95,
                                             perihelion=90.0),
              "almanac": veldran.Orbit.almanac(2000, veldran.Calendar.noleap)}
    for name, orbit in orbits.items():
        means = daily_means(grid, 171.0, 3, orbit)
        assert means.shape == (3, grid.ilat, grid.ilg1 - 1), means.shape
        g = global_mean(means[0], axes)
        assert 300.0 < g < 360.0, (name, g)  # about a quarter of 1361 W m-2
        print("%-8s global mean of day 171: %.2f W m-2" % (name, g))

    # The keyword form and the run record by record give the same values.
    card = veldran.Card(day=172.0, gmt=0.0, delt=1800.0, solarc=1361.0)
    steps = veldran.Steps(nt1=48, nt3=48, nout=2)
    keywords: Records = veldran.fso(grid, day=172, gmt=0, delt=1800, nt1=48, nt3=48, nout=2,
                                    solarc=1361.0, orbit="almanac", year=2000)
    run = veldran.Run(grid, card, steps, veldran.Orbit.almanac(2000))
    first: Records = next(run)
    out = np.empty((grid.ilat, grid.ilg1))
    more: bool = run.next(out)
    assert more and run.record == run.nout == 2
    assert (first == keywords[0]).all() and (out == keywords[1]).all()

    time = veldran.cf.Timeaxis(card, steps)
    stamps: Records = time.records()
    end: float = time.record(0).end
    attrs = {a.name: a.value for a in time.fieldattrs("FSO")}
    assert end == stamps[0, 1] and attrs["units"] == "W m-2"
    print("%s: %d records, the first ending %.0f s after the start of day 1"
          % (veldran.cf.name("FSO"), time.nout, end))


if __name__ == "__main__":
    main()
