"""The zephin configuration and event classes in Python, and the family's two
module functions."""

import json

import pytest

import talvo

configuration = talvo.zephin.configuration
event = talvo.zephin.event


def test_the_default_configuration_is_valid_and_translates_to_29_events():
    config = configuration.ZephinConfiguration()
    assert talvo.zephin.validate_configuration(config) == (True, "")
    events = talvo.zephin.zephin_configuration_to_event(config)
    assert len(events) == 29
    first, last = events[0], events[-1]
    assert (type(first).__name__, first.address, first.data) == ("WriteRegisterValue", 1, 0x00010006)
    assert (type(last).__name__, last.address, last.data) == ("WriteRegisterValue", 0x17, 0)
    memory = [(e.address, e.data) for e in events if isinstance(e, event.WriteMemoryValue)]
    assert memory == [(256, 0), (42296, 0), (35272, 0), (35273, 0), (37280, 0), (37281, 0), (38288, 0),
                      (38289, 0), (139296, 0)]
    events[0].data = 5
    assert talvo.zephin.zephin_configuration_to_event(config)[0].data == 0x00010006


def test_validation_reports_every_violation_and_does_not_raise():
    config = configuration.ZephinConfiguration()
    config.input.weights = [[1]] * 17
    config.reservoir.weights = [[1, 0], [0, 1], [1, 1]]
    valid, report = talvo.zephin.validate_configuration(config)
    assert valid is False
    assert report == ("Active input neurons must be in [1,16]. Actual: 17\n"
                      "Reservoir neurons configured must be 3. Actual: 1\n"
                      "Reservoir weights must have dimensions [3][3]\n"
                      "Output weights must have dimensions [3][1]\n")


@pytest.mark.parametrize("value, accepted", [(255, True), (256, False), (-1, False), (2.5, False)])
def test_weight_bit_shift_takes_unsigned_bytes(value, accepted):
    config = configuration.InputConfig()
    if accepted:
        config.weight_bit_shift = value
        assert config.weight_bit_shift == value
    else:
        with pytest.raises(TypeError, match=r"could not be casted to expected type \(unsigned char\), "
                                            r"integer bounds \[0,255\]$"):
            config.weight_bit_shift = value
        assert config.weight_bit_shift == 0


def test_weights_are_lists_of_rows():
    config = configuration.ReservoirConfig()
    config.weights = [[1, -2], [3, 4]]
    assert config.weights == [[1, -2], [3, 4]]
    rows = config.weights
    rows[0][0] = 9
    assert config.weights[0][0] == 1
    with pytest.raises(ValueError, match="^Input vector dimensions are not consistent.$"):
        config.weights = [[1, 2], [3]]
    assert config.weights == [[1, -2], [3, 4]]
    state = json.loads(config.to_json())["value0"]["weights"]
    assert state == {"dimensions": {"value0": 2, "value1": 2}, "offsets": {"value0": 2, "value1": 1},
                     "values": [1, -2, 3, 4]}


def test_neuron_range_json_and_constructors():
    assert (configuration.NeuronRange().neuron_id, configuration.NeuronRange().length) == (0, 1)
    text = configuration.NeuronRange(5, 10).to_json()
    assert text == '{\n    "value0": {\n        "neuron_id": 5,\n        "length": 10\n    }\n}'
    other = configuration.NeuronRange()
    other.from_json('{"any": {"length": 10, "neuron_id": 5}}')
    assert (other.neuron_id, other.length) == (5, 10)


def test_configuration_round_trips_through_json():
    config = configuration.ZephinConfiguration()
    config.operation_mode = talvo.zephin.OperationMode.RealTime
    config.synapse2_enable = True
    neuron = configuration.ReservoirNeuron()
    neuron.alias_target = 7
    config.reservoir.neurons = [neuron]
    config.debug.monitor_neuron_spike = configuration.NeuronRange(0, 1)
    config.debug.monitors = (1, 2, 3, 4)
    copy = configuration.ZephinConfiguration()
    copy.from_json(config.to_json())
    assert copy.to_json() == config.to_json()
    assert copy.reservoir.neurons[0].alias_target == 7
    assert copy.debug.monitors == [1, 2, 3, 4]
    with pytest.raises(TypeError):
        config.operation_mode = 1


@pytest.mark.parametrize("number", [3, 9, 65535])
def test_an_operation_mode_without_a_name_is_read_back_unchanged(number):
    config = configuration.ZephinConfiguration()
    view = config.operation_mode
    config.from_json(config.to_json().replace('"operation_mode": 0', f'"operation_mode": {number}'))
    assert int(config.operation_mode) == number and int(view) == number
    assert json.loads(config.to_json())["value0"]["operation_mode"] == number
    with pytest.raises(RuntimeError) as error:
        config.from_json(config.to_json().replace(f'"operation_mode": {number}', '"operation_mode": 65536'))
    assert str(error.value) == 'JSON value 65536 of "operation_mode" is outside [0,65535]'
    assert int(config.operation_mode) == number


def test_event_records_compare_and_refuse_out_of_range_values():
    a, b = event.RegisterValue(), event.RegisterValue()
    assert a == b
    b.address = 255
    assert a != b
    with pytest.raises(TypeError, match=r"^<class 'int'> could not be casted to expected type \(unsigned char\), "
                                        r"integer bounds \[0,255\]$"):
        event.Spike().neuron_id = 256
    with pytest.raises(TypeError):
        event.Readout()
    assert json.loads(event.MembranePotential().to_json()) == {"value0": {"neuronId": 0, "value": 0}}
