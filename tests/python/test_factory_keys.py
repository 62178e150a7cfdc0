"""The filter-node factory of the installed module: every key a graph can
name, the node behind each, the names it refuses, and two converters end to
end on the simulated bus (a camera into a tarsk2 dev kit, tarsk output into
the viewer's counter and stream)."""

import json
import os
import struct
import sys

import pytest

import talvo
from conftest import HubProcess, free_endpoint, open_remote_store, wait_until

zmq = pytest.importorskip("zmq")

HERE = os.path.dirname(os.path.abspath(__file__))
SIM_CAER = os.path.join(os.path.dirname(os.path.dirname(HERE)), "build", "dev", "tests", "sim", "helvo1")

nodes = talvo.graph.nodes
FUNCTION_FILTER = talvo.vessa.NodeInterface

# Every key, in the factory's order, with the Python class of the node it
# builds; a function filter's class is not bound, so it comes back as the
# node interface itself.
FACTORY = [
    ("CameraToOstrelConverter", FUNCTION_FILTER),
    ("TarskMemberSelect", nodes.MemberSelect_tarsk_event_output_event),
    ("Tarsk2MemberSelect", nodes.MemberSelect_tarsk2_event_output_event),
    ("Tarsk2bMemberSelect", nodes.MemberSelect_tarsk2b_event_output_event),
    ("MorvicMemberSelect", nodes.MemberSelect_morvic_event_output_event),
    ("TarskForward", FUNCTION_FILTER),
    ("MorvicForward", FUNCTION_FILTER),
    ("TarskDvsToOstrelConverter", FUNCTION_FILTER),
    ("Tarsk2DvsToOstrelConverter", FUNCTION_FILTER),
    ("Tarsk2bDvsToOstrelConverter", FUNCTION_FILTER),
    ("MorvicDvsToOstrelConverter", FUNCTION_FILTER),
    ("Dvs128DvsToOstrelConverter", FUNCTION_FILTER),
    ("cameraToTarskInput", FUNCTION_FILTER),
    ("cameraToMorvicInput", FUNCTION_FILTER),
    ("cameraToTarsk2Input", FUNCTION_FILTER),
    ("Davis346Center128ToTarskInput", FUNCTION_FILTER),
    ("Davis346Center128ToMorvicInput", FUNCTION_FILTER),
    ("TarskEventTypeFilter_OutputEvents", nodes.EventTypeFilter_tarsk_event_output_event),
    ("MorvicEventTypeFilter_OutputEvents", nodes.EventTypeFilter_morvic_event_output_event),
    ("OstrelEventStreamer", talvo.ZMQStreamingNode_ostrel.Event),
    ("DvsEventCrop", nodes.DvsEventCrop),
    ("DvsEventDecimate", nodes.DvsEventDecimate),
    ("DvsEventRescale", nodes.DvsEventRescale),
    ("Helvo1NeuronSelect", nodes.Helvo1NeuronSelect_helvo1_helvo1_event),
    ("Helvo1EventToOstrelConverter", FUNCTION_FILTER),
    ("Helvo1TimestampWrapEventFilter", FUNCTION_FILTER),
]


def test_every_key_builds_its_node_in_a_new_id():
    graph = talvo.graph.EventFilterGraph()
    for expected_id, (key, cls) in enumerate(FACTORY):
        assert graph.add_filter_node(key) == expected_id, key
        assert type(graph.get_node(expected_id)) is cls, key
    assert expected_id == 25


# The dvs128 filters are made directly, never by a graph; the others are near
# misses of real keys.
@pytest.mark.parametrize("key", [
    "Dvs128MemberSelect", "Dvs128EventTypeFilter_OutputEvents", "CameraToTarskInput", "CameraToTarsk2Input",
    "tarskForward", "TarskForward ", "Tarsk2Forward", "Tarsk2bEventTypeFilter_OutputEvents",
    "Davis346Center128ToTarsk2Input", "DvsToOstrelConverter", "OstrelEventStreamer_", ""])
def test_other_keys_are_unknown_and_use_no_id(key):
    graph = talvo.graph.EventFilterGraph()
    with pytest.raises(ValueError) as error:
        graph.add_filter_node(key)
    assert str(error.value) == f"Unknown type: {key}"
    assert graph.add_filter_node("TarskForward") == 0


# --- end to end on the simulated bus ------------------------------------------

class FactoryKeysHub(HubProcess):
    def __init__(self, node_id):
        super().__init__([sys.executable, os.path.join(HERE, "factory_keys_hub.py")], node_id)

    def plug(self, *words):
        bus, address = self.ask(*words).split()
        return int(bus), int(address)


@pytest.fixture
def hub(request, sim_bus):
    if not any(name.startswith("talvo_simcaer") for name in os.listdir(SIM_CAER) if os.path.isdir(SIM_CAER)):
        pytest.skip("talvo_simcaer is not built (build build/dev with TALVO_BUILD_TESTS=ON)")
    process = FactoryKeysHub(node_id=61)
    talvo.setup_local_node(process.pull, process.publish, 62)
    name = "factory_keys_" + request.node.name
    process.store = open_remote_store(process.node_id, name)
    yield process
    if hasattr(talvo, name):
        delattr(talvo, name)
    assert process.stop() == 0


def open_listed(hub, serial, name):
    controller = hub.store.DeviceController
    [listed] = [d for d in controller.get_unopened_devices() if d.serial_number == serial]
    assert controller.open_device(listed, name).name == name
    assert wait_until(lambda: hasattr(hub.store, name)), "the content update adds the device"
    return getattr(hub.store, name)


def camera_event(x, y, polarity):
    event = talvo.camera.event.DvsEvent()
    event.x, event.y, event.polarity, event.timestamp = x, y, polarity, 77
    return event


@pytest.mark.timeout(120)
def test_camera_events_reach_the_tarsk2_chip_as_its_sensor_input(hub):
    hub.plug("plug_camera", "CAMT2", 2)
    hub.plug("plug_tarsk2", "T2-CAM")
    camera = open_listed(hub, "CAMT2", "camera")
    kit = open_listed(hub, "T2-CAM", "kit")
    # The chip passes sensor events on while its sensor is on.
    kit.get_daughter_board(0).get_io_module().enable_dvs()
    assert hub.ask("camera_to_tarsk2", "camera", "kit") == "True"

    # Camera coordinates keep their low 8 bits and lose their time; the chip
    # sends each back as a sensor event stamped with its count of events.
    camera.get_source_node().write([camera_event(3, 4, True), camera_event(300, 10, False),
                                    camera_event(127, 100, True)])
    assert json.loads(hub.ask("collect", 3)) == [
        ["DvsEvent", True, 4, 3, 1], ["DvsEvent", False, 10, 44, 2], ["DvsEvent", True, 100, 127, 3]]
    assert hub.ask("stop") == "done"
    hub.store.DeviceController.close_device("camera")
    hub.store.DeviceController.close_device("kit")


def spike(layer, feature, y, x):
    event = talvo.tarsk.event.Spike()
    event.layer, event.feature, event.y, event.x = layer, feature, y, x
    return event


def sensor_event(p, y, x):
    event = talvo.tarsk.event.DvsEvent()
    event.p, event.y, event.x, event.layer = p, y, x, 9
    return event


def record(kind, row, column, fourth, timestamp, last):
    return struct.pack("<QQQQII", kind, row, column, fourth, timestamp, last)


@pytest.mark.timeout(120)
def test_tarsk_sensor_events_reach_the_viewer_counter_and_stream(hub):
    hub.plug("plug_tarsk", "TK-VIEW")
    assert hub.ask("open_tarsk") == "done"
    assert wait_until(lambda: hasattr(hub.store, "TarskDevKit"))
    kit = hub.store.TarskDevKit
    endpoint = free_endpoint()
    assert hub.ask("tarsk_to_viewer", "TarskDevKit", endpoint) == "True"

    context = zmq.Context()
    subscriber = context.socket(zmq.SUB)
    subscriber.setsockopt(zmq.LINGER, 0)
    subscriber.setsockopt(zmq.RCVTIMEO, 200)
    subscriber.setsockopt(zmq.SUBSCRIBE, b"")
    subscriber.connect(endpoint)
    source = kit.get_model_source_node()
    try:
        # A subscription takes a moment to reach the publisher: sensor events
        # are sent until the first one is seen on the stream.
        probes = 0
        frames = None
        while frames is None and probes < 50:
            source.write([sensor_event(False, 0, 0)])
            probes += 1
            try:
                frames = subscriber.recv_multipart()
            except zmq.Again:
                pass
        assert frames == [bytes(8), record(0, 0, 0, 0, 0, 0)]
        # The counter tells the events since its previous reading.
        counted = []
        assert wait_until(lambda: counted.append(int(hub.ask("count"))) or sum(counted) == probes)
        while True:
            try:
                subscriber.recv_multipart()
            except zmq.Again:
                break

        # The chip echoes spikes, which the converter drops; the sensor events
        # become records of kind 0 without their layer.
        kit.get_model().write([spike(1, 5, 6, 7), spike(8, 9, 10, 11)])
        source.write([sensor_event(True, 5, 7), spike(2, 9, 3, 4), sensor_event(False, 127, 1)])
        frames = subscriber.recv_multipart()
        while frames[1] == b"":  # the chip's spikes give empty batches
            frames = subscriber.recv_multipart()
        assert frames == [bytes(8), record(0, 5, 7, 0, 0, 1) + record(0, 127, 1, 0, 0, 0)]
        assert wait_until(lambda: counted.append(int(hub.ask("count"))) or sum(counted) == probes + 2)
    finally:
        subscriber.close()
        context.term()
    assert hub.ask("stop") == "done"
