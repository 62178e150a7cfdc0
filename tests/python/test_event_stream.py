"""The event-stream nodes from Python: a pyzmq publisher feeds a receiving
node, which feeds a streaming node run by a graph, which publishes to a
pyzmq subscriber."""

import struct
import time

import pytest

import talvo
from conftest import free_endpoint

zmq = pytest.importorskip("zmq")

Receiver = talvo.ZMQReceivingNode_ostrel.Event
Streamer = talvo.ZMQStreamingNode_ostrel.Event


def record(kind, row, column, layer, timestamp, polarity):
    return struct.pack("<QQQQII", kind, row, column, layer, timestamp, polarity)


@pytest.fixture
def sockets():
    context = zmq.Context()
    made = []

    def make(kind, endpoint):
        socket = context.socket(kind)
        socket.setsockopt(zmq.LINGER, 0)
        socket.setsockopt(zmq.RCVTIMEO, 100)
        if kind == zmq.SUB:
            socket.setsockopt(zmq.SUBSCRIBE, b"")
            socket.connect(endpoint)
        else:
            socket.bind(endpoint)
        made.append(socket)
        return socket

    yield make
    for socket in made:
        socket.close()
    context.term()


def test_node_classes_and_the_factory_key():
    assert issubclass(Streamer, talvo.vessa.NodeInterface)
    assert issubclass(Receiver, talvo.vessa.NodeInterface)
    graph = talvo.graph.EventFilterGraph()
    node = graph.add_filter_node("OstrelEventStreamer")
    assert type(graph.get_node(node)) is Streamer


def test_endpoints_zeromq_refuses_raise_and_keep_the_old_socket():
    streamer = Streamer()
    endpoint = free_endpoint()
    streamer.set_streamer_endpoint(endpoint)
    with pytest.raises(RuntimeError, match="Address already in use"):
        streamer.set_streamer_endpoint(endpoint)
    with pytest.raises(RuntimeError):
        Receiver().set_receiver_endpoint("nonsense")
    with pytest.raises(TypeError):
        streamer.set_streamer_header(-1)


def test_batches_pass_through_receiver_and_streamer_and_bad_frames_are_dropped(sockets):
    upstream, downstream = free_endpoint(), free_endpoint()
    publisher = sockets(zmq.PUB, upstream)
    graph = talvo.graph.EventFilterGraph()
    node = graph.add_filter_node("OstrelEventStreamer")
    streamer = graph.get_node(node)
    streamer.set_streamer_endpoint(downstream)
    streamer.set_streamer_header(7)
    receiver = Receiver()
    assert receiver.add_destination(graph.get_node_input(node)) is True
    receiver.set_receiver_endpoint(upstream)
    subscriber = sockets(zmq.SUB, downstream)
    assert graph.start() is True
    body = record(1, 2, 3, 4, 5, 6) + record(0, 9, 99, 0, 1, 0)
    try:
        frames = None
        for _ in range(100):
            publisher.send_multipart([struct.pack("<Q", 1), body])
            try:
                frames = subscriber.recv_multipart()
                break
            except zmq.Again:
                pass
        assert frames == [b"\x07\x00\x00\x00\x00\x00\x00\x00", body]
        while True:
            try:
                subscriber.recv_multipart()
            except zmq.Again:
                break
        # A short header, a body that is no whole number of records: dropped.
        publisher.send_multipart([b"\x01\x02", body])
        publisher.send_multipart([struct.pack("<Q", 1), body + b"\x00"])
        publisher.send_multipart([struct.pack("<Q", 1), b""])
        assert subscriber.recv_multipart() == [b"\x07" + bytes(7), b""]
    finally:
        graph.stop()
    assert receiver.remove_destination(graph.get_node_input(node)) is True
