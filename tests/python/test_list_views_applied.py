"""An edit made through the elements of a configuration's lists reaches the
chip: per family, edit through each list, read the edit back, apply the
configuration to a simulated board over a hub, and find the edited value in
the simulated chip's registers or memory. The expected words come from the
chips' register and memory tables."""

import re

import pytest

import talvo
from conftest import SimulatedBoardHub, wait_until


def open_tarsk(hub):
    bus, address = hub.plug("TARSK-VIEWS")
    assert hub.ask("open_dev_kit") == "done"
    assert wait_until(lambda: hasattr(hub.store, "TarskDevKit")), "the content update adds the dev kit"
    return hub.store.TarskDevKit.get_model(), bus, address


def open_morvic(hub):
    bus, address = (int(word) for word in hub.ask("plug_morvic", 7).split())
    controller = hub.store.DeviceController
    [listed] = [info for info in controller.get_unopened_devices() if info.serial_number == "MORVIC7"]
    assert controller.open_device(listed, "morvic").name == "morvic"
    assert wait_until(lambda: hasattr(hub.store, "morvic")), "the content update adds the kit"
    return hub.store.morvic.get_model(), bus, address


def open_tarsk2(hub):
    kit, bus, address = hub.open_device("T2-VIEWS", "Tarsk2DevKit", "kit")
    return kit.get_daughter_board(0).get_model(), bus, address


def open_tarsk2b(hub):
    board, bus, address = hub.open_device("T2B-VIEWS", "Tarsk2bTestboard", "board")
    return board.get_model(), bus, address


def open_zephin(hub):
    kit, bus, address = hub.open_device("ZEP-VIEWS", "ZephinDevKit", "kit")
    return kit.get_daughter_board(0).get_model(), bus, address


def tarsk_family_edits(configuration):
    """Layer 3's second destination goes to layer 5 and the sensor layer's
    second destination to layer 2, each written through list elements."""
    configuration.cnn_layers[3].destinations[1].layer = 5
    configuration.dvs_layer.destinations[1].layer = 2
    assert (configuration.cnn_layers[3].destinations[1].layer,
            configuration.dvs_layer.destinations[1].layer) == (5, 2)


def zephin_edits(configuration):
    configuration.reservoir.neurons[0].threshold = 5
    configuration.readout.neurons[0].threshold = -7
    assert (configuration.reservoir.neurons[0].threshold, configuration.readout.neurons[0].threshold) == (5, -7)


# Per family: the hub script, its node id, how a board is opened, the
# configuration, the edits, and the chip state that shows them: ("register",
# address words..., value) or ("word", chip memory address, value).
FAMILIES = [
    # Layer-core register 36 holds destination 1's layer in bits 0-3 and the
    # layer number in bits 4-7; the DVS core's register 05 holds destination
    # 0's layer in bits 0-3 and destination 1's in bits 4-7.
    pytest.param("tarsk_hub.py", 41, open_tarsk, talvo.tarsk.configuration.TarskConfiguration, tarsk_family_edits,
                 [((3, 36), 0x35), ((14, 5), 0x20)], id="tarsk"),
    pytest.param("tarsk_hub.py", 41, open_morvic, talvo.morvic.configuration.MorvicConfiguration,
                 tarsk_family_edits, [((3, 36), 0x35), ((14, 5), 0x20)], id="morvic"),
    # Neuron register 4 (type 0) holds destination 1's layer in bits 0-3 and
    # the layer number in bits 4-7; sensor-layer register 5 holds destination
    # 1's layer in bits 7-4 and destination 0's in bits 3-0.
    pytest.param("tarsk2_hub.py", 31, open_tarsk2, talvo.tarsk2.configuration.TarskConfiguration,
                 tarsk_family_edits, [((3, 0, 4), 0x35), ((15, 0, 5), 0x20)], id="tarsk2"),
    pytest.param("tarsk2b_hub.py", 21, open_tarsk2b, talvo.tarsk2b.configuration.TarskConfiguration,
                 tarsk_family_edits, [((3, 0, 4), 0x35), ((15, 0, 5), 0x20)], id="tarsk2b"),
    # The threshold memory starts at 38288 and is indexed by chip neuron:
    # reservoir neuron i at i, readout neuron k after the R reservoir neurons
    # (R = 1 by default); thresholds are sign-extended to 32 bits.
    pytest.param("zephin_hub.py", 51, open_zephin, talvo.zephin.configuration.ZephinConfiguration, zephin_edits,
                 [(("word", 38288), 5), (("word", 38289), 0xFFFFFFF9)], id="zephin"),
]


def chip_value(hub, bus, address, where):
    if where[0] == "word":
        return int(hub.ask("word", bus, address, where[1]))
    return int(hub.ask("register", bus, address, *where))


@pytest.mark.timeout(90)
@pytest.mark.parametrize("script, node_id, open_model, configuration_class, edit, expected", FAMILIES)
def test_an_edit_through_list_elements_reaches_the_chip(sim_bus, request, script, node_id, open_model,
                                                        configuration_class, edit, expected):
    hub = SimulatedBoardHub(script, node_id, "views_" + re.sub(r"\W", "_", request.node.name))
    try:
        model, bus, address = open_model(hub)
        configuration = configuration_class()
        edit(configuration)
        model.apply_configuration(configuration)
        for where, value in expected:
            seen = []
            assert wait_until(lambda: seen.append(chip_value(hub, bus, address, where)) or seen[-1] == value,
                              timeout=20), (where, seen[-1:], value)
    finally:
        closed = hub.close()
    assert closed == 0
