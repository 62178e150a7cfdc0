"""The tarsk2b module functions and the classes their binders bring along."""

import pytest

import talvo

event = talvo.tarsk2b.event


def test_encode_of_nothing_is_nothing_and_words_decode_to_a_router_event():
    assert event.encode_input_interface_events([]) == []
    [decoded] = event.decode_input_interface_events([0x40300, 0x20805, 0xE5800, 0x184, 0xE4000])
    assert isinstance(decoded, event.RouterEvent)
    assert (decoded.layer, decoded.feature, decoded.y, decoded.x) == (2, 5, 3, 4)
    assert event.encode_input_interface_events([decoded]) == [0x40300, 0x20805, 0xE5800, 0x184, 0xE4000]


def test_a_bad_word_stream_raises_the_decoders_message():
    with pytest.raises(RuntimeError, match="^Expected top level command in raw event stream\n$"):
        event.decode_input_interface_events([0x20000])


def test_decode_output_event_gives_the_record_of_the_entry():
    spike = event.decode_output_event(0x0000006400C051C9)
    assert isinstance(spike, event.Spike)
    assert (spike.layer, spike.feature, spike.y, spike.x, spike.timestamp) == (3, 5, 7, 9, 100)


def test_assemble_request_to_match_events_returns_the_flag_and_the_requests():
    switch_on = event.WriteRegisterValue()
    switch_on.layer, switch_on.index, switch_on.data = 12, 14, 0x40
    read = event.ReadRegisterValue()
    flag, pending = event.assemble_request_to_match_events(False, [switch_on, read])
    assert flag is True
    assert [type(p) for p in pending] == [event.WriteRegisterValue, event.ReadRegisterValue]


def test_validate_configuration_returns_a_pair_and_the_model_has_no_local_class():
    assert talvo.tarsk2b.validate_configuration(talvo.tarsk2b.configuration.TarskConfiguration()) == (True, "")
    assert not hasattr(talvo.tarsk2b, "Tarsk2bModel")


def test_the_translation_does_not_validate_and_a_zero_dimension_gives_no_writes():
    config = talvo.tarsk2b.configuration.TarskConfiguration()
    config.cnn_layers[0].dimensions = {"stride": {"x": 3}, "padding": {"x": 5}}
    config.cnn_layers[2].weights = [[]]
    assert talvo.tarsk2b.validate_configuration(config)[0] is False
    events = event.tarsk_configuration_to_event(config)
    assert len(events) == 327
    first = events[0]
    assert isinstance(first, event.WriteRegisterValue)
    assert (first.layer, first.type, first.index, first.data) == (0, 2, 0, 0x05)
    # Layer 2's register writes are followed by its bias and neuron state only.
    assert [type(e) for e in events[2 * 32 + 29:2 * 32 + 31]] == [event.WriteBiasValue, event.WriteNeuronValue]


@pytest.mark.parametrize("values, mask", [
    ("weights", "weights_kill_bit"),
    ("biases", "biases_kill_bit"),
    ("neurons_initial_value", "neurons_value_kill_bit"),
])
def test_a_kill_mask_smaller_than_its_values_raises_index_error(values, mask):
    config = talvo.tarsk2b.configuration.TarskConfiguration()
    nested = {"weights": [[[[1]]], [[[2]]]], "biases": [1, 2], "neurons_initial_value": [[[1]], [[2]]]}
    setattr(config.cnn_layers[4], values, nested[values])
    with pytest.raises(IndexError):
        event.tarsk_configuration_to_event(config)
