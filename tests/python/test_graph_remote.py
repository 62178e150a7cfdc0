"""Remote proxies of the counter and the splitter over the viewer's record,
served by a hub in another process (tests/graph/GraphHubMain.cpp)."""

import os
import time

import pytest

import talvo
from conftest import HubProcess, ROOT, open_remote_store

GRAPH_HUB = os.environ.get("TALVO_GRAPH_TEST_HUB", str(ROOT / "build" / "dev" / "tests" / "graph" / "graph_test_hub"))


class GraphHub(HubProcess):
    def __init__(self, node_id):
        super().__init__([GRAPH_HUB], node_id)

    def command(self, line):
        self.ask(line)


@pytest.fixture
def served(request):
    hub = GraphHub(node_id=1)
    talvo.setup_local_node(hub.pull, hub.publish, 2)
    name = "graphhub_" + request.node.name
    open_remote_store(hub.node_id, name)
    yield hub, getattr(talvo, name)
    if hasattr(talvo, name):
        delattr(talvo, name)
    hub.stop()


def test_counter_and_splitter_proxies(served):
    hub, store = served
    assert type(store.counter).__name__ == "__Remote__EventCounterSink_ostrel_event__"
    assert type(store.splitter).__name__ == "__Remote__SplittingNode_ostrel::Event__"
    assert store.counter.get_count() == 0
    hub.command("count 3")
    hub.command("count 5")
    assert store.counter.get_count() == 8
    assert store.counter.get_count() == 0


def test_a_served_splitter_feeds_a_served_counter(served):
    hub, store = served
    box = store.counter.get_input_channel()
    # The box names a channel of the serving process: useless here, valid there.
    assert box.is_valid() is False
    assert talvo.SplittingNode_ostrel.Event().add_destination("passthrough", box) is False
    assert store.splitter.add_destination("unknown", box) is False
    assert store.splitter.add_destination("col_greater_100", box) is True
    assert store.splitter.add_destination("passthrough", box) is False
    hub.command("split 50 150 100 230")
    assert store.counter.get_count() == 2
    assert store.splitter.remove_destination(box) is True
    assert store.splitter.remove_destination(box) is False
    hub.command("split 150")
    time.sleep(0.05)
    assert store.counter.get_count() == 0
