"""The helvo2 dev board and stack end to end: a hub process that opens
simulated boards by the main node's direct opens (tests/python/helvo2_hub.py)
and this process as its client over ZeroMQ on 127.0.0.1."""

import os
import sys
import time

import pytest

import talvo
from conftest import HubProcess, open_remote_store, wait_until, write_bitfile

HERE = os.path.dirname(os.path.abspath(__file__))

# The configuration words of the two changes the tests make, from the word
# layouts: the CAM synapse 3 of neuron 18 of core 1 with tag 100 and the nmda
# dendrite (configuration 256), and the bias SOIF_GAIN_N of core 2 (generator
# PG1, branch 3, type N) with coarse value 4 and fine value 100.
SYNAPSE_WORD = (3 << 38) | (256 << 27) | (100 << 16) | (1 << 14) | (1 << 10) | (3 << 4) | 2
BIAS_WORD = (4 << 36) | (1 << 19) | (3 << 12) | (4 << 9) | (100 << 1) | 1
assert (SYNAPSE_WORD, BIAS_WORD) == (0xC800644432, 0x40000838C9)


class Helvo2Hub(HubProcess):
    def __init__(self, node_id, stderr=None):
        super().__init__([sys.executable, os.path.join(HERE, "helvo2_hub.py")], node_id, stderr=stderr)

    def plug(self, kind):
        bus, address = self.ask("plug", kind).split()
        return int(bus), int(address)

    def words(self, bus, address, chip=0):
        return [int(word, 16) for word in self.ask("words", bus, address, chip).split()]

    def count(self, bus, address, chip=0):
        return int(self.ask("count", bus, address, chip))


@pytest.fixture
def helvo2_hub(sim_bus, request):
    yield from served_hub(request, Helvo2Hub(node_id=41))


@pytest.fixture
def helvo2_hub_with_stderr(sim_bus, request, tmp_path):
    """A hub whose standard error is kept in `hub.stderr_path`."""
    path = tmp_path / "hub-stderr.txt"
    with open(path, "w") as stderr:
        hub = Helvo2Hub(node_id=41, stderr=stderr)
    hub.stderr_path = path
    yield from served_hub(request, hub)


def served_hub(request, hub):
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


def settled(hub, bus, address, chip=0):
    """The chip's word count once it has stopped growing for a while."""
    before = hub.count(bus, address, chip)
    time.sleep(0.3)
    return hub.count(bus, address, chip) if hub.count(bus, address, chip) == before else -1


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
    # A stack writes its chips one after the other: every chip is waited for.
    for chip in range(chips):
        assert wait_until(lambda chip=chip: settled(hub, bus, address, chip) > 65536 + 4096 + 4096 + 64, timeout=60)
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
    # A failing served call raises at once with the board's error.
    with pytest.raises(RuntimeError, match="^Events are written in pairs of words; got 3 words.$"):
        board.other_interface_write_events(talvo.helvo2.BusId.II, [1, 2, 3])
    assert hub.stop() == 0


TWO_CHIPS = "chip {} is out of range: use 0 to 1 (the board has 2 chips)"
CHANNEL_64 = "array::at: __n (which is 64) >= _Nm (which is 64)"


def answer_when_there(read):
    """The read's answer once the board's samples have come in."""
    values = []
    assert wait_until(lambda: values.append(read()) or values[-1] != [0] * 64, timeout=10)
    return values[-1]


# kind, chips, the SADC sample words the FPGA sends for the last chip, the
# values that chip then reads, and the reads past the board, each with what it
# answers: zeros, without asking the board (whose SADC values are not zero).
@pytest.mark.timeout(120)
@pytest.mark.parametrize("kind, chips, samples, values, past", [
    pytest.param("dev", 1, [500 + i for i in range(64)], [500 + i for i in range(64)], [
        (lambda m: m.get_sadc_values(1), [0] * 64),
        (lambda m: m.get_sadc_values(5), [0] * 64),
        (lambda m: m.get_sadc_value(1, 5), 0),
        (lambda m: m.get_sadc_value(1, 64), 0),
        (lambda m: m.get_firing_rates(7, 0), [0] * 256),
        (lambda m: m.get_firing_rates(0, 4), [0] * 256),
        (lambda m: m.get_firing_rate(1, 0, 0), 0),
        (lambda m: m.get_firing_rate(0, 4, 0), 0),
        (lambda m: m.get_firing_rate(0, 0, 256), 0),
    ], id="dev board"),
    pytest.param("stack", 2, [(1 << 26) | 0x3FFFFFF] + [11] * 63, [0x3FFFFFF] + [11] * 63, [
        (lambda m: m.get_sadc_values(2), [0] * 64),
        (lambda m: m.get_sadc_value(2, 5), 0),
        (lambda m: m.get_sadc_value(4294967295, 64), 0),
        (lambda m: m.get_firing_rates(2, 0), [0] * 256),
        (lambda m: m.get_firing_rates(1, 4), [0] * 256),
        (lambda m: m.get_firing_rate(1, 4, 0), 0),
        (lambda m: m.get_firing_rate(1, 0, 256), 0),
        (lambda m: m.get_firing_rate(2, 0, 0), 0),
    ], id="stack"),
])
def test_reads_past_the_board_answer_zeros(helvo2_hub, tmp_path, kind, chips, samples, values, past):
    hub = helvo2_hub
    board, bus, address = open_board(hub, kind, chips)
    assert board.configure_opal_kelly(write_bitfile(tmp_path)) is True
    model = board.get_model()
    assert hub.ask("sadc", bus, address, *samples) == "done"
    assert answer_when_there(lambda: model.get_sadc_values(chips - 1)) == values
    for read, answer in past:
        assert read(model) == answer
    assert model.get_sadc_value(chips - 1, 63) == values[63]
    assert hub.stop() == 0


@pytest.mark.timeout(120)
def test_the_dev_boards_writes_reach_its_one_chip_whatever_chip_they_name(helvo2_hub, tmp_path):
    hub = helvo2_hub
    board, bus, address = open_board(hub, "dev", 1)
    assert board.configure_opal_kelly(write_bitfile(tmp_path)) is True
    board.input_interface_write_raw(3, [BIAS_WORD])
    board.input_interface_write_events(2, [0x123, 0x456])
    assert wait_until(lambda: hub.count(bus, address) == 1, timeout=10)
    assert hub.words(bus, address) == [BIAS_WORD]
    words = []
    assert wait_until(lambda: words.extend(board.output_read()) or len(words) >= 2, timeout=10)
    assert words == [0x123, 0x456]
    assert hub.stop() == 0


# The calls that still refuse a number past the board, with IndexError and the
# text of the side that finds it: the stack's writes to a chip it lacks, and a
# channel past 63 of a chip that is there.
@pytest.mark.timeout(120)
@pytest.mark.parametrize("kind, chips, refusals", [
    pytest.param("dev", 1, [
        (lambda m, b: m.get_sadc_value(0, 64), CHANNEL_64),
    ], id="dev board"),
    pytest.param("stack", 2, [
        (lambda m, b: m.get_sadc_value(1, 64), CHANNEL_64),
        (lambda m, b: b.input_interface_write_events(2, [1, 2]), TWO_CHIPS.format(2)),
        (lambda m, b: b.input_interface_write_raw(4, [1]), TWO_CHIPS.format(4)),
    ], id="stack"),
])
def test_numbers_past_the_board_that_are_refused_raise_index_error_and_send_nothing(helvo2_hub, tmp_path, kind,
                                                                                    chips, refusals):
    hub = helvo2_hub
    board, bus, address = open_board(hub, kind, chips)
    assert board.configure_opal_kelly(write_bitfile(tmp_path)) is True
    model = board.get_model()
    for call, text in refusals:
        with pytest.raises(IndexError) as error:
            call(model, board)
        assert str(error.value) == text
    # The last chip's reads answer; nothing reached a chip.
    assert model.get_sadc_values(chips - 1) == [0] * 64
    assert model.get_firing_rate(chips - 1, 3, 255) == 0
    assert [hub.count(bus, address, chip) for chip in range(chips)] == [0] * chips
    assert hub.stop() == 0


@pytest.mark.timeout(120)
def test_a_configuration_from_another_process_is_refused_with_the_report_lines_alone(helvo2_hub_with_stderr):
    hub = helvo2_hub_with_stderr
    board, bus, address = open_board(hub, "dev", 1)
    model = board.get_model()
    # Records made in this client carry this process's cookies, not the hub's.
    assert model.set_config(talvo.helvo2.Helvo2Configuration()) is False
    # The hub's own records, read back, are taken.
    assert model.set_config(model.get_config()) is True
    assert hub.stop() == 0
    report = [line for line in hub.stderr_path.read_text().splitlines() if line.startswith("Chip ")]
    assert report[0] == "Chip 0 core id 0 is invalid."
    assert {"Chip 0 core id 1 is invalid.", "Chip 0 core id 2 is invalid.",
            "Chip 0 core id 3 is invalid."} <= set(report)
    assert all(line.endswith(" is invalid.") for line in report), report
    assert "another process" not in hub.stderr_path.read_text()


@pytest.mark.timeout(120)
def test_a_saved_unnamed_dendrite_is_kept_and_set_config_refuses_it_naming_the_synapse(helvo2_hub_with_stderr,
                                                                                       tmp_path):
    hub = helvo2_hub_with_stderr
    board, bus, address = open_board(hub, "dev", 1)
    assert board.configure_opal_kelly(write_bitfile(tmp_path)) is True
    model = board.get_model()
    config = model.get_config()
    config.chips[0].cores[2].neurons[17].synapses[5].dendrite = talvo.helvo2.Dendrite.gaba
    text = config.to_json()
    assert text.count('"dendrite": 512') == 1
    saved = talvo.helvo2.Helvo2Configuration()
    saved.from_json(text.replace('"dendrite": 512', '"dendrite": 3'))
    synapse = saved.chips[0].cores[2].neurons[17].synapses[5]
    assert int(synapse.dendrite) == 3
    assert str(synapse).startswith("dendrite = None\n")
    # Only the hub's own records are taken: the saved text is the hub's.
    assert model.set_config(saved) is False
    assert settled(hub, bus, address) == 0, "nothing written"
    assert model.get_config().chips[0].cores[2].neurons[17].synapses[5].dendrite == talvo.helvo2.Dendrite.none
    assert hub.stop() == 0
    report = [line for line in hub.stderr_path.read_text().splitlines() if line.startswith("Chip ")]
    assert report == ["Chip 0 core 2, neuron 17, synapse 5: dendrite must be in {0, 128, 256, 384, 512, 640, "
                      "768, 896, 1024, 1152, 1280, 1408, 1536, 1664, 1792, 1920}. Actual: 3"]

# The DVS mode goes into bits 1-2 of AER register 0 as it stands (register
# words: command 1 in bits 36-39, the value in bits 4-35, the register in bits
# 0-3). 6 names no mode but sets only those bits, so it is written; 1 would set
# bit 0, dropEvents, and is refused with nothing written.
@pytest.mark.timeout(120)
def test_a_dvs_mode_that_sets_only_its_bits_is_written_and_one_that_sets_others_is_refused(helvo2_hub, tmp_path):
    hub = helvo2_hub
    board, bus, address = open_board(hub, "dev", 1)
    assert board.configure_opal_kelly(write_bitfile(tmp_path)) is True
    model = board.get_model()
    config = model.get_config()
    assert model.set_config(config) is True
    assert wait_until(lambda: settled(hub, bus, address) > 0, timeout=30)
    assert int(hub.ask("clear", bus, address, 0)) >= 0
    config.chips[0].dvs_if.dvs_mode = talvo.helvo2.DvsMode(6)
    assert model.set_config(config) is True
    assert wait_until(lambda: hub.count(bus, address) == 1, timeout=10)
    assert hub.words(bus, address) == [0x1000000060]
    assert int(model.get_config().chips[0].dvs_if.dvs_mode) == 6
    config.chips[0].dvs_if.dvs_mode = talvo.helvo2.DvsMode(1)
    assert model.set_config(config) is False
    assert settled(hub, bus, address) == 1, "nothing more written"
    assert int(model.get_config().chips[0].dvs_if.dvs_mode) == 6
    assert hub.stop() == 0
