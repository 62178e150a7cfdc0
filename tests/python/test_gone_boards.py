"""Every read of a board that went away mid-stream fails with an error naming
the board, once what arrived before is read, instead of answering an empty
list for ever, and so does every write of a helvo2 board, instead of queueing
packets that never leave: one hub with simulated boards of each family, each
board unplugged while it streams, and a helvo2 board unplugged before its FPGA
was ever loaded. The FX3 mother board's raw stream is served only while its
reader/writer is stopped, and names a board that went. And a walk over every
served method of every board and of what it holds: on a board that has gone,
none answers, but those that give what the host keeps."""

import pathlib
import re
import tempfile

import pytest
import talvo

from conftest import SimulatedBoardHub, wait_until, write_bitfile


@pytest.fixture
def gone_board_hub(sim_bus, request):
    hub = SimulatedBoardHub("gone_board_hub.py", 51, "gone_" + re.sub(r"\W", "_", request.node.name))
    yield hub
    assert hub.close() == 0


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
    with pytest.raises(RuntimeError, match=re.escape(board_text(name, bus, address))):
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
    # A packet for a module the FPGA does not have takes room, so the FPGA's
    # next block reports its credit: a stream with nothing to carry would
    # wait out its time-out and return no block.
    kit.write_plexa_endpoint([0x03, 0x3F] + [0] * 1022)
    assert len(kit.read_plexa_endpoint(1)) == 1024
    assert hub.ask("unplug", bus, address) == "done"
    gone = f"^Board Bus {bus} Device {address} {name} stopped: GPIF %s failed: the board has gone$"
    with pytest.raises(RuntimeError, match=gone % "read"):
        kit.read_plexa_endpoint(1)
    with pytest.raises(RuntimeError, match=gone % "write"):
        kit.write_plexa_endpoint([0] * 1024)
    with pytest.raises(RuntimeError, match=gone % "read"):
        kit.read_write()


# The FX3 controllers' own operations, as each board serves them: the mother
# boards theirs, the tarsk dev kit those of its board wrapper.
FX3_OPERATIONS = [
    ("program_fpga", lambda fx3: fx3.program_fpga([0xFF, 0x01])),
    ("reset_fpga", lambda fx3: fx3.reset_fpga()),
    ("program_fpga_from_flash", lambda fx3: fx3.program_fpga_from_flash(0, 0)),
]
MOTHER_BOARD_OPERATIONS = FX3_OPERATIONS + [
    ("write_flash", lambda fx3: fx3.write_flash([1, 2, 3], 0)),
    ("read_flash", lambda fx3: fx3.read_flash(3, 0)),
    ("erase_flash", lambda fx3: fx3.erase_flash(0)),
]


@pytest.mark.timeout(60)
@pytest.mark.parametrize("kind,opener,name,controller,operations", [
    pytest.param("tarsk2_devkit", open_listed, "Tarsk2DevKit", lambda kit: kit, MOTHER_BOARD_OPERATIONS,
                 id="Tarsk2DevKit"),
    pytest.param("zephin_devkit", open_listed, "ZephinDevKit", lambda kit: kit, MOTHER_BOARD_OPERATIONS,
                 id="ZephinDevKit"),
    pytest.param("tarsk_devkit", open_tarsk_dev_kit, "TarskDevKit", lambda kit: kit.get_board_wrapper(),
                 FX3_OPERATIONS + [("set_fx3_led", lambda fx3: fx3.set_fx3_led(True))], id="TarskDevKit"),
])
def test_the_fx3_operations_of_a_board_unplugged_mid_stream_raise_the_error_naming_it(
        gone_board_hub, tmp_path, kind, opener, name, controller, operations):
    hub = gone_board_hub
    board, bus, address = opener(hub, kind, "GONE6", tmp_path)
    fx3 = controller(board)
    assert hub.ask("unplug", bus, address) == "done"
    assert wait_until(lambda: raises(lambda board: board.start_reader_writer(), board), timeout=15), \
        "the board was never seen gone"
    gone = f"^Board Bus {bus} Device {address} {name} does not answer: it has gone$"
    for what, operation in operations:
        with pytest.raises(RuntimeError, match=gone):
            operation(fx3)
            pytest.fail(f"{what} answered")


@pytest.mark.timeout(60)
@pytest.mark.parametrize("load_first", [True, False], ids=["load tried", "no load"])
@pytest.mark.parametrize("board_kind,name,calls", [
    pytest.param("dev", "HELVO2 DevBoard", HELVO2_DEV_CALLS, id="HELVO2 DevBoard"),
    pytest.param("stack", "HELVO Stack", HELVO2_STACK_CALLS, id="HELVO Stack"),
])
def test_every_call_of_a_helvo2_board_unplugged_before_its_fpga_load_names_the_board(gone_board_hub, tmp_path,
                                                                                     board_kind, name, calls,
                                                                                     load_first):
    hub = gone_board_hub
    board, bus, address = open_helvo2_unloaded(hub, board_kind)
    assert hub.ask("unplug", bus, address) == "done"
    # Whether a load found the board gone or nothing has asked it yet, no
    # call may queue packets for a stream that can never start, nor answer
    # as a board that is there.
    if load_first:
        assert board.configure_opal_kelly(write_bitfile(tmp_path)) is False
    gone = f"^Board Bus {bus} Device {address} {name} does not answer: it has gone$"
    for what, call in calls:
        with pytest.raises(RuntimeError, match=gone):
            call(board)
            pytest.fail(f"{what} answered")


# ---------------------------------------------------------------------------
# The walk: every served method of every board and of what it holds, called on
# a board that has gone. The proxies are generated from the same reflection
# tables that the wire-contract tests pin, so a method added there appears
# here, is called, and must raise unless it is listed below as one that
# answers from what the host keeps.

# Held sub-objects are reached while the board is there, and walked too.
HELD = "hands out a held sub-object"
NODE = "hands out a graph node of the host, not the board"

# Methods that may answer on a gone board, by proxy type and name, each with
# its reason. Every other method must raise the error that names the board.
EVERY_PROXY_ANSWERS = {"get_store_reference": "the hub's reference to the element, not a call of it"}
ANSWERS = {
    "tarskDevKit::TestboardDriver": {
        "get_adc": HELD, "get_dac": HELD,
        "configure": "returns False and logs why, as every refused load does",
        "open_davis": "opens a camera, a device of its own", "close_davis": "closes that camera",
    },
    "tarskDevKit::TarskDevKit": {
        "get_model": HELD, "get_io_module": HELD, "get_cluster": HELD, "get_atis_module": HELD,
        "get_board_wrapper": HELD, "get_reader_writer": HELD,
        "get_model_sink_node": NODE, "get_model_source_node": NODE,
        "stop_reader_writer": "stops a thread of the host",
    },
    "morvicDevKit::MorvicDevKit": {
        "get_model": HELD, "get_io_module": HELD, "get_cluster": HELD, "get_atis_module": HELD,
        "get_reader_writer": HELD, "get_model_sink_node": NODE, "get_model_source_node": NODE,
        "stop_reader_writer": "stops a thread of the host",
    },
    "motherBoard::MotherBoard_tarsk2_tarsk2_daughter_board": {
        "get_daughter_board": HELD, "stop_reader_writer": "stops a thread of the host",
    },
    "tarsk2::Tarsk2DaughterBoard": {
        "get_model": HELD, "get_io_module": HELD, "get_model_sink_node": NODE, "get_model_source_node": NODE,
    },
    "tarsk2::Tarsk2Model": {"get_sink_node": NODE, "get_source_node": NODE},
    "tarsk::TarskModel": {"get_sink_node": NODE, "get_source_node": NODE},
    "morvic::MorvicModel": {"get_sink_node": NODE, "get_source_node": NODE},
    "tarsk2b::Tarsk2bModel": {"get_sink_node": NODE, "get_source_node": NODE},
    "dvs128::Dvs128Model": {"get_sink_node": NODE, "get_source_node": NODE},
    "zephin::ZephinModel": {"get_sink_node": NODE, "get_source_node": NODE,
                            "get_configuration": "the configuration the host stores"},
    "motherBoard::MotherBoard_zephin_zephin_daughter_board": {
        "get_daughter_board": HELD, "stop_reader_writer": "stops a thread of the host",
    },
    "zephin::ZephinDaughterBoard": {
        "get_model": HELD, "get_io_module": HELD, "get_model_sink_node": NODE, "get_model_source_node": NODE,
    },
    "tarsk2bTestboard::Tarsk2bTestboard": {
        "get_model": HELD, "get_io_module": HELD, "get_stop_watch": HELD, "get_dac": HELD,
        "get_reader_writer": HELD, "get_model_sink_node": NODE, "get_model_source_node": NODE,
        "stop_reader_writer": "stops a thread of the host",
    },
    "dvs128Testboard::Dvs128Testboard": {
        "get_model": HELD, "get_io_module": HELD, "get_timestamp_stop_watch": HELD,
        "get_reader_writer": HELD, "get_model_sink_node": NODE, "get_model_source_node": NODE,
        "stop_reader_writer": "stops a thread of the host",
    },
    "helvo2::Helvo2DevBoard": {
        "get_model": HELD,
        "get_device_type_name": "the type name the host gives the board",
        "get_number_of_chips": "the chip count the host keeps",
        "get_output_enable_status": "the output mask the host last sent",
        "configure_opal_kelly": "returns False and logs why, as every refused load does",
    },
    "helvo2::Helvo2Model": {
        "get_config": "the configuration the host stores",
        "get_sadc_sample_period_ms": "the period the host last sent",
    },
}
ANSWERS["helvo2::Helvo2Stack"] = dict(ANSWERS["helvo2::Helvo2DevBoard"],
                                      set_number_of_chips="the chip count the host keeps")


def bitfile_for(board):
    return write_bitfile(pathlib.Path(tempfile.mkdtemp()))


# Arguments by parameter type, as the proxies' signatures spell it; a
# parameter of another type fails the walk until it has a maker here.
ARGUMENT_MAKERS = {
    "typing.SupportsInt | typing.SupportsIndex": lambda: 1,
    "typing.SupportsFloat | typing.SupportsIndex": lambda: 1.0,
    "bool": lambda: True,
    "str": lambda: bitfile_for(None),
    "collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex]": lambda: [1, 2],
    "collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]": lambda: [1.0],
}

# Arguments of one method, where the type's maker would not do: given the
# proxy, they are valid for the board that was there.
METHOD_ARGUMENTS = {
    "write_plexa_endpoint": lambda proxy: ([0] * 1024,),
    "get_daughter_board": lambda proxy: (0,),
    "set_sample_rate": lambda proxy: (1000,),
    "set_config": lambda proxy: (proxy.get_config(),) if hasattr(proxy, "get_config") else None,
    "get_sadc_values": lambda proxy: (0,),
    "get_sadc_value": lambda proxy: (0, 5),
    "get_firing_rates": lambda proxy: (0, 0),
    "get_firing_rate": lambda proxy: (0, 0, 0),
    "set_vdd_io": lambda proxy: (2.0,),
}

def split_parameters(text):
    """The parameter texts of a signature's parameter list, split at its
    top-level commas."""
    parameters, depth, start = [], 0, 0
    for i, char in enumerate(text + ","):
        depth += char in "[(" and 1 or char in "])" and -1 or 0
        if char == "," and depth == 0:
            if text[start:i].strip():
                parameters.append(text[start:i].strip())
            start = i + 1
    return parameters


def argument_for(type_text):
    if type_text in ARGUMENT_MAKERS:
        return ARGUMENT_MAKERS[type_text]()
    if type_text.startswith("collections.abc.Sequence["):
        return []  # a batch of records or events: the empty one
    value = talvo
    for part in type_text.split(".")[1:]:
        value = getattr(value, part, None)
    if type_text.startswith("talvo.") and isinstance(value, type):
        members = getattr(value, "__members__", None)
        return next(iter(members.values())) if members else value()
    raise LookupError(f"no argument maker for {type_text}")


def arguments(method, proxy):
    """Valid arguments for the method, from its signature."""
    made = METHOD_ARGUMENTS.get(method.__name__, lambda proxy: None)(proxy)
    if made is not None:
        return made
    # An overloaded name (one method declared at two positions) has its
    # signatures numbered; they take the same parameters.
    signature = next(line for line in (method.__doc__ or "").splitlines()
                     if re.match(r"(\d+\. )?" + method.__name__ + r"\(self", line))
    inside = signature[signature.index("(") + 1:signature.rindex(") ->")]
    return tuple(argument_for(parameter.partition(": ")[2]) for parameter in split_parameters(inside)[1:]
                 if parameter != "/")


def answers_of(proxy):
    return dict(EVERY_PROXY_ANSWERS, **ANSWERS.get(served_type(proxy), {}))


def served_type(proxy):
    return re.sub(r"^__Remote__(.*)__$", r"\1", type(proxy).__name__)


def served_methods(proxy):
    return sorted(name for name, value in vars(type(proxy)).items() if not name.startswith("_") and callable(value))


def held_objects(proxy):
    """The proxy and every sub-object it holds, reached while the board is there."""
    found = [proxy]
    answers = answers_of(proxy)
    for name in served_methods(proxy):
        if answers.get(name) == HELD:
            method = getattr(proxy, name)
            found += held_objects(method(*arguments(getattr(type(proxy), name), proxy)))
    return found


def unanswered(objects, name, deferred=()):
    """What each call of each object did that it should not have: a call that
    answered, or raised something else than the error naming the board. The
    `deferred` methods are called after every other, so that none of the
    others learns from them that the board has gone."""
    faults = []
    walk = [(proxy, method_name) for proxy in objects for method_name in served_methods(proxy)]
    walk.sort(key=lambda step: step[1] in deferred)
    for proxy, method_name in walk:
        answers = answers_of(proxy)
        what = f"{served_type(proxy)}.{method_name}"
        try:
            args = arguments(getattr(type(proxy), method_name), proxy)
        except LookupError as error:
            faults.append(f"{what}: {error}")
            continue
        if method_name in answers:
            if answers[method_name] not in (HELD, NODE):
                try:
                    getattr(proxy, method_name)(*args)
                except RuntimeError:
                    pass
            continue
        try:
            result = getattr(proxy, method_name)(*args)
        except RuntimeError as error:
            if name not in str(error):
                faults.append(f"{what} raised without naming the board: {error}")
            continue
        faults.append(f"{what} answered {result!r}")
    return faults


def board_text(name, bus, address):
    """How every board's errors name it: by bus, device and type name."""
    return f"Board Bus {bus} Device {address} {name}"


def raises(call, board):
    try:
        call(board)
    except RuntimeError:
        return True
    return False


@pytest.mark.timeout(180)
@pytest.mark.parametrize("kind,opener,name,first_read", [
    pytest.param(kind, opener, name, calls[0][1], id=name) for kind, opener, name, calls in BOARDS])
def test_no_served_method_of_a_board_unplugged_mid_stream_answers(gone_board_hub, tmp_path, kind, opener, name,
                                                                  first_read):
    hub = gone_board_hub
    board, bus, address = opener(hub, kind, "GONE3", tmp_path)
    objects = held_objects(board)
    assert hub.ask("unplug", bus, address) == "done"
    assert wait_until(lambda: raises(first_read, board), timeout=15), "the board was never seen gone"
    faults = unanswered(objects, board_text(name, bus, address))
    assert not faults, "\n".join(faults)


def open_tarsk_test_board_unconfigured(hub):
    bus, address = (int(word) for word in hub.ask("plug", "tarsk_testboard", "GONE4").split())
    assert hub.ask("open_testboard", bus, address) == "done"
    assert wait_until(lambda: hasattr(hub.store, "TarskTestBoard")), "the content update adds the test board"
    return hub.store.TarskTestBoard, bus, address


def load_helvo2(board):
    return board.configure_opal_kelly(bitfile_for(board))


@pytest.mark.timeout(180)
@pytest.mark.parametrize("opener,name,first,deferred", [
    # The test board asks the board at each write, and so finds it gone.
    pytest.param(open_tarsk_test_board_unconfigured, "TarskTestBoard", None, (), id="TarskTestBoard"),
    # A helvo2 board whose load found it gone.
    pytest.param(lambda hub: open_helvo2_unloaded(hub, "dev"), "HELVO2 DevBoard", load_helvo2, (),
                 id="HELVO2 DevBoard-load tried"),
    pytest.param(lambda hub: open_helvo2_unloaded(hub, "stack"), "HELVO Stack", load_helvo2, (),
                 id="HELVO Stack-load tried"),
    # A helvo2 board that nothing has asked since it went: while no stream
    # runs, each call asks the board whether it is there. The load, which
    # would find out by itself, comes last.
    pytest.param(lambda hub: open_helvo2_unloaded(hub, "dev"), "HELVO2 DevBoard", None,
                 ("configure_opal_kelly",), id="HELVO2 DevBoard-no load"),
    pytest.param(lambda hub: open_helvo2_unloaded(hub, "stack"), "HELVO Stack", None,
                 ("configure_opal_kelly",), id="HELVO Stack-no load"),
])
def test_no_served_method_of_a_board_unplugged_before_its_first_configure_answers(gone_board_hub, opener, name,
                                                                                  first, deferred):
    hub = gone_board_hub
    board, bus, address = opener(hub)
    objects = held_objects(board)
    assert hub.ask("unplug", bus, address) == "done"
    if first:
        assert first(board) is False
    faults = unanswered(objects, f"Board Bus {bus} Device {address} {name} does not answer: it has gone",
                        deferred)
    assert not faults, "\n".join(faults)


def empty_bitfile(tmp_path):
    path = tmp_path / "empty.bit"
    path.write_bytes(b"")
    return str(path)


@pytest.mark.timeout(60)
@pytest.mark.parametrize("unreadable", [
    pytest.param(lambda tmp_path: str(tmp_path / "missing.bit"), id="missing"),
    pytest.param(empty_bitfile, id="empty"),
    # A directory opens as a file does and fails at its first read.
    pytest.param(lambda tmp_path: str(tmp_path), id="directory"),
])
def test_after_a_configure_from_a_bitfile_it_cannot_use_the_board_says_it_is_not_configured(gone_board_hub,
                                                                                          tmp_path, unreadable):
    hub = gone_board_hub
    board, bus, address = open_tarsk_test_board(hub, "tarsk_testboard", "GONE5", tmp_path)
    assert board.configure(unreadable(tmp_path), True) is False
    not_configured = f"^Board Bus {bus} Device {address} TarskTestBoard is not configured: its FPGA load failed$"
    for call in (lambda: board.write([]), lambda: board.read(), lambda: board.write_config(1, 2),
                 lambda: board.get_adc().get_samples()):
        with pytest.raises(RuntimeError, match=not_configured):
            call()
    assert board.configure(write_bitfile(tmp_path), True) is True
    board.write([])
    assert board.read() == []
