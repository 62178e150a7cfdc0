"""A child forked at any moment of its parent's busy threads never waits for
one of them: forked while the parent's hub decodes a family's first answers,
while a thread of the parent plugs, opens and closes boards, or while the hub
logs, each child makes a node and a hub of its own, opens a board, writes,
closes it and ends with its own status within seconds. A child also inherits
the parent's exit report of its board (docs/simulated-boards.md), and writes
none of it.

Each case runs several programs of fork_moments.py at once (six, up to
eight at a time), each forking three children a few milliseconds apart, so
that a fault that strikes one program in five fails the case.
TALVO_FORK_MOMENTS_PROGRAMS raises the number of programs of each case for a
soak."""

import concurrent.futures
import os
import subprocess
import sys

import pytest

from conftest import free_endpoint

HERE = os.path.dirname(__file__)
PROGRAMS = int(os.environ.get("TALVO_FORK_MOMENTS_PROGRAMS", "6"))
AT_ONCE = 8
CHILDREN = 3
CHILD_STATUS = 7
# Every family whose hub decodes what its board sends, at its first decode;
# the other moments on the tarsk2b test board.
CASES = [(family, "decode") for family in ("tarsk2b", "tarsk2", "tarsk", "morvic", "dvs128", "zephin", "helvo2")]
CASES += [("tarsk2b", "open"), ("tarsk2b", "log")]


def run_program(family, moment, report):
    for _ in range(3):
        publish, pull = free_endpoint(), free_endpoint()
        result = subprocess.run([sys.executable, "fork_moments.py", family, moment, str(CHILDREN), publish, pull,
                                 report], capture_output=True, text=True, timeout=240, cwd=HERE)
        if "Address already in use" not in result.stderr:
            return result
    return result


WAITS = ("__cxa_guard_acquire", "__lll_lock_wait", "pthread_mutex_lock", "pthread_rwlock")


def where(stacks):
    """Where the hung children waited: per thread that waited for a lock or
    a one-time static, its first frame in talvo, the simulator or log4cpp."""
    places = []
    waiting = False
    for line in stacks.splitlines():
        if line.startswith("Thread "):
            waiting = False
        elif any(wait in line for wait in WAITS):
            waiting = True
        elif waiting and ("/src/" in line or "/tests/sim/" in line or "liblog4cpp" in line):
            frame = line.split(" in ", 1)[-1]
            places.append(frame[:200])
            waiting = False
    return sorted(set(places))


def verdict(result, report):
    """What went wrong in one program, or None."""
    lines = result.stdout.split("\n")
    ended = [line.split() for line in lines if line.startswith("child ")]
    hung = [words[1] for words in ended if words[2] == "hung"]
    if hung:
        return f"children {hung} of {len(ended)} hung, waiting at {where(result.stderr)}:\n{result.stderr[-20000:]}"
    if result.returncode != 0 or "done" not in lines:
        return f"the program ended with {result.returncode}:\n{result.stderr[-5000:]}"
    statuses = [int(words[3]) for words in ended]
    if statuses != [CHILD_STATUS] * CHILDREN:
        return f"the children ended with {statuses}:\n{result.stderr[-5000:]}"
    if "report absent" not in lines:
        return "a child wrote its parent's exit report"
    # The parent's own report, written at its exit.
    with open(report) as written:
        if not written.read().strip().isdigit():
            return "the parent's exit report holds no count"
    return None


@pytest.mark.timeout(600)
@pytest.mark.parametrize("family, moment", CASES, ids=[f"{f}-{m}" for f, m in CASES])
def test_children_forked_while_the_parents_threads_work_end_with_their_own_status(sim_bus, tmp_path, family,
                                                                                 moment):
    reports = [str(tmp_path / f"report-{n}") for n in range(PROGRAMS)]
    with concurrent.futures.ThreadPoolExecutor(min(PROGRAMS, AT_ONCE)) as pool:
        results = list(pool.map(lambda report: run_program(family, moment, report), reports))
    problems = [problem for problem in map(verdict, results, reports) if problem is not None]
    assert not problems, (f"{len(problems)} of {PROGRAMS} programs failed:\n" +
                          "\n".join(problem.split(":\n")[0] for problem in problems) + f"\nthe first:\n{problems[0]}")
