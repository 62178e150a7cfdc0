"""Runs tests/python/graph against the test build of the module that adds the
simulated chip's events and graph nodes (built in build/dev by the C++
tests), each in an interpreter of its own so that it does not meet the
installed module."""

import os
import pathlib
import subprocess
import sys

import pytest

HERE = pathlib.Path(__file__).resolve().parent


# The inner run reads the same pytest configuration, so each of its tests has
# its own time limit and a hang there ends the inner run with the stacks of
# its threads in the output; the limits here only back that up.
@pytest.mark.timeout(330)
def test_graph_suite():
    result = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", str(HERE / "graph")],
        capture_output=True, text=True, timeout=300, env=dict(os.environ))
    assert result.returncode == 0, result.stdout + result.stderr
