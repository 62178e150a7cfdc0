"""Runs tests/python/graph against the test build of the module that adds the
simulated chip's events and graph nodes (built in build/dev by the C++
tests), each in an interpreter of its own so that it does not meet the
installed module."""

import os
import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent


def test_graph_suite():
    result = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", str(HERE / "graph")],
        capture_output=True, text=True, timeout=600, env=dict(os.environ))
    assert result.returncode == 0, result.stdout + result.stderr
