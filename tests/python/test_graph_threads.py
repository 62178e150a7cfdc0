"""Several Python threads drive one event filter graph: 4 and 8 threads start
and stop it for 2 s, and three threads add nodes while a fourth starts and
stops it. Each run is a process of its own, since a fault there is an abort
of that process or a hang, and a timing: one run may pass by chance, so each
case runs several times. Afterwards the graph still works: a record put into
its streamer node reaches the streamer's subscriber."""

import json
import subprocess
import sys

import pytest

pytest.importorskip("zmq")

RUNS = 5
SECONDS = 2
ADD_REFUSAL = "Cannot add node while graph is running!"

# A program's last line is its findings as JSON; the helper adds a streamer
# node to the stopped graph, feeds it from a publisher of the program's own
# and reads what it publishes.
COMMON = """
import json, socket, struct, sys, threading, time
import talvo
import zmq

seconds = float(sys.argv[1])
end = time.monotonic() + seconds


def free_endpoint():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return f"tcp://127.0.0.1:{probe.getsockname()[1]}"


def record_passes(graph):
    context = zmq.Context()
    publisher = context.socket(zmq.PUB)
    publisher.setsockopt(zmq.LINGER, 0)
    upstream = f"tcp://127.0.0.1:{publisher.bind_to_random_port('tcp://127.0.0.1')}"
    downstream = free_endpoint()
    node = graph.add_filter_node("OstrelEventStreamer")
    graph.get_node(node).set_streamer_endpoint(downstream)
    receiver = talvo.ZMQReceivingNode_ostrel.Event()
    assert receiver.add_destination(graph.get_node_input(node)) is True
    receiver.set_receiver_endpoint(upstream)
    subscriber = context.socket(zmq.SUB)
    subscriber.setsockopt(zmq.LINGER, 0)
    subscriber.setsockopt(zmq.RCVTIMEO, 100)
    subscriber.setsockopt(zmq.SUBSCRIBE, b"")
    subscriber.connect(downstream)
    assert graph.start() is True
    # kind, row, column, layer, timestamp, polarity
    body = struct.pack("<QQQQII", 0, 3, 4, 0, 5, 1)
    received = None
    # Subscriptions take a moment to reach their publishers: the record is
    # sent again until one comes through.
    deadline = time.monotonic() + 20
    while received is None and time.monotonic() < deadline:
        publisher.send_multipart([bytes(8), body])
        try:
            received = subscriber.recv_multipart()
        except zmq.Again:
            pass
    assert graph.stop() is True
    subscriber.close()
    publisher.close()
    context.term()
    return received == [bytes(8), body]


def run(*bodies):
    threads = [threading.Thread(target=body) for body in bodies]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
"""

START_STOP = COMMON + """
threads = int(sys.argv[2])
graph = talvo.graph.EventFilterGraph()
node = graph.add_filter_node("Tarsk2bMemberSelect")
sink = talvo.BufferSinkNode_tarsk2b_event_output_event()
assert graph.add_destination(node, sink.get_input_channel()) is True
counted = threading.Lock()
starts = stops = 0


def cycle():
    global starts, stops
    started = stopped = 0
    while time.monotonic() < end:
        started += graph.start()
        stopped += graph.stop()
    with counted:
        starts += started
        stops += stopped


run(*[cycle] * threads)
print(json.dumps({"starts": starts, "stops": stops, "stopped": graph.stop() is False,
                  "passes": record_passes(graph)}))
"""

ADD_WHILE_STARTING = COMMON + """
graph = talvo.graph.EventFilterGraph()
collected = threading.Lock()
ids, refusals = [], []


def cycle():
    while time.monotonic() < end:
        graph.start()
        graph.stop()


def add():
    added, refused = [], []
    while time.monotonic() < end:
        try:
            added.append(graph.add_filter_node("Tarsk2bMemberSelect"))
        except ValueError as error:
            refused.append(str(error))
    with collected:
        ids.extend(added)
        refusals.extend(refused)


run(cycle, add, add, add)
print(json.dumps({"ids": ids, "refusals": sorted(set(refusals)), "refused": len(refusals),
                  "present": all(graph.has_node(i) for i in ids), "passes": record_passes(graph)}))
"""


def findings(program, *arguments):
    try:
        result = subprocess.run([sys.executable, "-c", program, str(SECONDS), *map(str, arguments)],
                                capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        pytest.fail("the program hung")
    assert result.returncode == 0, f"exit status {result.returncode}: {result.stderr[-3000:]}"
    return json.loads(result.stdout.splitlines()[-1])


@pytest.mark.timeout(90)
@pytest.mark.parametrize("run", range(RUNS))
@pytest.mark.parametrize("threads", [4, 8])
def test_threads_that_start_and_stop_one_graph_pair_every_start_with_a_stop(threads, run):
    found = findings(START_STOP, threads)
    # Every thread ends on a stop, so each start that started the graph was
    # followed by exactly one stop that stopped it.
    assert found["starts"] > 0
    assert found["starts"] == found["stops"]
    assert found["stopped"] is True
    assert found["passes"] is True


@pytest.mark.timeout(90)
@pytest.mark.parametrize("run", range(RUNS))
def test_nodes_added_while_another_thread_starts_and_stops_get_distinct_ids_or_the_running_refusal(run):
    found = findings(ADD_WHILE_STARTING)
    assert found["refusals"] in ([], [ADD_REFUSAL])
    assert len(found["ids"]) == len(set(found["ids"]))
    assert found["present"] is True
    assert found["passes"] is True
