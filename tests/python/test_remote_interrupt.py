"""Ctrl-C during a remote call: a client whose hub has died, or stopped
answering, waits for the answer up to the call's time limit (an hour for a
method). The user's interrupt must end that wait with KeyboardInterrupt, and
an answer that still comes afterwards must change nothing. The client runs in
a process of its own, so that a wait that ignores the interrupt fails the test
by its time limit instead of hanging it."""

import select
import signal
import subprocess
import sys
import time

import pytest

from conftest import free_endpoint

HUB = """
import sys, talvo
hub = talvo.TalvoNode(sys.argv[1], sys.argv[2], 1)
print("ready", flush=True)
sys.stdin.read()
"""

CLIENT = """
import os, signal, subprocess, sys, time
# A process started in the background may inherit SIGINT as ignored.
signal.signal(signal.SIGINT, signal.default_int_handler)
import talvo
publish, pull, fate, hub_code = sys.argv[1:5]
hub = subprocess.Popen([sys.executable, "-c", hub_code, publish, pull],
                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
while hub.stdout.readline().strip() != "ready":
    pass
talvo.setup_local_node(pull, publish, 2)
talvo.open_remote_node(1, "hub")
controller = talvo.hub.DeviceController
if fate == "killed":
    hub.kill()
    hub.wait()
else:
    os.kill(hub.pid, signal.SIGSTOP)
    # The stop takes effect when each of the hub's threads is next scheduled;
    # on a loaded machine a thread could still answer the call before that.
    # A thread that ended after the listing cannot answer either.
    def stopped(thread):
        try:
            with open(f"/proc/{hub.pid}/task/{thread}/stat") as stat:
                return stat.read().rsplit(")", 1)[1].split()[0] in "tT"
        except (FileNotFoundError, ProcessLookupError):
            return True
    while not all(stopped(thread) for thread in os.listdir(f"/proc/{hub.pid}/task")):
        time.sleep(0.001)
print("calling", flush=True)
try:
    controller.get_unopened_devices()
    print("answered", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
if fate == "killed":
    # A kill sends no end notice: the store still counts as open.
    print("open:", talvo.hub.is_open(), flush=True)
if fate == "stopped":
    # The hub answers the abandoned call now; the next call gets its own answer.
    os.kill(hub.pid, signal.SIGCONT)
    time.sleep(0.5)
    print("next call:", controller.get_unopened_devices(), flush=True)
    hub.stdin.close()
    hub.wait()
"""


def wait_for_line(stream, expected, timeout):
    """Reads the unbuffered pipe's lines until the expected one. A buffered
    reader could take in a later line along with an earlier one (the client's
    "finished bindings" waits in its own buffer until a flush sends both), and
    the select would then wait for what it already holds."""
    deadline = time.monotonic() + timeout
    while select.select([stream], [], [], max(0.0, deadline - time.monotonic()))[0]:
        line = stream.readline()
        if not line or line.decode().strip() == expected:
            return bool(line)
    return False


@pytest.mark.parametrize("fate", ["killed", "stopped"])
def test_ctrl_c_ends_a_call_that_waits_for_a_silent_hub(fate):
    client = subprocess.Popen([sys.executable, "-c", CLIENT, free_endpoint(), free_endpoint(), fate, HUB],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0)
    try:
        assert wait_for_line(client.stdout, "calling", 60)
        time.sleep(0.5)  # the call is sent and waits
        client.send_signal(signal.SIGINT)
        out, err = (stream.decode() for stream in client.communicate(timeout=15))
    finally:
        if client.poll() is None:
            client.kill()
            client.wait()
    assert client.returncode == 0, (out, err)
    expected = ["interrupted"] + (["next call: []"] if fate == "stopped" else ["open: True"])
    assert out.splitlines() == expected
