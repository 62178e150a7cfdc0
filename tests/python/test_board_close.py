"""A board's close sends what the calls that returned queued for it: a write
or a configuration returns once its packets wait on the host, and a close
that follows at once, by any path (close_device, the hub's destruction, its
program's return), lets them reach the chip, in order, before the board
stops. A board that takes no more words (it stopped taking them, or it was
unplugged) does not hold the close up: it goes on after its bound and logs
what it dropped. No such wait holds the interpreter lock, so the hub's
other Python threads run meanwhile.

The hub runs in a process of its own with simulated boards
(tests/python/closing_hub.py); this process is its client, as a program of
another process would be. What a chip took is counted by the simulator."""

import os
import re
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

import talvo
from conftest import PORT_TAKEN, HubProcess, free_endpoint, open_remote_store, wait_until, write_bitfile

DROP_LINE = re.compile(r" Board (.*) closed with (\d+) queued packets unsent: (.*)$", re.M)
STALLED = "it took none for 1 s"
# A close of a board that takes nothing more, or is gone, goes on within its
# bound of about a second (2 s for a gone board); this is the margin the
# tests give it on a loaded machine.
CLOSE_MARGIN = 5.0
GONE = "Object id .* is not held by store"
NAME = "board"


class ClosingHub(HubProcess):
    """closing_hub.py in a process of its own, its store opened here, its
    standard error (where the hub logs) kept in a file."""

    def __init__(self, store_name, log_path):
        self.log_path = log_path
        self.log_file = open(log_path, "w")
        super().__init__([sys.executable, "closing_hub.py"], 61, stderr=self.log_file)
        talvo.setup_local_node(self.pull, self.publish, 62)
        self.store_name = store_name
        self.store = open_remote_store(61, store_name)
        self.controller = self.store.DeviceController

    def plug(self, family, serial):
        bus, address = self.ask("plug", family, serial).split()
        return int(bus), int(address)

    def count(self, what, family, bus, address):
        return int(self.ask(what, family, bus, address))

    def element(self, name):
        assert wait_until(lambda: hasattr(self.store, name), timeout=10), f"{name} did not appear"
        return getattr(self.store, name)

    def open_listed(self, family, serial, name=NAME):
        """Plugs a board that the registry lists and opens it under `name`."""
        bus, address = self.plug(family, serial)
        [listed] = [d for d in self.controller.get_unopened_devices() if d.serial_number == serial]
        self.controller.open_device(listed, name)
        return self.element(name), bus, address

    def open_directly(self, family, tmp_path):
        """Plugs a board that the hub opens directly, opens it and starts its
        data exchange."""
        bus, address = self.plug(family, f"DIRECT-{family}")
        assert self.ask("open", family, bus, address) == "done"
        board = self.element(DIRECT_NAMES[family])
        if family == "tarsk_testboard":
            assert board.configure(write_bitfile(tmp_path), True)
        elif family == "helvo2":
            assert board.configure_opal_kelly(write_bitfile(tmp_path))
        return board, bus, address

    def settled(self, whats, family, bus, address, quiet=0.5, patience=30.0):
        """The chip's counts once none of them has changed for `quiet` seconds."""
        def counts():
            return {what: self.count(what, family, bus, address) for what in whats}
        last, since, deadline = counts(), time.monotonic(), time.monotonic() + patience
        while time.monotonic() - since < quiet and time.monotonic() < deadline:
            time.sleep(0.02)
            now = counts()
            if now != last:
                last, since = now, time.monotonic()
        return last

    def reaching(self, what, family, bus, address, expected, patience=10.0):
        """The chip's count once it is at least `expected`, or when the
        patience is over."""
        wait_until(lambda: self.count(what, family, bus, address) >= expected, timeout=patience)
        return self.count(what, family, bus, address)

    def end(self):
        """Lets the hub go; how long that took, and how often the hub's
        ticker ticked meanwhile."""
        seconds, ticks = self.ask("end").split()
        return float(seconds), int(ticks)

    def log(self):
        if not self.log_file.closed:
            self.log_file.flush()
        return self.log_path.read_text()

    def drops(self):
        """(board, packets, reason) of each drop line the hub logged."""
        return [(board, int(n), reason) for board, n, reason in DROP_LINE.findall(self.log())]

    def close(self):
        if hasattr(talvo, self.store_name):
            delattr(talvo, self.store_name)
        status = self.stop(timeout=60)
        self.log_file.close()
        return status


@pytest.fixture
def closing_hub(sim_bus, request, tmp_path):
    hub = ClosingHub("closing_" + re.sub(r"\W", "_", request.node.name), tmp_path / "hub.log")
    yield hub
    assert hub.close() == 0, hub.log()[-3000:]


DIRECT_NAMES = {"tarsk": "TarskDevKit", "tarsk_testboard": "TarskTestBoard", "helvo2": "Helvo2DevBoard"}


def model_of(family, board):
    if family in ("tarsk2", "zephin"):
        return board.get_daughter_board(0).get_model()
    return board.get_model()


def write(family, board, stimulus):
    if family == "helvo2":
        board.input_interface_write_raw(0, stimulus)
    elif family == "tarsk_testboard":
        board.write(stimulus)
    else:
        model_of(family, board).write(stimulus)


def record(cls, **fields):
    event = cls()
    for name, value in fields.items():
        setattr(event, name, value)
    return event


def router_events(family, count):
    """Router events into layer 1 whose feature changes from each event to
    the next, so that none shares its pointer with the one before."""
    cycle = [record(family.event.RouterEvent, layer=1, feature=f) for f in range(16)]
    return (cycle * (count // 16 + 1))[:count]


def pixel_kills(count):
    return [record(talvo.dvs128.event.KillSensorPixel, y=i // 128 % 128, x=i % 128) for i in range(count)]


def input_spikes(count):
    return [record(talvo.zephin.event.Spike, neuron_id=i % 16, timestamp=i) for i in range(count)]


# A configuration word of a bias of the helvo2 chip.
BIAS_WORD = (4 << 36) | (1 << 19) | (3 << 12) | (4 << 9) | (100 << 1) | 1

# The words a chip takes for 20,000 events of one write, from its family's
# word tables:
# - tarsk2b: the router command word, then per event its pointer word and its
#   data word between the two lock-control words: 4 per event, and 1;
# - tarsk2: the command word, per event its pointer and data words, and the
#   lock-clear and closing words around the last data word: 2 per event, and 3;
# - dvs128: one input word per pixel command;
# - zephin: one input spike per spike;
# - morvic: one input-interface word per router event.
WRITES = [
    ("tarsk2b", lambda: router_events(talvo.tarsk2b, 20_000), 80_001),
    ("tarsk2", lambda: router_events(talvo.tarsk2, 20_000), 40_003),
    ("dvs128", lambda: pixel_kills(20_000), 20_000),
    ("zephin", lambda: input_spikes(20_000), 20_000),
    ("morvic", lambda: router_events(talvo.morvic, 20_000), 20_000),
]


@pytest.mark.timeout(90)
@pytest.mark.parametrize("family, stimulus, words", WRITES, ids=[case[0] for case in WRITES])
def test_a_write_closed_at_once_reaches_the_chip_whole(closing_hub, family, stimulus, words):
    hub = closing_hub
    board, bus, address = hub.open_listed(family, f"W-{family}")
    before = hub.settled(["words"], family, bus, address)["words"]  # what opening sent
    write(family, board, stimulus())
    started = time.monotonic()
    hub.controller.close_device(NAME)
    print(f"{family}: the close took {time.monotonic() - started:.2f} s")
    assert hub.reaching("words", family, bus, address, before + words) - before == words
    assert hub.drops() == []


def cnn_layer_0_of_8_by_64_by_64(configuration_class):
    """A valid configuration whose CNN layer 0 has an output of 8 features of
    64 by 64 neurons: 32,768 neuron states to write."""
    config = configuration_class()
    layer = config.cnn_layers[0]
    dimensions = layer.dimensions
    dimensions.input_shape.size.x = dimensions.input_shape.size.y = 64
    dimensions.output_shape.size.x = dimensions.output_shape.size.y = 64
    dimensions.output_shape.feature_count = 8
    layer.neurons_initial_value = [[[0] * 64] * 64] * 8
    layer.neurons_value_kill_bit = [[[False] * 64] * 64] * 8
    layer.biases, layer.biases_kill_bit = [0] * 8, [False] * 8
    layer.weights, layer.weights_kill_bit = [[[[0]]]] * 8, [[[[False]]]] * 8
    return config


def reservoir_of_500():
    """A valid zephin configuration of 500 reservoir neurons with 60
    connections each."""
    Z = talvo.zephin.configuration
    config = Z.ZephinConfiguration()
    config.reservoir.weights = [[1 if (j - i) % 500 < 60 else 0 for j in range(500)] for i in range(500)]
    config.reservoir.neurons = [Z.ReservoirNeuron()] * 500
    config.readout.weights = [[0]] * 500
    return config


# Registers every configuration writes, from the register tables: tarsk2b 29
# per CNN layer, 16 readout, 2 input-interface, 16 DVS and 6 filter
# registers; tarsk2 the same less the filter's and one of the sensor layer's;
# morvic 31 per CNN layer, 16 readout, 3 input-interface and 12 DVS
# registers. For the others the reference board alone says.
CONFIGURATIONS = [
    ("tarsk2b", lambda: cnn_layer_0_of_8_by_64_by_64(talvo.tarsk2b.configuration.TarskConfiguration), 301,
     ["words", "registers", "memory"]),
    ("tarsk2", lambda: cnn_layer_0_of_8_by_64_by_64(talvo.tarsk2.configuration.TarskConfiguration), 294,
     ["words", "registers"]),
    ("morvic", lambda: cnn_layer_0_of_8_by_64_by_64(talvo.morvic.configuration.MorvicConfiguration), 310,
     ["words", "registers"]),
    ("zephin", reservoir_of_500, None, ["registers", "memory"]),
    ("dvs128", lambda: talvo.dvs128.configuration.Dvs128Configuration(), None, ["words", "registers"]),
]


@pytest.mark.timeout(120)
@pytest.mark.parametrize("family, configuration, registers, counts", CONFIGURATIONS,
                         ids=[case[0] for case in CONFIGURATIONS])
def test_a_configuration_closed_at_once_reaches_the_chip_whole(closing_hub, family, configuration, registers,
                                                              counts):
    hub = closing_hub
    config = configuration()
    # The reference: the same configuration on a board of its own, closed
    # once everything has arrived.
    reference, bus, address = hub.open_listed(family, f"REF-{family}", "reference")
    model_of(family, reference).apply_configuration(config)
    hub.settled(counts, family, bus, address)
    hub.controller.close_device("reference")
    expected = {what: hub.count(what, family, bus, address) for what in counts}
    if registers is not None:
        assert expected["registers"] == registers

    board, bus, address = hub.open_listed(family, f"CFG-{family}")
    model_of(family, board).apply_configuration(config)
    hub.controller.close_device(NAME)
    assert {what: hub.reaching(what, family, bus, address, expected[what]) for what in counts} == expected
    assert hub.drops() == []


# Long queues at the hub's end, on a board that the registry lists and on
# the three that the hub opens directly: the stimulus of one write and the
# words the chip takes for it (as for WRITES; a tarsk router event is one
# input-interface word, a helvo2 raw word one configuration word).
LONG_QUEUES = [
    ("tarsk2b", lambda: router_events(talvo.tarsk2b, 200_000), 800_001),
    ("tarsk", lambda: router_events(talvo.tarsk, 1_000_000), 1_000_000),
    ("tarsk_testboard", lambda: router_events(talvo.tarsk, 200_000), 200_000),
    ("helvo2", lambda: [BIAS_WORD] * 200_000, 200_000),
]


def open_board(hub, family, tmp_path):
    if family in DIRECT_NAMES:
        return hub.open_directly(family, tmp_path)
    return hub.open_listed(family, f"END-{family}")


@pytest.mark.timeout(120)
@pytest.mark.parametrize("ending", ["destruction", "program return"])
@pytest.mark.parametrize("family, stimulus, words", LONG_QUEUES, ids=[case[0] for case in LONG_QUEUES])
def test_the_hubs_end_sends_a_long_queue_whole(closing_hub, tmp_path, family, stimulus, words, ending):
    hub = closing_hub
    board, bus, address = open_board(hub, family, tmp_path)
    before = hub.settled(["words"], family, bus, address)["words"]
    events = stimulus()
    report = tmp_path / "words_at_exit"
    assert hub.ask("report", family, bus, address, report) == "done"
    write(family, board, events)
    if ending == "destruction":
        seconds, _ = hub.end()
        print(f"{family}: the hub's destruction took {seconds:.2f} s")
        assert hub.reaching("words", family, bus, address, before + words) - before == words
    started = time.monotonic()
    assert hub.close() == 0, hub.log()[-3000:]
    print(f"{family}: the hub's process ended {time.monotonic() - started:.2f} s after its input did ({ending})")
    assert int(report.read_text()) - before == words
    assert hub.drops() == []


@pytest.mark.timeout(120)
def test_a_hub_that_the_interpreter_never_destroys_sends_its_queue_at_the_programs_end(closing_hub, tmp_path):
    # A daemon thread's frame alone holds the hub, so no destructor closes
    # its board: the end of the program has to send what the write queued,
    # a queue that outlasts the interpreter's own end by far.
    hub = closing_hub
    board, bus, address = hub.open_listed("tarsk2b", "HELD")
    before = hub.settled(["words"], "tarsk2b", bus, address)["words"]
    report = tmp_path / "words_at_exit"
    assert hub.ask("report", "tarsk2b", bus, address, report) == "done"
    write("tarsk2b", board, router_events(talvo.tarsk2b, 200_000))
    assert hub.ask("hold") == "done"
    assert hub.close() == 0, hub.log()[-3000:]
    assert "the hub was destroyed" not in hub.log()
    assert int(report.read_text()) - before == 800_001
    assert hub.drops() == []


# The words a chip takes for the 200,000 events that held_hub.py writes, from
# its family's word tables (as for WRITES and LONG_QUEUES).
HELD_WORDS = {
    "zephin": 200_000,
    "tarsk2b": 800_001,
    "tarsk2": 400_003,
    "dvs128": 200_000,
    "morvic": 200_000,
    "tarsk": 200_000,
    "tarsk_testboard": 200_000,
    "helvo2": 200_000,
}
# The words a chip takes while its board opens, which held_hub.py's count at
# the exit holds beside its write's: the morvic dev kit kills every pixel of
# its 128 x 128 sensor, one word each; the other openings send the chip no
# input.
OPENING_WORDS = {"morvic": 128 * 128}
# Runs of one case at once: a fault that strikes one run in three passes all
# six about once in eleven, and each family has two endings.
HELD_RUNS = 6


def run_held_hub(tmp_path, family, ending, run):
    """held_hub.py's exit status, its standard error, and the words the chip
    took from its write, counted at the process's exit (what the opening
    sent taken off)."""
    report = tmp_path / f"words_{run}"
    bitfile = write_bitfile(tmp_path)
    for attempt in range(3):
        result = subprocess.run(
            [sys.executable, "held_hub.py", free_endpoint(), free_endpoint(), str(10 + run), family, ending,
             str(report), bitfile],
            capture_output=True, text=True, timeout=120, cwd=os.path.dirname(__file__))
        if not result.stderr.rstrip().endswith(PORT_TAKEN):
            break
    words = int(report.read_text()) - OPENING_WORDS.get(family, 0) if report.exists() else None
    return result.returncode, result.stderr, words


@pytest.mark.timeout(240)
@pytest.mark.parametrize("ending, status", [("exit 3", 3), ("return", 0)])
@pytest.mark.parametrize("family", list(HELD_WORDS))
def test_a_program_whose_hub_is_never_destroyed_ends_with_its_own_status_and_every_word_sent(
        tmp_path, family, ending, status):
    # Nothing destroys the hub, so its boards' threads are running when the
    # program ends: the end stops them once the queue is sent, before exit()
    # destroys what they use.
    with ThreadPoolExecutor(HELD_RUNS) as runs:
        results = list(runs.map(lambda run: run_held_hub(tmp_path, family, ending, run), range(HELD_RUNS)))
    for run, (returned, stderr, words) in enumerate(results):
        assert (returned, words) == (status, HELD_WORDS[family]), f"run {run}: {stderr[-3000:]}"
        assert not DROP_LINE.search(stderr), f"run {run}: {stderr[-3000:]}"


@pytest.mark.timeout(60)
@pytest.mark.parametrize("run", range(10))
def test_writes_racing_a_close_all_reach_the_chip(closing_hub, run):
    hub = closing_hub
    board, bus, address = hub.open_listed("tarsk2b", f"RACE-{run}")
    model = board.get_model()
    returned, errors = [0, 0], []

    def writer(index):
        event = [record(talvo.tarsk2b.event.RouterEvent, layer=1, feature=index)]
        try:
            while True:
                model.write(event)
                returned[index] += 1
        except RuntimeError as error:
            errors.append(str(error))

    threads = [threading.Thread(target=writer, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    assert wait_until(lambda: sum(returned) >= 20 or errors, timeout=20)
    hub.controller.close_device(NAME)
    for thread in threads:
        thread.join(timeout=30)
    assert not any(thread.is_alive() for thread in threads), "a write waits on after the close"
    assert len(errors) == 2 and all(re.search(GONE, error) for error in errors), errors
    # A one-event write is the router command word, the pointer word, and
    # the data word between the two lock-control words: 5 words.
    expected = 5 * sum(returned)
    assert hub.reaching("words", "tarsk2b", bus, address, expected) == expected


# Boards whose close stops at its bound: three FX3 boards that close_device
# closes (each family's board closes its stream its own way), and the tarsk
# dev kit and an Opal Kelly board that the hub's end closes. A drop line
# names its board by its description, "Bus <bus> Device <address> <device
# type name>".
STOPPING = [
    ("tarsk2b", lambda: router_events(talvo.tarsk2b, 20_000), "Tarsk2bTestboard"),
    ("tarsk2", lambda: router_events(talvo.tarsk2, 20_000), "Tarsk2DevKit"),
    ("morvic", lambda: router_events(talvo.morvic, 20_000), "MorvicDevKit"),
    ("tarsk", lambda: router_events(talvo.tarsk, 200_000), "TarskDevKit"),
    ("helvo2", lambda: [BIAS_WORD] * 200_000, "HELVO2 DevBoard"),
]


def close_timed(hub, family):
    """Closes the board as its family can be closed: close_device, or for a
    board that the hub opened directly the hub's end. Returns the seconds
    the close took."""
    if family in DIRECT_NAMES:
        seconds, _ = hub.end()
        return seconds
    started = time.monotonic()
    hub.controller.close_device(NAME)
    return time.monotonic() - started


@pytest.mark.timeout(90)
@pytest.mark.parametrize("family, stimulus, type_name", STOPPING, ids=[case[0] for case in STOPPING])
def test_the_close_of_an_unplugged_board_with_a_queue_goes_on_at_once(closing_hub, tmp_path, family, stimulus,
                                                                       type_name):
    hub = closing_hub
    board, bus, address = open_board(hub, family, tmp_path)
    # The paused FPGA takes no more than its buffer, so the write leaves a
    # queue on the host when the board goes.
    assert hub.ask("pause", bus, address, 1) == "done"
    write(family, board, stimulus())
    assert hub.ask("unplug", bus, address) == "done"
    seconds = close_timed(hub, family)
    print(f"{family}: the close of the unplugged board took {seconds:.2f} s")
    assert seconds < CLOSE_MARGIN
    drops = hub.drops()
    assert len(drops) == 1, f"one drop line: {drops}"
    [(name, packets, reason)] = drops
    assert (name, packets > 0) == (f"Bus {bus} Device {address} {type_name}", True), hub.log()[-3000:]
    assert reason != STALLED, hub.log()[-3000:]
    if family not in DIRECT_NAMES:
        assert hub.controller.get_opened_devices() == []  # the hub goes on serving


@pytest.mark.timeout(90)
@pytest.mark.parametrize("family, stimulus, type_name", STOPPING, ids=[case[0] for case in STOPPING])
def test_the_close_of_a_board_that_takes_no_more_words_ends_after_its_bound(closing_hub, tmp_path, family,
                                                                          stimulus, type_name):
    hub = closing_hub
    board, bus, address = open_board(hub, family, tmp_path)
    assert hub.ask("pause", bus, address, 1) == "done"
    write(family, board, stimulus())
    seconds = close_timed(hub, family)
    print(f"{family}: the close of the board that took no more words took {seconds:.2f} s")
    assert 0.5 < seconds < CLOSE_MARGIN, "the close waits for the board, up to its bound"
    drops = hub.drops()
    assert len(drops) == 1, f"one drop line: {drops}"
    [(name, packets, reason)] = drops
    assert (name, packets > 0, reason) == (f"Bus {bus} Device {address} {type_name}", True, STALLED), \
        hub.log()[-3000:]
    if family not in DIRECT_NAMES:
        assert hub.controller.get_opened_devices() == []


def assert_ticked_throughout(seconds, ticks):
    """The hub's ticker ticks every 10 ms while nothing holds the lock."""
    assert ticks > 0.5 * seconds / 0.01, f"{ticks} ticks in {seconds:.2f} s"


@pytest.mark.timeout(120)
def test_the_hubs_threads_run_while_its_end_waits_for_a_long_call(closing_hub, tmp_path):
    hub = closing_hub
    bus, address = hub.plug("tarsk_testboard", "LOCK-1")
    assert hub.ask("open", "tarsk_testboard", bus, address) == "done"
    board = hub.element("TarskTestBoard")
    assert hub.ask("ticker") == "done"
    transfers = int(hub.ask("transfers", bus, address))
    answered = []
    # The load of the FPGA design takes 6 s, and the hub's end waits for it.
    call = threading.Thread(target=lambda: answered.append(board.configure(write_bitfile(tmp_path), True)))
    call.start()
    assert wait_until(lambda: int(hub.ask("transfers", bus, address)) > transfers, timeout=20), "in service"
    seconds, ticks = hub.end()
    call.join(timeout=30)
    print(f"the hub's end took {seconds:.2f} s, the ticker ticked {ticks} times")
    assert answered == [True]
    assert seconds > 2.0, "the end waits for the call in service"
    assert_ticked_throughout(seconds, ticks)


@pytest.mark.timeout(120)
def test_the_hubs_threads_run_while_its_end_sends_a_long_queue(closing_hub):
    hub = closing_hub
    board, bus, address = hub.open_listed("tarsk2b", "LOCK-2")
    assert hub.ask("ticker") == "done"
    # The board takes words for 0.02 s in every 0.22 s, from a thread of the
    # hub's process, which needs the lock too.
    assert hub.ask("pace", bus, address) == "done"
    write("tarsk2b", board, router_events(talvo.tarsk2b, 200_000))
    seconds, ticks = hub.end()
    print(f"the hub's end took {seconds:.2f} s, the ticker ticked {ticks} times")
    assert hub.reaching("words", "tarsk2b", bus, address, 800_001) == 800_001
    assert hub.drops() == []
    assert_ticked_throughout(seconds, ticks)
