"""Errors that every family's classes give alike: a value that is not the
record a member holds, a JSON text with an empty root or an empty fixed
array, and None for a text argument."""

import json

import pytest

import talvo

# A record member of each family: the owner's class, the member and the
# member type's name as the cast text gives it.
RECORD_MEMBERS = [
    ("tarsk.configuration.TarskConfiguration", "readout", "tarsk::configuration::ReadoutConfig"),
    ("morvic.configuration.MorvicConfiguration", "readout", "morvic::configuration::ReadoutConfig"),
    ("tarsk2.configuration.TarskConfiguration", "readout", "tarsk2::configuration::ReadoutConfig"),
    ("tarsk2b.configuration.TarskConfiguration", "readout", "tarsk2b::configuration::ReadoutConfig"),
    ("dvs128.configuration.Dvs128Configuration", "dvs_layer", "dvs128::configuration::DvsLayerConfig"),
    ("zephin.configuration.ZephinConfiguration", "readout", "zephin::configuration::ReadoutConfig"),
    ("helvo2.Helvo2Chip", "bioamps", "helvo2::Helvo2Bioamps"),
    ("helvo1.Helvo1Core", "parameter_group", "helvo1::Helvo1ParameterGroup"),
]


def class_at(path):
    target = talvo
    for name in path.split("."):
        target = getattr(target, name)
    return target


@pytest.mark.parametrize("path, member, type_name", RECORD_MEMBERS)
@pytest.mark.parametrize("value, type_text", [
    (None, "<class 'NoneType'>"),
    (5, "<class 'int'>"),
    ("readout", "<class 'str'>"),
    (talvo.zephin.configuration.NeuronRange(), "<class 'talvo.zephin.configuration.NeuronRange'>"),
])
def test_a_value_that_is_not_the_members_record_is_refused_with_the_cast_text(path, member, type_name, value,
                                                                               type_text):
    owner = class_at(path)()
    before = owner.to_json()
    with pytest.raises(TypeError) as error:
        setattr(owner, member, value)
    assert str(error.value) == f"{type_text} could not be casted to expected type ({type_name})"
    assert owner.to_json() == before


# Records of each family that read their JSON state.
JSON_RECORDS = [
    "tarsk.configuration.TarskConfiguration", "tarsk.configuration.CNNLayerConfig", "tarsk.event.Spike",
    "morvic.configuration.MorvicConfiguration", "morvic.event.BiasValue",
    "tarsk2.configuration.TarskConfiguration", "tarsk2b.configuration.TarskConfiguration",
    "dvs128.configuration.Dvs128Configuration", "zephin.configuration.ZephinConfiguration",
    "zephin.configuration.NeuronRange", "helvo2.Helvo2Configuration", "helvo1.Helvo1Configuration",
    "helvo1.Helvo1ParameterGroup", "helvo1.Helvo1Synapse",
]


@pytest.mark.parametrize("path", JSON_RECORDS)
@pytest.mark.parametrize("text", ["{}", "[]", " {\n }\n", "\t[ ]"])
def test_from_json_refuses_an_empty_root_with_the_readers_text(path, text):
    record = class_at(path)()
    before = record.to_json()
    with pytest.raises(RuntimeError) as error:
        record.from_json(text)
    assert str(error.value) == "JSONInputArchive internal error: null or empty iterator to object or array!"
    assert record.to_json() == before


@pytest.mark.parametrize("text", ["{} {}", "{}x", "{"])
def test_an_empty_root_followed_by_more_is_not_json(text):
    with pytest.raises(RuntimeError) as error:
        talvo.tarsk.event.Spike().from_json(text)
    assert str(error.value) == "rapidjson internal assertion failure: IsObject()"


# Fixed arrays of records and of integers inside a state, by their keys below
# the root's record.
NESTED_FIXED_ARRAYS = [
    ("tarsk2b.configuration.TarskConfiguration", ["cnnLayers"]),
    ("tarsk2b.configuration.TarskConfiguration", ["cnnLayers", "value2", "destinations"]),
    ("tarsk2b.configuration.TarskConfiguration", ["cnnLayers", "value0", "weights", "dimensions"]),
    ("tarsk.configuration.TarskConfiguration", ["cnn_layers"]),
    ("helvo2.Helvo2Neuron", ["synapses"]),
]


@pytest.mark.parametrize("path, keys", NESTED_FIXED_ARRAYS, ids=lambda case: ".".join(case)
                         if isinstance(case, list) else case)
@pytest.mark.parametrize("empty", [[], {}], ids=["array", "object"])
def test_from_json_refuses_an_empty_fixed_array_inside_with_the_readers_text(path, keys, empty):
    record = class_at(path)()
    before = record.to_json()
    state = json.loads(before)
    node = state["value0"]
    for key in keys[:-1]:
        node = node[key]
    node[keys[-1]] = empty
    with pytest.raises(RuntimeError) as error:
        record.from_json(json.dumps(state))
    assert str(error.value) == "JSONInputArchive internal error: null or empty iterator to object or array!"
    assert record.to_json() == before


@pytest.mark.parametrize("family", ["tarsk", "morvic", "tarsk2", "tarsk2b", "dvs128"])
def test_member_select_refuses_none_for_the_member_name(family):
    select = getattr(talvo.graph.nodes, f"MemberSelect_{family}_event_output_event")()
    with pytest.raises(TypeError, match=r"member_name: str.*\n\nInvoked with: .*, \[1\], None$"):
        select.set_white_list([1], None)
