import pytest
import talvo


def test_node_classes_over_the_viewer_record():
    assert issubclass(talvo.EventCounterSink_ostrel_event, talvo.vessa.NodeInterface)
    assert issubclass(talvo.SplittingNode_ostrel.Event, talvo.vessa.NodeInterface)
    with pytest.raises(TypeError):
        talvo.vessa.NodeInterface()
    assert not hasattr(talvo.EventCounterSink_ostrel_event(), "to_json")


def test_counter_and_splitter_handles():
    counter = talvo.EventCounterSink_ostrel_event()
    assert counter.get_count() == 0
    box = counter.get_input_channel()
    assert box.is_valid() is True
    splitter = talvo.SplittingNode_ostrel.Event()
    assert splitter.get_input_channel().is_valid()
    # A splitter made in Python holds no predicates.
    for name in ("passthrough", "col_greater_100", ""):
        assert splitter.add_destination(name, box) is False
    assert splitter.remove_destination(box) is False


def test_a_box_outlives_its_node_only_as_an_invalid_box():
    box = talvo.EventCounterSink_ostrel_event().get_input_channel()
    assert box.is_valid() is False


def test_event_filter_graph_without_nodes():
    graph = talvo.graph.EventFilterGraph()
    with pytest.raises(ValueError, match="^Unknown type: tarsk2bMemberSelect$"):
        graph.add_filter_node("tarsk2bMemberSelect")
    assert graph.start() is True
    assert graph.stop() is True
