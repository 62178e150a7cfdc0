"""The local Python classes of the helvo1 records: defaults, constructors,
methods, JSON state, and the graph-node classes over helvo1 events."""

import pytest

import talvo

h = talvo.helvo1


def test_the_family_submodule_holds_its_thirteen_classes():
    names = {"Helvo1Configuration", "Helvo1Chip", "Helvo1Core", "Helvo1Neuron", "Helvo1Synapse", "Helvo1Destination",
             "Helvo1ParameterGroup", "Helvo1Parameter", "FpgaSpikeEvent", "Helvo1SynType", "Helvo1Event", "Spike",
             "TimestampWrapEvent"}
    assert names <= set(dir(h))
    assert not hasattr(h, "Helvo1Model")
    assert hasattr(talvo, "BufferSinkNode_helvo1_helvo1_event")
    assert hasattr(talvo.graph.nodes, "Helvo1NeuronSelect_helvo1_helvo1_event")


def test_a_default_configuration_numbers_its_tree():
    config = h.Helvo1Configuration()
    assert [chip.chip_id for chip in config.chips] == [0, 1, 2, 3]
    core = config.chips[3].cores[2]
    assert (core.chip_id, core.core_id, core.neurons[7].neuron_id) == (3, 2, 7)
    d = core.neurons[7].destinations[0]
    assert (d.target_chip_id, d.in_use, d.virtual_core_id, d.core_mask, d.sx, d.sy, d.dx, d.dy) == \
        (16, True, 2, 0, 1, 0, 1, 1)
    assert core.neurons[7].synapses[0].syn_type == h.Helvo1SynType.NMDA
    group = core.parameter_group
    assert (group.get_chip_id(), group.get_core_id()) == (3, 2)
    assert len(group.param_map) == 25
    assert group.get_linear_parameter("IF_TAU1_N") == 29.0
    assert group.get_linear_parameter("IF_DC_P") == 37647060.0
    with pytest.raises(ValueError, match="^there is no parameter name called NOPE$"):
        group.get_parameter_by_name("NOPE")


def test_a_parameter_takes_its_type_from_its_name_and_refuses_unknown_names():
    assert h.Helvo1Parameter("IF_THR_N", 3, 120).type == "N"
    assert h.Helvo1Parameter().param_name == "PULSE_PWLK_P"
    with pytest.raises(RuntimeError) as error:
        h.Helvo1Parameter("if_thr_n", 3, 120)
    assert str(error.value) == "Invalid parameter name\uff01"


def test_json_state_of_a_stimulus_and_a_neuron():
    stimulus = h.FpgaSpikeEvent(15, 300, 2, 1000)
    assert stimulus.to_json() == ('{\n    "value0": {\n        "coreMask": 15,\n        "neuronId": 300,\n'
                                  '        "targetChip": 2,\n        "isi": 1000\n    }\n}')
    neuron = h.Helvo1Neuron()
    neuron.synapses[5].listen_neuron_id = 77
    neuron.synapses[5].syn_type = h.Helvo1SynType.GABA_A
    other = h.Helvo1Neuron()
    other.from_json(neuron.to_json())
    assert other.synapses[5].listen_neuron_id == 77
    assert other.synapses[5].syn_type == h.Helvo1SynType.GABA_A
    assert '"synType": 1,' in neuron.to_json()
