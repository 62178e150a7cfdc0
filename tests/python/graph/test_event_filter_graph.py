import json
import os
import re
import subprocess
import sys
import time

import pytest
import talvo

Spike = talvo.simchip.event.Spike
DvsEvent = talvo.simchip.event.DvsEvent
ProbeValue = talvo.simchip.event.ProbeValue
Source = talvo.BasicSourceNode_simchip_event_output_event
Buffer = talvo.BufferSinkNode_simchip_event_output_event


def foreign(box, **changes):
    """The same box with fields changed, as one from elsewhere would look."""
    state = json.loads(box.to_json())
    state["value0"].update(changes)
    box.from_json(json.dumps(state))
    return box


def test_ids_count_up_and_are_never_reused():
    graph = talvo.graph.EventFilterGraph()
    assert graph.add_filter_node("SimchipForward") == 0
    assert graph.add_filter_node("SimchipMemberSelect") == 1
    with pytest.raises(ValueError):
        graph.add_filter_node("Nothing")
    assert graph.add_filter_node("SimchipForward") == 2
    assert graph.remove(1) is True
    assert graph.add_filter_node("SimchipForward") == 3
    assert graph.has_node(1) is False


def test_start_and_stop_report_whether_they_changed_anything():
    graph = talvo.graph.EventFilterGraph()
    assert graph.stop() is False
    assert graph.start() is True
    assert graph.start() is False
    assert graph.stop() is True
    assert graph.stop() is False
    assert graph.start() is True
    del graph  # dropped while running


@pytest.fixture
def graph_with_node():
    graph = talvo.graph.EventFilterGraph()
    graph.add_filter_node("SimchipForward")
    yield graph
    graph.stop()


STOPPED_AND_RUNNING = [
    ("add_filter_node", ("Nothing",), "Unknown type: Nothing", "Cannot add node while graph is running!"),
    ("connect", (0, 7), "Cannot create connection 0 -> 7", "Cannot connect nodes while graph is running!"),
    ("remove", (7,), "Cannot remove node 7", "Cannot remove node while graph is running!"),
    ("disconnect", (0, 7), "Cannot disconnect 0 -> 7", "Cannot disconnect nodes while graph is running!"),
    ("add_destination", (0, "box"), "Cannot add destination!", "Cannot add destination to node while graph is running!"),
    ("remove_destination", (0, "box"), "Cannot remove destination!",
     "Cannot remove destination to node while graph is running!"),
]


@pytest.mark.parametrize("method, args, stopped, running", STOPPED_AND_RUNNING)
def test_refusal_texts(graph_with_node, method, args, stopped, running):
    other = talvo.BufferSinkNode_simchip_event_spike()  # a channel of another type
    args = tuple(other.get_input_channel() if a == "box" else a for a in args)
    with pytest.raises(ValueError) as raised:
        getattr(graph_with_node, method)(*args)
    assert str(raised.value) == stopped
    graph_with_node.start()
    with pytest.raises(ValueError) as raised:
        getattr(graph_with_node, method)(*args)
    assert str(raised.value) == running


def test_missing_nodes(graph_with_node):
    for running in (False, True):
        if running:
            graph_with_node.start()
        with pytest.raises(ValueError, match="^Node 5 doesn't exist!$"):
            graph_with_node.get_node_input(5)
        with pytest.raises(IndexError, match="^Node 5 doesn't exist!$"):
            graph_with_node.get_node(5)
        assert graph_with_node.has_node(5) is False
        assert graph_with_node.get_node_input(0).is_valid()


def test_boxes_from_elsewhere_are_refused(graph_with_node):
    sink = Buffer()
    for changes in ({"pid": 1}, {"type": "int *"}, {"address": 8}):
        with pytest.raises(ValueError, match="^Cannot add destination!$"):
            graph_with_node.add_destination(0, foreign(sink.get_input_channel(), **changes))
    assert graph_with_node.add_destination(0, sink.get_input_channel()) is True
    assert graph_with_node.remove_destination(0, sink.get_input_channel()) is True


def test_get_node_hands_out_the_most_derived_class():
    graph = talvo.graph.EventFilterGraph()
    select = graph.add_filter_node("SimchipMemberSelect")
    forward = graph.add_filter_node("SimchipForward")
    assert type(graph.get_node(select)) is talvo.graph.nodes.MemberSelect_simchip_event_output_event
    # A function filter's class is not bound: it comes back as a node.
    assert type(graph.get_node(forward)) is talvo.vessa.NodeInterface


def build(keys):
    graph = talvo.graph.EventFilterGraph()
    ids = [graph.add_filter_node(key) for key in keys]
    for a, b in zip(ids, ids[1:]):
        graph.connect(a, b)
    source = Source()
    assert source.add_destination(graph.get_node_input(ids[0]))
    return graph, ids, source


def test_member_select_on_real_batches():
    graph, (select,), source = build(["SimchipMemberSelect"])
    sink = Buffer()
    graph.add_destination(select, sink.get_input_channel())
    graph.get_node(select).set_white_list([0, 2], "layer")
    graph.start()
    source.write([Spike(0, 1, 1, 1, 1), Spike(1, 1, 1, 1, 2), DvsEvent(True, 3, 4, 5)])
    source.write([Spike(2, 7, 1, 1, 3)])
    events = sink.get_n_events(2, 5000)
    graph.stop()
    assert [(type(e), e.layer, e.timestamp) for e in events] == [(Spike, 0, 1), (Spike, 2, 3)]
    graph.get_node(select).set_white_list([1], "p")
    graph.start()
    source.write([DvsEvent(True, 3, 4, 5), DvsEvent(False, 3, 4, 6), ProbeValue(1, 1, 7)])
    events = sink.get_events_blocking(5000)
    graph.stop()
    assert [(type(e), e.timestamp) for e in events] == [(DvsEvent, 5)]
    # No member name at all is refused; the selection in force stays.
    with pytest.raises(TypeError, match="member_name"):
        graph.get_node(select).set_white_list([0, 1, 2], None)
    graph.start()
    source.write([Spike(0, 1, 1, 1, 8), DvsEvent(True, 3, 4, 9), DvsEvent(False, 3, 4, 10)])
    events = sink.get_events_blocking(5000)
    graph.stop()
    assert [(type(e), e.timestamp) for e in events] == [(DvsEvent, 9)]


def test_type_filter_on_real_batches():
    graph, (chooser,), source = build(["SimchipEventTypeFilter"])
    variants = Buffer()
    spikes = talvo.BufferSinkNode_simchip_event_spike()
    graph.add_destination(chooser, variants.get_input_channel())
    graph.add_destination(chooser, spikes.get_input_channel())
    node = graph.get_node(chooser)
    assert node.get_available_types() == ["simchip::event::OutputEvent", "simchip::event::Spike",
                                          "simchip::event::DvsEvent", "simchip::event::ProbeValue"]
    with pytest.raises(RuntimeError) as raised:
        node.set_desired_type("simchip::event::spike")
    assert str(raised.value) == 'The desired type: "simchip::event::spike" is unknown!'
    node.set_desired_type("simchip::event::Spike")
    assert node.get_desired_type() == "simchip::event::Spike"
    graph.start()
    source.write([Spike(1, 2, 3, 4, 5), DvsEvent(True, 1, 1, 1), Spike(3, 2, 3, 4, 6)])
    records = spikes.get_n_events(2, 5000)
    graph.stop()
    assert [(type(e), e.layer) for e in records] == [(Spike, 1), (Spike, 3)]
    assert [e.timestamp for e in variants.get_events()] == [5, 6]


def test_a_failing_node_stops_the_graph_and_the_error_reaches_python():
    graph, (failing,), source = build(["SimchipFailing"])
    assert graph.start() is True
    source.write([Spike()])
    deadline = time.monotonic() + 5
    with pytest.raises(RuntimeError,
                       match="^The graph stopped because a node failed: simulated node failure$"):
        while time.monotonic() < deadline:
            graph.has_node(failing)
            time.sleep(0.01)
    # Raised once; the stopped graph can be changed and started again.
    assert graph.has_node(failing) is True
    assert graph.remove(failing) is True
    assert graph.start() is True
    assert graph.stop() is True


def test_a_runner_failure_is_logged_to_standard_error_by_default():
    code = (
        "import time, talvo\n"
        "graph = talvo.graph.EventFilterGraph()\n"
        "graph.add_filter_node('SimchipFailing')\n"
        "source = talvo.BasicSourceNode_simchip_event_output_event()\n"
        "source.add_destination(graph.get_node_input(0))\n"
        "graph.start()\n"
        "source.write([talvo.simchip.event.Spike()])\n"
        "for _ in range(500):\n"
        "    try:\n"
        "        graph.has_node(0)\n"
        "    except RuntimeError:\n"
        "        break\n"
        "    time.sleep(0.01)\n")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60, env=env)
    assert result.returncode == 0, result.stderr
    lines = result.stderr.splitlines()
    assert len(lines) == 1, result.stderr
    assert "FATAL" in lines[0]
    assert lines[0].endswith("The graph stopped because a node failed: simulated node failure")


PARAMETERS = [
    ("add_filter_node", ["key"]),
    ("get_node_input", ["id"]),
    ("connect", ["from_id", "to_id"]),
    ("remove", ["id"]),
    ("disconnect", ["from_id", "to_id"]),
    ("add_destination", ["id", "handle"]),
    ("remove_destination", ["id", "handle"]),
    ("get_node", ["id"]),
    ("has_node", ["id"]),
]


@pytest.mark.parametrize("method, names", PARAMETERS)
def test_signatures_name_their_parameters_which_stay_positional(method, names):
    signature = getattr(talvo.graph.EventFilterGraph, method).__doc__.splitlines()[0]
    assert signature.startswith(method + "(self: ")
    assert re.findall(r"[(,] (\w+): ", signature) == names
    assert ", /)" in signature
    graph = talvo.graph.EventFilterGraph()
    with pytest.raises(TypeError):
        getattr(graph, method)(**{name: 0 for name in names})


def test_lookups_answer_while_a_step_is_under_way():
    graph, (slow,), source = build(["SimchipSlow"])
    sink = Buffer()
    graph.add_destination(slow, sink.get_input_channel())
    assert graph.start() is True
    source.write([Spike(0, 1, 1, 1, 1)])
    time.sleep(0.2)  # the runner is inside the node's second-long step
    assert graph.has_node(slow) is True
    assert graph.get_node_input(slow).is_valid()
    assert type(graph.get_node(slow)) is talvo.vessa.NodeInterface
    # The step had not ended (its batch had not come out) when they answered.
    assert sink.get_events() == []
    graph.stop()
    assert [e.timestamp for e in sink.get_events()] == [1]


def test_the_input_box_of_a_removed_node_opens_no_more():
    graph = talvo.graph.EventFilterGraph()
    first = graph.add_filter_node("SimchipForward")
    second = graph.add_filter_node("SimchipForward")
    box = graph.get_node_input(second)
    assert graph.remove(second) is True
    assert box.is_valid() is False
    with pytest.raises(ValueError, match="^Cannot add destination!$"):
        graph.add_destination(first, box)


def test_an_interpreter_may_exit_with_a_graph_running():
    code = (
        "import talvo\n"
        "graph = talvo.graph.EventFilterGraph()\n"
        "graph.add_filter_node('SimchipForward')\n"
        "source = talvo.BasicSourceNode_simchip_event_output_event()\n"
        "source.add_destination(graph.get_node_input(0))\n"
        "graph.start()\n"
        "source.write([talvo.simchip.event.Spike()])\n")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60, env=env)
    assert result.returncode == 0, result.stderr


def test_a_node_handed_to_python_outlives_its_removal_from_the_graph():
    graph = talvo.graph.EventFilterGraph()
    select = graph.add_filter_node("SimchipMemberSelect")
    node = graph.get_node(select)
    assert graph.get_node(select) is node
    assert hasattr(node, "__graph_node_owner__")
    assert graph.remove(select) is True
    node.set_white_list([1], "layer")
    node.reset()
    assert type(node) is talvo.graph.nodes.MemberSelect_simchip_event_output_event
    del graph
    node.reset()
