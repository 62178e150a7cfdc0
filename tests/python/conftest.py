import os
import pathlib
import socket
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
TEST_HUB = os.environ.get("TALVO_TEST_HUB", str(ROOT / "build" / "dev" / "tests" / "ruvex" / "ruvex_test_hub"))


def free_endpoint():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return f"tcp://127.0.0.1:{probe.getsockname()[1]}"


class Hub:
    """A hub node in another process serving boxed pointers "box" (object 0)
    and "other" (object 1); see tests/ruvex/TestHubMain.cpp."""

    def __init__(self, node_id):
        self.node_id = node_id
        self.publish = free_endpoint()
        self.pull = free_endpoint()
        self.process = subprocess.Popen(
            [TEST_HUB, self.publish, self.pull, str(node_id), "--boxes"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready"

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        assert self.process.stdout.readline().strip() == "done"

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(timeout=10)


@pytest.fixture
def hub():
    started = Hub(node_id=1)
    yield started
    started.stop()


def run_python(code):
    """Runs code in a fresh interpreter; returns its standard output."""
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    return result.stdout


# The graph tests need the test build of the module with the simulated chip's
# event family; test_graph_suite.py runs them in an interpreter of their own.
collect_ignore = ["graph"]
