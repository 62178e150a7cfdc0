"""A hub whose node ends cleanly announces it: from then on nothing through
the proxies of its store waits for an answer that cannot come. A call
pending at the end, and every later call, property read or write, raises
RuntimeError at once with a text that names the store. Once the hub's node
runs again, the store opens again as before. (A hub killed without notice
is test_remote_interrupt's case: the call waits until Ctrl-C.)"""

import subprocess
import sys
import threading

import pytest

import talvo
from conftest import Hub, open_remote_store, wait_until

CLOSED = "The store of node 1 has closed: open it again once its node runs"

# A hub's node in another process: "close" destroys it, "open" makes it again
# on the same endpoints; each answers "done" once it is through.
NODE_HUB = """
import sys, talvo
publish, pull = sys.argv[1:3]
hub = talvo.TalvoNode(publish, pull, 1)
print("ready", flush=True)
for line in sys.stdin:
    if line.strip() == "close":
        del hub
    elif line.strip() == "open":
        hub = talvo.TalvoNode(publish, pull, 1)
    print("done", flush=True)
"""


class NodeHub:
    def __init__(self, publish, pull):
        self.publish, self.pull = publish, pull
        self.process = subprocess.Popen([sys.executable, "-c", NODE_HUB, publish, pull], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.wait_for("ready")

    def wait_for(self, expected):
        """Reads the hub's lines up to `expected`; anything else it prints
        (start-up notes of the module) is passed over."""
        for line in iter(self.process.stdout.readline, ""):
            if line.strip() == expected:
                return
        raise AssertionError(f"the hub ended before it printed {expected!r}")

    def ask(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        self.wait_for("done")

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


def raised(action):
    try:
        action()
    except RuntimeError as error:
        return str(error)
    return "no error"


@pytest.fixture
def node_hub():
    from conftest import free_endpoint
    started = NodeHub(free_endpoint(), free_endpoint())
    yield started
    started.stop()


@pytest.mark.timeout(60)
def test_calls_through_kept_proxies_raise_once_the_hub_node_is_destroyed(node_hub, request):
    talvo.setup_local_node(node_hub.pull, node_hub.publish, 2)
    name = "ended_" + request.node.name
    store = open_remote_store(1, name)
    controller = store.DeviceController
    assert controller.get_unopened_devices() == []
    node_hub.ask("close")
    assert wait_until(lambda: not store.is_open(), timeout=15)
    assert raised(controller.get_unopened_devices) == CLOSED
    assert raised(controller.get_opened_devices) == CLOSED

    node_hub.ask("open")
    assert not store.is_open(), "the old submodule stays closed"
    talvo.close_remote_node(name)
    again = open_remote_store(1, name)
    assert again.is_open()
    assert again.DeviceController.get_unopened_devices() == []
    talvo.close_remote_node(name)


@pytest.fixture
def box_hub():
    started = Hub(node_id=1)
    yield started
    started.stop()


@pytest.mark.timeout(60)
def test_pending_calls_reads_and_writes_fail_at_once_after_the_end(box_hub, request):
    talvo.setup_local_node(box_hub.pull, box_hub.publish, 2)
    name = "boxes_" + request.node.name
    store = open_remote_store(1, name)
    box, other = store.box, store.other
    other.pid = 4660
    # The hub's serving thread is busy, so this call is still waiting when
    # the hub ends.
    box_hub.command("hold 1500")
    outcome = {}
    caller = threading.Thread(target=lambda: outcome.setdefault("pending", raised(box.is_valid)))
    caller.start()
    box_hub.stop()
    caller.join(timeout=30)
    assert not caller.is_alive()
    assert outcome["pending"] == CLOSED
    assert not store.is_open()
    cases = [
        ("call", box.is_valid),
        ("read", lambda: other.pid),
        ("write", lambda: setattr(other, "pid", 1)),
    ]
    assert [(kind, raised(action)) for kind, action in cases] == [(kind, CLOSED) for kind, _ in cases]
    delattr(talvo, name)


@pytest.mark.timeout(90)
def test_a_store_opened_again_under_its_name_through_a_new_node_answers_is_open(request):
    """The submodule of an earlier open is used again under the same name; its
    is_open must answer for the new node, not for the one that made it."""
    from conftest import free_endpoint
    name = "again_" + request.node.name
    first = NodeHub(free_endpoint(), free_endpoint())
    try:
        talvo.setup_local_node(first.pull, first.publish, 4)
        store = open_remote_store(1, name)
        assert store.is_open() is True
        first.stop()
        assert wait_until(lambda: not store.is_open(), timeout=15)
    finally:
        first.stop()
    talvo.close_remote_node(name)

    second = NodeHub(free_endpoint(), free_endpoint())
    try:
        talvo.setup_local_node(second.pull, second.publish, 4)
        again = open_remote_store(1, name)
        assert again is store, "the module of the earlier open is used again"
        assert again.DeviceController.get_unopened_devices() == []
        assert again.is_open() is True
        assert again.is_open.__doc__ == "is_open() -> bool\n", "one function, no overloads"
        second.ask("close")
        assert wait_until(lambda: not again.is_open(), timeout=15)
    finally:
        second.stop()
    talvo.close_remote_node(name)
