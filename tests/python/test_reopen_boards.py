"""A board that the hub opens directly (the helvo2 dev board and stack, the
tarsk test board and dev kit) opens again under its name once it was
unplugged and plugged in again, whether its stream noticed the unplug or no
stream ran: the gone element leaves the store, the new board takes the name,
and a proxy of the old one says that its element is no longer there. Every
open opens its board before the store is asked: while a board is still
there, opening it again fails at its USB claim, an address with nothing
there fails as such, and another board of the kind is refused the name. A
helvo2 board opened again and again keeps nothing of the gone ones. The hub
is tests/python/gone_board_hub.py."""

import re

import pytest

from conftest import SimulatedBoardHub, wait_until, write_bitfile

HUB_ID = 71
NAME_IN_USE = "Name: {} is already used by other element in the store!"
CLAIMED = "Error claiming interface"
NOTHING_THERE = "Device not found"
STALE_PROXY = ("Object id {} is not held by store 71: the element is no longer in the hub's store. Open it again "
               "and use the fresh proxy that opening gives.")


@pytest.fixture
def reopen_hub(sim_bus, request):
    hub = SimulatedBoardHub("gone_board_hub.py", HUB_ID, "reopen_" + re.sub(r"\W", "_", request.node.name))
    yield hub
    assert hub.close() == 0


def helvo2(name, board_kind):
    def stream(board, tmp_path):
        assert board.configure_opal_kelly(write_bitfile(tmp_path)) is True

    return pytest.param(
        name,
        lambda hub: hub.ask("plug_helvo2", board_kind),
        lambda hub, bus, address: hub.ask("open_helvo2", board_kind, bus, address),
        lambda board: board.reset_fpga() is True,
        lambda board: board.output_read(),
        stream, id=name)


def stream_test_board(board, tmp_path):
    assert board.configure(write_bitfile(tmp_path), True) is True


def dev_kit_exchange(kit):
    """One exchange of blocks with the kit's FPGA on the caller's thread."""
    kit.stop_reader_writer()
    kit.read_write()
    kit.start_reader_writer()
    return True


# The element's name; how a board is plugged and opened (the hub's answer);
# a call that talks to the board and is true when it answered; a read that
# raises once the stream found the board gone; and how the board is made to
# stream (None: from its open on).
KINDS = [
    helvo2("Helvo2DevBoard", "dev"),
    helvo2("Helvo2Stack", "stack"),
    pytest.param("TarskTestBoard", lambda hub: hub.ask("plug", "tarsk_testboard", "TB-R"),
                 lambda hub, bus, address: hub.ask("open_testboard", bus, address),
                 lambda board: board.send_reset() is True, lambda board: board.read(), stream_test_board,
                 id="TarskTestBoard"),
    pytest.param("TarskDevKit", lambda hub: hub.ask("plug", "tarsk_devkit", "TK-R"),
                 lambda hub, bus, address: hub.ask("open_dev_kit"), dev_kit_exchange,
                 lambda kit: kit.get_model().read(), None, id="TarskDevKit"),
]


def element_id(hub, name):
    return getattr(hub.store, name).get_store_reference().obj_id if hasattr(hub.store, name) else None


def plug_and_open(hub, name, plug, open_board):
    """Plugs a board and opens it; its proxy once the content update brought
    it (a new object id when the name held another element), its bus and
    address."""
    before = element_id(hub, name)
    bus, address = (int(word) for word in plug(hub).split())
    assert open_board(hub, bus, address) == "done"
    assert wait_until(lambda: element_id(hub, name) not in (None, before)), "the content update brings it"
    return getattr(hub.store, name), bus, address


def fails_naming_the_board(read):
    try:
        read()
    except RuntimeError as error:
        return "Board" in str(error)
    return False


def reopen_and_use(hub, name, plug, open_board, talk, stream, tmp_path, old):
    """Plugs the board in again, opens it under the name and uses it; the old
    proxy then reaches nothing."""
    old_id = old.get_store_reference().obj_id
    new, _, _ = plug_and_open(hub, name, plug, open_board)
    assert element_id(hub, name) > old_id
    if stream:
        stream(new, tmp_path)
    assert talk(new) is True
    with pytest.raises(RuntimeError) as error:
        talk(old)
    assert str(error.value) == STALE_PROXY.format(old_id)


@pytest.mark.timeout(90)
@pytest.mark.parametrize("name,plug,open_board,talk,read,stream", KINDS)
def test_a_board_unplugged_while_streaming_opens_again_under_its_name(reopen_hub, tmp_path, name, plug,
                                                                      open_board, talk, read, stream):
    hub = reopen_hub
    old, bus, address = plug_and_open(hub, name, plug, open_board)
    if stream:
        stream(old, tmp_path)
    assert talk(old) is True
    old_id = old.get_store_reference().obj_id
    # Still there, the board keeps its name: opened again, at its own address
    # or (the dev kit) as the one attached, its interface is held already.
    assert open_board(hub, bus, address) == CLAIMED
    assert talk(old) is True
    assert element_id(hub, name) == old_id

    assert hub.ask("unplug", bus, address) == "done"
    assert wait_until(lambda: fails_naming_the_board(lambda: read(old)), timeout=15), "the stream noticed"
    reopen_and_use(hub, name, plug, open_board, talk, stream, tmp_path, old)


@pytest.mark.timeout(60)
@pytest.mark.parametrize("name,plug,open_board,talk,read,stream", [kind for kind in KINDS if kind.values[5]])
def test_a_board_unplugged_before_it_streamed_opens_again_under_its_name(reopen_hub, tmp_path, name, plug,
                                                                         open_board, talk, read, stream):
    hub = reopen_hub
    old, bus, address = plug_and_open(hub, name, plug, open_board)
    # Nothing has talked to the board since its open, so nothing noticed.
    assert hub.ask("unplug", bus, address) == "done"
    reopen_and_use(hub, name, plug, open_board, talk, stream, tmp_path, old)


AT_AN_ADDRESS = [kind for kind in KINDS if kind.id != "TarskDevKit"]


@pytest.mark.timeout(60)
@pytest.mark.parametrize("name,plug,open_board,talk,read,stream", AT_AN_ADDRESS)
def test_a_second_board_does_not_take_the_name_of_one_still_there(reopen_hub, tmp_path, name, plug, open_board,
                                                                   talk, read, stream):
    hub = reopen_hub
    first, bus, address = plug_and_open(hub, name, plug, open_board)
    stream(first, tmp_path)
    other_bus, other_address = (int(word) for word in plug(hub).split())
    assert open_board(hub, other_bus, other_address) == NAME_IN_USE.format(name)
    assert talk(first) is True
    assert element_id(hub, name) == first.get_store_reference().obj_id
    # The refused board was let go again: it opens once the name is free.
    assert hub.ask("unplug", bus, address) == "done"
    second, _, _ = plug_and_open(hub, name, lambda h: f"{other_bus} {other_address}", open_board)
    stream(second, tmp_path)
    assert talk(second) is True


@pytest.mark.timeout(60)
@pytest.mark.parametrize("name,plug,open_board,talk,read,stream", AT_AN_ADDRESS)
def test_an_open_where_nothing_is_plugged_fails_as_such_while_a_board_is_stored(reopen_hub, tmp_path, name, plug,
                                                                                open_board, talk, read, stream):
    hub = reopen_hub
    first, bus, address = plug_and_open(hub, name, plug, open_board)
    stream(first, tmp_path)
    assert open_board(hub, bus, 250) == NOTHING_THERE
    assert talk(first) is True
    assert element_id(hub, name) == first.get_store_reference().obj_id


def configure_and_apply(board, tmp_path):
    assert board.configure_opal_kelly(write_bitfile(tmp_path)) is True
    model = board.get_model()
    assert model.set_config(model.get_config()) is True


# The element's name, the board's kind and the chip count it is opened with.
HELVO2_CYCLES = [pytest.param("Helvo2DevBoard", "dev", (), id="Helvo2DevBoard"),
                 pytest.param("Helvo2Stack", "stack", (2,), id="Helvo2Stack-2chips")]


@pytest.mark.timeout(120)
@pytest.mark.parametrize("name,board_kind,chips", HELVO2_CYCLES)
def test_a_helvo2_board_opened_again_and_again_keeps_nothing_of_the_gone_ones(reopen_hub, tmp_path, name,
                                                                              board_kind, chips):
    """The hub's cycle, three times over: unplug, calls on the gone board,
    plug again, open, load the design, apply the configuration read back.
    The hub holds the gone board, and with it the simulated board it was
    opened on, until the board opened again replaces it; then nothing of it
    is left, so one simulated board exists after every cycle."""
    hub = reopen_hub

    def plug(hub):
        return hub.ask("plug_helvo2", board_kind)

    def open_board(hub, bus, address):
        return hub.ask("open_helvo2", board_kind, bus, address, *chips)

    board, bus, address = plug_and_open(hub, name, plug, open_board)
    configure_and_apply(board, tmp_path)
    assert hub.ask("helvo2_boards") == "1"
    for _ in range(3):
        assert hub.ask("unplug", bus, address) == "done"
        assert wait_until(lambda: fails_naming_the_board(board.output_read), timeout=15), "the stream noticed"
        model = board.get_model()
        with pytest.raises(RuntimeError, match="has gone"):
            model.set_config(model.get_config())
        assert hub.ask("helvo2_boards") == "1", "the gone board is held while it is stored"
        board, bus, address = plug_and_open(hub, name, plug, open_board)
        assert hub.ask("helvo2_boards") == "1", "the board opened again let go of the gone one"
        configure_and_apply(board, tmp_path)
