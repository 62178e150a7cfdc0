"""A hub's program that ends tells the nodes that opened its store, whatever
its daemon threads do and whoever holds its TalvoNode: the interpreter
destroys none of the objects a live daemon thread may reach, so the node
ends with the interpreter instead. A client in another process that loops
on a call through the hub's store raises the store's closed error at once,
and the hub's program ends with its own status."""

import json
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


# Destroys nodes one after another while a thread of the same program ticks,
# and prints, for each destruction, how long it took and the longest the
# ticker went without a tick meanwhile. A node's destruction waits for its
# receiving thread, which may sit out the rest of its poll (up to 0.1 s); the
# sleep before each destruction lets that thread reach its poll.
DESTROYER = """
import json, socket, sys, threading, time, talvo

wanted, long_enough = int(sys.argv[1]), float(sys.argv[2])
ticks = []


def tick():
    while True:
        time.sleep(0.001)
        ticks.append(time.monotonic())


def free_endpoint():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return f"tcp://127.0.0.1:{probe.getsockname()[1]}"


def new_node():
    for attempt in range(3):
        try:
            return talvo.TalvoNode(free_endpoint(), free_endpoint(), 1)
        except RuntimeError as error:
            if "Address already in use" not in str(error) or attempt == 2:
                raise


threading.Thread(target=tick, daemon=True).start()
destructions = []
for _ in range(60):
    node = new_node()
    time.sleep(0.15)
    started = time.monotonic()
    del node
    destructions.append((started, time.monotonic()))
    if sum(ended - started >= long_enough for started, ended in destructions) == wanted:
        break
time.sleep(0.01)
stalls = []
for started, ended in destructions:
    seen = [started, *(t for t in ticks if started < t < ended), ended]
    stalls.append((ended - started, max(b - a for a, b in zip(seen, seen[1:]))))
print(json.dumps(stalls))
"""
JUDGED = 6
# Shorter destructions say nothing: a held lock and scheduling noise both
# last a few milliseconds.
LONG_ENOUGH = 0.03


@pytest.mark.timeout(60)
def test_a_nodes_destruction_lets_the_programs_other_threads_run_while_it_waits():
    result = subprocess.run([sys.executable, "-c", DESTROYER, str(JUDGED), str(LONG_ENOUGH)], capture_output=True,
                            text=True, timeout=50)
    assert result.returncode == 0, result.stderr[-3000:]
    destructions = json.loads(result.stdout.splitlines()[-1])
    judged = sorted(stall / seconds for seconds, stall in destructions if seconds >= LONG_ENOUGH)
    assert len(judged) == JUDGED, destructions
    # Holding the lock, the wait stops the ticker for all of its time; let go
    # of, the ticker misses only what a loaded machine's scheduler withholds,
    # so the judgement is the middle destruction's, not the worst one's.
    assert judged[len(judged) // 2] < 0.5, f"(seconds, longest stall) of each destruction: {destructions}"
