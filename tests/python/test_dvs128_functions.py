"""The dvs128 family in Python: its module functions, record classes,
configuration classes and graph-node classes, without a board."""

import json

import pytest

import talvo

E = talvo.dvs128.event
C = talvo.dvs128.configuration


def make(cls, **fields):
    record = cls()
    for name, value in fields.items():
        setattr(record, name, value)
    return record


def test_the_functions_and_classes_are_where_they_belong():
    assert {"encode_input_interface_event", "decode_input_event", "decode_dvs_event", "decode_filter_value_event",
            "decode_register_value_event"} <= set(dir(E))
    for name in ("WriteRegisterValue", "ReadRegisterValue", "KillSensorPixel", "ResetSensorPixel",
                 "WriteFilterValue", "ReadFilterValue", "DvsEvent", "FilterValueCurrent", "FilterValuePrevious",
                 "RegisterValue", "InputEvent", "OutputEvent"):
        assert isinstance(getattr(E, name), type)
    assert callable(talvo.dvs128.validate_configuration)
    assert callable(talvo.dvs128_configuration_to_event)
    assert callable(talvo.dvs128_encode_input_interface_event)
    for name in ("BufferSinkNode_dvs128_event_output_event", "EventCounterSink_dvs128_event_output_event",
                 "EventCounterSink_dvs128_event_input_event"):
        assert isinstance(getattr(talvo, name), type)
    assert isinstance(talvo.graph.nodes.EventTypeFilter_dvs128_event_output_event, type)
    assert isinstance(talvo.graph.nodes.MemberSelect_dvs128_event_output_event, type)


@pytest.mark.parametrize("event, word", [
    (make(E.WriteRegisterValue, index=21, data=147), 0x150093),
    (make(E.ReadRegisterValue, index=33), 0x21),
    (make(E.KillSensorPixel, y=5, x=3), 0x20000000283),
    (make(E.ResetSensorPixel, y=5, x=3), 0x20000004283),
    (make(E.WriteFilterValue, counter_data=1000, y=2, x=1), 0x30201F40101),
    (make(E.ReadFilterValue, y=2, x=1), 0x30000000101),
    (make(E.WriteRegisterValue, index=63, data=255), 0x3F00FF),
])
def test_input_events_encode_to_their_words(event, word):
    assert E.encode_input_interface_event(event) == word
    assert talvo.dvs128_encode_input_interface_event(event) == word


@pytest.mark.parametrize("event, text", [
    (make(E.WriteRegisterValue, index=64, data=0),
     "WriteRegisterValue index 64 does not fit in the 6 bits of its input word"),
    (make(E.WriteRegisterValue, index=0, data=0x1234),
     "WriteRegisterValue data 4660 does not fit in the 8 bits of its input word"),
    (make(E.KillSensorPixel, y=0, x=200), "KillSensorPixel x 200 does not fit in the 7 bits of its input word"),
])
def test_fields_wider_than_their_place_are_refused(event, text):
    for encode in (E.encode_input_interface_event, talvo.dvs128_encode_input_interface_event):
        with pytest.raises(ValueError) as error:
            encode(event)
        assert str(error.value) == text


@pytest.mark.parametrize("event", [
    make(E.KillSensorPixel, y=127, x=0), make(E.ResetSensorPixel, y=5, x=3),
    make(E.WriteFilterValue, counter_data=65535, y=2, x=1), make(E.ReadFilterValue, y=0, x=127),
])
def test_pixel_and_filter_words_decode_to_their_events(event):
    decoded = E.decode_input_event(E.encode_input_interface_event(event))
    assert type(decoded) is type(event) and decoded == event


@pytest.mark.parametrize("event", [make(E.WriteRegisterValue, index=1, data=2), make(E.ReadRegisterValue, index=3)])
def test_register_words_do_not_decode(event):
    with pytest.raises(RuntimeError, match="^unknown input event head$"):
        E.decode_input_event(E.encode_input_interface_event(event))


def test_output_words_decode_to_their_records():
    dvs = E.decode_dvs_event(0x1E2400D00721B)
    assert (type(dvs), dvs.layer, dvs.p, dvs.y, dvs.x, dvs.timestamp) == (E.DvsEvent, 13, True, 100, 27, 123456)
    previous = E.decode_filter_value_event(0x1C080960488)
    assert (type(previous), previous.counter_data, previous.y, previous.x) == (E.FilterValuePrevious, 300, 9, 8)
    register = E.decode_register_value_event(0x150093)
    assert (type(register), register.index, register.data) == (E.RegisterValue, 21, 147)
    with pytest.raises(RuntimeError, match="^event is not filter value$"):
        E.decode_filter_value_event(0x3C000000000)
    assert E.decode_dvs_event(0) == E.DvsEvent()


@pytest.mark.parametrize("word", [-1, 2 ** 64, 1.0])
def test_words_outside_64_bits_are_refused(word):
    with pytest.raises(TypeError):
        E.decode_dvs_event(word)


def test_record_text_equality_and_json():
    dvs = make(E.DvsEvent, layer=0, p=True, y=5, x=7, timestamp=42)
    assert str(dvs) == "DvsEvent event layer 0, p 1, y 5, x 7, timestamp 42"
    assert str(E.DvsEvent()) == "DvsEvent event layer 0, p 0, y 0, x 0, timestamp 0"
    assert str(make(E.WriteFilterValue, counter_data=9, y=1, x=2)) == \
        "WriteFilterValue event counterData 9, y 1, x 2"
    assert json.loads(dvs.to_json()) == {"value0": {"layer": 0, "p": True, "y": 5, "x": 7, "timestamp": 42}}
    copy = E.DvsEvent()
    copy.from_json(dvs.to_json())
    assert copy == dvs
    with pytest.raises(TypeError):
        dvs == make(E.RegisterValue)  # noqa: B015
    with pytest.raises(TypeError):
        hash(dvs)


@pytest.mark.parametrize("field, value, text", [
    ("x", 256, "<class 'int'> could not be casted to expected type (unsigned char), integer bounds [0,255]"),
    ("x", -1, "<class 'int'> could not be casted to expected type (unsigned char), integer bounds [0,255]"),
    ("timestamp", 2 ** 32,
     "<class 'int'> could not be casted to expected type (unsigned int), integer bounds [0,4294967295]"),
    ("p", "yes", "<class 'str'> could not be casted to expected type (bool), integer bounds [0,1]"),
])
def test_values_outside_a_field_are_refused(field, value, text):
    dvs = E.DvsEvent()
    with pytest.raises(TypeError) as error:
        setattr(dvs, field, value)
    assert str(error.value) == text
    assert dvs == E.DvsEvent()


def test_a_configuration_validates_and_translates():
    config = C.Dvs128Configuration()
    assert talvo.dvs128.validate_configuration(config) == (True, "")
    writes = talvo.dvs128_configuration_to_event(config)
    assert all(type(w) is E.WriteRegisterValue for w in writes)
    assert [w.index for w in writes] == [0, 1, *range(16, 29), *range(32, 37)]
    config.dvs_layer.origin.x = 200
    with pytest.raises(ValueError) as error:
        talvo.dvs128_configuration_to_event(config)
    assert str(error.value) == "DvsLayerConfig origin.x 200 does not fit in the 7 bits of register 17"
    config.dvs_layer.origin.x = 0
    config.dvs_layer.pooling.x = 3
    assert talvo.dvs128.validate_configuration(config) == (
        False, "Pooling x must be in {1, 2, 4}. Actual: 3\nDVS Layer is configured incorrectly.\n")


def test_configuration_members_are_views_and_fill_from_dictionaries():
    config = C.Dvs128Configuration()
    config.factory_config.dvs.current_out1 = 7
    assert json.loads(config.to_json())["value0"]["factoryConfig"]["dvs"]["currentOut1"] == 7
    assert list(json.loads(config.to_json())["value0"]) == ["dvsLayer", "factoryConfig", "debugConfig",
                                                           "dvsFilter"]
    config.dvs_layer = {"destination": 3, "no_such_member": 1, "pooling": {"x": 2}}
    assert (config.dvs_layer.destination, config.dvs_layer.pooling.x, config.dvs_layer.pooling.y) == (3, 2, 1)
    with pytest.raises(TypeError) as error:
        config.dvs_filter.threashold = 65536
    assert str(error.value) == \
        "<class 'int'> could not be casted to expected type (unsigned short), integer bounds [0,65535]"
    with pytest.raises(TypeError) as error:
        config.factory_config.filter = C.DvsDebugConfig()
    assert "could not be casted to expected type (dvs128::configuration::DvsFilterFactoryConfig)" in str(error.value)


def test_type_filter_lists_its_types_and_reports_its_choice():
    node = talvo.graph.nodes.EventTypeFilter_dvs128_event_output_event()
    assert node.get_available_types() == ["dvs128::event::OutputEvent", "dvs128::event::DvsEvent",
                                          "dvs128::event::FilterValueCurrent", "dvs128::event::FilterValuePrevious",
                                          "dvs128::event::RegisterValue"]
    assert node.get_desired_type() == ""
    with pytest.raises(RuntimeError, match='^The desired type: "DvsEvent" is unknown!$'):
        node.set_desired_type("DvsEvent")
    node.set_desired_type("dvs128::event::FilterValuePrevious")
    assert node.get_desired_type() == "dvs128::event::FilterValuePrevious"
    # The whole variant reads back as no single type.
    node.set_desired_type("dvs128::event::OutputEvent")
    assert node.get_desired_type() == ""


def test_graph_nodes_refuse_channels_of_other_batches():
    select = talvo.graph.nodes.MemberSelect_dvs128_event_output_event()
    select.set_white_list([5], "x")
    select.reset()
    counter = talvo.EventCounterSink_dvs128_event_input_event()
    buffer = talvo.BufferSinkNode_dvs128_event_output_event()
    assert select.add_destination(counter.get_input_channel()) is False
    assert select.add_destination(buffer.get_input_channel()) is True
    assert counter.get_count() == 0
    assert buffer.get_events() == []
