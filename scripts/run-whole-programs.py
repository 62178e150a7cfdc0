#!/usr/bin/env python3
"""Runs each C++ test program of a build tree whole: all of its tests in one
process, as GoogleTest runs a program by default. ctest runs each test in a
process of its own, so a test that leaves its process changed for the tests
after it (a process end run in place, a global left set) passes there and
fails here.

  run-whole-programs.py --build <tree> [--jobs N] [--limit SECONDS]
                        [--directory DIR] [--pinned] [--targets FILE]
                        [--environment-change NAME=OPERATION:VALUE ...]

Each program runs with the environment of its tests under ctest (their
ENVIRONMENT, then their ENVIRONMENT_MODIFICATION, applied as ctest applies
them; leak checking left out for programs that embed the interpreter, as
scripts/sanitize.sh does), N at a time (default: the cores this process may
use), each in a session of its own and within its time limit: at the end of
that limit the program and every process of its session get SIGUSR1, which
prints every thread's stack, and are killed 5 s later; the step waits no
longer for their output. A test that skips fails the step unless
tests/ci-skips.txt (TALVO_CI_SKIPS) lists it, as under ctest
(scripts/ctest-skips.sh). A program that ctest knows but that is not built
(its test "<target>_NOT_BUILT") fails the step, named with the command that
builds it; the others run all the same. A program that ends without
GoogleTest's report of its tests fails too. Prints each program's verdict,
its tests that ran and skipped, its wall and CPU seconds, and their sums;
names every program that failed, with the end of its output, and exits 1 if
any did.

--directory DIR takes only the programs under DIR, a directory of the tree
(relative to it, as their sources' directory is to the source tree; one that
is not built is placed by the directory ctest would run it in), and fails
when there is none. --pinned runs each program on one CPU of those this
process may use, a CPU of its own while it runs, so that a test that only
passes beside threads running at once on other CPUs fails: no more programs
at a time than there are such CPUs.

--targets FILE takes the programs of the targets that FILE names (one a
line, as the tree's test-targets.txt names all of them) in place of every
test program, and fails when it names none. --environment-change, given
once or more, changes each program's environment after its tests' own
changes, as one more ENVIRONMENT_MODIFICATION entry of its tests would
(LD_PRELOAD=path_list_prepend:<library>, say); one that ctest would refuse
fails the step, named, before any program runs. The summary names the file
and the changes."""

import argparse
import json
import os
import queue
import select
import signal
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ElementTree
from concurrent.futures import ThreadPoolExecutor

import ci_skips

# What talvo_add_test gives ctest: SIGUSR1 at the limit, the kill 5 s later.
GRACE = 5.0


class BadChange(Exception):
    """An environment change that ctest would refuse."""


def under(path, directory):
    """Whether the path lies in directory, or any directory when it is None."""
    if directory is None:
        return True
    return bool(path) and os.path.commonpath([os.path.abspath(path), directory]) == directory


def programs(build, directory=None, targets_file=None):
    """({program path: the environment properties of its tests}, [targets
    not built]) of the test programs that the tree lists (other ctest tests
    run a compiler or a script), or that targets_file names when it is
    given, those under directory alone when it is given. ctest knows a
    program that is not built by the one test that gtest_discover_tests
    gives it then, named after its target: "<target>_NOT_BUILT", which runs
    in the directory of the program it stands for."""
    with open(targets_file or os.path.join(build, "test-targets.txt")) as listed:
        targets = set(listed.read().split())
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], capture_output=True,
                             text=True, check=True).stdout
    found, unbuilt = {}, set()
    for test in json.loads(listing)["tests"]:
        # ctest leaves out the command of a test whose program it cannot find.
        command = test.get("command") or [""]
        properties = {prop["name"]: prop["value"] for prop in test.get("properties", [])}
        if test["name"].endswith("_NOT_BUILT") and test["name"][:-len("_NOT_BUILT")] in targets:
            if under(properties.get("WORKING_DIRECTORY"), directory):
                unbuilt.add(test["name"][:-len("_NOT_BUILT")])
            continue
        if os.path.basename(command[0]) not in targets or not under(command[0], directory):
            continue
        found.setdefault(command[0], {
            "environment": properties.get("ENVIRONMENT", []),
            "changes": properties.get("ENVIRONMENT_MODIFICATION", []),
        })
    return found, sorted(unbuilt)


def apply_changes(base, settings, changes):
    """The environment that ctest gives a test: base, then each NAME=VALUE of
    its ENVIRONMENT (a NAME alone unsets it), then each NAME=OP:VALUE of its
    ENVIRONMENT_MODIFICATION in order. reset goes back to the value after
    ENVIRONMENT; an operation after unset starts from nothing."""
    env = dict(base)
    for setting in settings:
        name, equals, value = setting.partition("=")
        if equals:
            env[name] = value
        else:
            env.pop(name, None)
    changed = {}  # name: its value so far, None once unset

    def current(name):
        return (changed[name] or "") if name in changed else env.get(name, "")

    def joined(name, value, separator, before):
        old = current(name)
        if not old:
            return value
        return value + separator + old if before else old + separator + value

    operations = {
        "set": lambda name, value: value,
        "unset": lambda name, value: None,
        "string_append": lambda name, value: current(name) + value,
        "string_prepend": lambda name, value: value + current(name),
        "path_list_append": lambda name, value: joined(name, value, os.pathsep, False),
        "path_list_prepend": lambda name, value: joined(name, value, os.pathsep, True),
        "cmake_list_append": lambda name, value: joined(name, value, ";", False),
        "cmake_list_prepend": lambda name, value: joined(name, value, ";", True),
    }
    for change in changes:
        name, equals, rest = change.partition("=")
        operation, colon, value = rest.partition(":")
        if not equals or not colon:
            raise BadChange(f"the environment change {change!r} is not of the form NAME=OPERATION:VALUE")
        if operation == "reset":
            changed.pop(name, None)
        elif operation in operations:
            changed[name] = operations[operation](name, value)
        else:
            raise BadChange(f"the environment change {change!r} has an unknown operation {operation!r}")
    for name, value in changed.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def environment(program, properties, step_changes=()):
    """The program's environment under ctest, then the step's own changes."""
    env = dict(os.environ)
    dynamic = subprocess.run(["readelf", "-d", program], capture_output=True, text=True).stdout
    if "libpython" in dynamic:
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return apply_changes(env, properties["environment"], [*properties["changes"], *step_changes])


def shown_path(path, build):
    """The path as the summary shows it: from the tree when it lies there."""
    return os.path.relpath(path, build) if under(path, os.path.abspath(build)) else path


def signal_session(session, number):
    try:
        os.killpg(session, number)
    except (ProcessLookupError, PermissionError):
        pass


def counted(report):
    """(tests that ran, names of the tests that skipped) of GoogleTest's XML
    report, or (None, []) without one. A test's full name there,
    Suite.Test, is its name under ctest (gtest_discover_tests)."""
    try:
        root = ElementTree.parse(report).getroot()
    except (OSError, ElementTree.ParseError):
        return None, []
    ran, skipped = 0, []
    for suite in root.iter("testsuite"):
        for case in suite.iter("testcase"):
            if case.get("status", "run") != "run":
                continue  # disabled
            if case.get("result") == "skipped" or case.find("skipped") is not None:
                skipped.append(f"{suite.get('name')}.{case.get('name')}")
            else:
                ran += 1
    return ran, skipped


def run(program, env, limit, on_cpu=None):
    """Runs the program whole in a session of its own, on the one CPU on_cpu
    when it is given; at the end of its limit the session gets SIGUSR1, and
    SIGKILL once the grace is over. Its output is read until it closes, which
    a process it made can delay past the program's end: it is read no longer
    than the limit, the grace and a second for the kill."""
    started = time.monotonic()
    with tempfile.TemporaryDirectory() as scratch:
        report = os.path.join(scratch, "report.xml")
        # taskset sets the mask and then becomes the program: its pid is the
        # session's, and every thread the program starts inherits the mask.
        pinning = [] if on_cpu is None else ["taskset", "--cpu-list", str(on_cpu)]
        process = subprocess.Popen([*pinning, program, f"--gtest_output=xml:{report}"], env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=os.path.dirname(program),
                                   start_new_session=True)
        chunks = []
        closed = threading.Event()
        stop = threading.Event()

        def read():
            descriptor = process.stdout.fileno()
            while not stop.is_set():
                if select.select([descriptor], [], [], 0.1)[0]:
                    chunk = os.read(descriptor, 65536)
                    if not chunk:
                        break
                    chunks.append(chunk)
            closed.set()

        # The program is reaped only once the step is done signalling its
        # session: until then its pid, the session's id, cannot be taken by
        # another process.
        exited = threading.Event()
        waiter = threading.Thread(
            target=lambda: (os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT), exited.set()), daemon=True)

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        waiter.start()

        def finished(deadline):
            for event in (exited, closed):
                if not event.wait(max(deadline - time.monotonic(), 0)):
                    return False
            return True

        timed_out = not finished(started + limit)
        if timed_out:
            signal_session(process.pid, signal.SIGUSR1)
            finished(started + limit + GRACE)
            signal_session(process.pid, signal.SIGKILL)
            finished(time.monotonic() + 1.0)
        status, cpu = None, 0.0
        if exited.is_set():
            _, waited, usage = os.wait4(process.pid, 0)
            status, cpu = os.waitstatus_to_exitcode(waited), usage.ru_utime + usage.ru_stime
            # Reaped here: the Popen must not wait for that pid again, which
            # may be another program's by then.
            process.returncode = status
        stop.set()
        reader.join(1.0)
        process.stdout.close()
        ran, skipped = counted(report)
    return {"program": program, "status": status, "timed out": timed_out,
            "wall": time.monotonic() - started, "cpu": cpu, "ran": ran, "skipped": skipped, "on cpu": on_cpu,
            "output": b"".join(chunks).decode(errors="replace")}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)),
                        help="programs at a time (default: the cores this process may use)")
    parser.add_argument("--limit", type=float, default=600.0, help="seconds each program may take")
    parser.add_argument("--directory", help="only the programs under this directory of the tree (relative to it)")
    parser.add_argument("--pinned", action="store_true",
                        help="each program on one CPU of those this process may use, one of its own while it runs")
    parser.add_argument("--targets", help="only the programs of the targets this file names, one a line")
    parser.add_argument("--environment-change", action="append", default=[], metavar="NAME=OPERATION:VALUE",
                        help="one more ENVIRONMENT_MODIFICATION entry for every program, after its tests' own")
    args = parser.parse_args()

    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    listing = os.environ.get("TALVO_CI_SKIPS") or os.path.join(here, "tests", "ci-skips.txt")
    try:
        allowed = ci_skips.allowed(listing, "run-whole-programs", "TALVO_CI_SKIPS")
    except ci_skips.BadList as error:
        print(error, file=sys.stderr)
        return 1
    directory = None if args.directory is None else os.path.normpath(
        os.path.join(os.path.abspath(args.build), args.directory))
    try:
        # Checked on its own, so that a refused change fails the step even
        # when no program is found.
        apply_changes({}, [], args.environment_change)
    except BadChange as error:
        print(f"run-whole-programs: {error}", file=sys.stderr)
        return 1
    try:
        found, unbuilt = programs(args.build, directory, args.targets)
    except OSError as error:
        print(f"run-whole-programs: cannot read the targets of {error.filename}: {error.strerror}", file=sys.stderr)
        return 1
    if directory is not None and not found and not unbuilt:
        print(f"run-whole-programs: no test program of {args.build} lies under {directory}", file=sys.stderr)
        return 1
    if args.targets is not None and not found and not unbuilt:
        print(f"run-whole-programs: {args.targets} names no test program of {args.build}", file=sys.stderr)
        return 1
    try:
        environments = {program: environment(program, properties, args.environment_change)
                        for program, properties in found.items()}
    except BadChange as error:
        print(f"run-whole-programs: {error}", file=sys.stderr)
        return 1
    jobs, how = args.jobs, "run whole"
    free_cpus = None
    if args.pinned:
        cpus = sorted(os.sched_getaffinity(0))
        jobs, how = min(jobs, len(cpus)), "run whole on one CPU"
        free_cpus = queue.SimpleQueue()
        for cpu in cpus:
            free_cpus.put(cpu)

    def run_one(program):
        if free_cpus is None:
            return run(program, environments[program], args.limit)
        # No more programs run at once than there are CPUs: one is always free.
        cpu = free_cpus.get()
        try:
            return run(program, environments[program], args.limit, cpu)
        finally:
            free_cpus.put(cpu)

    started = time.monotonic()
    with ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(run_one, found))
    for result in results:
        result["unlisted"] = ci_skips.unlisted(result["skipped"], allowed)
        if result["timed out"]:
            result["verdict"] = "timed out"
        elif result["status"] != 0:
            result["verdict"] = "failed"
        elif result["ran"] is None:
            result["verdict"] = "no report"
        elif result["unlisted"]:
            result["verdict"] = "skipped"
        else:
            result["verdict"] = "passed"
    failed = [r for r in results if r["verdict"] != "passed"]
    passed = len(results) - len(failed)
    for result in sorted(results, key=lambda r: -r["cpu"]):
        name = os.path.relpath(result["program"], args.build)
        ran = "?" if result["ran"] is None else result["ran"]
        pinned = "" if result["on cpu"] is None else f"  on CPU {result['on cpu']}"
        print(f"{name:60} {result['verdict']:9} {ran:>5} ran {len(result['skipped']):4} skipped "
              f"{result['wall']:7.1f} s  (CPU {result['cpu']:7.1f} s){pinned}")
    for target in unbuilt:
        print(f"{target:60} not built")
    cpu = sum(r["cpu"] for r in results)
    ran = sum(r["ran"] or 0 for r in results)
    skipped = [name for r in results for name in r["skipped"]]
    where = "" if args.directory is None else f" under {args.directory}"
    named = "" if args.targets is None else f" of {shown_path(args.targets, args.build)}"
    each = " each" if args.pinned else ""
    changed = "".join(f" with {change}" if at == 0 else f" and {change}"
                      for at, change in enumerate(args.environment_change))
    print(f"{len(results)} programs{named}{where} {how}{each}{changed}, {jobs} at a time, "
          f"in {time.monotonic() - started:.1f} s, "
          f"{cpu:.1f} s of CPU; {ran} tests ran, {len(skipped)} skipped; "
          f"{passed} programs passed, {len(failed)} failed, {len(unbuilt)} not built")
    count, unlisted = ci_skips.verdict("run-whole-programs", listing, skipped, allowed)
    print(count)
    for line in unlisted:
        print(line)
    for result in failed:
        name = os.path.relpath(result["program"], args.build)
        ending = {"timed out": f"its time limit of {args.limit:g} s ended it",
                  "failed": f"exit status {result['status']}",
                  "no report": "it wrote no report of its tests",
                  "skipped": "tests skipped that the list does not name: " + " ".join(result["unlisted"])}
        print(f"\n=== {name} {how} failed ({ending[result['verdict']]}); the end of its output:\n"
              + "\n".join(result["output"].splitlines()[-60:]))
    if unbuilt:
        print(f"\n=== {len(unbuilt)} programs that ctest lists are not built, and did not {how}: "
              + " ".join(unbuilt) + f"\nBuild them with: cmake --build {args.build} --target " + " ".join(unbuilt)
              + " (scripts/sanitize.sh builds every one of its tree's programs before it runs them)")
    if failed or unbuilt:
        print(f"\nPrograms that failed {how}: "
              + " ".join([f"{os.path.basename(r['program'])} ({r['verdict']})" for r in failed]
                         + [f"{target} (not built)" for target in unbuilt]))
    return 1 if failed or unbuilt else 0


if __name__ == "__main__":
    sys.exit(main())
