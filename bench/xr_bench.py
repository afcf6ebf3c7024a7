"""Speed and memory of veldran.xr against the call it rests on.

  1. rsdt_like against fso on a 1-degree grid with its poles (181 x 360 points,
     fso's 361 a row), a 365-day year of 3-hourly means of 30-minute steps (2920
     records, 1.5 GB of results): the seconds of each call, and the memory it
     takes at its peak beyond what the process held before it, against the size
     of its result. Each call runs in a process of its own, so that its peak is
     its own (ru_maxrss).
  2. The dates front against the same run by the program's counters: rsdt_dataset
     on the 193 x 96 Gaussian grid, a year of 6-hourly means of 30-minute steps,
     by dates ("2001-01-01" to "2002-01-01", "6h", "30min") and by the Card and
     Steps those dates name, in turn (the first of each pair alternating); the
     values are checked to be the same bits. Then the work the dates front adds,
     alone: deriving the card and steps from the dates.

Every time is the median, the smallest and the largest of several repeats; other
work on the machine shows as a wide spread. The CPU model and the vector path
(VELDRAN_SIMD, or the package's own choice) are printed with the figures.

Run, from the source folder, with the package built in BUILD:

    PYTHONPATH=BUILD/python /usr/bin/python3 bench/xr_bench.py [--repeat N]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

CHILD = r"""
import json, resource, sys, time
import numpy as np, veldran, veldran.xr as vx
what = sys.argv[1]
grid = veldran.Grid.latitudes(np.arange(-90.0, 91.0), ilg1=361)
card, steps = veldran.Card(day=1, gmt=3, delt=1800), veldran.Steps(nt1=6, nt3=6, nout=2920)
# The dataset whose axes rsdt_like takes, made in both processes alike.
ds = vx.rsdt_dataset(grid, card, steps, year=2001, chunks={"time": 1}).drop_vars("rsdt")
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
t = time.perf_counter()
f = veldran.fso(grid, card, steps) if what == "fso" else vx.rsdt_like(ds, 1800)
t = time.perf_counter() - t
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
print(json.dumps({"seconds": t, "bytes": int(f.nbytes), "peak": peak - before}))
"""


def cpu():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown CPU"


def spread(xs):
    return "median %.3f s (%.3f to %.3f)" % (statistics.median(xs), min(xs), max(xs))


def like_against_fso(repeat):
    print("1. rsdt_like against fso: 1-degree grid, a year of 3-hourly means of 30-min steps")
    print("   (the two in turn, each in a process of its own; a fresh 1.5 GB array's first")
    print("   touch varies from process to process on this machine, hence paired ratios)")
    got = {"fso": [], "rsdt_like": []}
    for _ in range(repeat):
        for what in got:
            out = subprocess.run([sys.executable, "-c", CHILD, what], check=True,
                                 capture_output=True, text=True).stdout
            got[what].append(json.loads(out))
    for what, runs in got.items():
        peak = max(r["peak"] for r in runs)
        size = runs[0]["bytes"]
        print("   %-9s %s; result %.2f GB, peak beyond the process's %.2f GB (%.2fx the result)"
              % (what, spread([r["seconds"] for r in runs]), size / 1e9, peak / 1e9,
                 peak / size))
    ratios = [b["seconds"] / a["seconds"] for a, b in zip(got["fso"], got["rsdt_like"])]
    print("   rsdt_like / fso, paired: median %.2fx (%.2f to %.2f); of the fastest of each: %.2fx"
          % (statistics.median(ratios), min(ratios), max(ratios),
             min(r["seconds"] for r in got["rsdt_like"]) / min(r["seconds"] for r in got["fso"])))


def dates_against_counters(repeat):
    import numpy as np
    import veldran
    import veldran.xr as vx

    print("2. the dates front against the run by counters: 193 x 96, a year of 6-hourly means")
    grid = veldran.Grid.gaussian(ilat=96, ilg1=193)
    card, steps = veldran.Card(day=1, gmt=6, delt=1800), veldran.Steps(nt1=12, nt3=12, nout=1460)
    times = {"dates": [], "counters": []}
    for r in range(repeat):
        for what in (("dates", "counters") if r % 2 == 0 else ("counters", "dates")):
            t = time.perf_counter()
            ds = (vx.rsdt_dataset(grid, "2001-01-01", "2002-01-01", "6h", "30min")
                  if what == "dates" else vx.rsdt_dataset(grid, card, steps, year=2001))
            times[what].append(time.perf_counter() - t)
            values = ds.rsdt.values
            if what == "dates":
                dated = values
    if not (dated.view("uint64") == np.asarray(values).view("uint64")).all():
        raise SystemExit("the dates front and the counters differ")
    for what, xs in times.items():
        print("   %-9s %s" % (what, spread(xs)))
    print("   dates / counters: %.3fx (the same bits)"
          % (statistics.median(times["dates"]) / statistics.median(times["counters"])))
    # The only work the dates front adds: the card and steps its dates name.
    import timeit
    derive = min(timeit.repeat(lambda: vx._counted(grid, ("2001-01-01", "2002-01-01", "6h",
                                                          "30min"), {}), number=200, repeat=5))
    print("   the card and steps from the dates: %.1f us a call" % (derive / 200 * 1e6))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--repeat", type=int, default=5)
    a = p.parse_args()
    print("CPU: %s; vector path: %s" % (cpu(), os.environ.get("VELDRAN_SIMD",
                                                              "the package's own choice")))
    like_against_fso(a.repeat)
    dates_against_counters(a.repeat)


if __name__ == "__main__":
    main()
