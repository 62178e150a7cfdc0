"""The dvs128 test board end to end: a hub process with simulated boards
(tests/python/dvs128_hub.py) and this process as its client over ZeroMQ."""

import json
import os
import struct
import sys

import pytest

import talvo
from conftest import HubProcess, open_remote_store, properties, wait_until
from test_plexa_remote import Recorder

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


def served_hub(request, recorded):
    """A hub with simulated boards and its store opened in this process;
    with `recorded`, the client's messages pass through a Recorder."""
    hub = Dvs128Hub(node_id=31)
    hub.recorder = Recorder(hub) if recorded else None
    if recorded:
        talvo.setup_local_node(hub.recorder.client_sender, hub.recorder.client_receiver, 32)
    else:
        talvo.setup_local_node(hub.pull, hub.publish, 32)
    name = "dvs128_" + request.node.name
    open_remote_store(hub.node_id, name)
    hub.store = getattr(talvo, name)
    yield hub
    if hasattr(talvo, name):
        delattr(talvo, name)
    if recorded:
        hub.recorder.stop()
    assert hub.stop() == 0


@pytest.fixture
def dvs128_hub(sim_bus, request):
    yield from served_hub(request, recorded=False)


@pytest.fixture
def recorded_dvs128_hub(sim_bus, request):
    yield from served_hub(request, recorded=True)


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
    assert hub.ask("sink", "board") == "True"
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
    assert hub.ask("sink", "board") == "True"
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


MORVIC_FIELDS = {"RouterEvent": ("layer", "feature", "y", "x"), "KillSensorPixel": ("y", "x"),
                 "ReadNeuronValue": ("layer", "address", "monitor_tag")}


def morvic_fields(event):
    name = type(event).__name__
    return [name] + [getattr(event, field) for field in MORVIC_FIELDS[name]]


def test_morvic_words_come_back_through_the_pass_through_only_while_it_is_on(dvs128_hub):
    hub = dvs128_hub
    board, bus, address = open_board(hub, "DVS-5")
    module = board.get_io_module()
    assert hub.ask("sink", "board") == "True"
    M = talvo.morvic.event
    module.set_testing_pass_through(True)
    module.write_morvic([make(M.RouterEvent, layer=1, feature=2, y=3, x=4), make(M.KillSensorPixel, y=5, x=3),
                         make(M.ReadNeuronValue, layer=2, address=5, monitor_tag=1)])
    back = []
    assert wait_until(lambda: back.extend(module.read_morvic()) or len(back) >= 3)
    assert [morvic_fields(e) for e in back] == [["RouterEvent", 1, 2, 3, 4], ["KillSensorPixel", 5, 3],
                                                ["ReadNeuronValue", 2, 5, 1]]
    # With the pass-through off, the kill-pixel word that comes back has the
    # type field of a filter value: the chip's side takes it for one. The
    # word of the first round never reached it.
    module.set_testing_pass_through(False)
    module.write_morvic([make(M.KillSensorPixel, y=6, x=2)])
    assert json.loads(hub.ask("collect", 1)) == [["FilterValueCurrent", 0, 6, 2]]
    assert module.read_morvic() == []
    hub.store.DeviceController.close_device("board")


def test_each_kind_of_morvic_word_reaches_the_board_in_its_own_packet(dvs128_hub):
    hub = dvs128_hub
    board, bus, address = open_board(hub, "DVS-6")
    M = talvo.morvic.event
    board.get_io_module().write_morvic([
        make(M.ReadProbe, core=3), make(M.Spike, layer=1, feature=2, y=3, x=4, timestamp=5),
        make(M.ReadMemoryValue, layer=1, address=2), make(M.WriteMemoryValue, layer=1, address=2, data=3),
        make(M.ReadRegisterValue, layer=1, index=2), make(M.WriteRegisterValue, layer=1, index=2, data=3),
        make(M.RouterEvent, layer=1, feature=2, y=3, x=4)])
    # [format (0 raw, 1 32-bit event), header extension, payload]
    expected = [[1, 1, "848100018001"], [1, 3, "03004200"], [1, 4, "4200"], [1, 5, "03044000"],
                [1, 6, "02200000"], [0, 0, "8481000105000000"], [1, 10, "0300"]]
    assert wait_until(lambda: json.loads(hub.ask("packets", bus, address))[-7:] == expected)
    hub.store.DeviceController.close_device("board")


def chain_of(command, method, payload):
    """The (command, id) of the outer header and of every inner one, and the
    arguments that follow the last."""
    chain = [(command, method)]
    while chain[-1][0] == INTERNAL:
        inner_command, inner_id = struct.unpack_from("<iQ", payload, 24)
        chain.append((inner_command, inner_id))
        payload = payload[36:]
    return chain, payload.hex()


CALL, INTERNAL = 2, 7
COUNT_1 = "0100000000000000"
KILL_5_3 = COUNT_1 + "02000000" "0503"
DVS_EVENT = COUNT_1 + "00000000" "0d" "01" "64" "1b" "40e20100"
SPIKE = COUNT_1 + "00000000" "01" "0200" "03" "04" "05000000"
DEFAULT_CONFIGURATION = ("0d00000101000101" "00007f7f00000001" "4003030303030202" "0202020001021001"
                         "1000000000010000" "0105000101")


def test_every_call_carries_its_index_chain_and_argument_bytes(recorded_dvs128_hub):
    hub = recorded_dvs128_hub
    board, bus, address = open_board(hub, "DVS-7")
    D, M = talvo.dvs128.event, talvo.morvic.event
    module, model = board.get_io_module(), board.get_model()
    source, sink = model.get_source_node(), model.get_sink_node()
    calls = [
        (board.get_model_sink_node, (), [(CALL, 1)], ""),
        (board.stop_reader_writer, (), [(CALL, 5)], ""),
        (board.read_write, (), [(CALL, 6)], ""),
        (board.start_reader_writer, (), [(CALL, 4)], ""),
        (module.read, (), [(INTERNAL, 7), (CALL, 0)], ""),
        (module.read_morvic, (), [(INTERNAL, 7), (CALL, 1)], ""),
        (module.write_dvs128, ([],), [(INTERNAL, 7), (CALL, 2)], "0000000000000000"),
        (module.write_dvs128, ([make(D.KillSensorPixel, y=5, x=3)],), [(INTERNAL, 7), (CALL, 2)], KILL_5_3),
        (module.write_morvic, ([make(M.Spike, layer=1, feature=2, y=3, x=4, timestamp=5)],),
         [(INTERNAL, 7), (CALL, 3)], SPIKE),
        (module.set_testing_pass_through, (True,), [(INTERNAL, 7), (CALL, 4)], "01"),
        (module.write_config, (1, 2), [(INTERNAL, 7), (CALL, 5)], "01000200"),
        (model.read, (), [(INTERNAL, 0), (CALL, 0)], ""),
        (model.write, ([make(D.KillSensorPixel, y=5, x=3)],), [(INTERNAL, 0), (CALL, 1)], KILL_5_3),
        (model.apply_configuration, (talvo.dvs128.configuration.Dvs128Configuration(),),
         [(INTERNAL, 0), (CALL, 2)], DEFAULT_CONFIGURATION),
        (source.write, ([],), [(INTERNAL, 0), (INTERNAL, 3), (CALL, 0)], "0000000000000000"),
        (board.get_model_source_node().write,
         ([make(D.DvsEvent, layer=13, p=True, y=100, x=27, timestamp=123456)],),
         [(INTERNAL, 2), (CALL, 0)], DVS_EVENT),
        (sink.get_event_buf, (), [(INTERNAL, 0), (INTERNAL, 4), (CALL, 0)], ""),
        (sink.get_input_node, (), [(INTERNAL, 0), (INTERNAL, 4), (CALL, 1)], ""),
        (board.get_timestamp_stop_watch().reset, (), [(INTERNAL, 8), (CALL, 0)], ""),
        (board.get_timestamp_stop_watch().set_enable_value, (False,), [(INTERNAL, 8), (CALL, 1)], "00"),
    ]
    recorder = hub.recorder
    for method, args, chain, payload in calls:
        before = len(recorder.calls())
        method(*args)
        assert [chain_of(*call) for call in recorder.calls()[before:]] == [(chain, payload)], method.__name__

    # A boxed pointer travels as its address, the hub's process id and its type text.
    before = len(recorder.calls())
    assert source.add_destination(board.get_model_sink_node()) is False
    assert len(recorder.calls()) == before + 2
    chain, arguments = chain_of(*recorder.calls()[-1])
    assert chain == [(INTERNAL, 0), (INTERNAL, 3), (CALL, 1)]
    arguments = bytes.fromhex(arguments)
    assert struct.unpack_from("<i", arguments, 8)[0] == hub.process.pid
    assert arguments[12:] == struct.pack("<Q", 16) + b"const std::any *"

    # Arguments the binding layer refuses send nothing.
    before = len(recorder.sent)
    for refused in ((65536, 2), (1, -1)):
        with pytest.raises(TypeError):
            module.write_config(*refused)
    assert len(recorder.sent) == before
    hub.store.DeviceController.close_device("board")
