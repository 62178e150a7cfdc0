"""A running event filter graph that gets no event neither spins a core nor
grows: each camera node and a member select with its sink, in a process of
its own (so that nothing else of the test run counts), for 3 s. The bounds
are resource bounds, kept generous: a spinning runner takes a whole core and
a camera node that fills its sink grows by tens of megabytes a second. And
an event that arrives at a graph that has been idle for a while still passes
through at once."""

import struct
import time

import pytest

import talvo
from conftest import free_endpoint, run_python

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


@pytest.mark.timeout(60)
def test_a_batch_that_arrives_at_a_graph_idle_for_a_while_passes_in_order():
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
    assert graph.start() is True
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
        for round in range(1, 6):
            time.sleep(0.3)  # the runner has long gone to sleep
            bodies = [record(0, round, i, 0, 10 * round + i, 1) for i in range(3)]
            for body in bodies:
                publisher.send_multipart([bytes(8), body])
            received = []
            for _ in range(3):
                received.append(subscriber.recv_multipart()[1])
            assert received == bodies, f"round {round}"
    finally:
        assert graph.stop() is True
        subscriber.close()
        publisher.close()
        context.term()
