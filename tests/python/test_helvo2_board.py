"""The helvo2 dev board and stack end to end: a hub process that opens
simulated boards by the main node's direct opens (tests/python/helvo2_hub.py)
and this process as its client over ZeroMQ on 127.0.0.1."""

import os
import sys
import time

import pytest

import talvo
from conftest import HubProcess, open_remote_store, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))

# The configuration words of the two changes the tests make, from the word
# layouts: the CAM synapse 3 of neuron 18 of core 1 with tag 100 and the nmda
# dendrite (configuration 256), and the bias SOIF_GAIN_N of core 2 (generator
# PG1, branch 3, type N) with coarse value 4 and fine value 100.
SYNAPSE_WORD = (3 << 38) | (256 << 27) | (100 << 16) | (1 << 14) | (1 << 10) | (3 << 4) | 2
BIAS_WORD = (4 << 36) | (1 << 19) | (3 << 12) | (4 << 9) | (100 << 1) | 1
assert (SYNAPSE_WORD, BIAS_WORD) == (0xC800644432, 0x40000838C9)


class Helvo2Hub(HubProcess):
    def __init__(self, node_id):
        super().__init__([sys.executable, os.path.join(HERE, "helvo2_hub.py")], node_id)

    def plug(self, kind):
        bus, address = self.ask("plug", kind).split()
        return int(bus), int(address)

    def words(self, bus, address, chip=0):
        return [int(word, 16) for word in self.ask("words", bus, address, chip).split()]

    def count(self, bus, address, chip=0):
        return int(self.ask("count", bus, address, chip))


@pytest.fixture
def helvo2_hub(sim_bus, request):
    hub = Helvo2Hub(node_id=41)
    talvo.setup_local_node(hub.pull, hub.publish, 42)
    name = "helvo2_" + request.node.name.replace("[", "_").replace("]", "")
    open_remote_store(hub.node_id, name)
    hub.store = getattr(talvo, name)
    yield hub
    if hasattr(talvo, name):
        delattr(talvo, name)
    assert hub.stop() == 0


def open_board(hub, kind, chips):
    bus, address = hub.plug(kind)
    if kind == "dev":
        assert hub.ask("open", "dev", bus, address) == "__Remote__helvo2::Helvo2DevBoard__"
        element = "Helvo2DevBoard"
    else:
        assert hub.ask("open", "stack", bus, address, chips) == "__Remote__helvo2::Helvo2Stack__"
        element = "Helvo2Stack"
    assert wait_until(lambda: hasattr(hub.store, element)), "the content update adds the board"
    return getattr(hub.store, element), bus, address


def settled(hub, bus, address):
    """The chip's word count once it has stopped growing for a while."""
    before = hub.count(bus, address)
    time.sleep(0.3)
    return hub.count(bus, address) if hub.count(bus, address) == before else -1


def write_bitfile(tmp_path):
    path = tmp_path / "design.bit"
    path.write_bytes(bytes([0x41, 0xFF, 0x01, 0x02]))
    return str(path)


# kind, chips, the board's type name, the SADC sample words the FPGA sends,
# and the chip whose values they are with the values it then reads.
BOARDS = [
    pytest.param("dev", 1, "HELVO2 DevBoard", [500 + i for i in range(64)], 0, [500 + i for i in range(64)],
                 id="dev board"),
    pytest.param("stack", 2, "HELVO Stack", [(1 << 26) | 0x3FFFFFF] + [11] * 63, 1, [0x3FFFFFF] + [11] * 63,
                 id="stack"),
]


@pytest.mark.timeout(240)
@pytest.mark.parametrize("kind, chips, type_name, samples, sadc_chip, sadc_values", BOARDS)
def test_open_configure_read_the_sadc_and_close(helvo2_hub, tmp_path, kind, chips, type_name, samples,
                                                 sadc_chip, sadc_values):
    hub = helvo2_hub
    board, bus, address = open_board(hub, kind, chips)
    assert board.get_device_type_name() == type_name
    assert board.get_number_of_chips() == chips
    assert board.configure_opal_kelly(write_bitfile(tmp_path)) is True
    model = board.get_model()
    assert type(model).__name__ == "__Remote__helvo2::Helvo2Model__"
    assert model.get_store_reference().to_json() == board.get_store_reference().to_json()

    config = model.get_config()
    assert type(config) is talvo.helvo2.Helvo2Configuration
    assert len(config.chips) == chips
    assert model.set_config(config) is True
    # The first write is complete: every CAM synapse, destination and filter
    # row, then the biases, registers and latches.
    assert wait_until(lambda: settled(hub, bus, address) > 65536 + 4096 + 4096 + 64, timeout=60)
    for chip in range(chips):
        assert hub.ask("clear", bus, address, chip) == "0"

    # Edits through the chip list change the configuration itself.
    synapse = config.chips[0].cores[1].neurons[18].synapses[3]
    synapse.tag = 100
    synapse.dendrite = talvo.helvo2.Dendrite.nmda
    gain = config.chips[0].cores[2].parameters["SOIF_GAIN_N"]
    gain.coarse_value, gain.fine_value = 4, 100
    assert model.set_config(config) is True
    assert wait_until(lambda: hub.count(bus, address) >= 2, timeout=20)
    assert hub.words(bus, address) == [SYNAPSE_WORD, BIAS_WORD]
    for chip in range(1, chips):
        assert hub.count(bus, address, chip) == 0, "the other chips had nothing to change"
    applied = model.get_config()
    assert applied.chips[0].cores[1].neurons[18].synapses[3].tag == 100
    assert applied.chips[0].cores[2].parameters["SOIF_GAIN_N"].fine_value == 100

    assert model.get_sadc_values(sadc_chip) == [0] * 64
    assert hub.ask("sadc", bus, address, *samples) == "done"
    assert wait_until(lambda: model.get_sadc_values(sadc_chip) == sadc_values, timeout=10)
    assert model.get_sadc_value(sadc_chip, 63) == sadc_values[63]
    assert model.get_error_events() == [] and model.clear_error_queue() is None

    # The hub closes its boards as it ends: the readers and writers stop and
    # the modules are let go.
    assert hub.stop() == 0


def test_board_proxies_name_their_methods_and_refuse_bad_arguments(helvo2_hub, tmp_path):
    hub = helvo2_hub
    board, bus, address = open_board(hub, "dev", 1)
    methods = {name for name in dir(board) if not name.startswith("_")}
    assert {"get_device_type_name", "get_number_of_chips", "configure_opal_kelly", "reset_fpga", "get_model",
            "set_fpga_helvo2_module_config", "input_interface_write_raw", "input_interface_write_events",
            "enable_output", "get_output_enable_status", "output_read", "other_interface_write_events",
            "calibration_dac_write"} <= methods
    assert not {"set_number_of_chips", "grid_bus_write_events"} & methods
    assert board.configure_opal_kelly(write_bitfile(tmp_path)) is True
    board.enable_output(talvo.helvo2.BusId.DVS, True)
    assert board.get_output_enable_status(talvo.helvo2.BusId.DVS) is True
    assert board.output_read() == []
    with pytest.raises(TypeError):
        board.enable_output(6, True)
    with pytest.raises(TypeError):
        board.get_model().get_sadc_values(-1)
    model = board.get_model()
    assert model.reset(talvo.helvo2.ResetType.LogicReset, 2) is False, "no chip 1 on a dev board"
    assert len(model.get_firing_rates(0, 4)) == 256
    # A failing served call raises at once with the board's error.
    with pytest.raises(RuntimeError, match="64"):
        model.get_sadc_value(0, 64)
    assert hub.stop() == 0
