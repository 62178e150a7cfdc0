"""Every board kind on the USB bus, unplugged and opened again over and over
in one hub, keeps nothing of the boards that went: once a board opened
directly replaces the gone one under its name, or the gone one of the
device list is closed and the new one opened, the simulated devices that
exist are those plugged in. A board that went and stayed held (its
interface, its stream, its model with the configuration they wrote) would
keep its simulated device, and the hub would grow with every reopen. The
hub is tests/python/gone_board_hub.py."""

import re

import pytest

from conftest import SimulatedBoardHub, wait_until, write_bitfile

HUB_ID = 81


@pytest.fixture
def kinds_hub(sim_bus, request):
    hub = SimulatedBoardHub("gone_board_hub.py", HUB_ID, "kinds_" + re.sub(r"\W", "_", request.node.name))
    yield hub
    assert hub.close() == 0


def element_id(hub, name):
    return getattr(hub.store, name).get_store_reference().obj_id if hasattr(hub.store, name) else None


def appeared(hub, name, before):
    assert wait_until(lambda: element_id(hub, name) not in (None, before)), "the content update brings it"
    return getattr(hub.store, name)


def direct(name, plug, open_board, use=None):
    """A board the hub opens directly; opening it again replaces the gone one."""
    def cycle(hub, gone, tmp_path):
        before = element_id(hub, name)
        bus, address = (int(word) for word in plug(hub).split())
        assert open_board(hub, bus, address) == "done"
        board = appeared(hub, name, before)
        if use:
            use(board, tmp_path)
        return board, bus, address
    return cycle


def listed(kind, serial, use=None):
    """A board of the device list: the gone one is closed, the new one opened."""
    def cycle(hub, gone, tmp_path):
        controller = hub.store.DeviceController
        before = element_id(hub, "board")
        if gone:
            controller.close_device("board")
        bus, address = (int(word) for word in hub.ask("plug", kind, serial).split())
        assert wait_until(lambda: any(info.serial_number == serial for info in controller.get_unopened_devices()))
        [info] = [info for info in controller.get_unopened_devices() if info.serial_number == serial]
        assert controller.open_device(info, "board").name == "board"
        board = appeared(hub, "board", before)
        if use:
            use(board, tmp_path)
        return board, bus, address
    return cycle


def helvo2(board_kind, chips):
    def use(board, tmp_path):
        assert board.configure_opal_kelly(write_bitfile(tmp_path)) is True
        model = board.get_model()
        assert model.set_config(model.get_config()) is True

    return direct("Helvo2DevBoard" if board_kind == "dev" else "Helvo2Stack",
                  lambda hub: hub.ask("plug_helvo2", board_kind),
                  lambda hub, bus, address: hub.ask("open_helvo2", board_kind, bus, address, *chips), use)


def configured(model_of, configuration):
    def use(board, tmp_path):
        model_of(board).get_model().apply_configuration(configuration())
    return use


def load_test_board(board, tmp_path):
    assert board.configure(write_bitfile(tmp_path), True) is True


KINDS = [
    pytest.param(helvo2("dev", ()), id="Helvo2DevBoard"),
    pytest.param(helvo2("stack", (2,)), id="Helvo2Stack-2chips"),
    pytest.param(direct("TarskTestBoard", lambda hub: hub.ask("plug", "tarsk_testboard", "TB-K"),
                        lambda hub, bus, address: hub.ask("open_testboard", bus, address), load_test_board),
                 id="TarskTestBoard"),
    pytest.param(direct("TarskDevKit", lambda hub: hub.ask("plug", "tarsk_devkit", "TK-K"),
                        lambda hub, bus, address: hub.ask("open_dev_kit")), id="TarskDevKit"),
    pytest.param(listed("tarsk2b_testboard", "T2B-K"), id="Tarsk2bTestboard"),
    pytest.param(listed("tarsk2_devkit", "T2-K"), id="Tarsk2DevKit"),
    pytest.param(listed("morvic_devkit", "MV-K"), id="MorvicDevKit"),
    pytest.param(listed("dvs128_testboard", "DVS-K"), id="Dvs128Testboard"),
    pytest.param(listed("zephin_devkit", "ZEP-K"), id="ZephinDevKit"),
]


@pytest.mark.timeout(150)
@pytest.mark.parametrize("cycle", KINDS)
def test_a_board_opened_again_and_again_keeps_nothing_of_the_gone_ones(kinds_hub, tmp_path, cycle):
    hub = kinds_hub
    board, bus, address = cycle(hub, False, tmp_path)
    assert hub.ask("devices") == "1"
    for _ in range(3):
        assert hub.ask("unplug", bus, address) == "done"
        assert hub.ask("devices") == "1", "the hub holds the gone board while it is stored"
        board, bus, address = cycle(hub, True, tmp_path)
        assert hub.ask("devices") == "1", "nothing of the gone board is left"
