"""The jobs' default of the build and test scripts: the cores that the
process may use, whatever OMP_NUM_THREADS and OMP_THREAD_LIMIT say (nproc
alone follows them), and TALVO_JOBS where it is set. Each script's own line
runs here, in a shell allowed two cores."""

import os
import pathlib
import re
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPTS = ["bench/run", "scripts/setup.sh", "scripts/test.sh", "scripts/sanitize.sh", "scripts/fuzz.sh"]
TWO_CORES = sorted(os.sched_getaffinity(0))[-2:]

# The environment beside the two cores, and the jobs it must give.
CASES = {
    "no variables": ({}, "2"),
    "OMP_NUM_THREADS=7": ({"OMP_NUM_THREADS": "7"}, "2"),
    "OMP_THREAD_LIMIT=7": ({"OMP_THREAD_LIMIT": "7"}, "2"),
    "OMP_NUM_THREADS=1": ({"OMP_NUM_THREADS": "1"}, "2"),
    "TALVO_JOBS=3 with OMP_NUM_THREADS=7": ({"TALVO_JOBS": "3", "OMP_NUM_THREADS": "7"}, "3"),
}


def jobs_line(script):
    [line] = [line for line in (ROOT / script).read_text().splitlines() if re.match(r"jobs=\$\{TALVO_JOBS:-", line)]
    return line


@pytest.mark.timeout(30)
@pytest.mark.skipif(len(TWO_CORES) < 2, reason="this process may use one core")
@pytest.mark.parametrize("script", SCRIPTS)
@pytest.mark.parametrize("variables, jobs", CASES.values(), ids=CASES.keys())
def test_the_jobs_are_the_cores_the_process_may_use(script, variables, jobs):
    env = {name: value for name, value in os.environ.items()
           if name not in ("TALVO_JOBS", "OMP_NUM_THREADS", "OMP_THREAD_LIMIT")}
    result = subprocess.run(["taskset", "-c", ",".join(map(str, TWO_CORES)), "bash", "-c",
                             f'set -euo pipefail; {jobs_line(script)}; echo "$jobs"'],
                            env=dict(env, **variables), capture_output=True, text=True, timeout=20, check=True)
    assert result.stdout == jobs + "\n"
