"""A hub's node ends in one order: it stops taking what other nodes ask, it
answers what it took, and only then tells the nodes that opened its store;
from then on it serves nothing. So a client that opens the store again at
once is refused at its usual limit, never given a store that nobody will
answer, and a call refused with the closed store's error was not carried
out."""

import os
import subprocess
import sys

import pytest

import talvo
from conftest import HubProcess, free_endpoint, open_remote_store, wait_until
from end_writers import CLOSED, Writers, WRITES_BEFORE_THE_END, calibrate

RUNS = 10
TIMED_OUT = "Store with ID: 1 timed out on content request"

# A hub whose program returns at the end of its input.
RETURNING_HUB = """
import sys, talvo
hub = talvo.TalvoNode(sys.argv[1], sys.argv[2], 1)
print("ready", flush=True)
sys.stdin.readline()
"""


def start_returning_hub(publish, pull):
    process = subprocess.Popen([sys.executable, "-c", RETURNING_HUB, publish, pull], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    for line in iter(process.stdout.readline, ""):
        if line.strip() == "ready":
            return process
    raise AssertionError("the hub did not start")


class PinnedToOneCore:
    """This process, every thread of it, on one core for the block: the
    client's nodes then run in turns with the test's own thread."""

    def __init__(self, run):
        self.allowed = os.sched_getaffinity(0)
        self.core = sorted(self.allowed)[run % len(self.allowed)]

    def __enter__(self):
        os.sched_setaffinity(0, {self.core})

    def __exit__(self, *_):
        os.sched_setaffinity(0, self.allowed)


@pytest.mark.timeout(60)
@pytest.mark.parametrize("run", range(RUNS))
def test_a_store_opened_again_at_once_after_its_hubs_end_is_refused_until_a_new_hub_runs(run):
    name = f"reopened_{run}"
    publish, pull = free_endpoint(), free_endpoint()
    hub = start_returning_hub(publish, pull)
    again = None
    try:
        talvo.setup_local_node(pull, publish, 7)
        store = open_remote_store(1, name)
        with PinnedToOneCore(run):
            hub.stdin.close()  # the hub's program returns
            while True:
                try:
                    store.DeviceController.get_opened_devices()
                except RuntimeError as error:
                    assert str(error) == CLOSED
                    break
            talvo.close_remote_node(name)
            with pytest.raises(RuntimeError) as refused:
                talvo.open_remote_node(1, name)
            assert str(refused.value) == TIMED_OUT, "the ending hub answered the content request"
        assert hub.wait(timeout=20) == 0
        assert not hasattr(talvo, name)

        again = start_returning_hub(publish, pull)
        store = open_remote_store(1, name)
        assert store.is_open()
        assert store.DeviceController.get_opened_devices() == []
        talvo.close_remote_node(name)
    finally:
        for process in (hub, again):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()


def assert_nothing_refused_reached_the_chip(returned, words, per_write, errors):
    """Fewer words than writes is the board's close dropping what was on its
    way; more is a write carried out though its caller was told it failed."""
    assert errors == ""
    assert per_write > 0
    assert returned > WRITES_BEFORE_THE_END
    assert words <= returned * per_write, f"{words // per_write - returned} refused writes reached the chip"


@pytest.mark.timeout(90)
@pytest.mark.parametrize("run", range(RUNS))
def test_writers_in_the_hubs_process_while_the_hub_goes(sim_bus, run):
    result = subprocess.run([sys.executable, "end_writers.py", free_endpoint(), free_endpoint(), "1",
                             "one-process"], capture_output=True, text=True, timeout=80,
                            cwd=os.path.dirname(__file__))
    assert result.returncode == 0, result.stderr
    [line] = [line for line in result.stdout.splitlines() if line.startswith("answer ")]
    returned, words, per_write, *errors = line.split(" ", 4)[1:]
    assert_nothing_refused_reached_the_chip(int(returned), int(words), int(per_write), "".join(errors))


@pytest.mark.timeout(90)
@pytest.mark.parametrize("run", range(RUNS))
def test_writers_in_a_client_while_the_hubs_program_returns(sim_bus, tmp_path, run):
    report = tmp_path / "input words"
    hub = HubProcess([sys.executable, "end_writers.py"], 1, "hub", str(report))
    name = f"writers_{run}"
    try:
        talvo.setup_local_node(hub.pull, hub.publish, 2)
        store = open_remote_store(1, name)
        [listed] = store.DeviceController.get_unopened_devices()
        store.DeviceController.open_device(listed, "board")
        assert wait_until(lambda: hasattr(store, "board"), timeout=10)
        model = store.board.get_model()
        per_write = calibrate(model, lambda: int(hub.ask("words")))
        writers = Writers(model)
        assert wait_until(lambda: writers.total() >= WRITES_BEFORE_THE_END or writers.errors, timeout=20)
        hub.process.stdin.close()  # the hub's program returns
        writers.join()
        assert hub.process.wait(timeout=20) == 0
        assert_nothing_refused_reached_the_chip(writers.total() + 1, int(report.read_text()), per_write,
                                                "|".join(writers.errors))
    finally:
        if hasattr(talvo, name):
            delattr(talvo, name)
        if hub.process.poll() is None:
            hub.process.kill()
            hub.process.wait()
