"""The dvs128 test board end to end: a hub process with simulated boards
(tests/python/dvs128_hub.py) and this process as its client over ZeroMQ."""

import json
import os
import sys

import pytest

import talvo
from conftest import HubProcess, open_remote_store, properties, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))

# The register images of the default configuration, register: image.
DEFAULT_REGISTERS = {0: 173, 1: 2, 16: 64, 17: 0, 18: 0, 19: 127, 20: 127, 21: 19, 22: 51, 23: 51, 24: 130,
                     25: 2, 26: 2, 27: 2, 28: 64, 32: 80, 33: 80, 34: 5, 35: 0, 36: 17}


class Dvs128Hub(HubProcess):
    def __init__(self, node_id):
        super().__init__([sys.executable, os.path.join(HERE, "dvs128_hub.py")], node_id)

    def plug(self, serial):
        bus, address = self.ask("plug", serial).split()
        return int(bus), int(address)

    def count(self, what, bus, address):
        return int(self.ask(what, bus, address))


@pytest.fixture
def dvs128_hub(sim_bus, request):
    hub = Dvs128Hub(node_id=31)
    talvo.setup_local_node(hub.pull, hub.publish, 32)
    name = "dvs128_" + request.node.name
    open_remote_store(hub.node_id, name)
    hub.store = getattr(talvo, name)
    yield hub
    if hasattr(talvo, name):
        delattr(talvo, name)
    assert hub.stop() == 0


def make(cls, **fields):
    record = cls()
    for name, value in fields.items():
        setattr(record, name, value)
    return record


def vec_or_value(value):
    return (value.x, value.y) if hasattr(value, "x") else value


def open_board(hub, serial):
    bus, address = hub.plug(serial)
    controller = hub.store.DeviceController
    [listed] = controller.get_unopened_devices()
    assert (listed.serial_number, listed.usb_bus_number, listed.usb_device_address, listed.device_type_name,
            listed.daughter_board_num) == (serial, bus, address, "Dvs128Testboard", 1)
    record = controller.open_device(listed, "board")
    assert record.name == "board"
    assert wait_until(lambda: hasattr(hub.store, "board")), "the content update adds the board"
    return hub.store.board, bus, address


def test_list_open_configure_stream_and_close(dvs128_hub):
    hub = dvs128_hub
    board, bus, address = open_board(hub, "DVS-1")
    assert type(board).__name__ == "__Remote__dvs128Testboard::Dvs128Testboard__"
    model = board.get_model()
    assert type(model).__name__ == "__Remote__dvs128::Dvs128Model__"

    model.apply_configuration(talvo.dvs128.configuration.Dvs128Configuration())
    assert wait_until(lambda: hub.count("registers", bus, address) == 20, timeout=20)
    assert {r: int(hub.ask("register", bus, address, r)) for r in DEFAULT_REGISTERS} == DEFAULT_REGISTERS

    # The chip fires a reset pixel that is not killed once, stamped with its
    # count of sensor events, in the destination's layer 13; a filter read
    # answers the counter now and the one before; a register never written
    # reads 0. The board sends each kind in packets of its own, sensor events
    # first.
    assert hub.ask("stream", "board") == "True"
    E = talvo.dvs128.event
    model.write([make(E.KillSensorPixel, y=1, x=7), make(E.ResetSensorPixel, y=1, x=7),
                 make(E.ResetSensorPixel, y=2, x=7), make(E.ResetSensorPixel, y=3, x=6),
                 make(E.WriteFilterValue, counter_data=300, y=4, x=7), make(E.ReadFilterValue, y=4, x=7),
                 make(E.ReadRegisterValue, index=7), make(E.ResetSensorPixel, y=127, x=7)])
    events = json.loads(hub.ask("collect", 6))
    assert events == [["DvsEvent", 13, True, 2, 7, 1], ["DvsEvent", 13, True, 3, 6, 2],
                      ["DvsEvent", 13, True, 127, 7, 3], ["FilterValueCurrent", 300, 4, 7],
                      ["FilterValuePrevious", 0, 4, 7], ["RegisterValue", 7, 0]]
    assert hub.ask("unstream") == "done"

    hub.store.DeviceController.close_device("board")
    assert wait_until(lambda: not hasattr(hub.store, "board")), "the content update removes the board"
    assert [info.serial_number for info in hub.store.DeviceController.get_unopened_devices()] == ["DVS-1"]


def test_filter_reads_written_through_the_io_module_come_back_through_the_model(dvs128_hub):
    hub = dvs128_hub
    board, bus, address = open_board(hub, "DVS-2")
    assert hub.ask("stream", "board") == "True"
    E = talvo.dvs128.event
    board.get_io_module().write_dvs128([
        make(E.WriteFilterValue, counter_data=10, y=4, x=1), make(E.WriteFilterValue, counter_data=11, y=4, x=1),
        make(E.WriteFilterValue, counter_data=12, y=5, x=1), make(E.ReadFilterValue, y=5, x=1),
        make(E.ReadFilterValue, y=4, x=1)])
    assert json.loads(hub.ask("collect", 4)) == [
        ["FilterValueCurrent", 12, 5, 1], ["FilterValuePrevious", 0, 5, 1], ["FilterValueCurrent", 11, 4, 1],
        ["FilterValuePrevious", 10, 4, 1]]
    assert hub.ask("unstream") == "done"
    hub.store.DeviceController.close_device("board")


def test_an_invalid_configuration_is_refused_with_its_report_and_nothing_reaches_the_chip(dvs128_hub):
    hub = dvs128_hub
    board, bus, address = open_board(hub, "DVS-3")
    config = talvo.dvs128.configuration.Dvs128Configuration()
    config.dvs_layer.destination = 9
    config.factory_config.dvs.current_out1 = 64
    report = ("destination layer must be in {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13}. Actual: 9\n"
              "DVS Layer is configured incorrectly.\n"
              "Current out 1 must be in [0,63]. Actual: 64\n"
              "Factory configuration is configured incorrectly.\n")
    assert talvo.dvs128.validate_configuration(config) == (False, report)
    with pytest.raises(RuntimeError) as error:
        board.get_model().apply_configuration(config)
    assert str(error.value) == report
    # A register read afterwards is the first word the chip sees.
    board.get_io_module().write_dvs128([make(talvo.dvs128.event.ReadRegisterValue, index=0)])
    assert wait_until(lambda: hub.count("words", bus, address) == 1)
    assert hub.count("registers", bus, address) == 0
    hub.store.DeviceController.close_device("board")


def test_the_board_hands_out_its_parts_as_proxies(dvs128_hub):
    hub = dvs128_hub
    board, bus, address = open_board(hub, "DVS-4")
    model = board.get_model()
    module = board.get_io_module()
    references = {(r.store_id, r.obj_id) for r in (board.get_store_reference(), model.get_store_reference(),
                                                   module.get_store_reference())}
    assert len(references) == 1
    assert type(board.get_timestamp_stop_watch()).__name__ == "__Remote__plexa::timestamp::StopWatch__"
    assert type(board.get_reader_writer()).__name__ == "__Remote__plexa::PlexaReaderWriter__"
    assert type(model.get_sink_node()).__name__ == "__Remote__BasicSinkNode_dvs128_event_input_event__"
    assert type(board.get_model_source_node()).__name__ == \
        "__Remote__BasicSourceNode_dvs128_event_output_event__"
    module.write_config(1, 2)
    # The sink node's own buffer holds what has not reached the chip yet: nothing.
    assert model.get_sink_node().get_event_buf() == []
    hub.store.DeviceController.close_device("board")


def test_a_stored_configuration_record_is_read_and_written_through_its_proxy(record_store):
    config = record_store.dvs128_configuration
    assert type(config).__name__ == "__Remote__dvs128::configuration::Dvs128Configuration__"
    assert properties(type(config)) == ["dvs_layer", "factory_config", "debug_config", "dvs_filter"]
    layer = config.dvs_layer
    assert type(layer) is talvo.dvs128.configuration.DvsLayerConfig
    assert (layer.destination, layer.only_async_in, layer.pass_sensor_events, (layer.cut.x, layer.cut.y)) == \
        (13, False, True, (127, 127))
    assert config.dvs_filter.threashold == 5

    layer.destination, layer.merge = 4, True
    origin = layer.origin
    origin.x, origin.y = 10, 20
    layer.origin = origin
    config.dvs_layer = layer
    dvs_filter = config.dvs_filter
    dvs_filter.threashold, dvs_filter.filter_bypass = 300, False
    config.dvs_filter = dvs_filter
    # The local copy read before is detached from the stored value.
    layer.destination = 0

    seen = config.dvs_layer
    assert (seen.destination, seen.merge, (seen.origin.x, seen.origin.y), seen.on_channel) == (4, True, (10, 20), True)
    assert (config.dvs_filter.threashold, config.dvs_filter.filter_bypass) == (300, False)
    # A configuration built locally from what the proxy reads equals one set
    # up the same way.
    expected = talvo.dvs128.configuration.Dvs128Configuration()
    expected.dvs_layer.destination, expected.dvs_layer.merge = 4, True
    expected.dvs_layer.origin.x, expected.dvs_layer.origin.y = 10, 20
    expected.dvs_filter.threashold, expected.dvs_filter.filter_bypass = 300, False
    copied = talvo.dvs128.configuration.Dvs128Configuration()
    for name in properties(type(config)):
        setattr(copied, name, getattr(config, name))
    assert copied.to_json() == expected.to_json()
    with pytest.raises(TypeError):
        config.dvs_layer = config.dvs_filter


def test_a_stored_layer_record_takes_member_writes_through_its_proxy(record_store):
    layer = record_store.dvs128_dvs_layer_config
    assert type(layer).__name__ == "__Remote__dvs128::configuration::DvsLayerConfig__"
    assert properties(type(layer)) == ["destination", "only_async_in", "drop_in_event", "pooling", "merge",
                                       "on_channel", "off_channel", "origin", "cut", "mirror", "mirror_diagonal",
                                       "pass_sensor_events"]
    defaults = {"destination": 13, "only_async_in": False, "drop_in_event": False, "pooling": (1, 1),
                "merge": False, "on_channel": True, "off_channel": True, "origin": (0, 0), "cut": (127, 127),
                "mirror": (False, False), "mirror_diagonal": False, "pass_sensor_events": True}
    changed = {"destination": 12, "only_async_in": True, "drop_in_event": True, "pooling": (2, 4),
               "merge": True, "on_channel": False, "off_channel": False, "origin": (3, 127), "cut": (64, 0),
               "mirror": (True, False), "mirror_diagonal": True, "pass_sensor_events": False}
    assert {name: vec_or_value(getattr(layer, name)) for name in defaults} == defaults
    for name, value in changed.items():
        if isinstance(value, tuple):
            vector = getattr(layer, name)
            vector.x, vector.y = value
            value = vector
        setattr(layer, name, value)
    assert {name: vec_or_value(getattr(layer, name)) for name in changed} == changed
    with pytest.raises(TypeError):
        layer.destination = 256
    with pytest.raises(TypeError):
        layer.pooling = (2, 2)
    assert layer.destination == 12


@pytest.mark.parametrize("element, variant", [("dvs128_input_event", "InputEvent"),
                                              ("dvs128_output_event", "OutputEvent")])
def test_a_stored_event_variant_has_a_proxy_without_members(record_store, element, variant):
    proxy = getattr(record_store, element)
    assert type(proxy).__name__ == f"__Remote__dvs128::event::{variant}__"
    assert properties(type(proxy)) == []
    assert proxy.get_store_reference().obj_id == getattr(record_store, element).get_store_reference().obj_id
