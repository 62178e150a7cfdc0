"""The tarsk2 dev kit end to end: a hub process with simulated kits
(tests/python/tarsk2_hub.py) and this process as its client over ZeroMQ."""

import json

import pytest

import talvo
from conftest import SimulatedBoardHub, wait_until


# The chip's registers after the default configuration, from the register
# tables: every CNN layer's kernel (type 2), bias (type 3) and neuron (type 0)
# registers, the readout (12), the input interface (13) and the sensor layer
# (15, without register 10).
KERNEL = [0, 0, 0, 0, 0, 0, 0x40, 0x50, 0x40]
BIAS = [0, 0, 0, 0x80, 0x41, 0x04]
NEURON = [0, 0, 0, 0, None, 0, 0, 0, 0, 0, 0, 0, 0x41, 0x40]
READOUT = [0x3C, 0xCF, 0xF3] * 4 + [0, 0, 2, 16]
INPUT_INTERFACE = [0x18, 0x58]
SENSOR = {0: 0x04, 1: 0, 2: 0, 3: 0xFE, 4: 0xFE, 5: 0, 6: 0xA9, 7: 0, 8: 0xA0, 9: 0x1E, 11: 0xFC, 12: 0x9C,
          13: 0x1C, 14: 0x1C, 15: 0x20}


def default_registers():
    registers = {}
    for layer in range(9):
        registers.update({(layer, 2, i): v for i, v in enumerate(KERNEL)})
        registers.update({(layer, 3, i): v for i, v in enumerate(BIAS)})
        registers.update({(layer, 0, i): v for i, v in enumerate(NEURON)})
        registers[(layer, 0, 4)] = layer << 4
    registers.update({(12, 0, i): v for i, v in enumerate(READOUT)})
    registers.update({(13, 0, i): v for i, v in enumerate(INPUT_INTERFACE)})
    registers.update({(15, 0, i): v for i, v in SENSOR.items()})
    return registers


@pytest.fixture
def tarsk2_hub(sim_bus, request):
    hub = SimulatedBoardHub("tarsk2_hub.py", 31, "tarsk2_" + request.node.name)
    yield hub
    assert hub.close() == 0


def router_event(layer, feature, y, x):
    event = talvo.tarsk2.event.RouterEvent()
    event.layer, event.feature, event.y, event.x = layer, feature, y, x
    return event


def open_kit(hub, serial):
    return hub.open_device(serial, "Tarsk2DevKit", "kit")


def test_list_open_configure_stream_measure_and_close(tarsk2_hub):
    hub = tarsk2_hub
    kit, bus, address = open_kit(hub, "T2-1")
    assert type(kit).__name__ == "__Remote__motherBoard::MotherBoard_tarsk2_tarsk2_daughter_board__"
    board = kit.get_daughter_board(0)
    model = board.get_model()

    model.apply_configuration(talvo.tarsk2.configuration.TarskConfiguration())
    expected = default_registers()
    assert len(expected) == 294
    assert wait_until(lambda: hub.count("registers", bus, address) == len(expected), timeout=20)
    for (layer, type_, index), data in expected.items():
        assert int(hub.ask("register", bus, address, layer, type_, index)) == data, (layer, type_, index)

    # Layers 1 and 2 pass the member select; the chip gives one spike per
    # router event, stamped with its count of events.
    assert hub.ask("stream", "kit", 1, 2) == "True"
    model.write([router_event(layer, 10 + i, i, 2 * i) for i, layer in enumerate([0, 1, 2, 3, 1, 2])])
    events = json.loads(hub.ask("collect", 4))
    assert events == [["Spike", 1, 11, 1, 2, 2], ["Spike", 2, 12, 2, 4, 3], ["Spike", 1, 14, 4, 8, 5],
                      ["Spike", 2, 15, 5, 10, 6]]
    assert hub.ask("unstream") == "done"

    # The I/O rail's converter reads full scale: 0.8 mA at 2.5 V.
    assert hub.ask("adc", bus, address, 0x4E, 0, 32768) == "0"
    board.set_vdd_io(2.5)
    board.init_adc()
    board.measure_io_power()
    readings = []
    assert wait_until(lambda: readings.extend(board.read_power()) or len(readings) >= 2, timeout=10)
    current, power = readings
    assert (type(current).__name__, current.channel) == ("CurrentMeasurement", 0)
    assert current.value == pytest.approx(0.0008)
    assert (type(power).__name__, power.channel) == ("PowerMeasurement", 0)
    assert power.value == pytest.approx(0.002)

    hub.store.DeviceController.close_device("kit")
    assert wait_until(lambda: not hasattr(hub.store, "kit")), "the content update removes the kit"
    assert [info.serial_number for info in hub.store.DeviceController.get_unopened_devices()] == ["T2-1"]


def test_an_invalid_configuration_is_refused_with_its_report_and_nothing_reaches_the_chip(tarsk2_hub):
    hub = tarsk2_hub
    kit, bus, address = open_kit(hub, "T2-2")
    config = talvo.tarsk2.configuration.TarskConfiguration()
    state = json.loads(config.to_json())
    state["value0"]["cnn_layers"]["value0"]["dimensions"]["stride"]["x"] = 3
    config.from_json(json.dumps(state))
    valid, report = talvo.tarsk2.validate_configuration(config)
    assert (valid, report) == (False, "Stride x must be in {1, 2, 4, 8}. Actual: 3\nLayer[0] is configured incorrectly \n")
    board = kit.get_daughter_board(0)
    with pytest.raises(RuntimeError) as error:
        board.get_model().apply_configuration(config)
    assert str(error.value) == report
    board.get_io_module().reset_logic()
    assert hub.count("words", bus, address) == 0
    assert hub.count("registers", bus, address) == 0
    with pytest.raises(RuntimeError, match=r"^VddRam must be in \["):
        board.set_vdd_ram(0.2)
    with pytest.raises(RuntimeError, match="^Clock rate must be positive. Actual: 0$"):
        board.get_io_module().set_average_clk_rate(0)
    with pytest.raises(RuntimeError, match="^Daughter board id exceeds the limit.$"):
        kit.get_daughter_board(1).init_adc()
    hub.store.DeviceController.close_device("kit")


def test_module_functions():
    event = talvo.tarsk2.event
    config = talvo.tarsk2.configuration.TarskConfiguration()
    translated = event.tarsk_configuration_to_event(config)
    assert len(translated) == 321
    assert event.tarsk_config_to_event(config) == translated
    assert event.encode_input_interface_events([router_event(1, 2, 3, 4)]) == [0x40300, 0x20402, 0xFF000, 0x184,
                                                                              0xFC000]
    spike = router_event(1, 2, 3, 4)
    assert event.encode_input_interface_event(spike, True, False, True) == [0x40300, 0x20402, 0xFF000, 0x184,
                                                                            0xFC000]
    assert talvo.tarsk2_encode_input_interface_event(spike, False, True, False) == [0x184]
    [decoded] = event.decode_input_interface_events([0x40288, 0x30007, 0x3])
    assert (type(decoded).__name__, decoded.layer, decoded.address, decoded.monitor_tag) == ("ReadNeuronValue", 10,
                                                                                            7, 3)
    answer = event.ContextSensitiveEvent()
    answer.value = 0xFFFFFFFF
    readout = event.decode_context_sensitive_event_as_readout_event(answer)
    assert (type(readout).__name__, readout.value) == ("ReadoutValue", 0x1FFFFF)
    dvs = event.decode_output_event(0x0000000902BFFFFF)
    assert (type(dvs).__name__, dvs.p, dvs.y, dvs.x, dvs.timestamp) == ("DvsEvent", True, 127, 127, 9)
    assert talvo.tarsk2.validate_configuration(config) == (True, "")
