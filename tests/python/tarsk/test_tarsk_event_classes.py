"""The Python classes of the tarsk and morvic event records and variants:
members, ranges and their refusal texts, equality, JSON state, and the twins
kept apart."""

import json

import pytest

import talvo

U8 = ("unsigned char", 0, 255)
U16 = ("unsigned short", 0, 65535)
U32 = ("unsigned int", 0, 4294967295)
I8 = ("signed char", -128, 127)
I16 = ("short", -32768, 32767)
BOOL = ("bool", 0, 1)

# Per record of the tarsk family, its reflected members in declaration order:
# (Python property, JSON key, member type).
READ_REQUEST = [("layer", "layer", U8), ("address", "address", U32), ("monitor_tag", "monitor_tag", U8)]
TARSK_RECORDS = {
    "Spike": [("layer", "layer", U8), ("feature", "feature", U16), ("y", "y", U8), ("x", "x", U8),
              ("timestamp", "timestamp", U32)],
    "RouterEvent": [("layer", "layer", U8), ("feature", "feature", U16), ("y", "y", U8), ("x", "x", U8)],
    "KillSensorPixel": [("y", "y", U8), ("x", "x", U8)],
    "ResetSensorPixel": [],
    "WriteNeuronValue": [("layer", "layer", U8), ("address", "address", U32), ("kill", "kill", BOOL),
                         ("neuron_state", "neuron_state", I16)],
    "ReadNeuronValue": READ_REQUEST,
    "WriteWeightValue": [("layer", "layer", U8), ("address", "address", U32), ("kill", "kill", BOOL),
                         ("weight", "weight", I8)],
    "ReadWeightValue": READ_REQUEST,
    "WriteBiasValue": [("layer", "layer", U8), ("address", "address", U32), ("kill", "kill", BOOL),
                       ("bias", "bias", I16)],
    "ReadBiasValue": READ_REQUEST,
    "WriteRegisterValue": [("layer", "layer", U8), ("index", "index", U8), ("data", "data", U16)],
    "ReadRegisterValue": [("layer", "layer", U8), ("index", "index", U8)],
    "WriteMemoryValue": [("layer", "layer", U8), ("address", "address", U16), ("data", "data", U16)],
    "ReadMemoryValue": [("layer", "layer", U8), ("address", "address", U16)],
    "ReadProbe": [("core", "core", U8)],
    "DvsEvent": [("p", "p", BOOL), ("y", "y", U8), ("x", "x", U8), ("layer", "layer", U8)],
    "InputInterfaceEvent": [("value", "value", U32), ("msp", "msp", BOOL)],
    "NeuronValue": [("monitor_tag", "monitor_tag", U8), ("kill", "kill", BOOL),
                    ("neuron_state", "neuron_state", I16)],
    "BiasValue": [("monitor_tag", "monitor_tag", U8), ("kill", "kill", BOOL), ("bias", "bias", I16)],
    "WeightValue": [("monitor_tag", "monitor_tag", U8), ("kill", "kill", BOOL), ("weight", "weight", I8)],
    "RegisterValue": [("layer", "layer", U8), ("index", "index", U8), ("data", "data", U16),
                      ("timestamp", "timestamp", U32)],
    "MemoryValue": [("layer", "layer", U8), ("address", "address", U16), ("data", "data", U16),
                    ("timestamp", "timestamp", U32)],
    "BistValue": [("layer", "layer", U8), ("address", "address", U16), ("block", "block", U8),
                  ("word_part", "wordPart", U8), ("type", "type", U8), ("data", "data", U16),
                  ("expected", "expected", U16), ("error_code", "errorCode", U8)],
    "ProbeValue": [("core", "core", U8), ("value", "value", U8)],
    "ReadoutValue": [("value", "value", U32)],
}
# The five morvic read-back records reflect the chip time that their tarsk
# namesakes hold without reflecting.
TIMESTAMPED = ("DvsEvent", "InputInterfaceEvent", "NeuronValue", "BiasValue", "WeightValue")
MORVIC_RECORDS = {name: members + ([("timestamp", "timestamp", U32)] if name in TIMESTAMPED else [])
                  for name, members in TARSK_RECORDS.items()}
RECORDS = {"tarsk": TARSK_RECORDS, "morvic": MORVIC_RECORDS}

INPUT_ALTERNATIVES = ["Spike", "RouterEvent", "KillSensorPixel", "ResetSensorPixel", "WriteNeuronValue",
                      "ReadNeuronValue", "WriteWeightValue", "ReadWeightValue", "WriteBiasValue", "ReadBiasValue",
                      "WriteRegisterValue", "ReadRegisterValue", "WriteMemoryValue", "ReadMemoryValue", "ReadProbe"]
OUTPUT_ALTERNATIVES = ["Spike", "DvsEvent", "InputInterfaceEvent", "NeuronValue", "BiasValue", "WeightValue",
                       "RegisterValue", "MemoryValue", "BistValue", "ProbeValue", "ReadoutValue"]

CASES = [(family, name) for family in RECORDS for name in RECORDS[family]]
PROPERTIES = [(family, name, prop, kind) for family, name in CASES for prop, _, kind in RECORDS[family][name]]
INTEGERS = [case for case in PROPERTIES if case[3] is not BOOL]
FLAGS = [case[:3] for case in PROPERTIES if case[3] is BOOL]


def events(family):
    return getattr(talvo, family).event


def cast_error(value, kind):
    type_name, low, high = kind
    return f"{type(value)} could not be casted to expected type ({type_name}), integer bounds [{low},{high}]"


def default_of(name, prop):
    return 1 if (name, prop) == ("DvsEvent", "layer") else 0


@pytest.mark.parametrize("family", RECORDS)
def test_the_event_module_holds_25_records_and_two_variants_once(family):
    module = events(family)
    assert len(RECORDS[family]) == 25
    assert set(INPUT_ALTERNATIVES) | set(OUTPUT_ALTERNATIVES) == set(RECORDS[family])
    for name in list(RECORDS[family]) + ["InputEvent", "OutputEvent"]:
        cls = getattr(module, name)
        assert cls.__name__ == name and cls.__module__ == f"talvo.{family}.event"


@pytest.mark.parametrize("family, name", CASES)
def test_new_record_holds_its_defaults_and_writes_its_keys_in_declaration_order(family, name):
    record = getattr(events(family), name)()
    members = RECORDS[family][name]
    for prop, _, kind in members:
        value = getattr(record, prop)
        assert value == default_of(name, prop) and type(value) is (bool if kind is BOOL else int)
    if not members:
        assert not hasattr(record, "to_json") and not hasattr(record, "from_json")
        return
    state = {key: (False if kind is BOOL else default_of(name, prop)) for prop, key, kind in members}
    assert record.to_json() == json.dumps({"value0": state}, indent=4)


@pytest.mark.parametrize("family, name", CASES)
def test_record_has_no_text_form_of_its_own(family, name):
    cls = getattr(events(family), name)
    record = cls()
    setattr(record, "extra", 1)
    assert "__str__" not in vars(cls) and "__repr__" not in vars(cls)
    assert str(record) == repr(record) == f"<talvo.{family}.event.{name} object at {hex(id(record))}>"


@pytest.mark.parametrize("family, name", CASES)
def test_constructor_takes_no_argument(family, name):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        getattr(events(family), name)(1)


def test_spike_json_text_of_the_worked_example():
    spike = talvo.tarsk.event.Spike()
    spike.layer, spike.feature, spike.y, spike.x, spike.timestamp = 1, 2, 3, 4, 5
    assert spike.to_json() == ('{\n    "value0": {\n        "layer": 1,\n        "feature": 2,\n        "y": 3,\n'
                               '        "x": 4,\n        "timestamp": 5\n    }\n}')


@pytest.mark.parametrize("family, name, prop, kind", INTEGERS)
def test_integer_property_takes_its_range_and_refuses_the_rest_with_the_type_text(family, name, prop, kind):
    record = getattr(events(family), name)()
    _, low, high = kind
    for value in (low, high, True):
        setattr(record, prop, value)
        assert getattr(record, prop) == value
    setattr(record, prop, 1)
    for value in (high + 1, low - 1, 2.0, "1", None, {}, {prop: 2}):
        with pytest.raises(TypeError) as error:
            setattr(record, prop, value)
        assert str(error.value) == cast_error(value, kind)
        assert getattr(record, prop) == 1, "a refused value leaves the member as it was"


@pytest.mark.parametrize("family, name, prop", FLAGS)
def test_flag_takes_truth_values_and_refuses_the_rest(family, name, prop):
    record = getattr(events(family), name)()
    for value, stored in ((2, True), (0.5, True), (None, False), (0.0, False), (True, True)):
        setattr(record, prop, value)
        assert getattr(record, prop) is stored
    for value in ("a", [1], {}):
        with pytest.raises(TypeError) as error:
            setattr(record, prop, value)
        assert str(error.value) == cast_error(value, BOOL)
        assert getattr(record, prop) is True


def some_value(kind):
    return True if kind is BOOL else kind[2]


@pytest.mark.parametrize("family, name", CASES)
def test_equality_compares_every_member_and_only_objects_of_the_class(family, name):
    cls = getattr(events(family), name)
    assert cls() == cls() and not (cls() != cls())
    for prop, _, kind in RECORDS[family][name]:
        changed = cls()
        setattr(changed, prop, some_value(kind))
        assert changed != cls() and not (changed == cls())
    for other in (None, 0, talvo.tarsk.event.ReadoutValue() if name != "ReadoutValue" else talvo.tarsk.event.Spike()):
        with pytest.raises(TypeError):
            cls() == other
    with pytest.raises(TypeError):
        hash(cls())


def test_extra_attributes_take_no_part_in_equality_or_json():
    first, second = talvo.tarsk.event.WriteNeuronValue(), talvo.tarsk.event.WriteNeuronValue()
    first.layr = 3
    second.note = "x"
    assert first.layr == 3 and first.layer == 0
    assert first == second and first.to_json() == second.to_json()
    bist = talvo.tarsk.event.BistValue()
    bist.errorCode = 7
    assert bist.error_code == 0 and '"errorCode": 0' in bist.to_json()


@pytest.mark.parametrize("family, name", [case for case in CASES if RECORDS[case[0]][case[1]]])
def test_json_round_trip_restores_an_equal_record(family, name):
    cls = getattr(events(family), name)
    record = cls()
    for prop, _, kind in RECORDS[family][name]:
        setattr(record, prop, some_value(kind))
    text = record.to_json()
    assert list(json.loads(text)["value0"]) == [key for _, key, _ in RECORDS[family][name]]
    copy = cls()
    assert copy.from_json(text) is None
    assert copy == record
    record.from_json(cls().to_json())
    assert record == cls()


def test_from_json_takes_any_root_key_any_order_and_ignores_extra_keys():
    record = talvo.tarsk.event.BistValue()
    record.from_json('{"other": {"errorCode": 8, "expected": 7, "data": 6, "type": 5, "wordPart": 4, '
                     '"block": 3, "address": 2, "layer": 1, "word_part": 99}}')
    assert [getattr(record, prop) for prop, _, _ in TARSK_RECORDS["BistValue"]] == [1, 2, 3, 4, 5, 6, 7, 8]


@pytest.mark.parametrize("text, message", [
    ('{"value0": {"layer": 300, "feature": 0, "y": 0, "x": 0, "timestamp": 0}}',
     'JSON value 300 of "layer" is outside [0,255]'),
    ('{"value0": {"layer": -1, "feature": 0, "y": 0, "x": 0, "timestamp": 0}}',
     'JSON value -1 of "layer" is outside [0,255]'),
    ('{"value0": {"layer": 1, "feature": 2, "y": 3, "timestamp": 0}}',
     "JSON Parsing failed - provided NVP (x) not found"),
    ('{"value0": {}}', "JSON Parsing failed - provided NVP (layer) not found"),
])
def test_from_json_refuses_a_bad_text_and_keeps_the_record(text, message):
    spike = talvo.tarsk.event.Spike()
    spike.x = 9
    with pytest.raises(RuntimeError) as error:
        spike.from_json(text)
    assert str(error.value) == message
    assert (spike.layer, spike.feature, spike.y, spike.x, spike.timestamp) == (0, 0, 0, 9, 0)


def test_from_json_refuses_an_empty_root_and_keeps_the_record():
    spike = talvo.tarsk.event.Spike()
    spike.x = 9
    with pytest.raises(RuntimeError) as error:
        spike.from_json("{}")
    assert str(error.value) == "JSONInputArchive internal error: null or empty iterator to object or array!"
    assert spike.x == 9


@pytest.mark.parametrize("text, message", [
    ('{"value0": {"monitor_tag": 0, "kill": 1, "neuron_state": 0}}', "rapidjson internal assertion failure: IsBool()"),
    ('{"value0": {"monitor_tag": 0, "kill": true, "neuron_state": 40000}}',
     'JSON value 40000 of "neuron_state" is outside [-32768,32767]'),
])
def test_from_json_refuses_a_wrong_kind_of_value(text, message):
    record = talvo.tarsk.event.NeuronValue()
    with pytest.raises(RuntimeError) as error:
        record.from_json(text)
    assert str(error.value) == message
    assert record == talvo.tarsk.event.NeuronValue()


# 64-bit output words and what they decode to: a neuron read-back of tag 21,
# kill set, state -2, with the chip time 1000 or 2000 in the upper half.
NEURON_AT_1000 = 0x000003E80D2BFFFE
NEURON_AT_2000 = 0x000007D00D2BFFFE


def test_a_tarsk_read_back_compares_its_unreflected_chip_time():
    event = talvo.tarsk.event
    first, second = event.decode_output_event(NEURON_AT_1000), event.decode_output_event(NEURON_AT_2000)
    assert (first.monitor_tag, first.kill, first.neuron_state) == (21, True, -2)
    assert not hasattr(first, "timestamp")
    assert first != second, "the chip time takes part in equality"
    built = event.NeuronValue()
    built.monitor_tag, built.kill, built.neuron_state = 21, True, -2
    assert built != first
    assert built.to_json() == first.to_json() == second.to_json()


def test_a_morvic_read_back_shows_its_chip_time():
    value = talvo.morvic.event.decode_output_event(NEURON_AT_2000)
    assert (value.monitor_tag, value.kill, value.neuron_state, value.timestamp) == (21, True, -2, 2000)
    assert json.loads(value.to_json())["value0"]["timestamp"] == 2000


@pytest.mark.parametrize("family", RECORDS)
@pytest.mark.parametrize("name", ["InputEvent", "OutputEvent"])
def test_variant_class_offers_only_its_constructor(family, name):
    cls = getattr(events(family), name)
    variant = cls()
    assert not hasattr(variant, "layer") and not hasattr(variant, "to_json")
    with pytest.raises(AttributeError):
        variant.layer = 1
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        cls(1)


def test_spike_is_one_class_for_both_directions_and_router_events_go_only_in():
    event = talvo.tarsk.event
    counter_in, counter_out = (talvo.EventCounterSink_tarsk_event_input_event(),
                               talvo.EventCounterSink_tarsk_event_output_event())
    assert counter_in.get_count() == counter_out.get_count() == 0
    assert talvo.tarsk_encode_input_interface_event(event.Spike()) is not None
    with pytest.raises(TypeError):
        talvo.tarsk_encode_input_interface_event(event.DvsEvent())
    with pytest.raises(TypeError):
        talvo.tarsk_encode_input_interface_event(event.InputEvent())


@pytest.mark.parametrize("name", sorted(set(TARSK_RECORDS)))
def test_the_twins_records_are_types_of_their_own(name):
    tarsk_class, morvic_class = getattr(talvo.tarsk.event, name), getattr(talvo.morvic.event, name)
    assert tarsk_class is not morvic_class
    assert not isinstance(morvic_class(), tarsk_class)


def test_a_morvic_record_is_refused_where_a_tarsk_one_is_expected():
    with pytest.raises(TypeError):
        talvo.tarsk_encode_input_interface_event(talvo.morvic.event.Spike())
    with pytest.raises(TypeError):
        talvo.morvic_encode_input_interface_event(talvo.tarsk.event.RouterEvent())
    with pytest.raises(TypeError):
        talvo.tarsk.event.Spike() == talvo.morvic.event.Spike()


def test_morvic_chip_time_is_a_member_like_any_other():
    event = talvo.morvic.event
    first, second = event.NeuronValue(), event.NeuronValue()
    first.timestamp = 4294967295
    assert first != second
    second.timestamp = 4294967295
    assert first == second
    weight = event.WeightValue()
    weight.weight, weight.timestamp = -5, 1000
    copy = event.WeightValue()
    copy.from_json(weight.to_json())
    assert (copy.weight, copy.timestamp) == (-5, 1000)


def test_sensor_events_of_the_twins_read_each_others_json_as_far_as_they_share_keys():
    tarsk_dvs, morvic_dvs = talvo.tarsk.event.DvsEvent(), talvo.morvic.event.DvsEvent()
    morvic_dvs.p, morvic_dvs.x, morvic_dvs.timestamp = True, 7, 9
    tarsk_dvs.from_json(morvic_dvs.to_json())
    assert (tarsk_dvs.p, tarsk_dvs.x, tarsk_dvs.layer) == (True, 7, 1)
    with pytest.raises(RuntimeError) as error:
        talvo.morvic.event.DvsEvent().from_json(talvo.tarsk.event.DvsEvent().to_json())
    assert str(error.value) == "JSON Parsing failed - provided NVP (timestamp) not found"
