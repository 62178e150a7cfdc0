"""The helvo1 dev kit end to end: a hub process with simulated boards behind
the library layer (tests/python/helvo1_hub.py) and this process as its client
over ZeroMQ on 127.0.0.1."""

import json
import os
import re
import sys

import pytest

import talvo
from conftest import HubProcess, open_remote_store, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
SIM_CAER = os.path.join(os.path.dirname(os.path.dirname(HERE)), "build", "dev", "tests", "sim", "helvo1")

OPENING_WRITES = [[5, 1, 0], [10, 0, 0], [5, 1, 0], [11, 0, 0], [5, 1, 1], [10, 0, 0], [5, 1, 1], [11, 1, 0],
                  [5, 1, 2], [10, 0, 0], [5, 1, 2], [11, 2, 0], [5, 1, 3], [10, 0, 0], [5, 1, 3], [11, 3, 0],
                  [0, 2, 1], [0, 2, 0]]


class Helvo1Hub(HubProcess):
    def __init__(self, node_id, stderr=None):
        super().__init__([sys.executable, os.path.join(HERE, "helvo1_hub.py")], node_id, stderr=stderr)

    def json(self, *words):
        return json.loads(self.ask(*words))


def started_hub(request, stderr=None):
    if not any(name.startswith("talvo_simcaer") for name in os.listdir(SIM_CAER) if os.path.isdir(SIM_CAER)):
        pytest.skip("talvo_simcaer is not built (build build/dev with TALVO_BUILD_TESTS=ON)")
    hub = Helvo1Hub(node_id=31, stderr=stderr)
    talvo.setup_local_node(hub.pull, hub.publish, 32)
    hub.name = "helvo1_" + request.node.name
    open_remote_store(hub.node_id, hub.name)
    hub.store = getattr(talvo, hub.name)
    return hub


def stopped(hub):
    if hasattr(talvo, hub.name):
        delattr(talvo, hub.name)
    assert hub.stop() == 0


@pytest.fixture
def helvo1_hub(request):
    hub = started_hub(request)
    yield hub
    stopped(hub)


@pytest.fixture
def helvo1_hub_logging(request, tmp_path):
    """A hub whose standard error goes to a file, kept as `hub.errors`."""
    with open(tmp_path / "hub-stderr.txt", "w+") as errors:
        hub = started_hub(request, stderr=errors)
        hub.errors = errors
        yield hub
        stopped(hub)


def open_board(hub, serial="H1-0001"):
    hub.ask("plug", serial, 2, 9)
    hub.ask("other", 4)
    controller = hub.store.DeviceController
    [listed] = [d for d in controller.get_unopened_devices() if d.device_type_name == "Helvo1DevKit"]
    assert (listed.serial_number, listed.usb_bus_number, listed.usb_device_address, listed.daughter_board_num) == \
        (serial, 2, 9, 0)
    record = controller.open_device(listed, "board")
    assert record.name == "board"
    assert wait_until(lambda: hasattr(hub.store, "board")), "the content update adds the board"
    return hub.store.board


@pytest.mark.timeout(120)
def test_open_configure_stimulate_stream_and_close(helvo1_hub):
    hub = helvo1_hub
    model = open_board(hub)
    assert type(model).__name__ == "__Remote__helvo1::Helvo1Model__"
    assert hub.json("writes", "H1-0001") == OPENING_WRITES
    assert [line for line in hub.printed if "Helvo1Wrapper" in line or "Clearing" in line or "HELVO1" in line] == [
        "0 Helvo1Wrapper created! libcaer init...", "Clearing chip 0... DONE.", "Clearing chip 1... DONE.",
        "Clearing chip 2... DONE.", "Clearing chip 3... DONE.", "HELVO1 timestamp reset."]
    assert hub.json("writes", "H1-0001") == OPENING_WRITES

    # The default configuration right after opening differs in nothing.
    default = talvo.helvo1.Helvo1Configuration()
    model.apply_configuration(default)
    assert hub.json("writes", "H1-0001") == OPENING_WRITES
    assert hub.json("words", "H1-0001") == []
    assert model.get_configuration().to_json() == default.to_json()

    # Neuron 9 of core 1 on chip 2 listens to neuron 5 of core 0 and routes
    # through its third destination.
    # Edits through the chip list change the configuration itself.
    config = talvo.helvo1.Helvo1Configuration()
    neuron = config.chips[2].cores[1].neurons[9]
    synapse = neuron.synapses[3]
    synapse.syn_type = talvo.helvo1.Helvo1SynType.AMPA
    synapse.listen_neuron_id = 5
    destination = neuron.destinations[2]
    destination.in_use, destination.virtual_core_id, destination.core_mask, destination.dx = True, 3, 0xA, 2
    model.apply_configuration(config)
    assert hub.json("writes", "H1-0001")[len(OPENING_WRITES):] == [[5, 1, 2]]
    cam_word = 0x80000000 | (5 << 18) | (0x109 << 8) | (3 << 2) | 3
    sram_word = 0x40000000 | (0x109 << 14) | (2 << 12) | (3 << 10) | (2 << 7) | 0xA
    assert hub.json("words", "H1-0001") == [[2, cam_word], [2, sram_word]]
    assert hub.json("cam", "H1-0001", 2) == [[0x109, 3, 5, 3]]
    assert hub.json("sram", "H1-0001", 2) == [[0x109, 2, 3, 0, 2, 0, 0, 0xA]]

    # One bias; the same values again write nothing.
    parameter = talvo.helvo1.Helvo1Parameter("IF_DC_P", 5, 30)
    model.update_single_parameter(parameter, 1, 2)
    model.update_single_parameter(parameter, 1, 2)
    assert hub.json("biases", "H1-0001", 1) == [[100, 2, 30, False]]
    group = talvo.helvo1.Helvo1ParameterGroup()
    model.update_parameter_group(group, 1, 2)  # the defaults: only IF_DC_P changes back
    assert hub.json("biases", "H1-0001", 1) == [[100, 1, 30, False]]

    assert hub.ask("stream", "board", 2 * 1024 + 256 + 9) == "True"

    # The FPGA spike generator plays a pattern of two stimuli; only the one
    # for core 1 reaches the neuron.
    spike_gen = model.get_fpga_spike_gen()
    Stimulus = talvo.helvo1.FpgaSpikeEvent
    spike_gen.set_isi(10)
    spike_gen.preload_stimulus([Stimulus(0x2, 5, 2, 0), Stimulus(0x1, 5, 2, 0)])
    assert hub.json("fpga", "H1-0001") == {"0": 0x8142, "1": 0x8141}
    assert spike_gen.get_stim_count() == 1
    spike_gen.start()
    assert spike_gen.is_running()
    assert hub.json("collect", 1) == [["Spike", 2, 1, 9, 0]]

    # The Poisson generator: a rate for neuron 5 of core 0, aimed at chip 2.
    poisson = model.get_poisson_gen()
    poisson.write_poisson_rate_hz(5, 0.1)
    assert poisson.get_poisson_rate_hz(5) == 0.1
    assert hub.json("rates", "H1-0001") == [[5, pytest.approx(0.1)]]
    poisson.set_chip_id(2)
    poisson.start()
    assert hub.json("collect", 1) == [["Spike", 2, 1, 9, 20]]
    rates = poisson.get_poisson_rates_hz()
    values = rates.get()
    assert len(values) == 1024 and values[5] == 0.1
    assert hub.ask("unstream") == "done"

    hub.store.DeviceController.close_device("board")
    assert wait_until(lambda: not hasattr(hub.store, "board")), "the content update removes the board"
    writes = hub.json("writes", "H1-0001")
    assert writes[-2:] == [[16, 0, 0], [18, 0, 0]], "closing stops both generators"


@pytest.mark.timeout(120)
def test_generators_that_a_gone_kit_cannot_stop_are_logged_and_the_close_goes_on(helvo1_hub_logging):
    hub = helvo1_hub_logging
    model = open_board(hub)
    spike_gen, poisson = model.get_fpga_spike_gen(), model.get_poisson_gen()
    spike_gen.preload_stimulus([talvo.helvo1.FpgaSpikeEvent(0x2, 5, 2, 0)])
    spike_gen.start()
    poisson.write_poisson_rate_hz(5, 0.1)
    poisson.start()
    assert hub.ask("unplug", "H1-0001") == "done"
    hub.store.DeviceController.close_device("board")
    assert wait_until(lambda: not hasattr(hub.store, "board")), "the close goes on"
    gone = r"HELVO1 ID-0 SN-H1-0001 \[2:9\]: failed to .*\."
    # Log lines: the time, the level, the category, the message, unlike the
    # fixed texts without a time, level or category that the README lists.
    expected = [rf"\d+ ERROR helvo1::Helvo1FpgaSpikeGen : Stopping the FPGA spike generator failed: {gone}",
                rf"\d+ ERROR helvo1::Helvo1PoissonGen : Stopping the Poisson generator failed: {gone}"]

    def stopping_lines():
        hub.errors.seek(0)
        return [line.rstrip("\n") for line in hub.errors if "Stopping" in line]

    assert wait_until(lambda: len(stopping_lines()) == 2)
    lines = stopping_lines()
    assert all(re.fullmatch(pattern, line) for pattern, line in zip(expected, lines)), lines


@pytest.mark.timeout(120)
def test_events_of_the_board_pass_the_neuron_select(helvo1_hub):
    hub = helvo1_hub
    open_board(hub, "H1-0002")
    assert hub.ask("stream", "board") == "True"
    hub.ask("emit", "H1-0002", 3, 0x12C087, 5, 0x380, 16)
    assert hub.json("collect", 2) == [["Spike", 2, 3, 300, 0x80000005], ["TimestampWrapEvent", 0x80000010]]
    assert hub.ask("unstream") == "done"
    # The model prints from its reader's thread, so the line can come after
    # the sink's answer (it is read with the next answer); it comes whole.
    assert "TimestampWrapEvent at t 6442450960" in hub.printed, "\n".join(hub.printed)
    hub.store.DeviceController.close_device("board")


@pytest.mark.timeout(60)
def test_answers_stay_whole_while_the_model_prints_from_its_reader(helvo1_hub):
    # Every packet of three wrap events makes the model print three lines from
    # its reader's thread while the hub writes its answer to the same output.
    # A line written in pieces can be split by the other thread's text; the
    # answer is then never recognised and the test waits for it until its
    # time limit.
    hub = helvo1_hub
    open_board(hub, "H1-0005")
    assert hub.ask("stream", "board") == "True"
    for _ in range(300):
        assert hub.ask("emit", "H1-0005", 3, 0x380, 16, 0x380, 17, 0x380, 18) == "done"
    assert hub.ask("unstream") == "done"
    hub.store.DeviceController.close_device("board")
    assert wait_until(lambda: not hasattr(hub.store, "board"))
    wraps = [line for line in hub.printed if line.startswith("TimestampWrapEvent")]
    assert set(wraps) <= {"TimestampWrapEvent at t 6442450960", "TimestampWrapEvent at t 6442450961",
                          "TimestampWrapEvent at t 6442450962"}, [line for line in wraps if len(line) != 34]


@pytest.mark.timeout(120)
def test_served_failures_return_their_texts(helvo1_hub):
    hub = helvo1_hub
    model = open_board(hub, "H1-0003")
    parameter = talvo.helvo1.Helvo1Parameter()
    parameter.param_name = "NOT_A_BIAS"
    with pytest.raises(RuntimeError, match="^there is no parameter name called NOT_A_BIAS$"):
        model.update_single_parameter(parameter, 0, 0)
    poisson = model.get_poisson_gen()
    with pytest.raises(RuntimeError, match="^neuronId cannot be larger than1023$"):
        poisson.write_poisson_rate_hz(1024, 1.0)
    with pytest.raises(RuntimeError, match="^neuronId cannot be larger than1023$"):
        poisson.get_poisson_rate_hz(1024)
    with pytest.raises(RuntimeError, match="^Rate vector should be 1024$"):
        poisson.write_poisson_rates_hz([1.0] * 1023)
    with pytest.raises(RuntimeError, match=r"^Bad chipId argument \(4\) to getCmdChipId$"):
        model.apply_configuration_by_chip(talvo.helvo1.Helvo1Configuration(), 4)
    # A rate vector replaced as a whole through its handle, shorter than a
    # rate per address, reads 0 past its end instead of reading past it.
    handle = poisson.get_poisson_rates_hz()
    handle.set([2.0] * 4)
    assert handle.get() == [2.0] * 4
    assert poisson.get_poisson_rate_hz(3) == 2.0
    assert poisson.get_poisson_rate_hz(500) == 0.0
    api = model.get_helvo1_api()
    api.reset_tau_1(0, 3)
    api.set_tau_2(1, 0x0305)
    api.monitor_neuron(3, 9)
    api.reset_timestamp()
    assert hub.json("writes", "H1-0003")[-8:] == [[5, 1, 0], [19, 3, 0], [5, 1, 1], [17, 3, 5], [5, 1, 3], [12, 0, 9],
                                                  [0, 2, 1], [0, 2, 0]]
    spike_gen = model.get_fpga_spike_gen()
    assert spike_gen.get_module_type() == 1
    assert poisson.get_module_type() == 0
    hub.store.DeviceController.close_device("board")


def cam_word(input_address, neuron_address, index, syn_type):
    return 0x80000000 | input_address << 18 | neuron_address << 8 | index << 2 | syn_type


def sram_word(neuron_address, index, virtual_core, sx, dx, sy, dy, core_mask):
    return 0x40000000 | neuron_address << 14 | index << 12 | virtual_core << 10 | sx << 9 | dx << 7 | sy << 6 | \
        dy << 4 | core_mask


@pytest.mark.timeout(120)
def test_the_default_configuration_and_biases_return_changed_entries_to_their_defaults(helvo1_hub):
    hub = helvo1_hub
    model = open_board(hub, "H1-0004")
    GABA_A, NMDA, AMPA = 1, 2, 3
    SynType = talvo.helvo1.Helvo1SynType

    # Neuron 17 of core 2 on chip 3 (address 0x211): two synapses and two
    # destinations change; on chip 0 only the target chip of an unused
    # destination changes, which still rewrites that entry.
    config = talvo.helvo1.Helvo1Configuration()
    chips = config.chips
    neuron = chips[3].cores[2].neurons[17]
    first, last = neuron.synapses[0], neuron.synapses[63]
    first.syn_type, first.listen_neuron_id, first.listen_core_id = SynType.GABA_A, 40, 1
    last.syn_type, last.listen_neuron_id, last.listen_core_id = SynType.AMPA, 255, 3
    preset, spare = neuron.destinations[0], neuron.destinations[3]
    preset.core_mask, preset.dy = 0x5, 0
    spare.target_chip_id, spare.in_use, spare.virtual_core_id, spare.sx, spare.dx = 16, True, 1, 1, 3
    chips[0].cores[0].neurons[0].destinations[1].target_chip_id = 2
    config.chips = chips
    model.apply_configuration(config)
    assert hub.json("words", "H1-0004") == [
        [0, sram_word(0, 1, 0, 0, 0, 0, 0, 0)],
        [3, cam_word(0x128, 0x211, 0, GABA_A)], [3, cam_word(0x3FF, 0x211, 63, AMPA)],
        [3, sram_word(0x211, 0, 2, 1, 1, 0, 0, 0x5)], [3, sram_word(0x211, 3, 1, 1, 3, 0, 0, 0)]]
    assert hub.json("writes", "H1-0004")[len(OPENING_WRITES):] == [[5, 1, 0], [5, 1, 3]]

    # Two biases of that core away from their defaults, then the default
    # group: only the two changed biases are written back.
    model.update_single_parameter(talvo.helvo1.Helvo1Parameter("IF_THR_N", 1, 200), 3, 2)
    model.update_single_parameter(talvo.helvo1.Helvo1Parameter("PULSE_PWLK_P", 7, 0), 3, 2)
    assert hub.json("biases", "H1-0004", 3) == [[64, 0, 0, False], [88, 6, 200, True]]
    model.update_parameter_group(talvo.helvo1.Helvo1ParameterGroup(), 3, 2)
    assert hub.json("biases", "H1-0004", 3) == [[64, 3, 106, False], [88, 4, 120, True]]
    # Each bias write selects chip 3 first.
    bias_writes = hub.json("writes", "H1-0004")[len(OPENING_WRITES) + 2:]
    assert [write if write[1] == 1 else write[:2] for write in bias_writes] == [[5, 1, 3], [5, 2]] * 4

    # The default configuration rewrites exactly the changed entries with
    # their default contents: NMDA synapses listening to neuron 0 of core 0,
    # the chip-3 preset of destination 0 and empty destinations.
    words_before = len(hub.json("words", "H1-0004"))
    writes_before = len(hub.json("writes", "H1-0004"))
    default = talvo.helvo1.Helvo1Configuration()
    model.apply_configuration(default)
    assert hub.json("words", "H1-0004")[words_before:] == [
        [0, sram_word(0, 1, 0, 0, 0, 0, 0, 0)],
        [3, cam_word(0, 0x211, 0, NMDA)], [3, cam_word(0, 0x211, 63, NMDA)],
        [3, sram_word(0x211, 0, 2, 1, 1, 0, 1, 0)], [3, sram_word(0x211, 3, 0, 0, 0, 0, 0, 0)]]
    assert hub.json("writes", "H1-0004")[writes_before:] == [[5, 1, 0], [5, 1, 3]]
    assert hub.json("cam", "H1-0004", 3) == [[0x211, 0, 0, NMDA], [0x211, 63, 0, NMDA]]
    assert hub.json("sram", "H1-0004", 3) == [[0x211, 0, 2, 1, 1, 0, 1, 0], [0x211, 3, 0, 0, 0, 0, 0, 0]]
    assert model.get_configuration().to_json() == default.to_json()

    # Once back at the defaults nothing differs: no word, no write.
    model.apply_configuration(default)
    model.update_parameter_group(talvo.helvo1.Helvo1ParameterGroup(), 3, 2)
    assert len(hub.json("words", "H1-0004")) == words_before + 5
    assert len(hub.json("writes", "H1-0004")) == writes_before + 2
    hub.store.DeviceController.close_device("board")
