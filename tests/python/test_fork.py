"""A forked child leaves what it inherited of talvo as it is: the parent's
nodes, hub, boards and graphs are neither ended nor destroyed there, so the
child ends promptly with its own status, whatever it inherited, and the
parent sees nothing of it. In the child a node of its own works, a call
through a proxy of the parent's node raises at once, and the parent's hub and
graph refuse with the fork's error.

Each case is a program run in a process of its own that forks, as a user's
program does: a child that hangs, crashes or ends late shows in that
program's output and status, and a test's child never reaches pytest's own
end."""

import json
import os
import subprocess
import sys
import time

import pytest

from conftest import free_endpoint

HERE = os.path.dirname(__file__)
# From the child's last line to its end as the parent's waitpid sees it: the
# end waits for nothing (the interpreter's own end of such a child takes a
# few hundredths of a second); a child that tears down what it inherited
# waits for threads that are not there, for ever.
END_BOUND = 1.0

# What the parent makes before it forks. The board is a simulated tarsk2b
# test board opened on the hub of this process, its model's output streamed
# through a running graph into a buffer sink.
SETUP = r"""
import os, sys, threading, time
import talvo

made, publish, pull = sys.argv[1], sys.argv[2], sys.argv[3]


def open_hub(name, client_id):
    talvo.setup_local_node(pull, publish, client_id)
    deadline = time.monotonic() + 20
    while True:
        try:
            talvo.open_remote_node(1, name)
            return getattr(talvo, name)
        except RuntimeError as error:
            if "timed out on content request" not in str(error) or time.monotonic() > deadline:
                raise


def open_board_and_graph(store):
    import ctypes, simbus
    lib = ctypes.CDLL(simbus.PRELOAD)
    lib.talvo_sim_plug_tarsk2b_testboard.argtypes = [ctypes.c_char_p, ctypes.c_uint]
    lib.talvo_sim_plug_tarsk2b_testboard(b"T2B-FORK", 1)
    [listed] = store.DeviceController.get_unopened_devices()
    store.DeviceController.open_device(listed, "board")
    deadline = time.monotonic() + 10
    while not hasattr(store, "board") and time.monotonic() < deadline:
        time.sleep(0.01)
    graph = talvo.graph.EventFilterGraph()
    select = graph.add_filter_node("Tarsk2bMemberSelect")
    graph.get_node(select).set_white_list([1], "layer")
    sink = talvo.BufferSinkNode_tarsk2b_event_output_event()
    graph.add_destination(select, sink.get_input_channel())
    graph.start()
    store.board.get_model_source_node().add_destination(graph.get_node_input(select))
    spike = talvo.tarsk2b.event.RouterEvent()
    spike.layer, spike.feature, spike.y, spike.x = 1, 2, 3, 4
    model = store.board.get_model()
    model.write([spike])
    assert len(sink.get_n_events(1, 10000)) == 1, "the board's events pass the graph"
    return graph, sink, model, spike


hub = store = graph = None
if "hub" in made or made == "both":
    hub = talvo.TalvoNode(publish, pull, 1)
if made == "local node":
    talvo.setup_local_node(pull, publish, 2)
if made in ("both", "hub, board and graph"):
    store = open_hub("hub", 2)
if made == "hub, board and graph":
    graph, sink, model, spike = open_board_and_graph(store)
    # The board's model and the graph's runner are at work as the process forks.
    feeding = threading.Event()
    def feed():
        while not feeding.is_set():
            model.write([spike])
    threading.Thread(target=feed, daemon=True).start()
    time.sleep(0.05)


def wait_for(pid, limit):
    # The status and the time the child was gone, or None once `limit` passed.
    done = []
    waiter = threading.Thread(target=lambda: done.append((os.waitpid(pid, 0)[1], time.time())), daemon=True)
    waiter.start()
    waiter.join(limit)
    if not done:
        os.kill(pid, 9)
        return None
    return os.waitstatus_to_exitcode(done[0][0]), done[0][1]

sys.stdout.flush()
sys.stderr.flush()
"""

ENDINGS = r"""
ending = sys.argv[4]
pid = os.fork()
if pid == 0:
    print("last", time.time(), flush=True)
    if ending == "exit 3":
        sys.exit(3)
    if ending == "exception":
        raise RuntimeError("the child's own failure")
    if ending == "os._exit 4":
        os._exit(4)
else:
    ended = wait_for(pid, 10)
    print("hung" if ended is None else f"ended {ended[0]} {ended[1]}", flush=True)
    # The parent goes on: its node answers, its graph still runs.
    if store is not None:
        assert store.DeviceController.get_opened_devices() is not None
    if graph is not None:
        feeding.set()
        assert graph.stop(), "the graph ran on"
    print("parent done", flush=True)
"""

MADE = ["local node", "hub", "both", "hub, board and graph"]
ENDING_STATUS = {"return": 0, "exit 3": 3, "exception": 1, "os._exit 4": 4}
# Lines the child wrote where it tore down, or ended, the parent's nodes.
FAULT_LINES = ("terminate", "FATAL", "Segmentation", "dropped a message", "store-closed notices")


def run_program(code, *args, timeout=60):
    """Runs the program in this directory (simbus is importable) on free
    endpoints; again on others where a port found free was taken first."""
    for _ in range(3):
        publish, pull = free_endpoint(), free_endpoint()
        result = subprocess.run([sys.executable, "-c", code, *args[:1], publish, pull, *args[1:]],
                                capture_output=True, text=True, timeout=timeout, cwd=HERE)
        if "Address already in use" not in result.stderr:
            return result
    return result


def needs_bus(made):
    if "board" in made:
        import simbus
        if not simbus.preloaded():
            pytest.skip("the simulated USB bus is not preloaded")


def words(stdout, head):
    return [line.split()[1:] for line in stdout.splitlines() if line.split()[:1] == [head]]


@pytest.mark.timeout(90)
@pytest.mark.parametrize("run", range(3))
@pytest.mark.parametrize("ending", ENDING_STATUS)
@pytest.mark.parametrize("made", MADE)
def test_a_forked_child_ends_soon_with_its_own_status_whatever_it_inherited(made, ending, run):
    needs_bus(made)
    result = run_program(SETUP + ENDINGS, made, ending)
    assert result.returncode == 0, result.stderr
    assert "hung" not in result.stdout.split(), f"the child did not end: {result.stderr}"
    [[last]] = words(result.stdout, "last")
    [[status, gone]] = words(result.stdout, "ended")
    assert int(status) == ENDING_STATUS[ending], result.stderr
    assert float(gone) - float(last) < END_BOUND
    assert words(result.stdout, "parent") == [["done"]]
    assert not [line for line in result.stderr.splitlines() if any(f in line for f in FAULT_LINES)], result.stderr
    if ending == "exception":
        assert "RuntimeError: the child's own failure" in result.stderr.splitlines()
    else:
        assert "Traceback" not in result.stderr, result.stderr


# In the child: the inherited proxy, local node, hub and graph refuse at once;
# a node of the child's own reaches the parent's hub.
CHILD_USES = r"""
def timed(action):
    start = time.monotonic()
    try:
        action()
        return "returned", time.monotonic() - start
    except Exception as error:
        return str(error), time.monotonic() - start

import json

pid = os.fork()
if pid == 0:
    checks = {
        "proxy": lambda: store.DeviceController.get_opened_devices(),
        "open": lambda: talvo.open_remote_node(1, "again"),
        "hub": lambda: hub.open_dev_kit(),
        "graph": lambda: graph.stop(),
        "graph node": lambda: graph.get_node(0),
    }
    for name, action in checks.items():
        text, took = timed(action)
        print("check", json.dumps([name, text, took]), flush=True)
    own = open_hub("hub_of_child", 3)
    print("own", [device.name for device in own.DeviceController.get_opened_devices()] == ["board"], flush=True)
    sys.exit(0)
ended = wait_for(pid, 30)
print("hung" if ended is None else f"ended {ended[0]}", flush=True)
assert store.DeviceController.get_opened_devices() is not None
feeding.set()
assert graph.stop()
"""

FORKED = "was made before this process forked: it belongs to the parent process, and a forked child cannot use it."
NO_NODE = ("The local node that made this proxy no longer exists! Open the remote store again under a new name, or "
           "under its old name once delattr(talvo, name) has removed the old submodule.")
REFUSALS = {
    "proxy": NO_NODE,
    "open": ("The local node was set up before this process forked: it belongs to the parent process. Please "
             "setup_local_node(...) in this process first!"),
    "hub": "TalvoNode " + FORKED,
    "graph": "graph::EventFilterGraph " + FORKED,
    "graph node": "graph::EventFilterGraph " + FORKED,
}


@pytest.mark.timeout(90)
def test_in_the_child_the_parents_objects_refuse_at_once_and_a_node_of_its_own_works():
    needs_bus("board")
    result = run_program(SETUP + CHILD_USES, "hub, board and graph")
    assert result.returncode == 0, result.stderr
    assert words(result.stdout, "ended") == [["0"]], result.stderr
    checks = {}
    for line in result.stdout.splitlines():
        if line.startswith("check "):
            name, text, took = json.loads(line[len("check "):])
            checks[name] = (text, took)
    assert {name: text for name, (text, _) in checks.items()} == REFUSALS
    # A call that went to the parent's threads would wait its time limit.
    assert all(took < 1.0 for _, took in checks.values()), checks
    assert words(result.stdout, "own") == [["True"]], result.stderr


# is_open in a forked child: no store is open through a node it inherited,
# the parent's or, in a grandchild, the child's own; a store opened through a
# node of its own is. The parent's store stays open in the parent.
IS_OPEN_IN_CHILDREN = r"""
pid = os.fork()
if pid == 0:
    print("child", store.is_open(), flush=True)
    own = open_hub("hub_of_child", 3)
    print("child_after_own_node", store.is_open(), own.is_open(), flush=True)
    grandchild = os.fork()
    if grandchild == 0:
        print("grandchild", store.is_open(), own.is_open(), flush=True)
        sys.exit(0)
    ended = wait_for(grandchild, 30)
    sys.exit(0 if ended is not None and ended[0] == 0 else 5)
ended = wait_for(pid, 30)
print("ended", "hung" if ended is None else ended[0], flush=True)
print("parent", store.is_open(), flush=True)
"""

# The same asked in the workers of a fork pool, in every task: the parent's
# store before and after the worker's own node, then the worker's own store.
IS_OPEN_IN_POOL = r"""
import json
import multiprocessing


def answers(task):
    inherited = store.is_open()
    own = open_hub(f"hub_{task}", 100 + task)
    return [inherited, store.is_open(), own.is_open()]


if __name__ == "__main__":
    pool = multiprocessing.get_context("fork").Pool(2)
    print("answers", json.dumps(pool.map_async(answers, range(4)).get(timeout=20), separators=(",", ":")), flush=True)
    pool.close()
    pool.join()
    print("parent", store.is_open(), flush=True)
"""


@pytest.mark.timeout(90)
def test_in_a_forked_child_no_store_is_open_through_an_inherited_node():
    result = run_program(SETUP + IS_OPEN_IN_CHILDREN, "both")
    assert result.returncode == 0, result.stderr
    answers = {head: words(result.stdout, head)
               for head in ("child", "child_after_own_node", "grandchild", "ended", "parent")}
    assert answers == {
        "child": [["False"]],
        "child_after_own_node": [["False", "True"]],
        "grandchild": [["False", "False"]],
        "ended": [["0"]],
        "parent": [["True"]],
    }, result.stderr


@pytest.mark.timeout(90)
def test_in_a_fork_pool_worker_no_store_is_open_through_the_inherited_node():
    result = run_program(SETUP + IS_OPEN_IN_POOL, "both")
    assert result.returncode == 0, result.stderr
    [[answers]] = words(result.stdout, "answers")
    assert json.loads(answers) == [[False, False, True]] * 4, result.stderr
    assert words(result.stdout, "parent") == [["True"]]


# The workers of a fork pool each set up a node of their own and call the
# parent's hub.
POOL = r"""
import multiprocessing


def work(task):
    store = open_hub(f"hub_{task}", 100 + task)
    return task, store.DeviceController.get_opened_devices() == []


if __name__ == "__main__":
    start = time.monotonic()
    pool = multiprocessing.get_context("fork").Pool(2)
    results = pool.map_async(work, range(4)).get(timeout=20)
    print("results", sorted(results) == [(task, True) for task in range(4)], time.monotonic() - start, flush=True)
    pool.close()
    pool.join()
    assert store.DeviceController.get_opened_devices() == []
    print("parent done", flush=True)
"""


@pytest.mark.timeout(90)
@pytest.mark.parametrize("run", range(3))
def test_fork_pool_workers_with_nodes_of_their_own_reach_the_parents_hub(run):
    result = run_program(SETUP + POOL, "both")
    assert result.returncode == 0, result.stderr
    [[every, took]] = words(result.stdout, "results")
    assert every == "True" and float(took) < 20
    assert words(result.stdout, "parent") == [["done"]]


# The parent's client calls the hub without pause while children come and go:
# half of them set up a node of their own and call the hub too, then end by
# return, the others end at once.
COME_AND_GO = r"""
import itertools

stop = threading.Event()
calls = []
errors = []


def loop():
    while not stop.is_set():
        start = time.monotonic()
        try:
            answer = store.DeviceController.get_opened_devices()
        except Exception as error:
            errors.append(repr(error))
            continue
        calls.append((answer == [], time.monotonic() - start))


caller = threading.Thread(target=loop, daemon=True)
caller.start()
statuses = []
for child in range(10):
    sys.stdout.flush()
    pid = os.fork()
    if pid == 0:
        if child % 2 == 0:
            own = open_hub("hub_of_child", 100 + child)
            assert own.DeviceController.get_opened_devices() == []
        break
    ended = wait_for(pid, 30)
    statuses.append(None if ended is None else ended[0])
else:
    time.sleep(0.2)
    stop.set()
    caller.join(10)
    print("caller", "stuck" if caller.is_alive() else "stopped", flush=True)
    print("statuses", *statuses, flush=True)
    print("calls", len(calls), all(right for right, _ in calls), max(took for _, took in calls), flush=True)
    print("errors", len(errors), *errors, flush=True)
"""


@pytest.mark.timeout(120)
def test_the_parents_client_goes_on_while_children_come_and_go():
    start = time.monotonic()
    result = run_program(SETUP + COME_AND_GO, "both")
    assert result.returncode == 0, result.stderr
    assert words(result.stdout, "caller") == [["stopped"]]
    assert words(result.stdout, "statuses") == [["0"] * 10], result.stderr
    [[count, right, slowest]] = words(result.stdout, "calls")
    # A call whose answer a child took or dropped waits its time limit.
    assert int(count) > 10 and right == "True" and float(slowest) < 5, result.stdout
    assert words(result.stdout, "errors") == [["0"]], result.stdout
    assert time.monotonic() - start < 100
