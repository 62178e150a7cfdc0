"""A running event filter graph that gets no event neither spins a core nor
grows: each camera node and a member select with its sink, in a process of
its own (so that nothing else of the test run counts), for 3 s. The bounds
are resource bounds, kept generous: a spinning runner takes a whole core and
a camera node that fills its sink grows by tens of megabytes a second. And
an event that arrives as the runner of a graph has just gone to sleep passes
through at once, well within the runner's idle step. A streamer without an
endpoint that keeps a camera's events lets its runner sleep all the same."""

import os
import struct
import subprocess
import sys
import time

import pytest

import simbus
import talvo
from conftest import ROOT, free_endpoint, run_python

zmq = pytest.importorskip("zmq")

MEASURE = """
import os, time
import talvo

def resident():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

graph = talvo.graph.EventFilterGraph()
node = graph.add_filter_node({key!r})
sink = talvo.{sink}()
graph.add_destination(node, sink.get_input_channel())
assert graph.start() is True
time.sleep(0.3)
rss, cpu, wall = resident(), time.process_time(), time.monotonic()
time.sleep(3)
cpu_per_second = (time.process_time() - cpu) / (time.monotonic() - wall)
growth = resident() - rss
assert graph.stop() is True
print(cpu_per_second, growth, sink.is_empty(), len(sink.get_events()))
"""


@pytest.mark.timeout(90)
@pytest.mark.parametrize("key,sink", [
    ("DvsEventRescale", "BufferSinkNode_camera_event_dvs_event"),
    ("DvsEventCrop", "BufferSinkNode_camera_event_dvs_event"),
    ("DvsEventDecimate", "BufferSinkNode_camera_event_dvs_event"),
    ("TarskMemberSelect", "BufferSinkNode_tarsk_event_output_event"),
])
def test_an_idle_running_graph_with_its_sink_takes_little_cpu_and_does_not_grow(key, sink):
    cpu, growth, empty, count = run_python(MEASURE.format(key=key, sink=sink)).split()[-4:]
    assert float(cpu) < 0.3, f"{key}: {float(cpu):.3f} CPU seconds per second while idle"
    assert int(growth) < 20 * 1024 * 1024, f"{key}: grew by {int(growth)} bytes in 3 s"
    assert (empty, count) == ("True", "0")


def record(kind, row, column, layer, timestamp, polarity):
    return struct.pack("<QQQQII", kind, row, column, layer, timestamp, polarity)


def started_runner(graph):
    """Starts the graph; returns the task of the one thread its start began."""
    before = set(os.listdir("/proc/self/task"))
    assert graph.start() is True
    [runner] = set(os.listdir("/proc/self/task")) - before
    return runner


def scheduler_state(task):
    """The task's state (R, S, ...) and its count of voluntary switches, one
    each time it went to sleep, read together."""
    with open(f"/proc/self/task/{task}/status") as f:
        status = dict(line.split(":", 1) for line in f)
    return status["State"].split()[0], int(status["voluntary_ctxt_switches"])


def wait_until_it_has_just_gone_to_sleep(task):
    """Until the task has gone to sleep since the call; looked at without a
    pause, so that it returns as that sleep begins. The graph shows Python
    nothing of its runner's sleep; the kernel shows the thread's. A runner
    that has nothing to do sleeps at least once an idle step."""
    _, switches = scheduler_state(task)
    deadline = time.monotonic() + 10
    while True:
        state, now = scheduler_state(task)
        if state == "S" and now > switches:
            return
        assert time.monotonic() < deadline, "the runner did not go to sleep"


@pytest.mark.timeout(60)
def test_a_batch_that_arrives_as_the_runner_has_just_gone_to_sleep_passes_promptly_in_order():
    context = zmq.Context()
    upstream, downstream = free_endpoint(), free_endpoint()
    publisher = context.socket(zmq.PUB)
    publisher.setsockopt(zmq.LINGER, 0)
    publisher.bind(upstream)
    subscriber = context.socket(zmq.SUB)
    subscriber.setsockopt(zmq.LINGER, 0)
    subscriber.setsockopt(zmq.RCVTIMEO, 100)
    subscriber.setsockopt(zmq.SUBSCRIBE, b"")
    subscriber.connect(downstream)
    graph = talvo.graph.EventFilterGraph()
    node = graph.add_filter_node("OstrelEventStreamer")
    graph.get_node(node).set_streamer_endpoint(downstream)
    receiver = talvo.ZMQReceivingNode_ostrel.Event()
    assert receiver.add_destination(graph.get_node_input(node)) is True
    receiver.set_receiver_endpoint(upstream)
    runner = started_runner(graph)
    try:
        # Both subscriptions reach their publishers.
        first = None
        for _ in range(100):
            publisher.send_multipart([bytes(8), record(0, 0, 0, 0, 0, 0)])
            try:
                first = subscriber.recv_multipart()
                break
            except zmq.Again:
                pass
        assert first is not None
        while True:
            try:
                subscriber.recv_multipart()
            except zmq.Again:
                break
        subscriber.setsockopt(zmq.RCVTIMEO, 10000)
        passages = []
        for round in range(1, 21):
            wait_until_it_has_just_gone_to_sleep(runner)
            bodies = [record(0, round, i, 0, 10 * round + i, 1) for i in range(3)]
            sent = time.monotonic()
            for body in bodies:
                publisher.send_multipart([bytes(8), body])
            received = []
            for _ in range(3):
                received.append(subscriber.recv_multipart()[1])
            passages.append(time.monotonic() - sent)
            assert received == bodies, f"round {round}"
        # A runner that the events do not wake waits out the rest of its
        # sleep: nearly the whole idle step of 50 ms, as each round's events
        # come as the sleep begins. A woken one passes them in a millisecond
        # or two.
        passages.sort()
        assert passages[len(passages) // 2] < 0.025, f"passages of {passages} s"
    finally:
        assert graph.stop() is True
        subscriber.close()
        publisher.close()
        context.term()


# A hub with a simulated camera whose one play reaches a streamer that has no
# endpoint: the CPU time of the threads that came with the graph's start (its
# runner) over 3 s, and what the camera sent, which the streamer keeps.
KEPT_BY_THE_STREAMER = """
import os, threading, time
import simulated_board
import talvo
from local_hub import element, start_hub

def thread_seconds(tids):
    total = 0.0
    for tid in tids:
        with open(f"/proc/self/task/{tid}/schedstat") as f:
            total += int(f.read().split()[0]) / 1e9
    return total

hub = start_hub()
simulated_board.plug_camera("Davis 240", "CAM-KEPT")
controller = talvo.hub.DeviceController
[info] = [d for d in controller.get_unopened_devices() if d.device_type_name == "Davis 240"]
controller.open_device(info, "camera")
camera = element("camera")
graph = talvo.graph.EventFilterGraph()
convert = graph.add_filter_node("CameraToOstrelConverter")
streamer = graph.add_filter_node("OstrelEventStreamer")
graph.connect(convert, streamer)
before = set(os.listdir("/proc/self/task"))
assert graph.start() is True
runner = set(os.listdir("/proc/self/task")) - before
seen = talvo.BufferSinkNode_camera_event_dvs_event()
camera.get_source_node().add_destination(seen.get_input_channel())
camera.get_source_node().add_destination(graph.get_node_input(convert))
camera.start()
played = len(seen.get_n_events(12, 10000))
time.sleep(0.3)
cpu, wall = thread_seconds(runner), time.monotonic()
time.sleep(3)
cpu_per_second = (thread_seconds(runner) - cpu) / (time.monotonic() - wall)
print(played, len(runner), cpu_per_second, flush=True)
os._exit(0)
"""


@pytest.mark.timeout(90)
def test_a_streamer_that_keeps_a_cameras_events_lets_its_runner_sleep():
    caer = os.environ.get("TALVO_SIM_CAER_DIR", str(ROOT / "build" / "dev" / "tests" / "sim" / "helvo1"))
    if not simbus.preloaded() or not os.path.isdir(caer):
        pytest.skip("the simulated bus and cameras are not built (build build/dev with TALVO_BUILD_TESTS=ON)")
    result = subprocess.run([sys.executable, "-c", KEPT_BY_THE_STREAMER], cwd=ROOT / "examples",
                            capture_output=True, text=True, timeout=60, env=dict(os.environ, TALVO_SIM_CAER_DIR=caer))
    assert result.returncode == 0, result.stderr[-3000:]
    played, runners, cpu = result.stdout.split()[-3:]
    assert int(played) == 12
    assert int(runners) >= 1
    # A runner that counts the kept batches as work takes a whole core.
    assert float(cpu) < 0.3, f"the runner took {float(cpu):.3f} CPU seconds per second"
