"""The tarsk dev kit's model end to end from Python: a configuration member
changed through a remote configuration proxy reaches exactly its register of
the simulated chip, and the spikes the chip echoes come out of the model's
source node until nothing is left (hub: tests/python/tarsk_hub.py)."""

import json
import os

import pytest

import talvo
from conftest import HubProcess, open_remote_store, wait_until
from test_tarsk_devkit import open_tarsk_kit, spike
from test_tarsk_remote import HUB as TWIN_HUB

conf = talvo.tarsk.configuration

# Every register of the chip, (layer, register): the nine layer cores, the
# readout core (12), the input interface (13) and the DVS core (14).
LAYER_CORE = [*range(0, 10), *range(16, 22), *range(32, 47)]
REGISTERS = ([(layer, index) for layer in range(9) for index in LAYER_CORE]
             + [(12, index) for index in range(16)] + [(13, index) for index in range(3)]
             + [(14, index) for index in range(12)])


def enable_leak(configuration):
    layers = configuration.cnn_layers
    layers[4].leak_enable = True
    configuration.cnn_layers = layers


def enable_monitor(configuration):
    layers = configuration.cnn_layers
    layers[6].monitor_enable = True
    configuration.cnn_layers = layers


def set_sensor_timing(configuration):
    dvs = configuration.dvs_layer
    dvs.sensor_timing = 0x5A
    configuration.dvs_layer = dvs


def set_readout_threshold(configuration):
    readout = configuration.readout
    readout.threshold = 0xAB
    configuration.readout = readout


# A member change that lands in one register of the default configuration,
# and that register's new value: leak enable is bit 6 of a layer's register
# 16 (its output x size minus one, 0, below it); monitor enable bit 6 of
# register 35; the sensor timing the whole of DVS register 07; a readout
# threshold below 256 the low byte in register 12 (the high byte, register
# 13, stays 0).
CHANGES = [
    ("leak_enable", enable_leak, (4, 16), 0x40),
    ("monitor_enable", enable_monitor, (6, 35), 0x40),
    ("sensor_timing", set_sensor_timing, (14, 7), 0x5A),
    ("readout_threshold", set_readout_threshold, (12, 12), 0xAB),
]


@pytest.fixture
def remotely_changed(request):
    """The whole configuration held by a hub of configuration records
    (tests/tarsk/hub/TwinConfigurationHubMain.cpp), after the test's member
    change went through the configuration's remote proxy, read back member
    by member into a local configuration. The hub is gone before the dev
    kit's hub starts: this process has one local node at a time."""
    if not os.path.exists(TWIN_HUB):
        pytest.skip("the twin configuration hub is built with the C++ tests in build/dev")
    _, change, _, _ = request.param
    hub = HubProcess([TWIN_HUB], 35)
    name = "twin_model_" + request.param[0]
    try:
        talvo.setup_local_node(hub.pull, hub.publish, 36)
        proxy = open_remote_store(hub.node_id, name).tarsk_configuration
        change(proxy)
        configuration = conf.TarskConfiguration()
        for member in ("cnn_layers", "dvs_layer", "readout", "factory_settings", "debug_config"):
            setattr(configuration, member, getattr(proxy, member))
    finally:
        if hasattr(talvo, name):
            delattr(talvo, name)
        assert hub.stop() == 0
    return configuration


def chip_registers(hub, bus, address):
    return {key: int(hub.ask("register", bus, address, *key)) for key in REGISTERS}


@pytest.mark.timeout(120)
@pytest.mark.parametrize("remotely_changed, register, value", [(case, case[2], case[3]) for case in CHANGES],
                         ids=[case[0] for case in CHANGES], indirect=["remotely_changed"])
def test_a_member_changed_through_its_proxy_changes_exactly_its_register(remotely_changed, register, value,
                                                                        tarsk_hub):
    hub = tarsk_hub
    kit, bus, address = open_tarsk_kit(hub, "TK-M1")
    model = kit.get_model()
    model.apply_configuration(conf.TarskConfiguration())
    # One weight, one bias and one neuron state per layer follow each layer's
    # registers: all 27 are in once the last layer's are.
    assert wait_until(lambda: hub.count("words", bus, address) == 27, timeout=20)
    assert wait_until(lambda: hub.count("registers", bus, address) == len(REGISTERS), timeout=20)
    before = chip_registers(hub, bus, address)
    assert before[register] != value

    model.apply_configuration(remotely_changed)
    assert wait_until(lambda: hub.count("words", bus, address) == 54, timeout=20)
    assert wait_until(lambda: int(hub.ask("register", bus, address, *register)) == value, timeout=20)
    after = chip_registers(hub, bus, address)
    assert hub.count("registers", bus, address) == len(REGISTERS)
    assert {key: after[key] for key in REGISTERS if after[key] != before[key]} == {register: value}


def drain(hub, expected, timeout=10.0):
    """What the hub's buffer sink gets, until `expected` events are in or
    the time is up."""
    events = []
    wait_until(lambda: events.extend(json.loads(hub.ask("drain"))) or len(events) >= expected, timeout=timeout)
    return events


def test_the_models_nodes_pass_the_chips_echo_until_drained(tarsk_hub):
    hub = tarsk_hub
    kit, bus, address = open_tarsk_kit(hub, "TK-M2")
    model = kit.get_model()
    source, sink = model.get_source_node(), model.get_sink_node()
    assert type(source).__name__ == "__Remote__BasicSourceNode_tarsk_event_output_event__"
    assert type(sink).__name__ == "__Remote__BasicSinkNode_tarsk_event_input_event__"
    # The model's thread takes whatever reaches its sink: its buffer is empty.
    assert sink.get_event_buf() == []
    # An output node cannot feed the model's input.
    assert source.add_destination(sink.get_input_node()) is False

    # The hub's buffer sink hangs on the source node of the model proxy.
    assert hub.ask("stream", "TarskDevKit", "model") == "True"
    assert json.loads(hub.ask("drain")) == []

    # The chip answers a spike to a layer 0 to 8 with the same spike on its
    # monitor stream; spikes to other layers have no answer.
    sent = [(0, 3, 1, 2, 7), (9, 4, 5, 6, 8), (5, 1023, 63, 63, 0xFFFFFFFF), (13, 2, 2, 2, 9), (8, 0, 0, 0, 0)]
    model.write([spike(talvo.tarsk, *fields) for fields in sent])
    echoed = [["Spike", 0, 3, 1, 2, 7], ["Spike", 5, 1023, 63, 63, 0xFFFFFFFF], ["Spike", 8, 0, 0, 0, 0]]
    assert drain(hub, len(echoed)) == echoed
    # Drained: nothing more comes, and the model's sink holds nothing either.
    assert drain(hub, 1, timeout=0.5) == []
    assert sink.get_event_buf() == []

    # The source node's own write reaches the same sink, batch by batch.
    source.write([spike(talvo.tarsk, 1, 2, 3, 4, 5), spike(talvo.tarsk, 2, 3, 4, 5, 6)])
    source.write([spike(talvo.tarsk, 3, 4, 5, 6, 7)])
    assert drain(hub, 3) == [["Spike", 1, 2, 3, 4, 5], ["Spike", 2, 3, 4, 5, 6], ["Spike", 3, 4, 5, 6, 7]]
    assert drain(hub, 1, timeout=0.5) == []
    assert hub.ask("unstream") == "done"
