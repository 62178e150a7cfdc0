"""The tarsk2b test board end to end: a hub process with simulated boards
(tests/python/tarsk2b_hub.py) and this process as its client over ZeroMQ."""

import json
import os
import sys

import pytest

import talvo
from conftest import HubProcess, open_remote_store, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))


class Tarsk2bHub(HubProcess):
    def __init__(self, node_id):
        super().__init__([sys.executable, os.path.join(HERE, "tarsk2b_hub.py")], node_id)

    def plug(self, serial):
        bus, address = self.ask("plug", serial).split()
        return int(bus), int(address)

    def count(self, what, bus, address):
        return int(self.ask(what, bus, address))


@pytest.fixture
def tarsk2b_hub(sim_bus, request):
    hub = Tarsk2bHub(node_id=21)
    talvo.setup_local_node(hub.pull, hub.publish, 22)
    name = "tarsk2b_" + request.node.name
    open_remote_store(hub.node_id, name)
    hub.store = getattr(talvo, name)
    yield hub
    if hasattr(talvo, name):
        delattr(talvo, name)
    assert hub.stop() == 0


def router_event(layer, feature, y, x):
    event = talvo.tarsk2b.event.RouterEvent()
    event.layer, event.feature, event.y, event.x = layer, feature, y, x
    return event


def open_board(hub, serial):
    bus, address = hub.plug(serial)
    controller = hub.store.DeviceController
    [listed] = controller.get_unopened_devices()
    assert (listed.serial_number, listed.usb_bus_number, listed.usb_device_address, listed.device_type_name,
            listed.daughter_board_num) == (serial, bus, address, "Tarsk2bTestboard", 1)
    record = controller.open_device(listed, "board")
    assert record.name == "board"
    assert wait_until(lambda: hasattr(hub.store, "board")), "the content update adds the board"
    return hub.store.board, bus, address


def test_list_open_configure_stream_and_close(tarsk2b_hub):
    hub = tarsk2b_hub
    board, bus, address = open_board(hub, "T2B-1")
    assert type(board).__name__ == "__Remote__tarsk2bTestboard::Tarsk2bTestboard__"
    model = board.get_model()

    config = talvo.tarsk2b.configuration.TarskConfiguration()
    model.apply_configuration(config)
    translated = talvo.tarsk2b.event.tarsk_configuration_to_event(config)
    WriteRegisterValue = talvo.tarsk2b.event.WriteRegisterValue
    registers = {(e.layer, e.type, e.index): e.data & 0xFF for e in translated if isinstance(e, WriteRegisterValue)}
    assert registers
    assert wait_until(lambda: hub.count("registers", bus, address) == len(registers), timeout=20)
    for (layer, type_, index), data in list(registers.items())[:10]:
        assert int(hub.ask("register", bus, address, layer, type_, index)) == data

    # Layers 1 and 2 pass the member select; the chip gives one spike per
    # router event, stamped with its count of events.
    assert hub.ask("stream", "board", 1, 2) == "True"
    model.write([router_event(layer, 10 + i, i, 2 * i) for i, layer in enumerate([0, 1, 2, 3, 1, 2])])
    events = json.loads(hub.ask("collect", 4))
    assert events == [["Spike", 1, 11, 1, 2, 2], ["Spike", 2, 12, 2, 4, 3], ["Spike", 1, 14, 4, 8, 5],
                      ["Spike", 2, 15, 5, 10, 6]]
    assert hub.ask("unstream") == "done"

    hub.store.DeviceController.close_device("board")
    assert wait_until(lambda: not hasattr(hub.store, "board")), "the content update removes the board"
    assert [info.serial_number for info in hub.store.DeviceController.get_unopened_devices()] == ["T2B-1"]


def test_an_invalid_configuration_is_refused_with_its_report_and_nothing_reaches_the_chip(tarsk2b_hub):
    hub = tarsk2b_hub
    board, bus, address = open_board(hub, "T2B-2")
    # Through the JSON state: the nested records' classes belong to the
    # configuration bindings.
    config = talvo.tarsk2b.configuration.TarskConfiguration()
    state = json.loads(config.to_json())
    state["value0"]["cnnLayers"]["value0"]["dimensions"]["stride"]["x"] = 3
    config.from_json(json.dumps(state))
    valid, report = talvo.tarsk2b.validate_configuration(config)
    assert (valid, report) == (False, "Stride x must be in {1, 2, 4, 8}. Actual: 3\nLayer[0] is configured incorrectly \n")
    with pytest.raises(RuntimeError) as error:
        board.get_model().apply_configuration(config)
    assert str(error.value) == report
    board.get_io_module().reset_logic()
    assert hub.count("words", bus, address) == 0
    assert hub.count("registers", bus, address) == 0
    hub.store.DeviceController.close_device("board")


def test_values_the_board_cannot_take_are_refused(tarsk2b_hub):
    board, _, _ = open_board(tarsk2b_hub, "T2B-3")
    with pytest.raises(RuntimeError, match=r"^VddIo must be in \["):
        board.set_vdd_io(3.0)
    with pytest.raises(RuntimeError, match="^Clock rate must be positive. Actual: 0$"):
        board.get_io_module().set_average_clk_rate(0)
    tarsk2b_hub.store.DeviceController.close_device("board")
