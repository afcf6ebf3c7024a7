"""Speed of the Python package veldran, on every vector path the machine runs.

Measures, each path in a process of its own (VELDRAN_SIMD names the path; the
package chooses its path once, at its first call):

  1. a tiny call: fso on a 2 x 2 Gaussian grid, one step, one record, with a new
     output array and with out=, in microseconds per call (and, as the floor of
     any call into the package, sun(172));
  2. the library against numpy: the same interval means evaluated with numpy
     broadcasting over the whole grid, step by step, in ns per point-step, on
     the 193 x 96 Gaussian grid (30-minute steps to 6-hourly means, one day) and
     on a regular 0.25-degree grid with its poles (1441 x 721, 30-minute steps to
     3-hourly means, one day), the library with one thread and with two; the
     numpy values are checked against fso's (also with the C library's cosine
     for the hour angles, as the package takes it, instead of numpy's);
  3. a long call on the 193 x 96 grid (120 records of 12 steps), in ns per
     point-step, beside bench_flux's Fluxadd on the same grid and path.

Every figure is the median, the smallest and the largest of several repeats
(timeit with time.perf_counter); other work on the machine shows as a wide spread.
Beside each, the minor page faults per call: memory a call maps afresh (large
output arrays, the library's tables when the allocator hands out new pages).
bench_flux's figure is taken from its wall time, like this script's.

Run, from the source folder, with the package built in BUILD:

    PYTHONPATH=BUILD/python /usr/bin/python3 bench/python_bench.py

Options: --repeat N (repeats of each figure, default 9); --bench-flux PATH
(default BUILD/bench_flux, next to the package; skipped when missing). With
VELDRAN_SIMD set to a path the machine runs, only that path is measured.
"""
import argparse
import json
import math
import os
import resource
import statistics
import subprocess
import sys
import timeit

import numpy as np
import veldran

PATHS = ("baseline", "avx2", "avx512")  # narrowest first, as VELDRAN_SIMD spells them
FLAG = {"baseline": None, "avx2": "avx2", "avx512": "avx512f"}  # /proc/cpuinfo flag of each

# The evaluation's own constants: its value of pi, the darkness threshold of
# cos(zenith) and the seconds of a day.
PI = 3.141592654
COSZMIN = 0.001
DAYSEC = 86400

SOLARC = 1361.0
DAY = 172.0  # midsummer

# The runs of the comparison with numpy: name, grid maker, card and steps.
GAUSS = ("193x96", lambda: veldran.Grid.gaussian(ilat=96, ilg1=193))
QUARTER = ("1441x721", lambda: veldran.Grid.latitudes(np.linspace(-90.0, 90.0, 721),
                                                      ilg1=1441))
COMPARED = [
    (GAUSS, dict(day=DAY, gmt=0.0, delt=1800.0, nt3=12, nout=4, solarc=SOLARC)),
    (QUARTER, dict(day=DAY, gmt=0.0, delt=1800.0, nt3=6, nout=8, solarc=SOLARC)),
]
LONG = dict(day=DAY, gmt=0.0, delt=1800.0, nt3=12, nout=120, solarc=SOLARC)
TINY = dict(day=DAY, gmt=0.0, delt=3600.0, nt3=1, nout=1, solarc=SOLARC)


def runof(run):
    """The card and steps of a run above (record 0 ends at step nt3), for fso."""
    return (veldran.Card(run["day"], run["gmt"], run["delt"], solarc=run["solarc"]),
            veldran.Steps(run["nt3"], run["nt3"], run["nout"]))


# Targets: the tiny call in microseconds at most, the library's speed-up over numpy
# at least, the long call's time over bench_flux's at most.
TINY_US = 10.0
SPEEDUP = 20.0
FLUX_RATIO = 1.05


def cpuinfo():
    """The processor's model name and feature flags, from /proc/cpuinfo."""
    model, flags = "unknown", set()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key.strip() == "model name" and model == "unknown":
                    model = value.strip()
                elif key.strip() == "flags" and not flags:
                    flags = set(value.split())
    except OSError:
        pass
    return model, flags


def machine_paths(flags):
    """The vector paths the processor runs, narrowest first."""
    return [p for p in PATHS if FLAG[p] is None or FLAG[p] in flags]


# --- the numpy evaluation -------------------------------------------------------


def clock(day, gmt, delt, nt3, nout, incday):
    """The model steps of records 0 to nout - 1 as the program's clock gives them:
    (hours after midnight, day of the Sun) of each step, in order. The first
    interval begins nt3 steps before the card's instant (a day earlier when that is
    before midnight); the day advances at each midnight and wraps after 365."""
    idelt = int(delt)  # whole seconds, truncated
    nsec = int(gmt * 3600.0) - idelt * nt3
    d = float(day)
    if nsec < 0:
        nsec += DAYSEC
        d -= 1.0
        if d <= 0.0:
            d += 365.0
    for _ in range(nt3 * nout):
        nsec += idelt
        if nsec >= DAYSEC:
            d += 1.0
            nsec -= DAYSEC
        if d >= 365.0:
            d -= 365.0
        if incday == 0:
            d = float(day)
        yield nsec / 3600.0, d


def numpy_fso(sinl, cosl, ilg1, day, gmt, delt, nt3, nout, solarc, incday=1, cos=np.cos):
    """The interval means with numpy, shape (nout, ilat, ilg1): for each model step,
    COSH = -cos(RADTIM GMT + i RADLON) along a row, COSZ = SINL SIND + (COSL COSD) COSH
    over the grid by broadcasting, S COSZ added where COSZ > COSZMIN, the sums times
    1/nt3. The Sun is found once a day, as the program moves it at midnight only.
    cos is the cosine taken of the row of hour angles."""
    radtim = (PI + PI) / 24.0
    radlon = (PI + PI) / (ilg1 - 1)
    lon = np.arange(ilg1, dtype=np.float64) * radlon
    sinl = np.asarray(sinl, dtype=np.float64)[:, None]
    cosl = np.asarray(cosl, dtype=np.float64)[:, None]
    out = np.empty((nout, sinl.size, ilg1))
    cosz = np.empty(out.shape[1:])
    lit = np.empty(out.shape[1:], dtype=bool)
    suns = {}
    steps = clock(day, gmt, delt, nt3, nout, incday)
    for acc in out:
        acc[...] = 0.0
        for _ in range(nt3):
            hours, d = next(steps)
            sun = suns.get(d)
            if sun is None:
                sun = suns[d] = veldran.sun(d)
            cosh = cos(radtim * hours + lon)
            np.negative(cosh, out=cosh)
            np.multiply(cosl * sun.cosd, cosh, out=cosz)
            np.add(sinl * sun.sind, cosz, out=cosz)
            np.greater(cosz, COSZMIN, out=lit)
            np.multiply(cosz, solarc * sun.rrsq, out=cosz)
            np.add(acc, cosz, out=acc, where=lit)
        np.multiply(acc, 1.0 / nt3, out=acc)
    return out


def libm(f, x):
    """f of each value: math's sine and cosine are the C library's, which the package
    takes, where numpy's own may differ in the last bit."""
    return np.array([f(v) for v in np.asarray(x).tolist()])


def libm_cos(x):
    return libm(math.cos, x)


def agreement(got, ref):
    return {"maxrel": float(np.max(np.abs(got - ref)) / np.max(np.abs(ref))),
            "differ": int(np.count_nonzero(got != ref)), "values": int(ref.size)}


def rows(name, grid):
    """Sine and cosine of the rows' latitudes, for numpy: the Gaussian nodes from
    numpy's Gauss-Legendre rule (the program's own nodes may differ in the last bit),
    the regular grid's from its latitudes as the library takes them (the poles'
    exactly)."""
    if name == GAUSS[0]:
        x = np.polynomial.legendre.leggauss(grid.ilat)[0]  # south to north
        return x, np.sqrt((1.0 - x) * (1.0 + x))
    lat = np.asarray(grid.lat)
    pole = np.abs(lat) == 90.0
    r = lat * (math.pi / 180.0)
    return np.where(pole, np.sign(lat), libm(math.sin, r)), np.where(pole, 0.0, libm(math.cos, r))


# --- timing ---------------------------------------------------------------------


def summary(values, scale):
    v = sorted(x * scale for x in values)
    return {"median": statistics.median(v), "min": v[0], "max": v[-1]}


def timed(fn, repeat, min_time, scale):
    """Time per call of fn times scale: repeat samples of as many calls as take
    min_time, summarised; with the minor page faults per call of the process (every
    thread), which show memory the call maps afresh."""
    once = min(timeit.Timer(fn).repeat(3, 1))
    number = max(1, math.ceil(min_time / max(once, 1e-9)))
    before = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    times = timeit.Timer(fn).repeat(repeat, number)
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt - before
    res = summary([t / number for t in times], scale)
    res["faults"] = faults / (repeat * number)
    return res


def measure(repeat):
    """Every figure of this process's vector path, as a dict."""
    res = {}
    # 1. The tiny call.
    tiny = veldran.Grid.gaussian(ilat=2, ilg1=2)
    out = np.empty((1, 2, 2))
    res["tiny"] = timed(lambda: veldran.fso(tiny, *runof(TINY)), repeat, 0.05, 1e6)
    res["tiny_out"] = timed(lambda: veldran.fso(tiny, *runof(TINY), out=out), repeat, 0.05, 1e6)
    res["floor"] = timed(lambda: veldran.sun(DAY), repeat, 0.05, 1e6)

    # 2. The library against numpy.
    for (name, make), run in COMPARED:
        grid = make()
        sinl, cosl = rows(name, grid)
        points = grid.ilat * grid.ilg1 * run["nt3"] * run["nout"]
        ref = veldran.fso(grid, *runof(run))
        got = numpy_fso(sinl, cosl, grid.ilg1, **run)
        res[name + "_agree"] = agreement(got, ref)
        res[name + "_agree_libm"] = agreement(numpy_fso(sinl, cosl, grid.ilg1, **run, cos=libm_cos),
                                              ref)
        for threads in (1, 2):
            res["%s_lib%d" % (name, threads)] = timed(
                lambda: veldran.fso(grid, *runof(run), threads=threads), repeat, 0.05, 1e9 / points)
        res[name + "_numpy"] = timed(
            lambda: numpy_fso(sinl, cosl, grid.ilg1, **run), repeat, 0.0, 1e9 / points)

    # 3. The long call, into a new array and into out=.
    grid = GAUSS[1]()
    points = grid.ilat * grid.ilg1 * LONG["nt3"] * LONG["nout"]
    out = np.empty((LONG["nout"], grid.ilat, grid.ilg1))
    res["long"] = timed(lambda: veldran.fso(grid, *runof(LONG)), repeat, 0.05, 1e9 / points)
    res["long_out"] = timed(lambda: veldran.fso(grid, *runof(LONG), out=out), repeat, 0.05, 1e9 / points)
    return res


def bench_flux(exe, path, repeat):
    """bench_flux's Fluxadd on the 193 x 96 grid and this path, ns per point-step of
    wall time, or None when it cannot be run."""
    if not exe or not os.access(exe, os.X_OK):
        return None
    cmd = [exe, "--benchmark_filter=^Fluxadd/%s/193/96$" % path,
           "--benchmark_repetitions=%d" % repeat, "--benchmark_format=json"]
    env = dict(os.environ, VELDRAN_SIMD=path)
    done = subprocess.run(cmd, env=env, capture_output=True, text=True, check=True)
    runs = [b for b in json.loads(done.stdout)["benchmarks"] if b.get("run_type") == "iteration"]
    if not runs:
        return None
    # Its counter is seconds of CPU time per point-step; scaled to wall time.
    return summary([b["ns_per_point_step"] * b["real_time"] / b["cpu_time"] for b in runs], 1e9)


# --- the report -----------------------------------------------------------------


def fmt(x):
    return "%9.3f" % x if x < 100 else "%9.1f" % x


def row(label, unit, path, s, note=""):
    high = fmt(s["max"]) if "max" in s else "%9s" % "-"
    faults = "%9.0f" % s["faults"] if "faults" in s else "%9s" % "-"
    print("%-50s %-5s %-8s %s %s %s %s  %s" % (label, unit, path, fmt(s["median"]), fmt(s["min"]),
                                                high, faults, note))


def ratio(a, b):
    """a over b: of the medians, and of the smallest figures."""
    return {"median": a["median"] / b["median"], "min": a["min"] / b["min"]}


def verdict(ok):
    return "met" if ok else "MISSED"


def report(path, res, flux):
    print()
    print("%-50s %-5s %-8s %9s %9s %9s %9s  %s" % ("figure", "unit", "path", "median", "min",
                                                   "max", "faults", "target"))
    row("tiny call fso(2 x 2, one step), new array", "us", path, res["tiny"],
        "<= %g us: %s" % (TINY_US, verdict(res["tiny"]["median"] <= TINY_US)))
    row("tiny call fso(2 x 2, one step), out=", "us", path, res["tiny_out"],
        "<= %g us: %s" % (TINY_US, verdict(res["tiny_out"]["median"] <= TINY_US)))
    row("  for scale: sun(172), next to no work", "us", path, res["floor"])
    for (name, _), run in COMPARED:
        lib1, lib2, npy = (res[name + k] for k in ("_lib1", "_lib2", "_numpy"))
        what = "%s, nt3=%d nout=%d" % (name, run["nt3"], run["nout"])
        row("%s: fso, threads=1" % what, "ns/ps", path, lib1)
        row("%s: fso, threads=2" % what, "ns/ps", path, lib2)
        row("%s: numpy" % what, "ns/ps", path, npy)
        for t, lib in ((1, lib1), (2, lib2)):
            r = ratio(npy, lib)
            row("%s: numpy / fso threads=%d" % (what, t), "x", path, r,
                ">= %gx: %s" % (SPEEDUP, verdict(r["median"] >= SPEEDUP)))
    what = "193x96, nt3=%d nout=%d" % (LONG["nt3"], LONG["nout"])
    row("%s: fso, new array" % what, "ns/ps", path, res["long"])
    row("%s: fso, out=" % what, "ns/ps", path, res["long_out"])
    if flux is None:
        print("bench_flux not found: no comparison with Fluxadd/%s/193/96" % path)
    else:
        row("bench_flux Fluxadd/%s/193/96 (wall)" % path, "ns/ps", path, flux)
        for label, key in (("new array", "long"), ("out=", "long_out")):
            r = ratio(res[key], flux)
            row("%s: fso (%s) / Fluxadd" % (what, label), "x", path, r,
                "<= %gx: %s" % (FLUX_RATIO, verdict(r["median"] <= FLUX_RATIO)))
    for (name, _), _run in COMPARED:
        for key, how in (("_agree", "numpy's cos"), ("_agree_libm", "math.cos")):
            a = res[name + key]
            print("numpy (%s) against fso on %s: largest difference %.2g of the largest value; %s"
                  % (how, name, a["maxrel"], "bit for bit" if a["differ"] == 0 else
                     "%d of %d values differ" % (a["differ"], a["values"])))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--repeat", type=int, default=9, help="repeats of each figure")
    ap.add_argument("--bench-flux", help="the C++ benchmark bench_flux")
    ap.add_argument("--child", help=argparse.SUPPRESS)  # measure this path, print JSON
    args = ap.parse_args()
    if args.child:
        json.dump(measure(args.repeat), sys.stdout)
        return

    model, flags = cpuinfo()
    paths = machine_paths(flags)
    wanted = os.environ.get("VELDRAN_SIMD")
    if wanted in paths:
        paths = [wanted]
    exe = args.bench_flux
    if exe is None:  # the package lives in BUILD/python/veldran
        build = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(veldran.__file__))))
        exe = os.path.join(build, "bench_flux")
    print("CPU: %s; vector paths measured: %s (the package's own choice here: %s), each in a "
          "process of its own with VELDRAN_SIMD" % (model, ", ".join(paths),
                                                   machine_paths(flags)[-1]))
    print("package: %s; numpy %s; %d repeats a figure; %d CPUs" % (
        os.path.dirname(veldran.__file__), np.__version__, args.repeat, os.cpu_count()))
    print("load average before: %.2f (1 min); the ratios' min column is the ratio of the "
          "smallest figures" % os.getloadavg()[0])
    for path in paths:
        env = dict(os.environ, VELDRAN_SIMD=path)
        done = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", path,
                               "--repeat", str(args.repeat)],
                              env=env, capture_output=True, text=True, check=True)
        flux = bench_flux(exe, path, args.repeat)
        report(path, json.loads(done.stdout), flux)
        print("load average after %s: %.2f (1 min)" % (path, os.getloadavg()[0]))


if __name__ == "__main__":
    main()
