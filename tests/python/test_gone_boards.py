"""Every read of a board that went away mid-stream fails with an error naming
the board, once what arrived before is read, instead of answering an empty
list for ever: one hub with simulated boards of each family, each board
unplugged while it streams."""

import re

import pytest

from conftest import SimulatedBoardHub, wait_until


@pytest.fixture
def gone_board_hub(sim_bus, request):
    hub = SimulatedBoardHub("gone_board_hub.py", 51, "gone_" + re.sub(r"\W", "_", request.node.name))
    yield hub
    assert hub.close() == 0


def open_listed(hub, kind, serial):
    """Plugs an FX3 board and opens it through the hub's device controller."""
    bus, address = (int(word) for word in hub.ask("plug", kind, serial).split())
    controller = hub.store.DeviceController
    [listed] = [info for info in controller.get_unopened_devices() if info.serial_number == serial]
    assert controller.open_device(listed, "board").name == "board"
    assert wait_until(lambda: hasattr(hub.store, "board")), "the content update adds the board"
    return hub.store.board, bus, address


def open_tarsk_dev_kit(hub, kind, serial):
    bus, address = (int(word) for word in hub.ask("plug", kind, serial).split())
    assert hub.ask("open_dev_kit") == "done"
    assert wait_until(lambda: hasattr(hub.store, "TarskDevKit")), "the content update adds the dev kit"
    return hub.store.TarskDevKit, bus, address


def open_tarsk_test_board(hub, kind, serial, tmp_path):
    bus, address = (int(word) for word in hub.ask("plug", kind, serial).split())
    assert hub.ask("open_testboard", bus, address) == "done"
    assert wait_until(lambda: hasattr(hub.store, "TarskTestBoard")), "the content update adds the test board"
    board = hub.store.TarskTestBoard
    bitfile = tmp_path / "design.bit"
    bitfile.write_bytes(bytes([0x41, 0xFF, 0x01, 0x02]))
    assert board.configure(str(bitfile), True) is True
    return board, bus, address


# The plug function's suffix, how the board is opened, the name its errors
# give, and each read: (what it is, how to call it on the board's proxy).
BOARDS = [
    ("tarsk_devkit", open_tarsk_dev_kit, "TarskDevKit", [
        ("model read", lambda kit: kit.get_model().read()),
        ("module read", lambda kit: kit.get_io_module().read()),
    ]),
    ("morvic_devkit", open_listed, "MorvicDevKit", [
        ("read_measurements", lambda kit: kit.read_measurements()),
        ("model read", lambda kit: kit.get_model().read()),
        ("module read", lambda kit: kit.get_io_module().read()),
    ]),
    ("tarsk_testboard", open_tarsk_test_board, "TarskTestBoard", [
        ("read", lambda board: board.read()),
    ]),
    ("tarsk2_devkit", open_listed, "Tarsk2DevKit", [
        ("read_power", lambda kit: kit.get_daughter_board(0).read_power()),
        ("model read", lambda kit: kit.get_daughter_board(0).get_model().read()),
        ("module read", lambda kit: kit.get_daughter_board(0).get_io_module().read()),
    ]),
    ("zephin_devkit", open_listed, "ZephinDevKit", [
        ("read_power", lambda kit: kit.get_daughter_board(0).read_power()),
        ("module read", lambda kit: kit.get_daughter_board(0).get_io_module().read()),
    ]),
    ("tarsk2b_testboard", open_listed, "Tarsk2bTestboard", [
        ("model read", lambda board: board.get_model().read()),
        ("module read", lambda board: board.get_io_module().read()),
    ]),
    ("dvs128_testboard", open_listed, "Dvs128Testboard", [
        ("model read", lambda board: board.get_model().read()),
        ("module read", lambda board: board.get_io_module().read()),
    ]),
]

CASES = [pytest.param(kind, opener, name, what, read, id=f"{name}-{what}")
         for kind, opener, name, reads in BOARDS for what, read in reads]


@pytest.mark.timeout(60)
@pytest.mark.parametrize("kind,opener,name,what,read", CASES)
def test_a_read_of_a_board_unplugged_mid_stream_names_the_board(gone_board_hub, tmp_path, kind, opener, name,
                                                                 what, read):
    hub = gone_board_hub
    args = (tmp_path,) if opener is open_tarsk_test_board else ()
    board, bus, address = opener(hub, kind, "GONE1", *args)
    read(board)  # the board answers while it is there
    assert hub.ask("unplug", bus, address) == "done"
    with pytest.raises(RuntimeError, match=name):
        # What arrived before the board went may come first; then the error.
        assert wait_until(lambda: read(board) is None and False, timeout=15), f"{what} never failed"
