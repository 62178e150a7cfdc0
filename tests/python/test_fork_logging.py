"""A fork returns while the hub logs to a standard error that a thread of the
same program drains slowly: the hub's threads then wait inside their writes
for room in the pipe, the draining thread waits for the interpreter lock,
and os.fork holds that lock. Each program of fork_logging.py forks five
times, and each child logs through a hub of its own to its own standard
error. TALVO_FORK_LOGGING_PROGRAMS raises the number of programs for a soak."""

import concurrent.futures
import os
import subprocess
import sys

import pytest

from conftest import free_endpoint

HERE = os.path.dirname(__file__)
PROGRAMS = int(os.environ.get("TALVO_FORK_LOGGING_PROGRAMS", "6"))
AT_ONCE = 6
FORKS = 5
# Five children that each set up a hub take a few seconds; a fork that waits
# for the drained pipe never returns.
PROGRAM_LIMIT = 120


def run_program():
    for _ in range(3):
        publish, pull = free_endpoint(), free_endpoint()
        try:
            result = subprocess.run([sys.executable, "fork_logging.py", publish, pull, str(FORKS)],
                                    capture_output=True, text=True, timeout=PROGRAM_LIMIT, cwd=HERE)
        except subprocess.TimeoutExpired as expired:
            out = expired.stdout.decode() if isinstance(expired.stdout, bytes) else (expired.stdout or "")
            return None, out
        if "Address already in use" not in result.stderr:
            return result.returncode, result.stdout
    return result.returncode, result.stdout


def verdict(returncode, out):
    lines = out.splitlines()
    returned = [line for line in lines if line.startswith("fork ")]
    if len(returned) < FORKS and (returncode is None or "done" not in lines):
        return f"fork {len(returned)} never returned; the program printed:\n{out}"
    ended = [line for line in lines if line.startswith("child ")]
    if ended != [f"child {k} ended 0" for k in range(FORKS)]:
        return f"the children did not log and end: {ended}"
    if returncode != 0 or "done" not in lines:
        return f"the program ended with {returncode}:\n{out}"
    return None


@pytest.mark.timeout(900)
def test_a_fork_returns_while_the_hub_logs_to_a_pipe_that_a_thread_of_the_program_drains(sim_bus):
    with concurrent.futures.ThreadPoolExecutor(min(PROGRAMS, AT_ONCE)) as pool:
        results = list(pool.map(lambda _: run_program(), range(PROGRAMS)))
    problems = [problem for problem in (verdict(*result) for result in results) if problem is not None]
    assert not problems, f"{len(problems)} of {PROGRAMS} programs failed; the first:\n{problems[0]}"
