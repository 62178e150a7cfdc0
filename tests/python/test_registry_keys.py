"""The binding-registry keys of the chip families in the installed module.

Keys are text literals in the module; the registry refuses a key registered
twice, so a key that carried no family name would stop the import as soon as
a second family registered the same text. Each family's type keys are listed
here as literals; a missing, misspelt or extra key fails its family's test."""

import pathlib
import re

import pytest

import talvo

@pytest.fixture(scope="module")
def module_bytes():
    return pathlib.Path(talvo.__file__).read_bytes()


@pytest.fixture(scope="module")
def type_keys(module_bytes):
    """Every type key of the module, with how often its text occurs."""
    keys = {}
    for match in re.finditer(rb"ruvex_bind_(?:local|remote)_type_[^\0]+\0", module_bytes):
        key = match.group(0)[:-1].decode()
        if "<type>" in key:  # the registry's own error text, not a key
            continue
        keys[key] = keys.get(key, 0) + 1
    return keys


@pytest.fixture(scope="module")
def bare_function_keys(module_bytes):
    """The free-function keys that the module holds as text: those whose name
    is written bare. A name given as a quoted text literal makes its key at
    load time, so only its name is in the file."""
    return {match.group(0)[:-1].decode()
            for match in re.finditer(rb"ruvex_bind_free_function_[^\0 \"<][^\0]*\0", module_bytes)}


def type_text(key):
    return re.sub(r"^ruvex_bind_(?:(?:local|remote)_type|free_function)_", "", key)


def both(type_name):
    return [f"ruvex_bind_local_type_{type_name}", f"ruvex_bind_remote_type_{type_name}"]


def remote(type_name):
    return [f"ruvex_bind_remote_type_{type_name}"]


def local(type_name):
    return [f"ruvex_bind_local_type_{type_name}"]


ZEPHIN_RECORDS = ["InputConfig", "ReservoirNeuron", "ReservoirConfig", "OutputNeuron", "ReadoutConfig",
                  "NeuronRange", "DebugConfig", "ZephinConfiguration"]
# The zephin family writes its keys with shortened type texts: no "zephin::"
# in front of "configuration::", the devices or the nodes' "event::".
ZEPHIN = (
    [key for record in ZEPHIN_RECORDS for key in both(f"configuration::{record}")]
    + remote("ZephinModel") + remote("PlexaModule") + remote("ZephinDaughterBoard")
    + remote("motherBoard::MotherBoard<ZephinDaughterBoard>")
    + both("graph::nodes::BasicSinkNode<event::InputEvent>")
    + both("graph::nodes::BasicSourceNode<event::OutputEvent>")
    + local("graph::nodes::BufferSinkNode<event::OutputEvent>")
    + both("NeuronStateSinkNode"))

CAMERA = (both("camera::event::DvsEvent") + remote("graph::nodes::BasicSourceNode<camera::event::DvsEvent>")
          + both("graph::nodes::EventCounterSink<camera::event::DvsEvent>")
          + local("graph::nodes::BufferSinkNode<camera::event::DvsEvent>")
          + local("graph::nodes::EventCropNode<camera::event::DvsEvent>")
          + local("graph::nodes::EventDecimateNode<camera::event::DvsEvent>")
          + local("graph::nodes::EventRescaleNode<camera::event::DvsEvent>")
          + remote("camera::inivation::Davis") + remote("camera::inivation::DvXplorer"))

TARSK2B_CONFIGURATION = [
    "DvsFilterDebugConfig", "DvsFilterConfig", "DvsFilterFactoryConfig", "IOShape", "CnnLayerDimensions",
    "CnnLayerDestination", "CnnLayerConfig", "DvsLayerDestination", "DvsLayerConfig", "ReadoutConfig",
    "NeuronConfig", "TimingControlSRAM", "CnnLayerFactoryConfig", "DvsCoreFactoryConfig", "FactoryConfig",
    "DvsDebugConfig", "IIDebugConfig", "CnnLayerDebugConfig", "ReadoutDebugConfig", "DebugConfig",
    "TarskConfiguration"]
TARSK2B = (
    both("tarsk2b::event::InputEvent") + both("tarsk2b::event::OutputEvent")
    + [key for record in TARSK2B_CONFIGURATION for key in both(f"tarsk2b::configuration::{record}")]
    + remote("tarsk2b::Tarsk2bModel")
    + local("graph::nodes::BufferSinkNode<tarsk2b::event::OutputEvent>")
    + both("graph::nodes::EventCounterSink<tarsk2b::event::OutputEvent>")
    + both("graph::nodes::EventCounterSink<tarsk2b::event::InputEvent>")
    + local("graph::nodes::EventTypeFilterNode<tarsk2b::event::OutputEvent>")
    + local("graph::nodes::MemberSelectNode<tarsk2b::event::OutputEvent>")
    # The test board and its chip module, served from the hub's store.
    + remote("tarsk2bTestboard::PlexaModule") + remote("tarsk2bTestboard::Tarsk2bTestboard"))

# The dev kits' own keys; the tarsk and morvic chip keys are pinned in
# tarsk/test_tarsk_nodes_and_keys.py.
TARSK_DEV_KIT = (remote("tarskDevKit::TestboardDriver<>") + remote("tarskDevKit::TarskDevKitWrapper")
                 + remote("tarskDevKit::PlexaModule") + remote("tarskDevKit::TarskDevKit"))
MORVIC_DEV_KIT = (remote("morvicDevKit::PlexaModule") + remote("morvicDevKit::MorvicDevKit")
                  + both("morvicDevKit::Measurement"))

# The helvo2 keys, as both registration tables list them, one pair per
# enumeration and record, then the model and the two boards with remote keys
# only. The three module functions are registered under quoted names.
HELVO2_PAIRS = ["BusId", "Dendrite", "DvsMode", "Helvo2ModuleConfigGroup", "Helvo2ModuleConfigName", "ParamGen",
                "ResetType", "Helvo2DvsInterface", "Helvo2Bioamps", "Helvo2Synapse", "Helvo2Neuron", "Helvo2Core",
                "Helvo2Core::CoreSadcEnables", "Helvo2Destination", "Helvo2Parameter", "Helvo2Chip",
                "Helvo2Chip::ConfigSadcEnables", "Helvo2Configuration"]
HELVO2 = ([key for name in HELVO2_PAIRS for key in both(f"helvo2::{name}")]
          + remote("helvo2::Helvo2Model") + remote("helvo2::Helvo2DevBoard") + remote("helvo2::Helvo2Stack"))

# The 28 helvo1 keys in registration order; both registration tables give
# this list.
HELVO1 = [
    "ruvex_bind_local_type_helvo1::Helvo1Synapse", "ruvex_bind_remote_type_helvo1::Helvo1Synapse",
    "ruvex_bind_local_type_helvo1::Helvo1Destination", "ruvex_bind_remote_type_helvo1::Helvo1Destination",
    "ruvex_bind_local_type_helvo1::Helvo1Neuron", "ruvex_bind_remote_type_helvo1::Helvo1Neuron",
    "ruvex_bind_local_type_helvo1::Helvo1Event", "ruvex_bind_remote_type_helvo1::Helvo1Event",
    "ruvex_bind_local_type_helvo1::Helvo1Parameter", "ruvex_bind_remote_type_helvo1::Helvo1Parameter",
    "ruvex_bind_local_type_helvo1::Helvo1ParameterGroup", "ruvex_bind_remote_type_helvo1::Helvo1ParameterGroup",
    "ruvex_bind_local_type_helvo1::Helvo1Core", "ruvex_bind_remote_type_helvo1::Helvo1Core",
    "ruvex_bind_local_type_helvo1::Helvo1Chip", "ruvex_bind_remote_type_helvo1::Helvo1Chip",
    "ruvex_bind_local_type_helvo1::Helvo1Configuration", "ruvex_bind_remote_type_helvo1::Helvo1Configuration",
    "ruvex_bind_local_type_helvo1::FpgaSpikeEvent", "ruvex_bind_remote_type_helvo1::FpgaSpikeEvent",
    "ruvex_bind_remote_type_helvo1::Helvo1Model", "ruvex_bind_remote_type_helvo1::Helvo1Interface",
    "ruvex_bind_remote_type_helvo1::Helvo1PoissonGen", "ruvex_bind_remote_type_helvo1::Helvo1FpgaSpikeGen",
    "ruvex_bind_local_type_graph::nodes::BufferSinkNode<helvo1::Helvo1Event>",
    "ruvex_bind_local_type_graph::nodes::Helvo1NeuronSelectNode<helvo1::Helvo1Event>",
    "ruvex_bind_local_type_helvo1::Helvo1SynType", "ruvex_bind_remote_type_helvo1::Helvo1SynType"]

# The tarsk2 unit's 62 registrations less its ten functions under quoted
# names; the short translator name is registered bare.
TARSK2_CONFIGURATION = [
    "IOShape", "CnnLayerDimensions", "CnnLayerDestination", "CnnLayerConfig", "DvsLayerDestination",
    "DvsLayerConfig", "ReadoutConfig", "NeuronConfig", "TimingControlSRAM", "CnnLayerFactoryConfig",
    "DvsCoreFactoryConfig", "FactoryConfig", "DvsDebugConfig", "IIDebugConfig", "CnnLayerDebugConfig",
    "ReadoutDebugConfig", "DebugConfig", "TarskConfiguration"]
TARSK2 = (
    both("tarsk2::event::InputEvent") + both("tarsk2::event::OutputEvent")
    + [key for record in TARSK2_CONFIGURATION for key in both(f"tarsk2::configuration::{record}")]
    + remote("tarsk2::Tarsk2Model") + remote("tarsk2::PlexaModule") + remote("tarsk2::Tarsk2DaughterBoard")
    + remote("motherBoard::MotherBoard<tarsk2::Tarsk2DaughterBoard>")
    + local("graph::nodes::BufferSinkNode<tarsk2::event::OutputEvent>")
    + both("graph::nodes::EventCounterSink<tarsk2::event::OutputEvent>")
    + both("graph::nodes::EventCounterSink<tarsk2::event::InputEvent>")
    + local("graph::nodes::EventTypeFilterNode<tarsk2::event::OutputEvent>")
    + local("graph::nodes::MemberSelectNode<tarsk2::event::OutputEvent>")
    + ["ruvex_bind_free_function_tarsk2::event::tarskConfigToEvent"])

# The dvs128 unit's 38 registrations less its eight functions, all under
# quoted names; then the test board and its chip module.
DVS128_CONFIGURATION = ["DvsLayerConfig", "DvsFilterConfig", "DvsCoreFactoryConfig", "DvsFilterFactoryConfig",
                        "FactoryConfig", "DvsDebugConfig", "FilterDebugConfig", "DebugConfig",
                        "Dvs128Configuration"]
DVS128 = (
    both("dvs128::event::InputEvent") + both("dvs128::event::OutputEvent")
    + [key for record in DVS128_CONFIGURATION for key in both(f"dvs128::configuration::{record}")]
    + remote("dvs128::Dvs128Model")
    + local("graph::nodes::BufferSinkNode<dvs128::event::OutputEvent>")
    + both("graph::nodes::EventCounterSink<dvs128::event::OutputEvent>")
    + both("graph::nodes::EventCounterSink<dvs128::event::InputEvent>")
    + local("graph::nodes::EventTypeFilterNode<dvs128::event::OutputEvent>")
    + local("graph::nodes::MemberSelectNode<dvs128::event::OutputEvent>")
    + remote("dvs128Testboard::Dvs128Testboard") + remote("dvs128Testboard::PlexaModule"))

FAMILIES = {
    # A key belongs to a family when one of its type names lies in one of
    # the family's namespaces.
    "zephin": (None, ZEPHIN),
    "camera": (r"\bcamera::", CAMERA),
    "tarsk2b": (r"\btarsk2b(?:Testboard)?::", TARSK2B),
    "tarskDevKit": (r"\btarskDevKit::", TARSK_DEV_KIT),
    "morvicDevKit": (r"\bmorvicDevKit::", MORVIC_DEV_KIT),
    "helvo2": (r"\bhelvo2::", HELVO2),
    "helvo1": (r"\bhelvo1::", HELVO1),
    "tarsk2": (r"\btarsk2::", TARSK2),
    "dvs128": (r"\bdvs128(?:Testboard)?::", DVS128),
}


@pytest.mark.parametrize("family", FAMILIES)
def test_the_family_registers_exactly_its_keys(type_keys, bare_function_keys, family):
    pattern, expected = FAMILIES[family]
    assert len(expected) == len(set(expected))
    registered = {key for key in set(type_keys) | bare_function_keys
                  if (re.search(pattern, type_text(key)) if pattern else key in expected)}
    assert sorted(registered) == sorted(expected)


# Where a family's registrations are also given elsewhere, by the Python
# classes, proxies and nodes they bind, every key named there is one of the
# family's.
KEYS_NAMED_WITH_THE_BOUND_TYPES = {
    "tarsk2": (
        both("tarsk2::event::InputEvent") + both("tarsk2::event::OutputEvent")
        + [key for record in ["TarskConfiguration", "CnnLayerConfig", "CnnLayerDestination", "CnnLayerDimensions",
                              "IOShape", "DvsLayerConfig", "DvsLayerDestination", "ReadoutConfig", "FactoryConfig",
                              "CnnLayerFactoryConfig", "TimingControlSRAM", "NeuronConfig", "DvsCoreFactoryConfig",
                              "DebugConfig", "DvsDebugConfig", "IIDebugConfig", "CnnLayerDebugConfig",
                              "ReadoutDebugConfig"]
           for key in both(f"tarsk2::configuration::{record}")]
        + ["ruvex_bind_local_type_graph::nodes::BufferSinkNode<tarsk2::event::OutputEvent>",
           "ruvex_bind_local_type_graph::nodes::EventCounterSink<tarsk2::event::OutputEvent>",
           "ruvex_bind_remote_type_graph::nodes::EventCounterSink<tarsk2::event::OutputEvent>",
           "ruvex_bind_local_type_graph::nodes::EventCounterSink<tarsk2::event::InputEvent>",
           "ruvex_bind_remote_type_graph::nodes::EventCounterSink<tarsk2::event::InputEvent>",
           "ruvex_bind_local_type_graph::nodes::MemberSelectNode<tarsk2::event::OutputEvent>",
           "ruvex_bind_local_type_graph::nodes::EventTypeFilterNode<tarsk2::event::OutputEvent>"]),
    "dvs128": (
        ["ruvex_bind_local_type_dvs128::event::InputEvent", "ruvex_bind_local_type_dvs128::event::OutputEvent",
         "ruvex_bind_remote_type_dvs128::event::InputEvent", "ruvex_bind_remote_type_dvs128::event::OutputEvent"]
        + [key for record in ["DvsLayerConfig", "DvsFilterConfig", "DvsCoreFactoryConfig", "DvsFilterFactoryConfig",
                              "FactoryConfig", "DvsDebugConfig", "FilterDebugConfig", "DebugConfig",
                              "Dvs128Configuration"]
           for key in both(f"dvs128::configuration::{record}")]
        + ["ruvex_bind_remote_type_dvs128::Dvs128Model",
           "ruvex_bind_local_type_graph::nodes::EventTypeFilterNode<dvs128::event::OutputEvent>",
           "ruvex_bind_local_type_graph::nodes::MemberSelectNode<dvs128::event::OutputEvent>",
           "ruvex_bind_local_type_graph::nodes::BufferSinkNode<dvs128::event::OutputEvent>",
           "ruvex_bind_local_type_graph::nodes::EventCounterSink<dvs128::event::OutputEvent>",
           "ruvex_bind_remote_type_graph::nodes::EventCounterSink<dvs128::event::OutputEvent>",
           "ruvex_bind_local_type_graph::nodes::EventCounterSink<dvs128::event::InputEvent>",
           "ruvex_bind_remote_type_graph::nodes::EventCounterSink<dvs128::event::InputEvent>"]),
    "helvo2": ["ruvex_bind_local_type_helvo2::Helvo2DvsInterface", "ruvex_bind_remote_type_helvo2::Helvo2DvsInterface",
               "ruvex_bind_local_type_helvo2::Helvo2Bioamps", "ruvex_bind_remote_type_helvo2::Helvo2Bioamps",
               "ruvex_bind_local_type_helvo2::Helvo2Destination", "ruvex_bind_remote_type_helvo2::Helvo2Destination",
               "ruvex_bind_local_type_helvo2::Helvo2Synapse", "ruvex_bind_remote_type_helvo2::Helvo2Synapse",
               "ruvex_bind_local_type_helvo2::Helvo2Neuron", "ruvex_bind_remote_type_helvo2::Helvo2Neuron",
               "ruvex_bind_local_type_helvo2::Helvo2Core", "ruvex_bind_remote_type_helvo2::Helvo2Core",
               "ruvex_bind_local_type_helvo2::Helvo2Core::CoreSadcEnables",
               "ruvex_bind_remote_type_helvo2::Helvo2Core::CoreSadcEnables",
               "ruvex_bind_local_type_helvo2::Helvo2Configuration",
               "ruvex_bind_remote_type_helvo2::Helvo2Configuration",
               "ruvex_bind_local_type_helvo2::Helvo2Parameter", "ruvex_bind_remote_type_helvo2::Helvo2Parameter",
               "ruvex_bind_local_type_helvo2::Helvo2Chip",
               "ruvex_bind_local_type_helvo2::Helvo2Chip::ConfigSadcEnables"],
    "helvo1": ["ruvex_bind_local_type_graph::nodes::Helvo1NeuronSelectNode<helvo1::Helvo1Event>",
               "ruvex_bind_local_type_graph::nodes::BufferSinkNode<helvo1::Helvo1Event>",
               "ruvex_bind_remote_type_helvo1::Helvo1Model", "ruvex_bind_remote_type_helvo1::Helvo1Interface",
               "ruvex_bind_remote_type_helvo1::Helvo1PoissonGen", "ruvex_bind_remote_type_helvo1::Helvo1FpgaSpikeGen"],
}


@pytest.mark.parametrize("family", KEYS_NAMED_WITH_THE_BOUND_TYPES)
def test_the_keys_named_with_the_bound_types_are_the_family_keys(type_keys, family):
    named = KEYS_NAMED_WITH_THE_BOUND_TYPES[family]
    assert sorted(set(named) - set(FAMILIES[family][1])) == []
    assert sorted(set(named) - set(type_keys)) == []



# The namespaces of the system's types: every type name in a key starts with
# one of them, so that no two families can register the same text.
NAMESPACES = {"ruvex", "util", "device", "graph", "vessa", "plexa", "flasher", "opalkelly", "tarsk", "tarskDevKit",
              "morvic", "morvicDevKit", "tarsk2", "tarsk2b", "tarsk2bTestboard", "zephin", "helvo1", "helvo2",
              "camera", "dvs128", "dvs128Testboard", "motherBoard", "ostrel"}
# The main node's class has no namespace of its own: it is the system's, not
# a family's. Template arguments may also be fundamental types, standard
# integer types and numbers.
UNQUALIFIED = re.compile(r"TalvoNode|(?:unsigned )?(?:bool|char|short|int|long|float|double)|std::u?int\d+_t|\d+")


def test_every_type_key_names_its_types_with_their_namespace(type_keys):
    unqualified = []
    for key in set(type_keys) - set(ZEPHIN):
        for name in filter(None, (part.strip() for part in re.split(r"[<>,]", type_text(key)))):
            if UNQUALIFIED.fullmatch(name):
                continue
            if name.split("::")[0] not in NAMESPACES or "::" not in name:
                unqualified.append(key)
    assert unqualified == []


def test_every_type_key_is_one_literal(type_keys):
    assert {key: count for key, count in type_keys.items() if count != 1} == {}


@pytest.mark.parametrize("key", [
    "ruvex_bind_local_type_event::InputEvent", "ruvex_bind_local_type_event::OutputEvent",
    "ruvex_bind_local_type_zephin::event::InputEvent", "ruvex_bind_local_type_zephin::event::OutputEvent",
    "ruvex_bind_remote_type_tarskDevKit::OkTestboardDriver"])
def test_no_key_without_its_family_or_for_the_zephin_events(type_keys, key):
    assert key not in type_keys


ZEPHIN_INPUT_EVENTS = ["Spike", "WriteRegisterValue", "ReadRegisterValue", "WriteMemoryValue", "ReadMemoryValue",
                       "ReadMembranePotential", "ReadSynapticCurrent", "ReadReservoirSynapticCurrent2",
                       "ReadReservoirSpike", "ReadVersion", "TriggerProcessing", "TriggerReadout"]
ZEPHIN_OUTPUT_EVENTS = ["Spike", "Readout", "RegisterValue", "MemoryValue", "MembranePotential", "SynapticCurrent",
                        "ReservoirSynapticCurrent2", "ReservoirSpike", "Version"]


@pytest.mark.parametrize("name", sorted(set(ZEPHIN_INPUT_EVENTS + ZEPHIN_OUTPUT_EVENTS)
                                        | {"InputEvent", "OutputEvent"}))
def test_the_zephin_event_classes_come_with_the_nodes_over_them(name):
    # No key of their own: the nodes' bindings bind them first.
    assert isinstance(getattr(talvo.zephin.event, name), type)


def test_the_zephin_nodes_keep_their_classes():
    assert talvo.BasicSinkNode_zephin_event_input_event().get_event_buf() == []
    assert isinstance(talvo.BasicSourceNode_zephin_event_output_event, type)
    assert isinstance(talvo.BufferSinkNode_zephin_event_output_event, type)


def test_the_measurement_classes_exist_once_under_the_plexa_names():
    events = talvo.plexa.modules.events
    assert [getattr(events, name).__name__ for name in
            ("VoltageMeasurement", "CurrentMeasurement", "PowerMeasurement", "Measurement")] == [
        "VoltageMeasurement", "CurrentMeasurement", "PowerMeasurement", "Measurement"]
    assert not hasattr(talvo, "morvicDevKit")
