"""The tests' hub processes start again on other ports only where a hub ended
on a port that another program took between its probe and its bind, in
Python or in C++; a hub that ends on anything else fails its test at once,
with its last line, wherever its standard error goes."""

import subprocess
import sys

import pytest

from conftest import HubProcess

# A hub that counts its starts in a file and does, at its nth start, the nth
# step of its plan: ends on a taken port as a Python or a C++ hub does, ends
# on another error, or serves (prints "ready" and waits for its input to end).
HUB = r"""
import os
import pathlib
import sys

plan, starts = sys.argv[4].split(","), pathlib.Path(sys.argv[5])
start = len(starts.read_text()) if starts.exists() else 0
starts.write_text("x" * (start + 1))
step = plan[start]
if step == "taken":
    sys.exit('Traceback (most recent call last):\n  File "hub.py", line 1, in <module>\n'
             "RuntimeError: Address already in use")
if step == "taken in C++":
    sys.stderr.write("terminate called after throwing an instance of 'zmq::error_t'\n"
                     "  what():  Address already in use\n")
    sys.stderr.flush()
    os.abort()
if step == "other":
    sys.exit("RuntimeError: Invalid argument")
print("ready", flush=True)
sys.stdin.read()
"""


@pytest.mark.timeout(60)
@pytest.mark.parametrize("stderr", ["inherited", "pipe", "file"])
@pytest.mark.parametrize("plan, outcome", [
    ("taken,ready", "served at start 2"),
    ("taken in C++,taken,ready", "served at start 3"),
    ("other,ready", "AssertionError: the hub ended with status 1 before it served: 'RuntimeError: Invalid argument' "
                    "at start 1"),
    ("taken,taken,taken,ready", "AssertionError: the hub ended with status 1 before it served: 'RuntimeError: "
                                "Address already in use' at start 3"),
])
def test_a_hub_starts_again_only_when_it_ended_on_a_taken_port(tmp_path, plan, outcome, stderr):
    starts = tmp_path / "starts"
    with open(tmp_path / "stderr.txt", "w") as file:
        destination = {"inherited": None, "pipe": subprocess.PIPE, "file": file}[stderr]
        try:
            hub = HubProcess([sys.executable, "-c", HUB], 1, plan, str(starts), stderr=destination)
        except AssertionError as error:
            ended = f"AssertionError: {error}"
        else:
            assert hub.stop() == 0
            ended = "served"
    assert f"{ended} at start {len(starts.read_text())}" == outcome


# The first start's error line, once it started again: where the hub's standard
# error goes, it comes whole.
@pytest.mark.timeout(60)
@pytest.mark.parametrize("stderr", ["inherited", "file"])
def test_what_a_hub_writes_on_standard_error_goes_where_it_is_told(tmp_path, capfd, stderr):
    with open(tmp_path / "stderr.txt", "w") as file:
        hub = HubProcess([sys.executable, "-c", HUB], 1, "taken,ready", str(tmp_path / "starts"),
                         stderr=None if stderr == "inherited" else file)
        assert hub.stop() == 0
    written = capfd.readouterr().err if stderr == "inherited" else (tmp_path / "stderr.txt").read_text()
    assert written.endswith('  File "hub.py", line 1, in <module>\nRuntimeError: Address already in use\n')
