"""The tarsk2b test board end to end: a hub process with simulated boards
(tests/python/tarsk2b_hub.py) and this process as its client over ZeroMQ."""

import json

import pytest

import talvo
from conftest import SimulatedBoardHub, wait_until


@pytest.fixture
def tarsk2b_hub(sim_bus, request):
    hub = SimulatedBoardHub("tarsk2b_hub.py", 21, "tarsk2b_" + request.node.name)
    yield hub
    assert hub.close() == 0


def router_event(layer, feature, y, x):
    event = talvo.tarsk2b.event.RouterEvent()
    event.layer, event.feature, event.y, event.x = layer, feature, y, x
    return event


def open_board(hub, serial):
    return hub.open_device(serial, "Tarsk2bTestboard", "board")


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


# Each rail's lowest and top volts, the voltages up to a step past the top
# that come to code 0 as the top does, then the first volts past the lowest
# and a voltage steps past the top: the I/O rail's code is ceil((2.6 - V) /
# 0.000214), the others' ceil((1.3 - V) / 0.000222), the DAC takes 0 to 4095,
# and 1.72367 and 0.39091 themselves come to code 4096.
RAIL_ENDS = [("set_vdd_io", "VddIo", 1.7236700000000003, 2.6, [2.6000000000000005, 2.6001, 2.60021], 1.72367,
              2.601, "[1.7236700000000003,2.600000]", "1.723670", "2.601000")] + [
    (setter, name, 0.39091000000000004, 1.3, [1.3000000000000003, 1.3001, 1.30022], 0.39091, 1.301,
     "[0.39091000000000004,1.300000]", "0.390910", "1.301000")
    for setter, name in [("set_vdd_ram", "VddRam"), ("set_vdd_logic", "VddLogic"),
                         ("set_vdd_pixel_digital", "VddPixelDigital"), ("set_vdd_pixel_analog", "VddPixelAnalog")]]


@pytest.mark.timeout(60)
def test_every_rail_takes_the_bounds_its_refusal_names_and_refuses_the_volts_past_them(tarsk2b_hub):
    board, _, _ = open_board(tarsk2b_hub, "T2B-4")
    for setter_name, rail, lowest, top, within_a_step, below, above, bounds, below_text, above_text in RAIL_ENDS:
        setter = getattr(board, setter_name)
        setter(lowest)
        setter(top)
        for volts in within_a_step:
            setter(volts)
        for volts, text in [(below, below_text), (above, above_text)]:
            with pytest.raises(RuntimeError) as error:
                setter(volts)
            assert str(error.value) == f"{rail} must be in {bounds} V. Actual: {text}"
            # What a caller reads from the refusal is taken as it stands.
            low, high = str(error.value).split("[")[1].split("]")[0].split(",")
            setter(float(low))
            setter(float(high))
    tarsk2b_hub.store.DeviceController.close_device("board")


def read_register(dac, register):
    dac.issue_read_register(register)
    got = []
    assert wait_until(lambda: got.extend(dac.read()) or got)
    return [(value.address, value.value) for value in got]


CHANNEL_16 = "Dac7678 channel 16 does not fit in the 4 bits of command"
CODE_4096 = "Dac7678 code 4096 does not fit in the 12 bits of value"


# Each operation with the largest channel and code that fit and the first that
# does not; the refused calls would have changed channel 1 had they been sent
# (a channel of 0x41 or 0x61 makes the reset command 0x71, a code of 4096 is
# sent as 0).
@pytest.mark.timeout(90)
def test_the_supply_dac_refuses_channels_and_codes_it_cannot_take_and_keeps_its_channels(tarsk2b_hub):
    board, _, _ = open_board(tarsk2b_hub, "T2B-4")
    dac = board.get_dac()
    dac.write_single_channel_and_update(1, 0x123)
    for call, args, text in [
            (dac.write_channel, (1, 4096), CODE_4096),
            (dac.write_channel, (16, 0), CHANNEL_16),
            (dac.write_all_channels, (4096,), CODE_4096),
            (dac.update_channel, (16,), CHANNEL_16),
            (dac.update_channel, (0x61,), "Dac7678 channel 97 does not fit in the 4 bits of command"),
            (dac.write_single_channel_and_update, (0x41, 5),
             "Dac7678 channel 65 does not fit in the 4 bits of command"),
            (dac.write_single_channel_and_update, (1, 4096), CODE_4096),
            (dac.write_all_channels_and_update, (4096,), CODE_4096),
            (dac.write_single_channel_and_update_all, (16, 0), CHANNEL_16),
            (dac.write_single_channel_and_update_all, (1, 4096), CODE_4096)]:
        with pytest.raises(RuntimeError) as error:
            call(*args)
        assert str(error.value) == text, call
    assert read_register(dac, 1) == [(1, 0x1230)]

    dac.write_channel(15, 4095)  # channel 15 stands for all eight
    dac.write_single_channel_and_update(15, 4095)
    dac.write_single_channel_and_update_all(15, 4095)
    dac.write_all_channels(4095)
    dac.write_all_channels_and_update(4095)
    dac.update_channel(15)
    assert read_register(dac, 7) == [(7, 0xFFF0)]
    tarsk2b_hub.store.DeviceController.close_device("board")
