"""The event cameras: the camera event's Python class and JSON form, the crop,
decimate and rescale nodes with their validations, the sinks over camera
events, and simulated cameras end to end: a hub process with cameras behind
the library layer (tests/python/camera_hub.py) and this process as its client
over ZeroMQ on 127.0.0.1. The simulated cameras' event pattern is in
tests/sim/camera/README.md; every expected event below is worked out by hand
from it and the nodes' rules."""

import json
import os
import sys
import time

import pytest
from hypothesis import given, strategies as st

import talvo
from conftest import HubProcess, open_remote_store, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
SIM_CAER = os.path.join(os.path.dirname(os.path.dirname(HERE)), "build", "dev", "tests", "sim", "helvo1")

DvsEvent = talvo.camera.event.DvsEvent
nodes = talvo.graph.nodes


# --- the camera event --------------------------------------------------------

def test_a_new_event_is_all_zero_and_takes_no_arguments():
    event = DvsEvent()
    assert (event.x, event.y, event.polarity, event.timestamp) == (0, 0, False, 0)
    for call in (lambda: DvsEvent(1), lambda: DvsEvent(x=1)):
        with pytest.raises(TypeError):
            call()
    assert DvsEvent() != DvsEvent(), "events compare by identity"
    event.tag = "mine"
    assert event.tag == "mine"


BOUNDS = {"x": ("unsigned short", 0, 65535), "y": ("unsigned short", 0, 65535), "polarity": ("bool", 0, 1),
          "timestamp": ("long", -9223372036854775808, 9223372036854775807)}


@pytest.mark.parametrize("field, value, stored", [
    ("x", 65535, 65535), ("y", 0, 0), ("polarity", 1, True), ("polarity", None, False), ("polarity", 0.0, False),
    ("timestamp", -1, -1), ("timestamp", 2**63 - 1, 2**63 - 1)])
def test_fields_take_the_values_of_their_type(field, value, stored):
    event = DvsEvent()
    setattr(event, field, value)
    assert getattr(event, field) == stored


@pytest.mark.parametrize("field, value", [
    ("x", 65536), ("x", -1), ("x", 1.5), ("x", "7"), ("y", 70000), ("polarity", "yes"), ("timestamp", 2**63),
    ("timestamp", -2**63 - 1)])
def test_fields_refuse_other_values_with_the_type_and_its_bounds(field, value):
    event = DvsEvent()
    setattr(event, field, 1 if field != "polarity" else True)
    before = getattr(event, field)
    type_name, low, high = BOUNDS[field]
    with pytest.raises(TypeError) as error:
        setattr(event, field, value)
    assert str(error.value) == (f"{type(value)} could not be casted to expected type ({type_name}), "
                                f"integer bounds [{low},{high}]")
    assert getattr(event, field) == before


NEW_EVENT_JSON = ('{\n    "value0": {\n        "x": 0,\n        "y": 0,\n        "polarity": false,\n'
                  '        "timestamp": 0\n    }\n}')


def test_json_text_and_round_trip():
    assert DvsEvent().to_json() == NEW_EVENT_JSON
    event = DvsEvent()
    event.x, event.y, event.polarity, event.timestamp = 346, 260, True, -5
    back = DvsEvent()
    back.from_json(event.to_json())
    assert (back.x, back.y, back.polarity, back.timestamp) == (346, 260, True, -5)


@given(st.integers(0, 65535), st.integers(0, 65535), st.booleans(), st.integers(-2**63, 2**63 - 1))
def test_json_loads_what_it_wrote(x, y, polarity, timestamp):
    event = DvsEvent()
    event.x, event.y, event.polarity, event.timestamp = x, y, polarity, timestamp
    back = DvsEvent()
    back.from_json(event.to_json())
    assert (back.x, back.y, back.polarity, back.timestamp) == (x, y, polarity, timestamp)


def test_json_members_are_found_by_name_under_any_outer_name():
    event = DvsEvent()
    event.from_json('{"other": {"timestamp": 9, "polarity": true, "y": 3, "x": 65535, "extra": 1}}')
    assert (event.x, event.y, event.polarity, event.timestamp) == (65535, 3, True, 9)


# Values are checked, not truncated, and a load is all or nothing: a failed
# load leaves the event as it was.
@pytest.mark.parametrize("text, message", [
    ('{"value0": {"x": 1, "y": 2, "timestamp": 3}}', "JSON Parsing failed - provided NVP (polarity) not found"),
    ('{"value0": {"x": 70000, "y": 2, "polarity": true, "timestamp": 3}}',
     'JSON value 70000 of "x" is outside [0,65535]'),
    ('{"value0": {"x": 1, "y": -1, "polarity": true, "timestamp": 3}}', 'JSON value -1 of "y" is outside [0,65535]'),
])
def test_json_missing_or_out_of_range_members_raise_and_change_nothing(text, message):
    event = DvsEvent()
    event.x, event.polarity, event.timestamp = 5, True, 77
    with pytest.raises(RuntimeError) as error:
        event.from_json(text)
    assert str(error.value) == message
    assert (event.x, event.y, event.polarity, event.timestamp) == (5, 0, True, 77)


@pytest.mark.parametrize("text", ['{"value0": {"x": 1, "y": 2, "polarity": 1, "timestamp": 3}}', "[1, 2", '"text"'])
def test_json_of_the_wrong_kind_raises_the_readers_error(text):
    with pytest.raises(RuntimeError) as error:
        DvsEvent().from_json(text)
    assert str(error.value).startswith("rapidjson internal assertion failure: ")


# --- the nodes -----------------------------------------------------------------

@pytest.mark.parametrize("corners, message", [
    ((10, 20, 10, 30), "First column (xtl = 10) is greater (or equal) than last column (xbr = 10)\n"),
    ((0, 30, 10, 20), "First row (ytl = 30) is greater (or equal) than last row (ybr = 20)\n"),
    ((20, 40, 10, 30), "First column (xtl = 20) is greater (or equal) than last column (xbr = 10)\n"),
    ((-1, 5, 3, 5), "First row (ytl = 5) is greater (or equal) than last row (ybr = 5)\n"),
])
def test_crop_refuses_corners_that_span_no_region(corners, message):
    with pytest.raises(RuntimeError) as error:
        nodes.DvsEventCrop().set_roi(*corners)
    assert str(error.value) == message


@pytest.mark.parametrize("fraction, message", [
    ((2, 3), "The number of points where the decimation is performed (M = 2) is smaller than the number of points "
             "that are being selected!(L = 3).\n"),
    ((0, 5), "Neither values in setDecimationFunction can be zero!"),
    ((5, 0), "Neither values in setDecimationFunction can be zero!"),
])
def test_decimate_refuses_fractions_with_their_text(fraction, message):
    with pytest.raises(RuntimeError) as error:
        nodes.DvsEventDecimate().set_decimation_fraction(*fraction)
    assert str(error.value) == message


@pytest.mark.parametrize("call", [
    lambda: nodes.DvsEventCrop().set_roi(1.5, 0, 2, 2),
    lambda: nodes.DvsEventCrop().set_roi(0, 0, 2),
    lambda: nodes.DvsEventDecimate().set_decimation_fraction(-1, 1),
    lambda: nodes.DvsEventRescale().set_rescaling_coefficients("2", 1.0),
])
def test_arguments_that_do_not_convert_are_refused_before_the_node(call):
    with pytest.raises(TypeError):
        call()


def test_node_classes_and_their_methods():
    for cls, setter in ((nodes.DvsEventCrop, "set_roi"), (nodes.DvsEventDecimate, "set_decimation_fraction"),
                        (nodes.DvsEventRescale, "set_rescaling_coefficients")):
        assert issubclass(cls, talvo.vessa.NodeInterface)
        node = cls()
        getattr(node, setter)
        node.reset()
        node.note = 1  # dynamic attributes
        assert isinstance(node.get_input_channel(), talvo.ruvex.BoxedPtr)
    nodes.DvsEventCrop().set_roi(10, 20, 30, 40)
    nodes.DvsEventDecimate().set_decimation_fraction(5, 5)
    nodes.DvsEventRescale().set_rescaling_coefficients(2.0, 0.5)


def test_nodes_connect_to_channels_of_camera_batches_only():
    crop, decimate = nodes.DvsEventCrop(), nodes.DvsEventDecimate()
    sink = talvo.BufferSinkNode_camera_event_dvs_event()
    assert crop.add_destination(decimate.get_input_channel())
    assert decimate.add_destination(sink.get_input_channel())
    assert decimate.remove_destination(sink.get_input_channel())
    assert not decimate.remove_destination(sink.get_input_channel())
    other = talvo.BufferSinkNode_helvo1_helvo1_event()
    assert not crop.add_destination(other.get_input_channel())
    gone = nodes.DvsEventRescale()
    box = gone.get_input_channel()
    del gone
    assert not crop.add_destination(box), "the box of a node that is gone"


def test_rescaling_coefficient_divides_the_pairs():
    assert nodes.detail.rescaling_coefficient(346, 260, 128, 128) == (2.703125, 2.03125)


def test_filter_graph_builds_the_nodes_by_key():
    graph = talvo.graph.EventFilterGraph()
    for key, cls in (("DvsEventCrop", nodes.DvsEventCrop), ("DvsEventDecimate", nodes.DvsEventDecimate),
                     ("DvsEventRescale", nodes.DvsEventRescale)):
        assert isinstance(graph.get_node(graph.add_filter_node(key)), cls)


# --- the sinks -------------------------------------------------------------------

def test_sinks_start_empty():
    counter = talvo.EventCounterSink_camera_event_dvs_event()
    assert counter.get_count() == 0
    assert isinstance(counter.get_input_channel(), talvo.ruvex.BoxedPtr)
    sink = talvo.BufferSinkNode_camera_event_dvs_event()
    assert sink.is_empty()
    assert sink.get_events() == []
    assert sink.get_n_events(0, None) == []
    started = time.monotonic()
    assert sink.get_events_blocking(100) == []
    assert time.monotonic() - started >= 0.1
    assert sink.get_events_blocking(0) == []


def test_get_buf_warns_once_per_call(capfd):
    sink = talvo.BufferSinkNode_camera_event_dvs_event()
    assert sink.get_buf() == []
    assert capfd.readouterr().err == ("Warning: get_buf is deprecated and will be removed in a future release, "
                                      "use get_events instead.\n")


# --- simulated cameras through a hub -------------------------------------------

class CameraHub(HubProcess):
    def __init__(self, node_id):
        super().__init__([sys.executable, os.path.join(HERE, "camera_hub.py")], node_id)

    def plug(self, kind, serial, bus):
        found_bus, address = self.ask("plug", kind, serial, bus).split()
        return int(found_bus), int(address)

    def collect(self, n, ms=10000):
        return json.loads(self.ask("collect", n, ms))


@pytest.fixture
def camera_hub(request, sim_bus):
    if not any(name.startswith("talvo_simcaer") for name in os.listdir(SIM_CAER) if os.path.isdir(SIM_CAER)):
        pytest.skip("talvo_simcaer is not built (build build/dev with TALVO_BUILD_TESTS=ON)")
    hub = CameraHub(node_id=41)
    talvo.setup_local_node(hub.pull, hub.publish, 42)
    name = "cameras_" + request.node.name
    hub.store = open_remote_store(hub.node_id, name)
    yield hub
    if hasattr(talvo, name):
        delattr(talvo, name)
    assert hub.stop() == 0


def open_camera(hub, listed, name):
    controller = hub.store.DeviceController
    assert controller.open_device(listed, name).name == name
    assert wait_until(lambda: hasattr(hub.store, name)), "the content update adds the camera"
    return getattr(hub.store, name)


# The pattern's events as the decoding rule gives them: x = 20 + 10k,
# y = 10 + 5k, polarity for odd k, timestamp 100 (k + 1); event 11's
# timestamp word 0x80000005 is negative.
PATTERN = [[20, 10, False, 100], [30, 15, True, 200], [40, 20, False, 300], [50, 25, True, 400],
           [60, 30, False, 500], [70, 35, True, 600], [80, 40, False, 700], [90, 45, True, 800],
           [100, 50, False, 900], [110, 55, True, 1000], [120, 60, False, 1100], [130, 65, True, -2147483643]]


@pytest.mark.timeout(120)
def test_discover_open_read_the_pattern_through_the_chain_and_close(camera_hub):
    hub = camera_hub
    where = {kind: hub.plug(kind, serial, bus)
             for kind, serial, bus in (("Davis240", "CAM240", 1), ("Davis346", "CAM346", 2), ("DVXplorer", "CAMDVX", 2))}
    controller = hub.store.DeviceController
    listed = {d.device_type_name: d for d in controller.get_unopened_devices()}
    assert {name: (d.serial_number, d.usb_bus_number, d.usb_device_address) for name, d in listed.items()} == {
        "Davis 240": ("CAM240", *where["Davis240"]), "Davis 346": ("CAM346", *where["Davis346"]),
        "DVXplorer": ("CAMDVX", *where["DVXplorer"])}

    camera = open_camera(hub, listed["Davis 240"], "cam")
    assert type(camera).__name__ == "__Remote__camera::inivation::Davis__"
    assert json.loads(hub.ask("writes", "CAM240")) == [[5, 8, 0x274D], [5, 9, 0x121D]]
    bus, address = where["Davis240"]
    assert hub.printed[-2:] == [
        f"DAVIS240 ID-1 SN-CAM240 [{bus}:{address}] --- ID: 1, Master: 1, DVS X: 240, DVS Y: 180, Logic: 18.",
        "New bias values --- PR-coarse: 2, PR-fine: 116, PRSF-coarse: 1, PRSF-fine: 33."]

    # A second DAVIS takes the next device id and shares the proxy class.
    other = open_camera(hub, listed["Davis 346"], "cam346")
    assert type(other) is type(camera)
    bus346, address346 = where["Davis346"]
    assert json.loads(hub.ask("writes", "CAM346")) == [[5, 8, 0x274D], [5, 9, 0x121D]]
    assert hub.printed[-2] == \
        f"DAVIS346 ID-2 SN-CAM346 [{bus346}:{address346}] --- ID: 2, Master: 1, DVS X: 346, DVS Y: 260, Logic: 18."
    controller.close_device("cam346")

    # Crop to columns 30-110 and rows 15-60: events 1 to 9 stay, moved by
    # (30, 15); one in every 10 // 3 = 3 of them passes: events 1, 4 and 7,
    # at (0, 0), (30, 15), (60, 30); x is divided by 4 and y by 2, truncated.
    assert hub.ask("chain", "cam", 30, 15, 110, 60, 10, 3, 2.0, 4.0) == "True"
    camera.start()
    assert hub.collect(3) == [[0, 0, True, 200], [7, 7, False, 500], [15, 15, True, 800]]

    # Events written through the source node's proxy take the same way; the
    # decimation count goes on from the 9 events counted so far, so the 10th
    # and the 13th counted pass (the one outside the region is not counted).
    source = camera.get_source_node()
    assert type(source).__name__ == "__Remote__BasicSourceNode_camera_event_dvs_event__"
    written = []
    for x, y, polarity, timestamp in ((40, 25, True, -7), (50, 35, False, 1), (200, 30, True, 2), (70, 55, True, 3),
                                      (110, 60, False, 123456789012)):
        event = DvsEvent()
        event.x, event.y, event.polarity, event.timestamp = x, y, polarity, timestamp
        written.append(event)
    assert source.write([]) is None
    assert source.write(written) is None
    assert hub.collect(2) == [[2, 5, True, -7], [20, 22, False, 123456789012]]
    with pytest.raises(TypeError):
        source.write([1, 2])
    assert not source.add_destination(talvo.BufferSinkNode_camera_event_dvs_event().get_input_channel())

    camera.stop()
    assert hub.ask("acquiring", "CAM240") == "False"
    camera.stop()  # nothing runs: nothing to do
    controller.close_device("cam")
    assert wait_until(lambda: not hasattr(hub.store, "cam")), "the content update removes the camera"
    assert hub.ask("unchain") == "done"


@pytest.mark.timeout(120)
def test_an_unplugged_camera_ends_its_reader_and_the_next_call_says_so(camera_hub):
    hub = camera_hub
    bus, address = hub.plug("DVXplorer", "GONE01", 3)
    [listed] = [d for d in hub.store.DeviceController.get_unopened_devices() if d.device_type_name == "DVXplorer"]
    camera = open_camera(hub, listed, "dvx")
    assert type(camera).__name__ == "__Remote__camera::inivation::DvXplorer__"
    assert json.loads(hub.ask("writes", "GONE01")) == [[-2, 1, 1]], "blocking data exchange, no bias"
    # The whole sensor, every event, unchanged coordinates: the raw pattern.
    assert hub.ask("chain", "dvx", 0, 0, 1000, 1000, 1, 1, 1.0, 1.0) == "True"
    camera.start()
    assert hub.collect(12) == PATTERN

    hub.ask("unplug", "GONE01", bus, address)
    assert wait_until(lambda: hub.ask("acquiring", "GONE01") == "False")
    with pytest.raises(RuntimeError) as error:
        camera.stop()
    assert str(error.value) == f"DVXplorer ID-1 SN-GONE01 [{bus}:{address}]: the camera was unplugged."
    with pytest.raises(RuntimeError) as error:
        camera.start()
    assert "the camera was unplugged." in str(error.value)
    hub.store.DeviceController.close_device("dvx")
    assert wait_until(lambda: not hasattr(hub.store, "dvx"))
    assert hub.ask("unchain") == "done"


@pytest.mark.timeout(120)
@pytest.mark.parametrize("streamed_before", [False, True], ids=["never_started", "after_a_play"])
def test_a_camera_unplugged_while_stopped_ends_in_the_unplugged_state(camera_hub, streamed_before):
    hub = camera_hub
    bus, address = hub.plug("DVXplorer", "DVX-ME", 3)
    [listed] = [d for d in hub.store.DeviceController.get_unopened_devices() if d.device_type_name == "DVXplorer"]
    camera = open_camera(hub, listed, "dvx")
    assert hub.ask("chain", "dvx", 0, 0, 1000, 1000, 1, 1, 1.0, 1.0) == "True"
    if streamed_before:
        camera.start()
        assert hub.collect(12) == PATTERN
        camera.stop()

    hub.ask("unplug", "DVX-ME", bus, address)
    gone = f"DVXplorer ID-1 SN-DVX-ME [{bus}:{address}]: the camera was unplugged."
    for call in ("start", "stop", "start", "stop", "start"):
        with pytest.raises(RuntimeError) as error:
            getattr(camera, call)()
        assert str(error.value) == gone, call
    assert hub.ask("acquiring", "DVX-ME") == "False"
    assert type(camera.get_source_node()).__name__ == "__Remote__BasicSourceNode_camera_event_dvs_event__"
    hub.store.DeviceController.close_device("dvx")
    assert wait_until(lambda: not hasattr(hub.store, "dvx"))
    assert hub.ask("unchain") == "done"


@pytest.mark.timeout(120)
def test_quick_successive_plays_arrive_in_their_order(camera_hub):
    """Start, wait for the play, stop, again and again, with a second sink
    that nothing drains until the end: it holds the plays in their order."""
    hub = camera_hub
    hub.plug("DVXplorer", "PLAYS1", 4)
    [listed] = [d for d in hub.store.DeviceController.get_unopened_devices() if d.device_type_name == "DVXplorer"]
    camera = open_camera(hub, listed, "dvx")
    assert hub.ask("chain", "dvx", 0, 0, 1000, 1000, 1, 1, 1.0, 1.0) == "True"
    assert hub.ask("attach", "dvx") == "True"
    plays = 40
    for play in range(plays):
        camera.start()
        assert hub.collect(12) == PATTERN, play
        camera.stop()
    assert json.loads(hub.ask("drain")) == PATTERN * plays
    hub.store.DeviceController.close_device("dvx")
    assert wait_until(lambda: not hasattr(hub.store, "dvx"))
    assert hub.ask("unchain") == "done"
