"""Values that the hardware's words and the nodes cannot carry are refused
with an error that names them, instead of reaching the chip as other values,
and a refused value costs no other data."""

import pytest

import talvo
from test_helvo1_board import OPENING_WRITES, helvo1_hub, open_board  # noqa: F401  (the fixture)

nodes = talvo.graph.nodes


@pytest.mark.parametrize("first, second, shown", [
    (0.0, 2.0, "first = 0, second = 2"),
    (2.0, -1.0, "first = 2, second = -1"),
    (float("nan"), 1.0, "first = nan, second = 1"),
    (1.0, float("inf"), "first = 1, second = inf"),
])
def test_rescale_refuses_coefficients_that_are_zero_negative_or_not_finite(first, second, shown):
    rescale = nodes.DvsEventRescale()
    with pytest.raises(ValueError) as error:
        rescale.set_rescaling_coefficients(first, second)
    assert str(error.value) == f"Rescaling coefficients must be finite and above 0 ({shown})"


def zephin_spike(neuron, timestamp):
    spike = talvo.zephin.event.Spike()
    spike.neuron_id, spike.timestamp = neuron, timestamp
    return spike


def test_zephin_state_sink_refuses_a_spike_once_and_keeps_the_rest_of_its_batch():
    config = talvo.zephin.configuration.ZephinConfiguration()
    config.readout.neurons = [talvo.zephin.configuration.OutputNeuron(),
                              talvo.zephin.configuration.OutputNeuron()]
    config.readout.weights = [[0, 0]]
    sink = talvo.zephin.NeuronStateSinkNode()
    sink.set_configuration(config)
    assert sink.get_output_spike() == [[], []]
    source = talvo.BasicSourceNode_zephin_event_output_event()
    assert source.add_destination(sink.get_input_channel())
    # The spike of neuron 9 opens no time step: the spike of neuron 1 at 5
    # after it counts into the step that the spike at 5 opened.
    source.write([zephin_spike(0, 5), zephin_spike(9, 6), zephin_spike(1, 5)])
    with pytest.raises(IndexError, match="^Spike of readout neuron 9 outside the 2 readout neurons configured.$"):
        sink.get_output_spike()
    assert sink.get_output_spike() == [[1], [1]]


@pytest.mark.timeout(120)
def test_helvo1_values_beyond_their_fields_are_refused_naming_them_and_write_nothing(helvo1_hub):  # noqa: F811
    hub = helvo1_hub
    model = open_board(hub, "H1-0044")
    assert hub.json("writes", "H1-0044") == OPENING_WRITES

    with pytest.raises(RuntimeError, match="^Helvo1Parameter IF_DC_P coarseValue 8 is outside 0 to 7$"):
        model.update_single_parameter(talvo.helvo1.Helvo1Parameter("IF_DC_P", 8, 30), 1, 2)

    config = talvo.helvo1.Helvo1Configuration()
    chips = config.chips
    chips[0].cores[0].neurons[0].synapses[0].listen_neuron_id = 999
    config.chips = chips
    with pytest.raises(RuntimeError, match=r"^Helvo1Synapse listenNeuronId 999 at "
                                           r"chips\[0\]\.cores\[0\]\.neurons\[0\]\.synapses\[0\] is outside 0 to 255$"):
        model.apply_configuration(config)

    config = talvo.helvo1.Helvo1Configuration()
    chips = config.chips
    group = chips[2].cores[1].parameter_group
    parameters = group.param_map
    parameters["IF_THR_N"] = talvo.helvo1.Helvo1Parameter("IF_THR_N", 9, 120)
    group.param_map = parameters
    chips[2].cores[1].parameter_group = group
    config.chips = chips
    with pytest.raises(RuntimeError, match=r"^Helvo1Parameter IF_THR_N coarseValue 9 at "
                                           r"chips\[2\]\.cores\[1\]\.parameterGroup is outside 0 to 7$"):
        model.apply_configuration_by_chip(config, 2)

    spike_gen = model.get_fpga_spike_gen()
    Stimulus = talvo.helvo1.FpgaSpikeEvent
    for stimulus, text in [(Stimulus(16, 0, 0, 0), "coreMask 16 does not fit in the 4 bits"),
                           (Stimulus(0, 1024, 0, 0), "neuronId 1024 does not fit in the 10 bits"),
                           (Stimulus(0, 0, 4, 0), "targetChip 4 does not fit in the 2 bits")]:
        with pytest.raises(RuntimeError, match=f"^FpgaSpikeEvent {text} of its stimulus word$"):
            spike_gen.preload_stimulus([Stimulus(1, 5, 0, 0), stimulus])

    assert hub.json("writes", "H1-0044") == OPENING_WRITES
    assert hub.json("words", "H1-0044") == []
    assert hub.json("fpga", "H1-0044") == {}
    assert model.get_configuration().to_json() == talvo.helvo1.Helvo1Configuration().to_json()
    hub.store.DeviceController.close_device("board")
