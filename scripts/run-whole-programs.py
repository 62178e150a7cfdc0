#!/usr/bin/env python3
"""Runs each C++ test program of a build tree whole: all of its tests in one
process, as GoogleTest runs a program by default. ctest runs each test in a
process of its own, so a test that leaves its process changed for the tests
after it (a process end run in place, a global left set) passes there and
fails here.

  run-whole-programs.py --build <tree> [--jobs N] [--limit SECONDS]

Each program runs with the environment of its tests under ctest (the
ENVIRONMENT_MODIFICATION that its tests carry, leak checking left out for
programs that embed the interpreter, as scripts/sanitize.sh does), several
at a time, each within its time limit; at the end of that limit it gets
SIGUSR1, which prints every thread's stack, and is killed 5 s later. Prints
each program's wall and CPU seconds and their sums; names every program that
failed, with the end of its output, and exits 1 if any did."""

import argparse
import json
import os
import signal
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor


def programs(build):
    """{program path: the environment changes of its tests}, of the test
    programs that the tree lists (other ctest tests run a compiler or a
    script)."""
    with open(os.path.join(build, "test-targets.txt")) as listed:
        targets = set(listed.read().split())
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], capture_output=True,
                             text=True, check=True).stdout
    found = {}
    for test in json.loads(listing)["tests"]:
        if os.path.basename(test["command"][0]) not in targets:
            continue
        changes = []
        for prop in test.get("properties", []):
            if prop["name"] == "ENVIRONMENT_MODIFICATION":
                changes = prop["value"]
        found.setdefault(test["command"][0], changes)
    return found


def environment(program, changes):
    env = dict(os.environ)
    dynamic = subprocess.run(["readelf", "-d", program], capture_output=True, text=True).stdout
    if "libpython" in dynamic:
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    for change in changes:
        name, operation, value = change.split(":", 2)
        if operation == "string_append":
            env[name] = env.get(name, "") + value
        elif operation == "set":
            env[name] = value
    return env


def run(program, env, limit):
    started = time.monotonic()
    process = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               cwd=os.path.dirname(program))
    output = []
    reader = threading.Thread(target=lambda: output.append(process.stdout.read()))
    reader.start()
    timer = threading.Timer(limit, process.send_signal, [signal.SIGUSR1])
    killer = threading.Timer(limit + 5, process.kill)
    timer.start()
    killer.start()
    _, status, usage = os.wait4(process.pid, 0)
    timer.cancel()
    killer.cancel()
    process.returncode = os.waitstatus_to_exitcode(status)
    reader.join()
    timed_out = time.monotonic() - started >= limit
    return {"program": program, "status": process.returncode, "timed out": timed_out,
            "wall": time.monotonic() - started, "cpu": usage.ru_utime + usage.ru_stime,
            "output": output[0].decode(errors="replace") if output else ""}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--limit", type=float, default=600.0, help="seconds each program may take")
    args = parser.parse_args()

    found = programs(args.build)
    started = time.monotonic()
    with ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(lambda item: run(item[0], environment(*item), args.limit), found.items()))
    failed = [r for r in results if r["status"] != 0]
    for result in sorted(results, key=lambda r: -r["cpu"]):
        name = os.path.relpath(result["program"], args.build)
        verdict = "timed out" if result["timed out"] else ("failed" if result["status"] != 0 else "passed")
        print(f"{name:60} {verdict:9} {result['wall']:7.1f} s  (CPU {result['cpu']:7.1f} s)")
    cpu = sum(r["cpu"] for r in results)
    print(f"{len(results)} programs run whole in {time.monotonic() - started:.1f} s, {cpu:.1f} s of CPU; "
          f"{len(results) - len(failed)} passed, {len(failed)} failed")
    for result in failed:
        name = os.path.relpath(result["program"], args.build)
        ending = "its time limit ended it" if result["timed out"] else f"exit status {result['status']}"
        print(f"\n=== {name} run whole failed ({ending}); the end of its output:\n"
              + "\n".join(result["output"].splitlines()[-60:]))
    if failed:
        print("\nPrograms that failed run whole: " + " ".join(os.path.basename(r["program"]) for r in failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
