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
