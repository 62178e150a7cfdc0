"""The zephin dev kit end to end: a hub process with simulated kits
(tests/python/zephin_hub.py) and this process as its client over ZeroMQ."""

import json
import os
import sys
import time

import pytest

import talvo
from conftest import HubProcess, open_remote_store, properties, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))


class ZephinHub(HubProcess):
    def __init__(self, node_id):
        super().__init__([sys.executable, os.path.join(HERE, "zephin_hub.py")], node_id)

    def plug(self, serial):
        bus, address = self.ask("plug", serial).split()
        return int(bus), int(address)

    def count(self, what, bus, address):
        return int(self.ask(what, bus, address))


@pytest.fixture
def zephin_hub(sim_bus, request):
    hub = ZephinHub(node_id=31)
    talvo.setup_local_node(hub.pull, hub.publish, 32)
    name = "zephin_" + request.node.name
    open_remote_store(hub.node_id, name)
    hub.store = getattr(talvo, name)
    yield hub
    if hasattr(talvo, name):
        delattr(talvo, name)
    assert hub.stop() == 0


def open_kit(hub, serial):
    bus, address = hub.plug(serial)
    controller = hub.store.DeviceController
    [listed] = controller.get_unopened_devices()
    assert (listed.serial_number, listed.usb_bus_number, listed.usb_device_address, listed.device_type_name,
            listed.daughter_board_num) == (serial, bus, address, "ZephinDevKit", 1)
    assert controller.open_device(listed, "kit").name == "kit"
    assert wait_until(lambda: hasattr(hub.store, "kit")), "the content update adds the kit"
    return hub.store.kit, bus, address


def spike(channel, timestamp):
    event = talvo.zephin.event.Spike()
    event.neuron_id, event.timestamp = channel, timestamp
    return event


def two_channel_configuration():
    """Two input channels onto one reservoir neuron, two readout neurons, and
    the reservoir neuron's membrane potential monitored."""
    config = talvo.zephin.configuration.ZephinConfiguration()
    config.input.weights = [[5], [-3]]
    config.readout.weights = [[0, 0]]
    config.readout.neurons = [talvo.zephin.configuration.OutputNeuron(),
                              talvo.zephin.configuration.OutputNeuron()]
    config.debug.monitor_neuron_v_mem = talvo.zephin.configuration.NeuronRange(0, 1)
    return config


def test_list_open_configure_stream_and_close(zephin_hub):
    hub = zephin_hub
    kit, bus, address = open_kit(hub, "ZEP-1")
    assert type(kit).__name__ == "__Remote__motherBoard::MotherBoard_zephin_zephin_daughter_board__"
    model = kit.get_daughter_board(0).get_model()
    assert type(model).__name__ == "__Remote__zephin::ZephinModel__"

    config = two_channel_configuration()
    assert talvo.zephin.validate_configuration(config) == (True, "")
    model.apply_configuration(config)
    translated = talvo.zephin.zephin_configuration_to_event(config)
    memory_words = {e.address for e in translated if isinstance(e, talvo.zephin.event.WriteMemoryValue)}
    assert wait_until(lambda: hub.count("memory", bus, address) == len(memory_words), timeout=20)
    assert int(hub.ask("register", bus, address, 8)) == 0x00010000
    assert int(hub.ask("register", bus, address, 2)) == 0x10000001
    assert model.get_configuration().to_json() == config.to_json()

    assert hub.ask("stream", "kit", config.to_json().replace("\n", " ")) == "True"
    model.write([spike(0, 10), spike(1, 20), spike(0, 30), talvo.zephin.event.TriggerReadout()])
    events = json.loads(hub.ask("collect", 5))
    assert events == [["Spike", 0, 10], ["Spike", 1, 20], ["Spike", 0, 30], ["Readout", 30, [2, 1]],
                      ["MembranePotential", 0, 7]]
    assert json.loads(hub.ask("states")) == [[[7]], [[2], [1]], [[1], [0]]]
    assert hub.count("spikes", bus, address) == 3

    hub.store.DeviceController.close_device("kit")
    assert wait_until(lambda: not hasattr(hub.store, "kit")), "the content update removes the kit"
    assert [info.serial_number for info in hub.store.DeviceController.get_unopened_devices()] == ["ZEP-1"]


def test_an_invalid_configuration_is_refused_with_its_report_and_nothing_reaches_the_chip(zephin_hub):
    hub = zephin_hub
    kit, bus, address = open_kit(hub, "ZEP-2")
    model = kit.get_daughter_board(0).get_model()
    config = talvo.zephin.configuration.ZephinConfiguration()
    config.input.weights = [[1]] * 17
    valid, report = talvo.zephin.validate_configuration(config)
    assert (valid, report) == (False, "Active input neurons must be in [1,16]. Actual: 17\n")
    with pytest.raises(RuntimeError) as error:
        model.apply_configuration(config)
    assert str(error.value) == report
    time.sleep(0.2)
    assert hub.count("memory", bus, address) == 0
    assert hub.count("registers", bus, address) == 0
    hub.store.DeviceController.close_device("kit")


# Saved state keeps any mode number, also one that names no mode and also when
# it is built in Python; the model writes it as it stands and keeps the
# configuration. The control register's bit 0 is 1 only for a mode below 2.
@pytest.mark.parametrize("load", [
    lambda config: config.from_json(config.to_json().replace('"operation_mode": 0', '"operation_mode": 9')),
    lambda config: setattr(config, "operation_mode", talvo.zephin.OperationMode(9)),
], ids=["json", "python"])
def test_an_operation_mode_without_a_name_is_written_as_it_stands_and_kept(zephin_hub, load):
    hub = zephin_hub
    kit, bus, address = open_kit(hub, "ZEP-2")
    model = kit.get_daughter_board(0).get_model()
    config = talvo.zephin.configuration.ZephinConfiguration()
    load(config)
    assert int(config.operation_mode) == 9
    assert '"operation_mode": 9' in config.to_json()
    assert talvo.zephin.validate_configuration(config) == (True, "")
    model.apply_configuration(config)
    # The register writes (the last is register 0x17) and the module's words
    # travel apart: both have arrived once each shows.
    assert wait_until(lambda: int(hub.ask("module", bus, address, 64)) == 9 and
                      int(hub.ask("register", bus, address, 0x17)) != -1, timeout=20)
    assert int(hub.ask("register", bus, address, 1)) == 0
    assert model.get_configuration().to_json() == config.to_json()
    hub.store.DeviceController.close_device("kit")


def test_a_chip_that_stops_answering_fails_the_model_without_a_hang(zephin_hub):
    hub = zephin_hub
    kit, bus, address = open_kit(hub, "ZEP-3")
    assert hub.ask("silent", bus, address, 1) == "done"
    board = kit.get_daughter_board(0)
    start = time.monotonic()
    with pytest.raises(RuntimeError, match="^Failed to communicate with Zephin!$"):
        board.get_model().get_configuration()
    assert time.monotonic() - start < 10
    assert hub.ask("silent", bus, address, 0) == "done"
    assert board.get_model().get_configuration().to_json() == \
        talvo.zephin.configuration.ZephinConfiguration().to_json()
    hub.store.DeviceController.close_device("kit")


def test_kit_proxies_navigate_and_the_board_measures_its_supplies(zephin_hub):
    kit, _, _ = open_kit(zephin_hub, "ZEP-4")
    methods = {name for name in dir(type(kit)) if not name.startswith("_")}
    assert methods == {"program_fpga", "reset_fpga", "write_flash", "read_flash", "erase_flash",
                       "read_plexa_endpoint", "write_plexa_endpoint", "program_fpga_from_flash",
                       "start_reader_writer", "stop_reader_writer", "read_write", "get_daughter_board",
                       "get_store_reference"}
    with pytest.raises(RuntimeError, match="^Daughter board id exceeds the limit.$"):
        kit.get_daughter_board(1).read_power()
    board = kit.get_daughter_board(0)
    assert type(board.get_io_module()).__name__ == "__Remote__zephin::PlexaModule__"
    assert board.read_power() == []
    board.init_adc()
    board.measure_core_power()
    readings = []
    assert wait_until(lambda: readings.extend(board.read_power()) or readings, timeout=10)
    assert [(type(r).__name__, r.channel, r.value) for r in readings] == [
        ("CurrentMeasurement", 1, 0.0), ("PowerMeasurement", 1, 0.0)]
    zephin_hub.store.DeviceController.close_device("kit")


def test_a_stored_configuration_is_read_and_written_through_its_proxy(record_store):
    config = record_store.zephin_configuration
    assert type(config).__name__ == "__Remote__zephin::configuration::ZephinConfiguration__"
    assert properties(type(config)) == ["operation_mode", "synapse2_enable", "clear_network_state",
                                        "time_resolution_wrap", "input", "reservoir", "readout", "debug"]
    OperationMode = talvo.zephin.OperationMode
    assert (config.operation_mode, config.synapse2_enable, config.clear_network_state,
            config.time_resolution_wrap) == (OperationMode.Manual, False, False, 0)
    readout = config.readout
    assert type(readout) is talvo.zephin.configuration.ReadoutConfig
    assert (readout.weight_bit_shift, readout.weights, len(readout.neurons)) == (0, [[0]], 1)

    config.operation_mode = OperationMode.RealTime
    config.synapse2_enable = True
    config.time_resolution_wrap = 1000
    readout.weight_bit_shift = 3
    readout.weights = [[1, -2], [3, 4]]
    second = talvo.zephin.configuration.OutputNeuron()
    second.threshold, second.v_mem_decay = -7, 9
    readout.neurons = [talvo.zephin.configuration.OutputNeuron(), second]
    config.readout = readout
    # The local copy read before is detached from the stored value.
    readout.weight_bit_shift = 0

    assert (config.operation_mode, config.synapse2_enable, config.clear_network_state,
            config.time_resolution_wrap) == (OperationMode.RealTime, True, False, 1000)
    seen = config.readout
    assert (seen.weight_bit_shift, seen.weights) == (3, [[1, -2], [3, 4]])
    assert [(n.threshold, n.v_mem_decay, n.i_syn_decay) for n in seen.neurons] == [(0, 0, 0), (-7, 9, 0)]
    # What the proxy reads makes up the configuration set up the same way locally.
    expected = talvo.zephin.configuration.ZephinConfiguration()
    expected.operation_mode, expected.synapse2_enable, expected.time_resolution_wrap = \
        OperationMode.RealTime, True, 1000
    expected.readout.weight_bit_shift = 3
    expected.readout.weights = [[1, -2], [3, 4]]
    expected.readout.neurons = [talvo.zephin.configuration.OutputNeuron(), second]
    copied = talvo.zephin.configuration.ZephinConfiguration()
    for name in properties(type(config)):
        setattr(copied, name, getattr(config, name))
    assert copied.to_json() == expected.to_json()
    with pytest.raises(TypeError):
        config.time_resolution_wrap = 65536
    with pytest.raises(TypeError):
        config.readout = config.input
    assert config.time_resolution_wrap == 1000
