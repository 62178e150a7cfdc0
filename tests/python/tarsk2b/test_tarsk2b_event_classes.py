"""The Python classes of the tarsk2b event records and of the two event variants."""

import json

import pytest

import talvo

event = talvo.tarsk2b.event

U8 = ("unsigned char", 0, 255)
U16 = ("unsigned short", 0, 65535)
U32 = ("unsigned int", 0, 4294967295)
I8 = ("signed char", -128, 127)
I16 = ("short", -32768, 32767)
BOOL = ("bool", 0, 1)

# Per class: (Python property, JSON key, member type), in declaration order.
RECORDS = {
    "Spike": [("layer", "layer", U8), ("feature", "feature", U16), ("y", "y", U8), ("x", "x", U8),
              ("timestamp", "timestamp", U32)],
    "DvsEvent": [("p", "p", BOOL), ("y", "y", U8), ("x", "x", U8), ("timestamp", "timestamp", U32)],
    "InputInterfaceEvent": [("value", "value", U32), ("msp", "msp", BOOL)],
    "S2PMonitorEvent": [("value", "value", U32)],
    "NeuronValue": [("monitor_tag", "monitor_tag", U8), ("kill", "kill", BOOL),
                    ("neuron_state", "neuron_state", I16)],
    "BiasValue": [("monitor_tag", "monitor_tag", U8), ("kill", "kill", BOOL), ("bias", "bias", I16)],
    "WeightValue": [("monitor_tag", "monitor_tag", U8), ("kill", "kill", BOOL), ("weight", "weight", I8)],
    "RegisterValue": [("layer", "layer", U8), ("type", "type", U8), ("index", "index", U8),
                      ("data", "data", U16)],
    "MemoryValue": [("data_sel", "dataSel", U8), ("id", "id", U8), ("layer", "layer", U8),
                    ("address", "address", U16), ("data", "data", U16)],
    "ReadoutValue": [("value", "value", U32)],
    "ContextSensitiveEvent": [("value", "value", U32)],
    "FilterDvsEvent": [("x", "x", U8), ("y", "y", U8), ("p", "p", BOOL)],
    "FilterValueCurrent": [("counter_data", "counterData", U16)],
    "FilterValuePrevious": [("counter_data", "counterData", U16)],
    "RouterEvent": [("layer", "layer", U8), ("feature", "feature", U16), ("y", "y", U8), ("x", "x", U8)],
    "KillSensorPixel": [("y", "y", U8), ("x", "x", U8)],
    "ResetSensorPixel": [("y", "y", U8), ("x", "x", U8)],
    "WriteNeuronValue": [("layer", "layer", U8), ("address", "address", U32), ("kill", "kill", BOOL),
                         ("neuron_state", "neuron_state", I16)],
    "ReadNeuronValue": [("layer", "layer", U8), ("address", "address", U32),
                        ("monitor_tag", "monitor_tag", U8)],
    "WriteWeightValue": [("layer", "layer", U8), ("address", "address", U32), ("kill", "kill", BOOL),
                         ("weight", "weight", I8)],
    "ReadWeightValue": [("layer", "layer", U8), ("address", "address", U32),
                        ("monitor_tag", "monitor_tag", U8)],
    "WriteBiasValue": [("layer", "layer", U8), ("address", "address", U32), ("kill", "kill", BOOL),
                       ("bias", "bias", I16)],
    "ReadBiasValue": [("layer", "layer", U8), ("address", "address", U32), ("monitor_tag", "monitor_tag", U8)],
    "WriteRegisterValue": [("layer", "layer", U8), ("type", "type", U8), ("index", "index", U8),
                           ("data", "data", U16)],
    "ReadRegisterValue": [("layer", "layer", U8), ("type", "type", U8), ("index", "index", U8)],
    "WriteMemoryValue": [("data_sel", "dataSel", U8), ("id", "id", U8), ("layer", "layer", U8),
                         ("type", "type", U8), ("address", "address", U16), ("data", "data", U16)],
    "ReadMemoryValue": [("data_sel", "dataSel", U8), ("id", "id", U8), ("layer", "layer", U8),
                        ("type", "type", U8), ("address", "address", U16)],
    "WriteFilterValue": [("x", "x", U8), ("y", "y", U8), ("data", "data", U16)],
    "ReadFilterValue": [("x", "x", U8), ("y", "y", U8)],
}

PROPERTIES = [(name, prop, kind) for name, members in RECORDS.items() for prop, _, kind in members]


def cast_error(value, kind):
    type_name, low, high = kind
    return f"{type(value)} could not be casted to expected type ({type_name}), integer bounds [{low},{high}]"


def test_the_event_module_holds_both_variants_and_every_record():
    for name in list(RECORDS) + ["InputEvent", "OutputEvent"]:
        assert getattr(event, name).__name__ == name
    assert len(RECORDS) == 29


@pytest.mark.parametrize("name", RECORDS)
def test_new_record_is_zero_and_writes_its_keys_in_declaration_order(name):
    record = getattr(event, name)()
    members = RECORDS[name]
    for prop, _, kind in members:
        value = getattr(record, prop)
        assert value == 0 and type(value) is (bool if kind is BOOL else int)
    state = {key: (False if kind is BOOL else 0) for _, key, kind in members}
    assert record.to_json() == json.dumps({"value0": state}, indent=4)


@pytest.mark.parametrize("name", RECORDS)
def test_constructor_takes_no_argument(name):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        getattr(event, name)(1)


@pytest.mark.parametrize("name, prop, kind", [case for case in PROPERTIES if case[2] is not BOOL])
def test_integer_property_keeps_its_range(name, prop, kind):
    record = getattr(event, name)()
    _, low, high = kind
    for value in (low, high, True):
        setattr(record, prop, value)
        assert getattr(record, prop) == value
    setattr(record, prop, 1)
    for value in (high + 1, low - 1, 1.0, 3.0, "1", None, {prop: 2}, {}):
        with pytest.raises(TypeError) as error:
            setattr(record, prop, value)
        assert str(error.value) == cast_error(value, kind)
        assert getattr(record, prop) == 1, "a refused value leaves the member as it was"


class Index:
    def __index__(self):
        return 7


@pytest.mark.parametrize("name, prop, kind", [case for case in PROPERTIES if case[2] is not BOOL])
def test_integer_property_takes_objects_with_an_index(name, prop, kind):
    record = getattr(event, name)()
    setattr(record, prop, Index())
    assert getattr(record, prop) == 7


@pytest.mark.parametrize("name, prop", [(name, prop) for name, prop, kind in PROPERTIES if kind is BOOL])
def test_bool_property_takes_truth_values(name, prop):
    record = getattr(event, name)()
    for value, stored in ((2, True), (0.5, True), (None, False), (True, True), (0, False), (1.5, True)):
        setattr(record, prop, value)
        assert getattr(record, prop) is stored
    for value in ("x", [], [1], {}):
        with pytest.raises(TypeError) as error:
            setattr(record, prop, value)
        assert str(error.value) == cast_error(value, BOOL)
        assert getattr(record, prop) is True


TEXTS = [
    ("Spike", {}, "Spike event layer 0, feature 0, x 0, y 0, timestamp 0"),
    ("Spike", {"x": 5, "y": 7}, "Spike event layer 0, feature 0, x 5, y 7, timestamp 0"),
    ("Spike", {"layer": 8, "feature": 65535, "timestamp": 4294967295},
     "Spike event layer 8, feature 65535, x 0, y 0, timestamp 4294967295"),
    ("DvsEvent", {"p": True}, "DvsEvent event p 1, x 0, y 0, timestamp 0"),
    ("InputInterfaceEvent", {"value": 5, "msp": True}, "InputInterfaceEvent event value 5, msp 1"),
    ("S2PMonitorEvent", {"value": 4294967295}, "S2PMonitorEvent event value 4294967295"),
    ("NeuronValue", {"neuron_state": -2}, "NeuronValue event monitorTag 0, kill 0, neuronState -2"),
    ("BiasValue", {"monitor_tag": 3, "bias": -32768}, "BiasValue event monitorTag 3, kill 0, bias -32768"),
    ("WeightValue", {"monitor_tag": 3, "kill": True, "weight": -5},
     "WeightValue event monitorTag 3, kill 1, weight -5"),
    ("RegisterValue", {"layer": 3, "type": 1, "index": 2, "data": 300},
     "RegisterValue event layer 3, type 1, index 2, data 300"),
    ("MemoryValue", {"data_sel": 1, "id": 2, "layer": 3, "address": 65535, "data": 5},
     "MemoryValue event dataSel 1, id 2, layer 3, address 65535, data 5"),
    ("ReadoutValue", {"value": 4294967295}, "ReadoutValue event value 4294967295"),
    ("ContextSensitiveEvent", {"value": 12}, "ContextSensitiveEvent event value 12"),
    ("FilterDvsEvent", {}, "FilterDvsEvent event x 0, y 0, p 0"),
    ("FilterDvsEvent", {"x": 4, "y": 9, "p": 2}, "FilterDvsEvent event x 4, y 9, p 1"),
    ("FilterValueCurrent", {"counter_data": 77}, "FilterValueCurrent event counterData 77"),
    ("FilterValuePrevious", {"counter_data": 78}, "FilterValuePrevious event counterData 78"),
    ("RouterEvent", {"layer": 2, "feature": 300, "y": 5, "x": 7}, "Router event layer 2, feature 300, x 7, y 5"),
    ("KillSensorPixel", {"y": 3, "x": 9}, "KillSensorPixel event x 9, y 3"),
    ("ResetSensorPixel", {"y": 3, "x": 9}, "ResetSensorPixel event x 9, y 3"),
    ("WriteNeuronValue", {"layer": 1, "address": 4294967295, "kill": True, "neuron_state": -7},
     "WriteNeuronValue event layer 1, address 4294967295, kill 1, neuronState -7"),
    ("ReadNeuronValue", {"layer": 2, "address": 70000, "monitor_tag": 9},
     "ReadNeuronValue event layer 2, address 70000, monitorTag 9"),
    ("WriteWeightValue", {"weight": -128}, "WriteWeightValue event layer 0, address 0, kill 0, weight -128"),
    ("ReadWeightValue", {"monitor_tag": 255}, "ReadWeightValue event layer 0, address 0, monitorTag 255"),
    ("WriteBiasValue", {"layer": 8, "bias": 32767}, "WriteBiasValue event layer 8, address 0, kill 0, bias 32767"),
    ("ReadBiasValue", {"address": 3}, "ReadBiasValue event layer 0, address 3, monitorTag 0"),
    ("WriteRegisterValue", {}, "WriteRegisterValue event layer 0, type 0, index 0, data 0"),
    ("ReadRegisterValue", {"layer": 1, "type": 2, "index": 3}, "ReadRegisterValue event layer 1, type 2, index 3"),
    ("WriteMemoryValue", {"data_sel": 1, "id": 2, "layer": 3, "type": 4, "address": 5, "data": 6},
     "WriteMemoryValue event dataSel 1, id 2, layer 3, type 4, address 5, data 6"),
    ("ReadMemoryValue", {"data_sel": 1, "id": 2, "layer": 3, "type": 4, "address": 5},
     "ReadMemoryValue event dataSel 1, id 2, layer 3, type 4, address 5"),
    ("WriteFilterValue", {"x": 1, "y": 2, "data": 3}, "WriteFilterMemValue event x 1, y 2, data 3"),
    ("ReadFilterValue", {"x": 1, "y": 2}, "ReadFilterMemValue event x 1, y 2"),
]


@pytest.mark.parametrize("name, values, text", TEXTS)
def test_text_form(name, values, text):
    record = getattr(event, name)()
    for prop, value in values.items():
        setattr(record, prop, value)
    assert str(record) == text


def some_value(kind):
    return True if kind is BOOL else kind[2]


@pytest.mark.parametrize("name", RECORDS)
def test_equality_compares_every_member_and_only_records_of_the_class(name):
    cls = getattr(event, name)
    assert cls() == cls() and not (cls() != cls())
    for prop, _, kind in RECORDS[name]:
        changed = cls()
        setattr(changed, prop, some_value(kind))
        assert changed != cls() and not (changed == cls())
    with pytest.raises(TypeError):
        cls() == 0
    with pytest.raises(TypeError):
        hash(cls())


@pytest.mark.parametrize("first, second", [("NeuronValue", "BiasValue"), ("FilterValueCurrent", "FilterValuePrevious"),
                                           ("KillSensorPixel", "ResetSensorPixel")])
def test_records_of_different_classes_cannot_be_compared(first, second):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        getattr(event, first)() == getattr(event, second)()


@pytest.mark.parametrize("name", RECORDS)
def test_json_round_trip_and_reset(name):
    cls = getattr(event, name)
    record = cls()
    for prop, _, kind in RECORDS[name]:
        setattr(record, prop, some_value(kind))
    text = record.to_json()
    state = json.loads(text)["value0"]
    assert list(state) == [key for _, key, _ in RECORDS[name]]
    copy = cls()
    assert copy.from_json(text) is None
    assert copy == record
    record.from_json(cls().to_json())
    assert record == cls()


def test_from_json_reads_keys_in_any_order_and_refuses_out_of_range_values():
    record = event.MemoryValue()
    record.from_json('{"other": {"data": 5, "address": 6, "layer": 7, "id": 8, "dataSel": 9, "extra": 1}}')
    assert str(record) == "MemoryValue event dataSel 9, id 8, layer 7, address 6, data 5"
    with pytest.raises(RuntimeError) as error:
        record.from_json('{"value0": {"dataSel": 256, "id": 0, "layer": 0, "address": 0, "data": 0}}')
    assert str(error.value) == 'JSON value 256 of "dataSel" is outside [0,255]'
    with pytest.raises(RuntimeError) as error:
        record.from_json('{"value0": {"data_sel": 1, "id": 0, "layer": 0, "address": 0, "data": 0}}')
    assert str(error.value) == "JSON Parsing failed - provided NVP (dataSel) not found"
    assert str(record) == "MemoryValue event dataSel 9, id 8, layer 7, address 6, data 5"


def test_misspelt_property_becomes_a_plain_attribute():
    spike = event.Spike()
    spike.timestam = 5
    assert spike.timestam == 5 and spike.timestamp == 0
    assert spike == event.Spike() and str(spike) == str(event.Spike())
    assert spike.to_json() == event.Spike().to_json()
    memory = event.ReadMemoryValue()
    memory.dataSel = 3
    assert memory.data_sel == 0


@pytest.mark.parametrize("name", ["OutputEvent", "InputEvent"])
def test_variant_class_offers_only_its_constructor(name):
    cls = getattr(event, name)
    variant = cls()
    assert not hasattr(variant, "layer") and not hasattr(variant, "to_json")
    assert variant != cls()
    with pytest.raises(AttributeError):
        variant.layer = 1
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        cls(1)


def test_variant_alternatives_are_not_instances_of_the_variant_class():
    assert not isinstance(event.RouterEvent(), event.InputEvent)
    assert not isinstance(event.Spike(), event.OutputEvent)
    assert event.DvsEvent.__module__ == event.RouterEvent.__module__
