"""Local Python classes of the plexa value types: where they land, their
defaults, text forms, equality, property conversions and JSON state."""

import json

import pytest
from hypothesis import given, strategies as st

import talvo
from conftest import run_python

plexa = talvo.plexa
events = plexa.modules.events
ads = plexa.adc.ads1119
ina = plexa.monitor.ina226


def ads_output_event_class():
    module = talvo
    for name in ["std", "variant_plexa", "adc", "ads1119", "RegisterValue, plexa", "adc", "ads1119"]:
        module = getattr(module, name)
    return module.Sample_


def test_every_local_class_sits_at_its_registered_path():
    classes = [plexa.modules.adc.AdcSample, plexa.modules.dac.DacLinearChannelSpec, events.ClusterEvent,
               ads.ChannelPair, ads.Configuration, ads.RegisterValue, ads.Sample, ina.Configuration,
               ina.RegisterValue, ina.ShuntVoltageValue, ina.BusVoltageValue, ina.PowerValue, ina.CurrentValue,
               ina.OutputEvent, events.VoltageMeasurement, events.CurrentMeasurement, events.PowerMeasurement,
               events.Measurement, events.AtisEvent, plexa.dac.dac7678.RegisterValue]
    for cls in classes:
        cls()
    assert ads_output_event_class().__name__ == "Sample_"


def test_the_module_imports_once_with_no_plexa_proxy_class_yet():
    # A key registered twice would make the import fail; remote rules make
    # no class before a store shows an element.
    out = run_python(
        "import talvo, gc\n"
        "names = {c.__name__ for c in gc.get_objects() if isinstance(c, type)}\n"
        "print(sorted(n for n in names if n.startswith('__Remote__plexa')))\n")
    assert out.splitlines() == ["finished bindings", "[]"]


def test_variant_classes_construct_and_hold_nothing_of_their_own():
    for variant in (events.Measurement, ina.OutputEvent, ads_output_event_class()):
        value = variant()
        with pytest.raises(AttributeError):
            value.extra = 1
        assert not hasattr(value, "to_json")


DEFAULTS = [
    (plexa.modules.adc.AdcSample, {"sample_number": 0, "channel_values": [0] * 8}),
    (plexa.modules.dac.DacLinearChannelSpec, {"minimum_value": 0.0, "maximum_value": 0.0}),
    (events.ClusterEvent, {"cluster_id": 0, "x": 0, "y": 0, "timestamp": 0}),
    (events.AtisEvent, {"polarity": 0, "x": 0, "y": 0}),
    (events.VoltageMeasurement, {"channel": 0, "value": 0.0}),
    (ads.ChannelPair, {"p": 0, "n": 1, "single_ended": False, "both_to_half_vdd": False}),
    (ads.Configuration, {"external_reference": False, "continuous_conversion": False, "data_rate": 0,
                         "gain4": False, "input_mux_sel": 0}),
    (ads.RegisterValue, {"address": 0, "value": 0}),
    (ina.Configuration, {"operating_mode": 7, "v_shunt_conversion_time": 4, "v_bus_conversion_time": 4,
                         "averaging_mode": 0}),
    (ina.RegisterValue, {"address": 0, "value": 0}),
    (ina.CurrentValue, {"value": 0.0}),
    (plexa.dac.dac7678.RegisterValue, {"address": 0, "value": 0}),
]


@pytest.mark.parametrize("cls,expected", DEFAULTS, ids=lambda v: getattr(v, "__name__", ""))
def test_defaults(cls, expected):
    value = cls()
    assert {name: getattr(value, name) for name in expected} == expected
    value.note = "extra attributes are accepted"


def test_a_new_sample_holds_the_default_pair():
    sample = ads.Sample()
    assert (sample.address.p, sample.address.n, sample.value) == (0, 1, 0)


@pytest.mark.parametrize("cls,channel,value,text", [
    (events.PowerMeasurement, 0, 0.0, "PowerMeasurement channel 0, value 0.000000"),
    (events.CurrentMeasurement, 255, -0.25, "CurrentMeasurement channel 255, value -0.250000"),
    (events.VoltageMeasurement, 2, 1.5, "VoltageMeasurement channel 2, value 1.500000"),
    (events.VoltageMeasurement, 1, 1e-7, "VoltageMeasurement channel 1, value 0.000000"),
])
def test_measurement_text(cls, channel, value, text):
    measurement = cls()
    measurement.channel = channel
    measurement.value = value
    assert str(measurement) == text


def test_measurement_equality_and_json_across_the_three_kinds():
    first, second = events.VoltageMeasurement(), events.VoltageMeasurement()
    assert first == second
    first.value = 1e-7
    assert not first == second
    second.from_json(first.to_json())
    assert first == second and second.value == 1e-7
    power = events.PowerMeasurement()
    power.from_json(first.to_json())
    assert (power.channel, power.value) == (0, 1e-7)
    nan = events.CurrentMeasurement()
    nan.value = float("nan")
    assert not nan == nan
    with pytest.raises(TypeError):
        first == power
    with pytest.raises(TypeError):
        first == 3


def test_cluster_event_equality_and_no_hash():
    first, second = events.ClusterEvent(), events.ClusterEvent()
    assert first == second
    second.timestamp = 1
    assert not first == second
    with pytest.raises(TypeError):
        {first: 1}


def test_json_state_lists_the_reflection_names_in_order():
    assert json.loads(events.ClusterEvent().to_json()) == {
        "value0": {"clusterId": 0, "x": 0, "y": 0, "timestamp": 0}}
    assert list(json.loads(events.ClusterEvent().to_json())["value0"]) == ["clusterId", "x", "y", "timestamp"]
    assert list(json.loads(ina.Configuration().to_json())["value0"]) == [
        "operatingMode", "vShuntConversionTime", "vBusConversionTime", "averagingMode"]
    sample_state = json.loads(ads.Sample().to_json())["value0"]
    assert sample_state == {"address": {"p": 0, "n": 1, "singleEnded": False, "bothToHalfVdd": False}, "value": 0}
    adc_state = json.loads(plexa.modules.adc.AdcSample().to_json())["value0"]
    assert list(adc_state) == ["sample_number", "channel_values"]
    assert adc_state["channel_values"] == {f"value{i}": 0 for i in range(8)}
    assert events.PowerMeasurement().to_json() == (
        '{\n    "value0": {\n        "channel": 0,\n        "value": 0.0\n    }\n}')


ROUND_TRIPS = [
    (events.ClusterEvent, {"cluster_id": 31, "x": 1023, "y": 65535, "timestamp": 4294967295}),
    (events.AtisEvent, {"polarity": 1, "x": 1023, "y": 1022}),
    (events.CurrentMeasurement, {"channel": 255, "value": -0.25}),
    (ads.ChannelPair, {"p": -2147483648, "n": 2147483647, "single_ended": True, "both_to_half_vdd": True}),
    (ads.Configuration, {"external_reference": True, "continuous_conversion": True, "data_rate": 5,
                         "gain4": True, "input_mux_sel": 9}),
    (ina.Configuration, {"operating_mode": 200, "v_shunt_conversion_time": 1, "v_bus_conversion_time": 2,
                         "averaging_mode": 3}),
    (ina.RegisterValue, {"address": 2, "value": 65535}),
    (ina.BusVoltageValue, {"value": 16.0}),
    (plexa.modules.dac.DacLinearChannelSpec, {"minimum_value": -1.5, "maximum_value": 2.5}),
    (plexa.dac.dac7678.RegisterValue, {"address": 0x13, "value": 0x0ABC}),
]


@pytest.mark.parametrize("cls,values", ROUND_TRIPS, ids=lambda v: getattr(v, "__name__", ""))
def test_json_round_trip(cls, values):
    original = cls()
    for name, value in values.items():
        setattr(original, name, value)
    copy = cls()
    copy.from_json(original.to_json())
    assert {name: getattr(copy, name) for name in values} == values


@given(st.integers(0, 2**32 - 1), st.lists(st.integers(0, 2**32 - 1), min_size=8, max_size=8))
def test_adc_sample_json_round_trip(number, channels):
    original = plexa.modules.adc.AdcSample()
    original.sample_number = number
    original.channel_values = channels
    copy = plexa.modules.adc.AdcSample()
    copy.from_json(original.to_json())
    assert (copy.sample_number, copy.channel_values) == (number, channels)


@given(st.floats(width=32, allow_nan=False, allow_infinity=False))
def test_channel_spec_floats_come_back_unchanged(value):
    original = plexa.modules.dac.DacLinearChannelSpec()
    original.maximum_value = value
    copy = plexa.modules.dac.DacLinearChannelSpec()
    copy.from_json(original.to_json())
    assert copy.maximum_value == value


@pytest.mark.parametrize("cls,member,value,text", [
    (events.ClusterEvent, "cluster_id", 256,
     "<class 'int'> could not be casted to expected type (unsigned char), integer bounds [0,255]"),
    (events.ClusterEvent, "timestamp", 4294967296,
     "<class 'int'> could not be casted to expected type (unsigned int), integer bounds [0,4294967295]"),
    (events.CurrentMeasurement, "channel", -1,
     "<class 'int'> could not be casted to expected type (unsigned char), integer bounds [0,255]"),
    (events.PowerMeasurement, "value", "3", "<class 'str'> could not be casted to expected type (double)"),
    (ads.ChannelPair, "p", 2147483648,
     "<class 'int'> could not be casted to expected type (int), integer bounds [-2147483648,2147483647]"),
    (ads.Configuration, "data_rate", 256,
     "<class 'int'> could not be casted to expected type (unsigned char), integer bounds [0,255]"),
    (ads.Sample, "address", 5, "<class 'int'> could not be casted to expected type (plexa::adc::ads1119::ChannelPair)"),
    (ina.RegisterValue, "value", 65536,
     "<class 'int'> could not be casted to expected type (unsigned short), integer bounds [0,65535]"),
    (plexa.modules.adc.AdcSample, "channel_values", [1] * 7,
     "<class 'list'> could not be casted to expected type (std::array<unsigned int, 8>)"),
    (plexa.modules.dac.DacLinearChannelSpec, "minimum_value", "x",
     "<class 'str'> could not be casted to expected type (float)"),
])
def test_a_value_that_does_not_convert_raises_and_changes_nothing(cls, member, value, text):
    target = cls()
    before = cls().to_json()
    with pytest.raises(TypeError) as error:
        setattr(target, member, value)
    assert str(error.value) == text
    assert target.to_json() == before


def test_conversions_that_succeed():
    spec = plexa.modules.dac.DacLinearChannelSpec()
    spec.maximum_value = 3
    assert spec.maximum_value == 3.0
    sample = plexa.modules.adc.AdcSample()
    sample.channel_values = tuple(range(8))
    copy = sample.channel_values
    copy[3] = 9
    assert sample.channel_values == list(range(8))
    pair = ads.ChannelPair()
    pair.n = -1
    with pytest.raises(TypeError):
        pair.p = {"a": 1}  # a dict cannot become a number
    assert (pair.p, pair.n) == (0, -1)


def test_a_dict_fills_the_channel_pair_of_a_sample():
    sample = ads.Sample()
    sample.address = {"p": 3, "single_ended": True}
    assert (sample.address.p, sample.address.n, sample.address.single_ended) == (3, 1, True)
    sample.address = {"singleEnded": False}
    assert sample.address.single_ended is True
    view = sample.address
    view.p = 2
    assert sample.address.p == 2
    pair = ads.ChannelPair()
    pair.p = 1
    sample.address = pair
    assert sample.address.p == 1


@pytest.mark.parametrize("text", [
    "not json",
    '{"value0": {"clusterId": 1, "x": 2, "y": 3}}',
    '{"value0": {"clusterId": 300, "x": 2, "y": 3, "timestamp": 4}}',
    '{"value0": {"clusterId": -1, "x": 2, "y": 3, "timestamp": 4}}',
])
def test_from_json_refuses_bad_state_and_keeps_the_object(text):
    event = events.ClusterEvent()
    event.x = 7
    with pytest.raises(RuntimeError):
        event.from_json(text)
    assert (event.cluster_id, event.x, event.timestamp) == (0, 7, 0)


def test_from_json_takes_keys_in_any_order():
    event = events.ClusterEvent()
    event.from_json('{"value0": {"timestamp": 4, "y": 3, "x": 2, "clusterId": 1}}')
    assert (event.cluster_id, event.x, event.y, event.timestamp) == (1, 2, 3, 4)
