#!/usr/bin/python3
"""The program's helper thread on an idle and on a busy machine.

Runs W (a year of six-hourly means of 30-minute steps on the 193 x 96 grid) and
W65 (the same on 65 x 32) with VELDRAN_THREADS unset (the default: the helper
where two CPUs are free to the process) and with VELDRAN_THREADS=1, one run of
each in turn, in these settings:

  idle           nothing else runs
  busy1..busy3   1, 2 or 3 busy-loop processes beside it
  four           four runs of the same setting side by side
  taskset0       the run bound to CPU 0 (taskset -c 0)

and prints, per setting and grid, the medians of the wall time, the user time and
the total CPU time (user + system) of each setting, and the ratios of the default
to VELDRAN_THREADS=1. In "four" the times are those of the four runs together.

Then the library: bench_api's Fso/W (W's records in one call of fso) with threads=1
and threads=2, idle and beside 1, 2 and 3 busy loops: the median wall time of each
and the ratio of two threads to one.

Usage: bench/busy.py [build-dir] [repeats]   (defaults: build, 9)
"""

import json
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time


def cpumodel() -> str:
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return "unknown"


def run(cmds: list[list[str]], env: dict[str, str], cwd: str) -> tuple[float, float, float]:
    """Starts the commands together; their wall time and their user and total CPU time.

    Each starts without an output file and with nothing left to write back from the
    run before."""
    for f in pathlib.Path(cwd).glob("out*.fso"):
        f.unlink()
    os.sync()
    start = time.perf_counter()
    procs = [subprocess.Popen(c, env=env, cwd=cwd, stdout=subprocess.DEVNULL) for c in cmds]
    user = total = 0.0
    for p in procs:
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        if p.returncode != 0:
            sys.exit(f"{' '.join(p.args)} failed ({status})")
        user += usage.ru_utime
        total += usage.ru_utime + usage.ru_stime
    return time.perf_counter() - start, user, total


def main() -> None:
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    veldran, mkgrid = str(build / "veldran"), str(build / "mkgrid")
    simd = os.environ.get("VELDRAN_SIMD", "the widest")
    print(f"CPU: {cpumodel()}, {os.cpu_count()} CPUs; vector path: {simd}")
    with tempfile.TemporaryDirectory(prefix="veldran_busy_") as tmp:
        grids = {"W": (193, 96), "W65": (65, 32)}
        for name, (ilg1, ilat) in grids.items():
            d = pathlib.Path(tmp) / name
            d.mkdir()
            subprocess.run([mkgrid, "in.grd", str(ilg1), str(ilat), "1460", "12", "12", "2"],
                           cwd=d, check=True, stdout=subprocess.DEVNULL)
            (d / "cards").write_text("           172.   0.     1800.    1\n")
        settings = ["idle", "busy1", "busy2", "busy3", "four", "taskset0"]
        print(f"{'setting':9} {'grid':4} {'threads':>7} {'wall s':>8} {'user s':>8} {'CPU s':>8}"
              f" {'wall x':>7} {'CPU x':>6}")
        for setting in settings:
            busy = busyloops(int(setting[4:]) if setting.startswith("busy") else 0)
            try:
                for name in grids:
                    d = str(pathlib.Path(tmp) / name)
                    times: dict[str, list[tuple[float, float, float]]] = {"default": [], "1": []}
                    for _ in range(repeats):
                        for threads in times:
                            env = dict(os.environ)
                            env.pop("VELDRAN_THREADS", None)
                            if threads == "1":
                                env["VELDRAN_THREADS"] = "1"
                            one = [veldran, "in.grd", "out.fso", "cards"]
                            if setting == "taskset0":
                                one = ["taskset", "-c", "0"] + one
                            cmds = [one] if setting != "four" else [
                                [veldran, "in.grd", f"out{k}.fso", "cards"] for k in range(4)]
                            times[threads].append(run(cmds, env, d))
                    med = {t: [statistics.median(v[i] for v in times[t]) for i in range(3)]
                           for t in times}
                    for t in times:
                        w, u, c = med[t]
                        ratio = (f" {w / med['1'][0]:7.2f} {c / med['1'][2]:6.2f}"
                                 if t == "default" else "")
                        print(f"{setting:9} {name:4} {t:>7} {w:8.3f} {u:8.3f} {c:8.3f}{ratio}",
                              flush=True)
            finally:
                stop(busy)
        library(build, repeats)


def busyloops(n: int) -> list[subprocess.Popen]:
    return [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(n)]


def stop(procs: list[subprocess.Popen]) -> None:
    for p in procs:
        p.kill()
        p.wait()


def library(build: pathlib.Path, repeats: int) -> None:
    bench = build / "bench_api"
    if not bench.exists():
        print("library: no bench_api in the build (Google Benchmark missing): skipped")
        return
    print(f"{'library':9} {'call':10} {'threads=1 s':>11} {'threads=2 s':>11} {'2 / 1':>6}")
    for n in range(4):
        busy = busyloops(n)
        try:
            out = subprocess.run(
                [str(bench), "--benchmark_filter=Fso/W/", f"--benchmark_repetitions={repeats}",
                 "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
                check=True, capture_output=True, text=True).stdout
        finally:
            stop(busy)
        med = {b["name"].split("/")[2]: b["real_time"] / 1e3 for b in json.loads(out)["benchmarks"]
               if b.get("aggregate_name") == "median"}
        setting = "idle" if n == 0 else f"busy{n}"
        print(f"{setting:9} {'Fso/W':10} {med['1']:11.3f} {med['2']:11.3f} {med['2'] / med['1']:6.2f}",
              flush=True)


if __name__ == "__main__":
    main()
