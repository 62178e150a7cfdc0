"""Time of `import talvo` against `import numpy`, each in fresh interpreters,
written in Google Benchmark's JSON form for bench/ratios.py."""

import argparse
import json
import statistics
import subprocess
import sys

RUNS = 15
PROBE = ("import time, io, contextlib\n"
         "start = time.perf_counter()\n"
         "with contextlib.redirect_stdout(io.StringIO()):\n"
         "    import {module}\n"
         "print(time.perf_counter() - start)\n")


def import_time(module):
    times = []
    for _ in range(RUNS):
        out = subprocess.run([sys.executable, "-c", PROBE.format(module=module)],
                             capture_output=True, text=True, check=True).stdout
        times.append(float(out.strip().splitlines()[-1]))
    return statistics.median(times) * 1e9


def entry(name, nanoseconds, label=""):
    return {"name": name, "run_name": name, "run_type": "iteration", "iterations": RUNS,
            "real_time": nanoseconds, "cpu_time": nanoseconds, "time_unit": "ns", "label": label}


def main(path):
    benchmarks = [entry("Import/reference", import_time("numpy")),
                  entry("Import/talvo", import_time("talvo"), "goal<=2")]
    with open(path, "w") as f:
        json.dump({"benchmarks": benchmarks}, f)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("result", help="JSON file for bench/ratios.py")
    main(parser.parse_args().result)
