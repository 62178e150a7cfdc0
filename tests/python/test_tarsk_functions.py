"""The free functions of the tarsk and morvic families and the classes their
binders bring along, in the installed module."""

import pytest
from hypothesis import given, settings, strategies as st

import talvo

FAMILIES = [
    (talvo.tarsk, talvo.tarsk.configuration.TarskConfiguration, talvo.tarsk_encode_input_interface_event,
     talvo.tarsk.event.tarsk_config_to_event),
    (talvo.morvic, talvo.morvic.configuration.MorvicConfiguration, talvo.morvic_encode_input_interface_event,
     talvo.morvic.event.morvic_config_to_event),
]
IDS = ["tarsk", "morvic"]


@pytest.mark.parametrize("family, configuration, encode, translate", FAMILIES, ids=IDS)
def test_a_default_configuration_is_valid_and_translates_to_337_writes(family, configuration, encode, translate):
    assert family.validate_configuration(configuration()) == (True, "")
    events = translate(configuration())
    assert len(events) == 337
    first, last = events[0], events[-1]
    assert isinstance(first, family.event.WriteRegisterValue)
    assert (first.layer, first.index, first.data) == (0, 0, 0)
    assert (last.layer, last.index, last.data) == (14, 11, 0)


@pytest.mark.parametrize("family, configuration, encode, translate", FAMILIES, ids=IDS)
def test_stride_3_reports_the_value_set_first_and_the_layer_last(family, configuration, encode, translate):
    config = configuration()
    config.cnn_layers[0].dimensions = {"stride": {"x": 3}}
    valid, report = family.validate_configuration(config)
    assert valid is False
    assert report == ("Stride x must be in {1, 2, 4, 8}. Actual: 3\n"
                      "Layer[0] is configured incorrectly ^^^^^^\n")


def test_each_family_validates_only_its_own_configuration():
    with pytest.raises(TypeError):
        talvo.morvic.validate_configuration(talvo.tarsk.configuration.TarskConfiguration())
    with pytest.raises(TypeError):
        talvo.tarsk.validate_configuration(talvo.morvic.configuration.MorvicConfiguration())


def test_the_functions_live_where_their_names_put_them():
    assert hasattr(talvo, "tarsk_encode_input_interface_event")
    assert not hasattr(talvo.tarsk, "tarsk_encode_input_interface_event")
    assert hasattr(talvo.tarsk.event, "tarsk_config_to_event")
    assert hasattr(talvo.tarsk.event, "decode_input_event")
    assert hasattr(talvo.morvic.event, "decode_output_event")


def test_a_monitor_word_decodes_and_only_morvic_shows_the_chip_time():
    word = 0x000003E80D2BFFFE  # kind 13, chip time 1000
    morvic_value = talvo.morvic.event.decode_output_event(word)
    tarsk_value = talvo.tarsk.event.decode_output_event(word)
    assert isinstance(morvic_value, talvo.morvic.event.NeuronValue)
    assert isinstance(tarsk_value, talvo.tarsk.event.NeuronValue)
    assert (morvic_value.monitor_tag, morvic_value.kill, morvic_value.neuron_state) == (21, True, -2)
    assert morvic_value.timestamp == 1000
    assert (tarsk_value.monitor_tag, tarsk_value.kill, tarsk_value.neuron_state) == (21, True, -2)
    assert not hasattr(tarsk_value, "timestamp")


def test_input_words_both_ways():
    event = talvo.tarsk.event
    reset = event.decode_input_event(0x1C000004000, True)
    assert isinstance(reset, event.ResetSensorPixel)
    assert talvo.tarsk_encode_input_interface_event(reset) == 0x1C000004000
    spike = event.decode_input_event(0x38000014389, True)
    assert isinstance(spike, event.Spike)
    assert (spike.layer, spike.feature, spike.y, spike.x, spike.timestamp) == (0, 5, 7, 9, 1024)
    router = event.decode_input_event(0x38000014389, False)
    assert isinstance(router, event.RouterEvent)
    assert talvo.tarsk_encode_input_interface_event(event.ReadProbe()) == 0


def test_a_value_wider_than_its_field_is_refused():
    weight = talvo.tarsk.event.WriteWeightValue()
    weight.address = 1 << 21
    with pytest.raises(ValueError, match="^WriteWeightValue address 2097152 does not fit in the 21 bits"):
        talvo.tarsk_encode_input_interface_event(weight)


def test_a_ragged_weight_list_is_refused_and_the_old_weights_kept():
    layer = talvo.tarsk.configuration.TarskConfiguration().cnn_layers[0]
    layer.weights = [[[[1, 2], [3, 4]]]]
    with pytest.raises(ValueError, match="^Input vector dimensions are not consistent.$"):
        layer.weights = [[[[1, 2], [3]]]]
    assert layer.weights == [[[[1, 2], [3, 4]]]]


def test_probe_point_names():
    configuration = talvo.tarsk.configuration
    assert configuration.DebugConfig().router1 == configuration.ProbePointRouter1.C2ToC0
    assert configuration.ProbePointRouter3(12) == configuration.ProbePointRouter3.DVSToReadout


def test_a_kill_mask_smaller_than_its_values_raises_index_error():
    config = talvo.tarsk.configuration.TarskConfiguration()
    config.cnn_layers[4].biases = [1, 2]
    with pytest.raises(IndexError):
        talvo.tarsk.event.tarsk_config_to_event(config)


@settings(max_examples=200, deadline=None)
@given(layer=st.integers(0, 15), feature=st.integers(0, 1023), y=st.integers(0, 127), x=st.integers(0, 127))
def test_router_events_encode_and_decode_back(layer, feature, y, x):
    event = talvo.tarsk.event
    router = event.RouterEvent()
    router.layer, router.feature, router.y, router.x = layer, feature, y, x
    decoded = event.decode_input_event(talvo.tarsk_encode_input_interface_event(router), False)
    assert isinstance(decoded, event.RouterEvent)
    assert (decoded.layer, decoded.feature, decoded.y, decoded.x) == (layer, feature, y, x)
