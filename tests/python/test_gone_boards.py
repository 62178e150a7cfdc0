"""Every read of a board that went away mid-stream fails with an error naming
the board, once what arrived before is read, instead of answering an empty
list for ever, and so does every write of a helvo2 board, instead of queueing
packets that never leave: one hub with simulated boards of each family, each
board unplugged while it streams, and a helvo2 board unplugged before its FPGA
was ever loaded. The FX3 mother board's raw stream is served only while its
reader/writer is stopped, and names a board that went."""

import re

import pytest
import talvo

from conftest import SimulatedBoardHub, wait_until


@pytest.fixture
def gone_board_hub(sim_bus, request):
    hub = SimulatedBoardHub("gone_board_hub.py", 51, "gone_" + re.sub(r"\W", "_", request.node.name))
    yield hub
    assert hub.close() == 0


def write_bitfile(tmp_path):
    bitfile = tmp_path / "design.bit"
    bitfile.write_bytes(bytes([0x41, 0xFF, 0x01, 0x02]))
    return str(bitfile)


def open_listed(hub, kind, serial, tmp_path):
    """Plugs an FX3 board and opens it through the hub's device controller."""
    bus, address = (int(word) for word in hub.ask("plug", kind, serial).split())
    controller = hub.store.DeviceController
    [listed] = [info for info in controller.get_unopened_devices() if info.serial_number == serial]
    assert controller.open_device(listed, "board").name == "board"
    assert wait_until(lambda: hasattr(hub.store, "board")), "the content update adds the board"
    return hub.store.board, bus, address


def open_tarsk_dev_kit(hub, kind, serial, tmp_path):
    bus, address = (int(word) for word in hub.ask("plug", kind, serial).split())
    assert hub.ask("open_dev_kit") == "done"
    assert wait_until(lambda: hasattr(hub.store, "TarskDevKit")), "the content update adds the dev kit"
    return hub.store.TarskDevKit, bus, address


def open_tarsk_test_board(hub, kind, serial, tmp_path):
    bus, address = (int(word) for word in hub.ask("plug", kind, serial).split())
    assert hub.ask("open_testboard", bus, address) == "done"
    assert wait_until(lambda: hasattr(hub.store, "TarskTestBoard")), "the content update adds the test board"
    board = hub.store.TarskTestBoard
    assert board.configure(write_bitfile(tmp_path), True) is True
    return board, bus, address


def open_helvo2_unloaded(hub, board_kind):
    """A helvo2 dev board or stack ("dev" or "stack") with its FPGA unloaded."""
    bus, address = (int(word) for word in hub.ask("plug_helvo2", board_kind).split())
    assert hub.ask("open_helvo2", board_kind, bus, address) == "done"
    element = "Helvo2DevBoard" if board_kind == "dev" else "Helvo2Stack"
    assert wait_until(lambda: hasattr(hub.store, element)), "the content update adds the board"
    return getattr(hub.store, element), bus, address


def open_helvo2(hub, kind, serial, tmp_path):
    """A helvo2 dev board or stack, its FPGA loaded so that it streams; the
    simulated boards have no serial of their own."""
    board, bus, address = open_helvo2_unloaded(hub, kind.removeprefix("helvo2_"))
    assert board.configure_opal_kelly(write_bitfile(tmp_path)) is True
    return board, bus, address


# The reads of a helvo2 board, the same for the dev board and the stack.
HELVO2_READS = [
    ("output_read", lambda board: board.output_read()),
    ("model get_output_events", lambda board: board.get_model().get_output_events()),
    ("model get_error_events", lambda board: board.get_model().get_error_events()),
    ("model get_sadc_values", lambda board: board.get_model().get_sadc_values(0)),
    ("model get_sadc_value", lambda board: board.get_model().get_sadc_value(0, 5)),
    ("model get_firing_rates", lambda board: board.get_model().get_firing_rates(0, 0)),
    ("model get_firing_rate", lambda board: board.get_model().get_firing_rate(0, 0, 0)),
]


H2 = talvo.helvo2

# The writes of a helvo2 board, the same for the dev board and the stack.
HELVO2_WRITES = [
    ("set_fpga_helvo2_module_config", lambda board: board.set_fpga_helvo2_module_config(
        H2.Helvo2ModuleConfigGroup.BusFpgaToDvs, H2.Helvo2ModuleConfigName.UP_TO_DOWN_CYCLES, 0x1234)),
    ("input_interface_write_raw", lambda board: board.input_interface_write_raw(0, [0x123456789A])),
    ("input_interface_write_events", lambda board: board.input_interface_write_events(0, [1, 2])),
    ("enable_output", lambda board: board.enable_output(H2.BusId.sADC, True)),
    ("model reset", lambda board: board.get_model().reset(H2.ResetType.LogicReset, 1)),
    ("model set_config", lambda board: board.get_model().set_config(board.get_model().get_config())),
    ("model set_sadc_sample_period_ms", lambda board: board.get_model().set_sadc_sample_period_ms(2.0)),
]


# Every call of each helvo2 board, its own writes among them.
HELVO2_DEV_CALLS = HELVO2_READS + HELVO2_WRITES + [
    ("other_interface_write_events", lambda board: board.other_interface_write_events(H2.BusId.N, [1, 2])),
    ("calibration_dac_write", lambda board: board.calibration_dac_write(0xABCD)),
]
HELVO2_STACK_CALLS = HELVO2_READS + HELVO2_WRITES + [
    ("grid_bus_write_events", lambda board: board.grid_bus_write_events([1, 2])),
]


# The plug function's suffix, how the board is opened, the name its errors
# give, and each call: (what it is, how to call it on the board's proxy).
BOARDS = [
    ("tarsk_devkit", open_tarsk_dev_kit, "TarskDevKit", [
        ("model read", lambda kit: kit.get_model().read()),
        ("module read", lambda kit: kit.get_io_module().read()),
        ("cluster read", lambda kit: kit.get_cluster().read()),
        ("ATIS module read", lambda kit: kit.get_atis_module().read()),
    ]),
    ("morvic_devkit", open_listed, "MorvicDevKit", [
        ("read_measurements", lambda kit: kit.read_measurements()),
        ("model read", lambda kit: kit.get_model().read()),
        ("module read", lambda kit: kit.get_io_module().read()),
    ]),
    ("tarsk_testboard", open_tarsk_test_board, "TarskTestBoard", [
        ("read", lambda board: board.read()),
        ("ADC get_samples", lambda board: board.get_adc().get_samples()),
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
    ("helvo2_dev", open_helvo2, "HELVO2 DevBoard", HELVO2_DEV_CALLS),
    ("helvo2_stack", open_helvo2, "HELVO Stack", HELVO2_STACK_CALLS),
]

CASES = [pytest.param(kind, opener, name, what, call, id=f"{name}-{what}")
         for kind, opener, name, calls in BOARDS for what, call in calls]


@pytest.mark.timeout(60)
@pytest.mark.parametrize("kind,opener,name,what,call", CASES)
def test_a_call_of_a_board_unplugged_mid_stream_names_the_board(gone_board_hub, tmp_path, kind, opener, name,
                                                                 what, call):
    hub = gone_board_hub
    board, bus, address = opener(hub, kind, "GONE1", tmp_path)
    call(board)  # the board answers while it is there
    assert hub.ask("unplug", bus, address) == "done"
    with pytest.raises(RuntimeError, match=name):
        # What arrived before the board went may come first; then the error.
        assert wait_until(lambda: call(board) is None and False, timeout=15), f"{what} never failed"


@pytest.mark.timeout(60)
@pytest.mark.parametrize("kind,name", [("tarsk2_devkit", "Tarsk2DevKit"), ("zephin_devkit", "ZephinDevKit")])
def test_a_mother_boards_raw_stream_waits_for_a_stopped_stream_and_names_a_gone_board(gone_board_hub, tmp_path,
                                                                                      kind, name):
    hub = gone_board_hub
    kit, bus, address = open_listed(hub, kind, "GONE2", tmp_path)
    # Beside the running stream, raw blocks would be taken from it.
    with pytest.raises(RuntimeError, match="^readPlexaEndpoint needs the reader/writer thread to be stopped.$"):
        kit.read_plexa_endpoint(1)
    with pytest.raises(RuntimeError, match="^writePlexaEndpoint needs the reader/writer thread to be stopped.$"):
        kit.write_plexa_endpoint([0] * 1024)
    kit.stop_reader_writer()
    assert len(kit.read_plexa_endpoint(1)) == 1024
    kit.write_plexa_endpoint([0] * 1024)
    assert hub.ask("unplug", bus, address) == "done"
    gone = f"^Board Bus {bus} Device {address} {name} stopped: GPIF %s failed: the board has gone$"
    with pytest.raises(RuntimeError, match=gone % "read"):
        kit.read_plexa_endpoint(1)
    with pytest.raises(RuntimeError, match=gone % "write"):
        kit.write_plexa_endpoint([0] * 1024)
    with pytest.raises(RuntimeError, match=gone % "read"):
        kit.read_write()


@pytest.mark.timeout(60)
@pytest.mark.parametrize("board_kind,name,calls", [
    pytest.param("dev", "HELVO2 DevBoard", HELVO2_DEV_CALLS, id="HELVO2 DevBoard"),
    pytest.param("stack", "HELVO Stack", HELVO2_STACK_CALLS, id="HELVO Stack"),
])
def test_every_call_of_a_helvo2_board_unplugged_before_its_fpga_load_names_the_board(gone_board_hub, tmp_path,
                                                                                     board_kind, name, calls):
    hub = gone_board_hub
    board, bus, address = open_helvo2_unloaded(hub, board_kind)
    assert hub.ask("unplug", bus, address) == "done"
    # The load finds the board gone; no call may then queue packets for a
    # stream that can never start.
    assert board.configure_opal_kelly(write_bitfile(tmp_path)) is False
    gone = f"^Board Bus {bus} Device {address} {name} does not answer: it has gone$"
    for what, call in calls:
        with pytest.raises(RuntimeError, match=gone):
            call(board)
            pytest.fail(f"{what} answered")
