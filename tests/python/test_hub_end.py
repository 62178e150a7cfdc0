"""A hub's program that ends tells the nodes that opened its store, whatever
its daemon threads do and whoever holds its TalvoNode: the interpreter
destroys none of the objects a live daemon thread may reach, so the node
ends with the interpreter instead. A client in another process that loops
on a call through the hub's store raises the store's closed error at once,
and the hub's program ends with its own status."""

import subprocess
import sys

import pytest

from conftest import HubProcess

RUNS = 5
CLOSED = "The store of node 1 has closed: open it again once its node runs"
# From the hub's last line to the client's error: the notice leaves as the
# interpreter finalizes, a few hundredths of a second after that line.
TOLD_BOUND = 1.0

HUB = """
import sys, threading, time, talvo

publish, pull, node_id, kind = sys.argv[1:5]
hub = talvo.TalvoNode(publish, pull, int(node_id))


def forever(call):
    while True:
        call()


def own_store():
    talvo.setup_local_node(pull, publish, 2)
    deadline = time.monotonic() + 20
    while True:
        try:
            talvo.open_remote_node(1, "own")
            return talvo.own.DeviceController.get_opened_devices
        except RuntimeError as error:
            if "timed out on content request" not in str(error) or time.monotonic() > deadline:
                raise


if kind == "sleep":
    work, parts = forever, (lambda: time.sleep(0.01),)
elif kind == "sink read":
    sink = talvo.BufferSinkNode_tarsk2b_event_output_event()
    work, parts = forever, (lambda: sink.get_events_blocking(50),)
elif kind == "remote calls to itself":
    work, parts = forever, (own_store(),)
else:
    # The thread's frame holds the node, and nothing else does.
    def work(node):
        while node is not None:
            time.sleep(0.01)
    parts = (hub,)
    del hub
threading.Thread(target=work, args=parts, daemon=True).start()
print("ready", flush=True)
sys.stdin.readline()
print("end", time.time(), flush=True)
"""

CLIENT = """
import sys, time, talvo

publish, pull = sys.argv[1:3]
talvo.setup_local_node(pull, publish, 3)
deadline = time.monotonic() + 20
while True:
    try:
        talvo.open_remote_node(1, "hub")
        break
    except RuntimeError as error:
        if "timed out on content request" not in str(error) or time.monotonic() > deadline:
            raise
call = talvo.hub.DeviceController.get_opened_devices
call()
print("calling", flush=True)
try:
    while True:
        call()
except RuntimeError as error:
    print("told", time.time(), error, flush=True)
"""


def read_until(process, head):
    for line in iter(process.stdout.readline, ""):
        if line.startswith(head):
            return line.rstrip("\n")
    raise AssertionError(f"the program ended before it printed {head!r}")


@pytest.mark.timeout(120)
@pytest.mark.parametrize("kind", ["sleep", "sink read", "remote calls to itself", "holding the hub"])
def test_a_hub_with_a_daemon_thread_tells_its_end_to_a_client_mid_call(kind):
    for run in range(RUNS):
        hub = HubProcess([sys.executable, "-c", HUB], 1, kind, stderr=subprocess.PIPE)
        client = subprocess.Popen([sys.executable, "-c", CLIENT, hub.publish, hub.pull],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            read_until(client, "calling")
            hub.process.stdin.write("\n")
            hub.process.stdin.flush()
            ended = float(read_until(hub.process, "end ").split()[1])
            assert hub.process.wait(timeout=20) == 0, f"run {run}: {hub.process.stderr.read()}"
            hub_errors = hub.process.stderr.read()
            assert "Traceback" not in hub_errors and "terminate" not in hub_errors, f"run {run}: {hub_errors}"
            # A client that is not told waits out its call's hour.
            try:
                printed, errors = client.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                raise AssertionError(f"run {run}: the client was not told within 10 s") from None
            told = [line.split(" ", 2) for line in printed.splitlines() if line.startswith("told ")]
            assert len(told) == 1 and told[0][2] == CLOSED, f"run {run}: {printed}{errors}"
            assert float(told[0][1]) - ended < TOLD_BOUND, f"run {run}: told {float(told[0][1]) - ended:.2f} s late"
            assert client.returncode == 0, f"run {run}: {errors}"
        finally:
            for process in (client, hub.process):
                if process.poll() is None:
                    process.kill()
                    process.wait()
