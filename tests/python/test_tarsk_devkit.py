"""The tarsk and morvic dev kits end to end: a hub process with simulated kits
(tests/python/tarsk_hub.py) and this process as its client over ZeroMQ."""

import json
import pathlib

import pytest

import talvo
from conftest import wait_until, write_bitfile


# The chip's registers after the default configuration that the register
# tables give: (layer, register) -> value, for layer 3's core, every core's
# register 36 (the layer number in its high nibble), the readout core (12)
# and the DVS core (14).
DEFAULT_REGISTERS = {
    **{(3, index): 0 for index in range(6)},
    (3, 6): 0x20, (3, 7): 0x50, (3, 19): 0x40, (3, 20): 0x41, (3, 43): 0x41,
    **{(layer, 36): layer << 4 for layer in range(9)},
    **{(12, index): value for index, value in enumerate([0x3C, 0xCF, 0xF3] * 4)},
    (14, 0): 0x04, (14, 3): 0xFE, (14, 4): 0xFE, (14, 6): 0xA9, (14, 7): 0x40, (14, 9): 0x10,
}
# Nine layers of 31 registers, the readout core's 16, the input interface's 3
# and the DVS core's 12.
REGISTER_COUNT = 310


def spike(family, layer, feature, y, x, timestamp):
    event = family.event.Spike()
    event.layer, event.feature, event.y, event.x, event.timestamp = layer, feature, y, x, timestamp
    return event


def open_tarsk_kit(hub, serial):
    bus, address = hub.plug(serial)
    assert hub.ask("open_dev_kit") == "done"
    assert wait_until(lambda: hasattr(hub.store, "TarskDevKit")), "the content update adds the dev kit"
    return hub.store.TarskDevKit, bus, address


def open_morvic_kit(hub, number, name):
    bus, address = (int(word) for word in hub.ask("plug_morvic", number).split())
    controller = hub.store.DeviceController
    [listed] = [info for info in controller.get_unopened_devices() if info.serial_number == f"MORVIC{number}"]
    assert (listed.usb_bus_number, listed.usb_device_address, listed.device_type_name) == (bus, address,
                                                                                           "MorvicDevKit")
    assert controller.open_device(listed, name).name == name
    assert wait_until(lambda: hasattr(hub.store, name)), "the content update adds the device"
    return getattr(hub.store, name), bus, address


def check_default_configuration(hub, model, configuration, bus, address):
    model.apply_configuration(configuration)
    assert wait_until(lambda: hub.count("registers", bus, address) == REGISTER_COUNT, timeout=20)
    for (layer, index), value in DEFAULT_REGISTERS.items():
        assert int(hub.ask("register", bus, address, layer, index)) == value, (layer, index)


def test_tarsk_dev_kit_opens_configures_streams_and_closes(tarsk_hub):
    hub = tarsk_hub
    kit, bus, address = open_tarsk_kit(hub, "TK-1")
    assert type(kit).__name__ == "__Remote__tarskDevKit::TarskDevKit__"
    model = kit.get_model()
    check_default_configuration(hub, model, talvo.tarsk.configuration.TarskConfiguration(), bus, address)
    # One weight, one bias and one neuron state per layer, as input-interface words.
    assert wait_until(lambda: hub.count("words", bus, address) == 27)

    # The simulated chip answers each spike with a monitor spike of its own.
    assert hub.ask("stream", "TarskDevKit") == "True"
    model.write([spike(talvo.tarsk, layer, 10 + i, i, 2 * i, 100 + i) for i, layer in enumerate([0, 4, 8])])
    assert json.loads(hub.ask("collect", 3)) == [["Spike", 0, 10, 0, 0, 100], ["Spike", 4, 11, 1, 2, 101],
                                                  ["Spike", 8, 12, 2, 4, 102]]
    assert hub.ask("unstream") == "done"

    module = kit.get_io_module()
    module.write_config(0x12, 0x34)
    module.assert_reset()
    module.deassert_reset()
    module.pulse_readout_clk()
    wrapper = kit.get_board_wrapper()
    wrapper.set_fx3_led(True)
    # The stream's blocks are not for callers while it runs.
    with pytest.raises(RuntimeError, match="readPlexaEndpoint needs the reader/writer thread to be stopped"):
        wrapper.read_plexa_endpoint(1)
    with pytest.raises(RuntimeError, match="writePlexaEndpoint needs the reader/writer thread to be stopped"):
        wrapper.write_plexa_endpoint([0] * 1024)
    assert type(kit.get_model_sink_node()).__name__ == "BoxedPtr"

    # A failing served call returns its text at once.
    with pytest.raises(RuntimeError, match="singleShotReadWrite needs the reader/writer thread to be stopped"):
        kit.read_write()

    kit.stop_reader_writer()
    kit.start_reader_writer()
    # Boards that the hub opened directly close with the hub (the fixture's
    # clean end).


def test_an_unplugged_tarsk_dev_kit_ends_its_stream_and_the_next_call_names_it(tarsk_hub):
    hub = tarsk_hub
    kit, bus, address = open_tarsk_kit(hub, "TK-2")
    assert hub.ask("stream", "TarskDevKit") == "True"
    assert hub.ask("unplug", bus, address) == "done"
    with pytest.raises(RuntimeError, match="TarskDevKit"):
        assert wait_until(lambda: kit.get_io_module().write_config(1, 2) and False, timeout=10)
    assert hub.ask("unstream") == "done"


def test_morvic_dev_kit_lists_opens_configures_streams_measures_and_closes(tarsk_hub):
    hub = tarsk_hub
    kit, bus, address = open_morvic_kit(hub, 1, "morvic")
    assert type(kit).__name__ == "__Remote__morvicDevKit::MorvicDevKit__"
    assert wait_until(lambda: hub.count("killed", bus, address) == 128 * 128)
    model = kit.get_model()
    check_default_configuration(hub, model, talvo.morvic.configuration.MorvicConfiguration(), bus, address)

    assert hub.ask("stream", "morvic") == "True"
    model.write([spike(talvo.morvic, 2, 7, 3, 5, 9)])
    assert json.loads(hub.ask("collect", 1)) == [["Spike", 2, 7, 3, 5, 9]]
    assert hub.ask("unstream") == "done"

    # Bus voltage 2640 x 1.25 mV, current -100 and power 1000 steps of the
    # calibration's 0.00512 / (32767 x 0.002) A.
    step = 0.00512 / (32767 * 0.002)
    for monitor, register, value in [(0, 2, 2640), (1, 4, 0x10000 - 100), (2, 3, 1000)]:
        assert hub.ask("monitor", bus, address, monitor, register, value) == "0"
    kit.measure_ram_voltage()
    kit.measure_logic_current()
    kit.measure_io_power()
    readings = []
    assert wait_until(lambda: readings.extend(kit.read_measurements()) or len(readings) >= 3, timeout=10)
    assert [(type(r).__name__, r.channel) for r in readings] == [("VoltageMeasurement", 0),
                                                                 ("CurrentMeasurement", 1),
                                                                 ("PowerMeasurement", 4)]
    assert [r.value for r in readings] == pytest.approx([3.3, -100 * step, 1000 * step * 25])

    module = kit.get_io_module()
    module.reset_registers()
    with pytest.raises(RuntimeError, match="singleShotReadWrite needs the reader/writer thread to be stopped"):
        kit.read_write()
    hub.store.DeviceController.close_device("morvic")
    assert wait_until(lambda: not hasattr(hub.store, "morvic")), "the content update removes the kit"


def test_an_unplugged_morvic_dev_kit_is_named_by_the_next_call(tarsk_hub):
    hub = tarsk_hub
    kit, bus, address = open_morvic_kit(hub, 2, "morvic")
    assert hub.ask("unplug", bus, address) == "done"
    with pytest.raises(RuntimeError, match="MorvicDevKit"):
        assert wait_until(lambda: kit.measure_io_voltage() and False, timeout=10)
    hub.store.DeviceController.close_device("morvic")


def open_test_board(hub, number):
    bus, address = (int(word) for word in hub.ask("plug_testboard", number).split())
    assert hub.ask("open_testboard", bus, address) == "done"
    assert wait_until(lambda: hasattr(hub.store, "TarskTestBoard")), "the content update adds the test board"
    return hub.store.TarskTestBoard, bus, address


def test_tarsk_test_board_opens_configures_streams_and_closes(tarsk_hub, tmp_path):
    hub = tarsk_hub
    board, bus, address = open_test_board(hub, 1)
    assert type(board).__name__ == "__Remote__tarskDevKit::TestboardDriver__"
    assert board.configure(write_bitfile(tmp_path), True) is True

    board.set_config(talvo.tarsk.configuration.TarskConfiguration())
    assert wait_until(lambda: hub.count("registers", bus, address) == REGISTER_COUNT, timeout=20)
    for (layer, index), value in DEFAULT_REGISTERS.items():
        assert int(hub.ask("register", bus, address, layer, index)) == value, (layer, index)

    board.write([spike(talvo.tarsk, 5, 6, 7, 8, 9)])
    events = []
    assert wait_until(lambda: events.extend(board.read()) or len(events) >= 1, timeout=10)
    assert [(type(e).__name__, e.layer, e.feature, e.y, e.x, e.timestamp) for e in events] == [
        ("Spike", 5, 6, 7, 8, 9)]

    # The board's measurements: the ADC's samples, once asked for.
    adc = board.get_adc()
    adc.single_shot()
    samples = []
    assert wait_until(lambda: board.read() is not None and samples.extend(adc.get_samples()) or len(samples) >= 1,
                      timeout=10)
    board.get_dac().set_channel_value(0, 1.25)

    with pytest.raises(RuntimeError, match="readWrite needs the reader/writer thread to be stopped"):
        board.read_write()
    assert board.send_reset() is True
    # The plot loop has no remote stop; closing the board ends it.
    board.start_dvs_plot()
    assert not hasattr(board, "stop_dvs_plot")


def test_an_unplugged_test_board_ends_its_stream_and_the_next_call_names_it(tarsk_hub, tmp_path):
    hub = tarsk_hub
    board, bus, address = open_test_board(hub, 2)
    assert board.configure(write_bitfile(tmp_path), True) is True
    assert hub.ask("unplug", bus, address) == "done"
    with pytest.raises(RuntimeError, match="TarskTestBoard"):
        board.write_config(1, 2)
    with pytest.raises(RuntimeError, match="TarskTestBoard"):
        board.read()


def test_the_boards_registry_keys_and_type_names_are_in_the_installed_module():
    module = pathlib.Path(talvo.__file__).read_bytes()
    for key in (b"TarskDevKit", b"MorvicDevKit", b"TarskTestBoard", b"tarskDevKit::TestboardDriver"):
        assert key in module, key
