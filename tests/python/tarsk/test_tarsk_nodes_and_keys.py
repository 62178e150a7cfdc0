"""The graph nodes over the tarsk and morvic events, their filter-node factory
keys, and every binding-registry key of the two families in the installed
module."""

import pathlib

import pytest

import talvo

FAMILIES = ["tarsk", "morvic"]

# The binding-registry keys of a family; "{f}" is the family's name.
CONFIGURATION_RECORDS = [
    "BIST", "CNNLayerConfig", "CNNLayerDebugConfig", "CNNLayerDestination", "CNNLayerDimensions",
    "CNNLayerFactorySettings", "CNNLayerProbePoints", "DVSLayerConfig", "DVSLayerDestination", "DebugConfig",
    "FactorySettings", "NeuronSetup", "ReadoutConfig", "TimingControlSRAM"]
ENUMERATIONS = ["KernelSectionProbePoint", "NeuronProbePoint", "LeakProbePoint", "DVSProbePoint",
                "ReadoutProbePoint", "ProbePointRouter0", "ProbePointRouter1", "ProbePointRouter2",
                "ProbePointRouter3"]
KEYS = (
    ["ruvex_bind_local_type_{f}::event::InputEvent", "ruvex_bind_local_type_{f}::event::OutputEvent",
     "ruvex_bind_local_type_graph::nodes::BufferSinkNode<{f}::event::OutputEvent>",
     "ruvex_bind_local_type_graph::nodes::EventCounterSink<{f}::event::OutputEvent>",
     "ruvex_bind_local_type_graph::nodes::EventCounterSink<{f}::event::InputEvent>",
     "ruvex_bind_local_type_graph::nodes::EventTypeFilterNode<{f}::event::OutputEvent>",
     "ruvex_bind_local_type_graph::nodes::MemberSelectNode<{f}::event::OutputEvent>",
     "ruvex_bind_remote_type_{f}::event::InputEvent", "ruvex_bind_remote_type_{f}::event::OutputEvent",
     "ruvex_bind_remote_type_graph::nodes::EventCounterSink<{f}::event::OutputEvent>",
     "ruvex_bind_remote_type_graph::nodes::EventCounterSink<{f}::event::InputEvent>",
     "ruvex_bind_remote_type_graph::nodes::BasicSourceNode<{f}::event::OutputEvent>",
     "ruvex_bind_remote_type_graph::nodes::BasicSinkNode<{f}::event::InputEvent>"]
    + [f"ruvex_bind_{side}_type_{{f}}::configuration::{name}" for side in ("local", "remote")
       for name in CONFIGURATION_RECORDS + ENUMERATIONS]
)
ROOT_KEYS = {"tarsk": ["ruvex_bind_local_type_tarsk::configuration::TarskConfiguration",
                       "ruvex_bind_remote_type_tarsk::configuration::TarskConfiguration",
                       "ruvex_bind_remote_type_tarsk::TarskModel"],
             "morvic": ["ruvex_bind_local_type_morvic::configuration::MorvicConfiguration",
                        "ruvex_bind_remote_type_morvic::configuration::MorvicConfiguration",
                        "ruvex_bind_remote_type_morvic::MorvicModel"]}
FACTORY_KEYS = {"tarsk": ["TarskEventTypeFilter_OutputEvents", "TarskMemberSelect"],
                "morvic": ["MorvicEventTypeFilter_OutputEvents", "MorvicMemberSelect"]}


@pytest.fixture(scope="module")
def module_bytes():
    return pathlib.Path(talvo.__file__).read_bytes()


@pytest.mark.parametrize("family", FAMILIES)
def test_every_key_of_the_family_is_in_the_module_once(module_bytes, family):
    keys = [key.format(f=family) for key in KEYS] + ROOT_KEYS[family] + FACTORY_KEYS[family]
    assert len(keys) == len(set(keys)) == 64
    for key in keys:
        # NUL-terminated: a key is one literal, not the prefix of a longer one.
        assert module_bytes.count(key.encode() + b"\0") == 1, key


def test_the_twice_listed_enumeration_key_is_registered_once(module_bytes):
    assert module_bytes.count(b"ruvex_bind_remote_type_tarsk::configuration::KernelSectionProbePoint\0") == 1


NODE_CLASSES = [
    ("BufferSinkNode_{f}_event_output_event", talvo,
     ["is_empty", "get_buf", "get_events", "get_events_blocking", "get_n_events", "get_input_channel"]),
    ("EventCounterSink_{f}_event_output_event", talvo, ["get_count", "get_input_channel"]),
    ("EventCounterSink_{f}_event_input_event", talvo, ["get_count", "get_input_channel"]),
    ("EventTypeFilter_{f}_event_output_event", talvo.graph.nodes,
     ["set_desired_type", "get_desired_type", "get_available_types", "get_input_channel", "add_destination",
      "remove_destination"]),
    ("MemberSelect_{f}_event_output_event", talvo.graph.nodes,
     ["set_white_list", "reset", "get_input_channel", "add_destination", "remove_destination"]),
]


@pytest.mark.parametrize("family", FAMILIES)
@pytest.mark.parametrize("name, where, methods", NODE_CLASSES)
def test_node_class_names_base_and_methods(family, name, where, methods):
    cls = getattr(where, name.format(f=family))
    assert issubclass(cls, talvo.vessa.NodeInterface)
    node = cls()
    node.note = 1  # instances take attributes
    for method in methods:
        assert callable(getattr(node, method)), method
    assert type(node.get_input_channel()) is talvo.ruvex.BoxedPtr
    assert not hasattr(node, "apply")


@pytest.mark.parametrize("family", FAMILIES)
def test_sinks_start_empty_and_count_nothing(family):
    sink = getattr(talvo, f"BufferSinkNode_{family}_event_output_event")()
    assert sink.is_empty() and sink.get_events() == [] and sink.get_n_events(0, None) == []
    assert sink.get_events_blocking(0) == []
    with pytest.raises(TypeError):
        sink.get_n_events(-1, None)
    with pytest.raises(TypeError):
        sink.get_events_blocking(1.5)
    counter = getattr(talvo, f"EventCounterSink_{family}_event_input_event")()
    assert counter.get_count() == 0 and counter.get_count() == 0


def test_get_buf_warns_on_every_call(capfd):
    sink = talvo.BufferSinkNode_tarsk_event_output_event()
    warning = "Warning: get_buf is deprecated and will be removed in a future release, use get_events instead.\n"
    for _ in range(2):
        assert sink.get_buf() == []
        assert capfd.readouterr().err == warning


@pytest.mark.parametrize("family", FAMILIES)
def test_type_filter_chooses_by_the_qualified_names(family):
    node = getattr(talvo.graph.nodes, f"EventTypeFilter_{family}_event_output_event")()
    kinds = ["OutputEvent", "Spike", "DvsEvent", "InputInterfaceEvent", "NeuronValue", "BiasValue", "WeightValue",
             "RegisterValue", "MemoryValue", "BistValue", "ProbeValue", "ReadoutValue"]
    assert node.get_available_types() == [f"{family}::event::{kind}" for kind in kinds]
    assert node.get_desired_type() == ""
    node.set_desired_type(f"{family}::event::DvsEvent")
    assert node.get_desired_type() == f"{family}::event::DvsEvent"
    for wrong in ("Spike", f"{family}::event::dvsevent", "tarsk2b::event::Spike"):
        with pytest.raises(RuntimeError) as error:
            node.set_desired_type(wrong)
        assert str(error.value) == f'The desired type: "{wrong}" is unknown!'
        assert node.get_desired_type() == f"{family}::event::DvsEvent"
    node.set_desired_type(f"{family}::event::OutputEvent")
    assert node.get_desired_type() == ""


@pytest.mark.parametrize("family", FAMILIES)
def test_nodes_take_only_destinations_of_their_kind(family):
    select = getattr(talvo.graph.nodes, f"MemberSelect_{family}_event_output_event")()
    type_filter = getattr(talvo.graph.nodes, f"EventTypeFilter_{family}_event_output_event")()
    sink = getattr(talvo, f"BufferSinkNode_{family}_event_output_event")()
    input_counter = getattr(talvo, f"EventCounterSink_{family}_event_input_event")()
    other = "morvic" if family == "tarsk" else "tarsk"
    twin_sink = getattr(talvo, f"BufferSinkNode_{other}_event_output_event")()
    for node in (select, type_filter):
        assert node.add_destination(sink.get_input_channel()) is True
        assert node.add_destination(input_counter.get_input_channel()) is False
        assert node.add_destination(twin_sink.get_input_channel()) is False
        assert node.remove_destination(sink.get_input_channel()) is True
        assert node.remove_destination(sink.get_input_channel()) is False
    select.set_white_list([3, 3, 7], "layer")
    select.reset()
    for refused in (([256], "layer"), ([-1], "layer"), ("ab", "layer"), (b"ab", "layer")):
        with pytest.raises(TypeError):
            select.set_white_list(*refused)


@pytest.mark.parametrize("family", FAMILIES)
def test_factory_builds_the_family_filters(family):
    graph = talvo.graph.EventFilterGraph()
    select = graph.add_filter_node(f"{family.capitalize()}MemberSelect")
    type_filter = graph.add_filter_node(f"{family.capitalize()}EventTypeFilter_OutputEvents")
    assert type(graph.get_node(select)).__name__ == f"MemberSelect_{family}_event_output_event"
    assert type(graph.get_node(type_filter)).__name__ == f"EventTypeFilter_{family}_event_output_event"
    sink = getattr(talvo, f"BufferSinkNode_{family}_event_output_event")()
    assert graph.add_destination(select, sink.get_input_channel())
    graph.connect(select, type_filter)
