"""The record hub's store (tests/sim/RecordHubMain.cpp) opened through a
recorder that keeps the frames going both ways, so that a test reads the
member index and the payload bytes of every member read and write a proxy
makes, and the value bytes of every answer."""

import os
import re
import struct
import time

import pytest

import talvo
from conftest import RECORD_HUB, HubProcess, open_remote_store, wait_until
from test_plexa_remote import Recorder

SET_MESSAGE, CALL_MESSAGE, RESPONSE_MESSAGE = 0, 2, 3
SET, CALL, GET = 1, 2, 8
# What the dispatcher appends to a request's payload: the caller's node id,
# then the request's UUID as a string of 36 characters with its length.
REPLY_ADDRESS = 8 + 8 + 36


class WireRecorder(Recorder):
    """A recorder that keeps the hub's answers as well."""

    def __init__(self, hub):
        self.received = []
        super().__init__(hub)

    def forward(self):
        poller = self.zmq.Poller()
        poller.register(self.pull, self.zmq.POLLIN)
        poller.register(self.sub, self.zmq.POLLIN)
        while self.running:
            for socket, _ in poller.poll(20):
                frames = socket.recv_multipart()
                # Kept before it is passed on: the caller has it once its
                # read returns.
                (self.sent if socket is self.pull else self.received).append(frames)
                (self.push if socket is self.pull else self.pub).send_multipart(frames)


def requests(recorder, command):
    """(member or method index, payload, UUID) of every request with the
    given command that the client sent; a read's payload without its reply
    address, whose UUID it gives."""
    found = []
    for _, body in list(recorder.sent):
        kind, = struct.unpack_from("<i", body, 0)
        _, _, _, sent_command, index, length = struct.unpack_from("<QQQiQQ", body, 4)
        if kind not in (SET_MESSAGE, CALL_MESSAGE) or sent_command != command:
            continue
        payload = body[48:48 + length]
        if kind == SET_MESSAGE:
            found.append((index, payload, None))
        else:
            found.append((index, payload[:-REPLY_ADDRESS], payload[-36:].decode()))
    return found


def answer(recorder, uuid):
    """The value bytes of the answer to the request with this UUID."""
    for frames in list(recorder.received):
        body = frames[-1]
        if len(body) < 4 or struct.unpack_from("<i", body, 0)[0] != RESPONSE_MESSAGE:
            continue
        _, command, length = struct.unpack_from("<QIQ", body, 4)
        buffer = body[24:24 + length]
        if buffer[8:44].decode(errors="replace") == uuid:
            return buffer[44:]
    raise AssertionError(f"no answer to {uuid}")


class RecordWire:
    """The opened store and what its proxies send and receive."""

    def __init__(self, store, recorder):
        self.store = store
        self.recorder = recorder

    def write(self, proxy, name, value):
        """Assigns the property; returns the member index and the payload of
        the one write it sent."""
        before = len(requests(self.recorder, SET))
        setattr(proxy, name, value)
        assert wait_until(lambda: len(requests(self.recorder, SET)) > before), "the write was sent"
        written = requests(self.recorder, SET)[before:]
        assert len(written) == 1, "one write per assignment"
        index, payload, _ = written[0]
        return index, payload

    def read(self, proxy, name):
        """Reads the property; returns the Python value, the member index and
        the value bytes of the answer."""
        before = len(requests(self.recorder, GET))
        value = getattr(proxy, name)
        reads = requests(self.recorder, GET)[before:]
        assert len(reads) == 1, "one read per access"
        index, payload, uuid = reads[0]
        assert payload == b"", "a read carries no value"
        return value, index, answer(self.recorder, uuid)

    def call(self, proxy, name, *args):
        """Calls the method; returns its result, the method index, the
        argument bytes and the result bytes of the answer."""
        before = len(requests(self.recorder, CALL))
        result = getattr(proxy, name)(*args)
        index, payload, uuid = requests(self.recorder, CALL)[before]
        return result, index, payload, answer(self.recorder, uuid)

    def writes_since(self, count):
        return requests(self.recorder, SET)[count:]

    def write_count(self):
        return len(requests(self.recorder, SET))


@pytest.fixture
def wire(request):
    """The record hub's store opened in this process through a WireRecorder."""
    if not os.path.exists(RECORD_HUB):
        pytest.skip("the record hub is built with the C++ tests in build/dev")
    hub = HubProcess([RECORD_HUB], node_id=51)
    recorder = WireRecorder(hub)
    talvo.setup_local_node(recorder.client_sender, recorder.client_receiver, 52)
    name = "wire_" + re.sub(r"\W", "_", request.node.name)
    store = open_remote_store(hub.node_id, name)
    yield RecordWire(store, recorder)
    if hasattr(talvo, name):
        delattr(talvo, name)
    recorder.stop()
    assert hub.stop() == 0


def nothing_sent_after(wire, count, settle=0.2):
    """True when no write followed the first `count` within `settle` seconds."""
    time.sleep(settle)
    return wire.write_count() == count


def plain(value):
    """A value read or written through a proxy, in a form that compares by
    content: records by their JSON state, vectors and tensors by their fields,
    sets by their text."""
    if isinstance(value, (list, tuple)):
        return [plain(item) for item in value]
    if isinstance(value, dict):
        return {key: plain(item) for key, item in value.items()}
    if hasattr(value, "dimensions") and hasattr(value, "offsets"):
        return (value.dimensions, value.offsets, value.values)
    if hasattr(value, "to_json"):
        return value.to_json()
    if type(value).__name__.startswith("Vec2_"):
        return (value.x, value.y)
    if type(value).__name__ == "Helvo2DvsFilter":
        return str(value)
    return value


def assert_member_travels(wire, element, name, index, value, value_bytes):
    """Writing the value sends its bytes under the member's index, and reading
    it back asks by that index and is answered with the same bytes."""
    proxy = getattr(wire.store, element)
    assert wire.write(proxy, name, value) == (index, value_bytes)
    read, read_index, answered = wire.read(proxy, name)
    assert (read_index, answered) == (index, value_bytes)
    assert plain(read) == plain(value)


def assert_refused_unsent(wire, element, name, value):
    """Assigning the value raises TypeError and sends nothing."""
    count = wire.write_count()
    with pytest.raises(TypeError):
        setattr(getattr(wire.store, element), name, value)
    assert nothing_sent_after(wire, count)
