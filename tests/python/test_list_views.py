"""Elements of a configuration's lists are views by position: a write through
an element changes the owner, the element is found again at every access (so
it stays valid while the list grows or shrinks), it raises IndexError once its
position is past the end, and assigning a list replaces the whole list."""

import gc

import pytest

import talvo


def zephin():
    return talvo.zephin.configuration.ZephinConfiguration()


def helvo2():
    return talvo.helvo2.Helvo2Configuration()


def helvo1():
    return talvo.helvo1.Helvo1Configuration()


def twin(family):
    module = getattr(talvo, family).configuration
    return getattr(module, "MorvicConfiguration" if family == "morvic" else "TarskConfiguration")


# Per family, a write through each list down to a field: the owner's factory,
# the path from the owner (a name, or a name and a position), the field and a
# value that differs from its default.
EDITS = [
    pytest.param(zephin, [("reservoir",), ("neurons", 0)], "threshold", 5, id="zephin-reservoir"),
    pytest.param(zephin, [("readout",), ("neurons", 0)], "threshold", -7, id="zephin-readout"),
    pytest.param(helvo2, [("chips", 0), ("cores", 1), ("neurons", 5)], "latch_so_dc", True, id="helvo2-neuron"),
    pytest.param(helvo2, [("chips", 0), ("cores", 3), ("neurons", 255), ("synapses", 63)], "tag", 100,
                 id="helvo2-synapse"),
    pytest.param(helvo1, [("chips", 0), ("cores", 0), ("neurons", 0), ("synapses", 0)], "listen_neuron_id", 7,
                 id="helvo1-synapse"),
    pytest.param(helvo1, [("chips", 3), ("cores", 2), ("neurons", 9), ("destinations", 2)], "dx", 2,
                 id="helvo1-destination"),
] + [
    pytest.param(twin(family), [("cnn_layers", 3), ("destinations", 1)], "layer", 5, id=family + "-destination")
    for family in ("tarsk", "morvic", "tarsk2", "tarsk2b")
]


def reach(owner, path):
    for step in path:
        owner = getattr(owner, step[0])
        if len(step) > 1:
            owner = owner[step[1]]
    return owner


@pytest.mark.parametrize("factory, path, field, value", EDITS)
def test_a_write_through_list_elements_changes_the_owner(factory, path, field, value):
    config = factory()
    setattr(reach(config, path), field, value)
    assert getattr(reach(config, path), field) == value
    copy = factory()
    copy.from_json(config.to_json())
    assert getattr(reach(copy, path), field) == value, "the edit is in the owner's JSON state"


# Lists that grow: the owner, the list's path, the element class and a field.
GROWABLE = [
    pytest.param(lambda: zephin().reservoir, "neurons", talvo.zephin.configuration.ReservoirNeuron, "threshold",
                 id="zephin-reservoir"),
    pytest.param(lambda: zephin().readout, "neurons", talvo.zephin.configuration.OutputNeuron, "threshold",
                 id="zephin-readout"),
    pytest.param(helvo2, "chips", talvo.helvo2.Helvo2Chip, "param_gen0_powerdown", id="helvo2-chips"),
    pytest.param(helvo1, "chips", talvo.helvo1.Helvo1Chip, "chip_id", id="helvo1-chips"),
]


def marked(cls, field, value):
    element = cls()
    setattr(element, field, value)
    return element


@pytest.mark.parametrize("factory, name, cls, field", GROWABLE)
def test_an_element_is_found_again_by_position_while_the_list_grows_and_shrinks(factory, name, cls, field):
    owner = factory()
    setattr(owner, name, [marked(cls, field, 0), marked(cls, field, 1)])
    first, second = getattr(owner, name)
    assert type(first) is cls and isinstance(second, cls)

    # Growing moves the elements: the views follow their positions.
    setattr(owner, name, [marked(cls, field, 1), marked(cls, field, 0)] + [cls() for _ in range(500)])
    assert (getattr(first, field), getattr(second, field)) == (1, 0)
    setattr(second, field, 1)
    assert getattr(getattr(owner, name)[1], field) == 1

    # Past the end: IndexError on reading and on writing, the owner unchanged.
    setattr(owner, name, [marked(cls, field, 0)])
    assert getattr(first, field) == 0
    before = owner.to_json()
    with pytest.raises(IndexError):
        getattr(second, field)
    with pytest.raises(IndexError):
        setattr(second, field, 0)
    with pytest.raises(IndexError):
        second.to_json()
    assert owner.to_json() == before

    # Back within the list, the view reaches the element now at its position.
    setattr(owner, name, [cls(), marked(cls, field, 1)])
    assert getattr(second, field) == 1


@pytest.mark.parametrize("factory, name, cls, field", GROWABLE)
def test_from_json_refills_the_list_the_views_look_at(factory, name, cls, field):
    owner = factory()
    setattr(owner, name, [cls()])
    view = getattr(owner, name)[0]
    source = factory()
    setattr(source, name, [marked(cls, field, 1), cls(), cls()])
    owner.from_json(source.to_json())
    assert getattr(view, field) == 1
    assert len(getattr(owner, name)) == 3


@pytest.mark.parametrize("factory, name, cls, field", GROWABLE)
def test_assigning_a_list_copies_its_items_in(factory, name, cls, field):
    owner = factory()
    item = marked(cls, field, 1)
    setattr(owner, name, [item, item])
    setattr(item, field, 0)
    assert [getattr(element, field) for element in getattr(owner, name)] == [1, 1]
    items = getattr(owner, name)
    items.append(cls())
    assert len(getattr(owner, name)) == 2, "changing the list read changes only that list"


@pytest.mark.parametrize("factory, name, cls, field", GROWABLE)
def test_views_given_back_to_their_own_list_are_read_where_they_now_are(factory, name, cls, field):
    owner = factory()
    setattr(owner, name, [marked(cls, field, 1), marked(cls, field, 0)])
    first, second = getattr(owner, name)
    setattr(owner, name, [second, first, first])
    assert [getattr(element, field) for element in getattr(owner, name)] == [0, 1, 1]
    # The views, now at positions holding 0 and 1, are copied in as they are now.
    setattr(owner, name, [first, second] + [cls()] * 300)
    assert [getattr(element, field) for element in getattr(owner, name)[:2]] == [0, 1]


def test_a_view_keeps_its_owner_alive():
    neuron = zephin().reservoir.neurons[0]
    chip = helvo2().chips[0]
    core = helvo1().chips[1].cores[2]
    gc.collect()
    neuron.threshold = 9
    chip.cores[1].neurons[5].latch_so_dc = True
    core.neurons[3].synapses[1].listen_neuron_id = 7
    assert (neuron.threshold, chip.cores[1].neurons[5].latch_so_dc, core.neurons[3].synapses[1].listen_neuron_id) \
        == (9, True, 7)


def test_what_is_read_through_an_element_moves_with_it():
    config = helvo1()
    core = config.chips[1].cores[2]
    synapses = core.neurons[3].synapses
    group = core.parameter_group
    config.chips = [talvo.helvo1.Helvo1Chip() for _ in range(300)]
    synapses[1].listen_neuron_id = 7
    assert config.chips[1].cores[2].neurons[3].synapses[1].listen_neuron_id == 7
    assert group.to_json() == config.chips[1].cores[2].parameter_group.to_json()
    config.chips = []
    with pytest.raises(IndexError):
        core.neurons
    with pytest.raises(IndexError):
        synapses[1].listen_neuron_id
    with pytest.raises(IndexError):
        group.to_json()


def test_a_map_entry_read_through_an_element_is_found_again_by_its_key():
    config = helvo2()
    gain = config.chips[0].cores[2].parameters["SOIF_GAIN_N"]
    gain.fine_value = 100
    assert config.chips[0].cores[2].parameters["SOIF_GAIN_N"].fine_value == 100
    config.chips = [talvo.helvo2.Helvo2Chip() for _ in range(40)]
    assert gain.fine_value != 100, "the view reads the new chip's entry"
    gain.fine_value = 7
    assert config.chips[0].cores[2].parameters["SOIF_GAIN_N"].fine_value == 7


def test_an_element_passed_to_a_function_is_read_where_it_now_is():
    config = zephin()
    config.reservoir.neurons = [talvo.zephin.configuration.ReservoirNeuron() for _ in range(2)]
    second = config.reservoir.neurons[1]
    second.threshold = 3
    config.reservoir.neurons = [talvo.zephin.configuration.ReservoirNeuron() for _ in range(600)]
    config.reservoir.neurons[1].threshold = 4
    other = zephin()
    other.readout.neurons = []
    other.reservoir.neurons = [second]
    assert other.reservoir.neurons[0].threshold == 4
    config.reservoir.neurons = []
    with pytest.raises(IndexError):
        other.reservoir.neurons = [second]
    assert other.reservoir.neurons[0].threshold == 4
    config.reservoir.neurons = [talvo.zephin.configuration.ReservoirNeuron() for _ in range(2)]
    config.reservoir.neurons[1].threshold = 6
    other.reservoir.neurons = [second, second]
    assert [neuron.threshold for neuron in other.reservoir.neurons] == [6, 6]
