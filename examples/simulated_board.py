"""Simulated boards and cameras for a machine that has none.

talvo reaches boards through libusb. The simulated USB bus of tests/sim is a
library of our own with the same C functions, answered by simulated boards;
scripts/setup.sh builds it. Loaded in place of libusb (LD_PRELOAD), it lets
every line of talvo's USB, board and chip code run as it would with a real
board plugged in. helvo1 boards and event cameras are reached through
talvo's camera library layer instead; the module talvo_simcaer, built beside
the bus, puts simulated ones behind it.

Both are found in the clone's build tree (build/dev), or where the
environment says: TALVO_SIM_USB names the bus library
(libtalvo_sim_usb_preload.so), TALVO_SIM_CAER_DIR the directory of
talvo_simcaer. Set them to run a copy of an example outside the clone.

Each plug function puts one simulated device on the bus and returns its
(bus, address) where the device has one; the unplug function beside it takes
the device away again, as pulling its cable (or switching the board off)
would. docs/simulated-boards.md says what each simulated board and chip
answers. With a real board, leave this module out and plug the board in.
"""

import ctypes
import importlib.util
import os
import pathlib
import stat
import sys
import tempfile

EXAMPLES = pathlib.Path(__file__).resolve().parent
BUILD = EXAMPLES.parent / "build" / "dev"
LIBRARY = os.environ.get("TALVO_SIM_USB") or str(BUILD / "tests/sim/usb/libtalvo_sim_usb_preload.so")
CAER_DIR = os.environ.get("TALVO_SIM_CAER_DIR") or str(BUILD / "tests/sim/helvo1")

INIVATION = 0x152A
CAMERA_PRODUCTS = {"Davis 240": 0x841B, "Davis 346": 0x841A, "DVXplorer": 0x8419}


def use_simulated_bus():
    """Runs this program again with the simulated bus in place of libusb
    (a library to preload must be there when the process starts); returns
    at once in the program that has it. The program is run again as it was
    started, with the interpreter's options and the program's arguments
    (python -X dev script.py ..., python -c CODE ..., python -m module ...)."""
    _refuse_an_interpreter_without_talvo()
    if LIBRARY in os.environ.get("LD_PRELOAD", "").split(":"):
        return
    if not os.path.exists(LIBRARY):
        sys.exit(f"The simulated USB bus is missing ({LIBRARY}): run scripts/setup.sh first, or set "
                 "TALVO_SIM_USB to the path of libtalvo_sim_usb_preload.so in the build tree of a clone "
                 "(build/dev/tests/sim/usb).")
    _refuse_a_program_read_once()
    preload = ":".join(filter(None, [LIBRARY, os.environ.get("LD_PRELOAD")]))
    sys.stdout.flush()
    sys.stderr.flush()
    # The interpreter's path in place of the name it was started by: that
    # name may be found elsewhere on PATH, or not at all.
    os.execve(sys.executable, [sys.executable, *sys.orig_argv[1:]], dict(os.environ, LD_PRELOAD=preload))


def _refuse_an_interpreter_without_talvo():
    """Ends an example that this interpreter cannot run, since talvo is not
    installed for it (the python3 of a new shell, where the set-up installed
    talvo into .venv or for another python3), with one line that says which
    interpreter runs it, in place of the ImportError of its import. A
    program that is not an example keeps that ImportError where it imports
    talvo: its own import may have a good reason to fail."""
    main = pathlib.Path(getattr(sys.modules["__main__"], "__file__", None) or "-")
    if main.suffix != ".py" or main.resolve().parent != EXAMPLES or importlib.util.find_spec("talvo"):
        return
    sys.exit(f"The interpreter {sys.executable} cannot import talvo: run the example with talvo's interpreter, "
             f"`scripts/python examples/{main.name}` in the clone, or `source .venv/bin/activate` there first "
             "where scripts/setup.sh made .venv (README).")


def _refuse_a_program_read_once():
    """Ends a program whose file cannot be read a second time: run again, it
    would read what is left of that file, nothing, and end at once with
    status 0 as if it had run. Such a program is read from standard input
    (python3 - or python3 < prog.py) or from a file that is neither a regular
    file nor a directory: a pipe, as /dev/stdin is under `cat prog.py |
    python3 /dev/stdin` and /dev/fd/63 under `python3 <(cat prog.py)`, or a
    device such as a terminal. The refusal says which. A regular file given
    on standard input (`python3 /dev/stdin < prog.py`) opens again from its
    start, and runs."""
    program = sys.argv[0]
    if program == "-c":
        return  # The program is in the command line.
    source = "standard input"
    if program not in ("", "-"):
        try:
            mode = os.stat(program).st_mode
        except OSError:
            return  # The interpreter, started again, says what is wrong with it.
        if stat.S_ISREG(mode) or stat.S_ISDIR(mode):
            return
        kind = "a pipe" if stat.S_ISFIFO(mode) else "a device"  # a socket does not open as a file
        source = f"{program}, {kind},"
    sys.exit(f"use_simulated_bus() cannot run a program read from {source} again: save it to a file and run "
             "that, or pass it with python -c.")


def _bus():
    # The library is loaded already (preloaded); this only finds its functions.
    return ctypes.CDLL(LIBRARY)


def _plug(function_name, serial_number):
    function = getattr(_bus(), function_name)
    function.argtypes = [ctypes.c_char_p, ctypes.c_uint]
    packed = function(serial_number.encode(), 1)
    return packed >> 8, packed & 0xFF


def _unplug(bus, address):
    function = _bus().talvo_sim_unplug
    function.argtypes = [ctypes.c_uint, ctypes.c_uint]
    if function(bus, address) != 0:
        raise ValueError(f"no simulated device at {bus}:{address}")


def plug_tarsk2b_testboard(serial_number):
    """A tarsk2b test board on bus 1, listed as "Tarsk2bTestboard"."""
    return _plug("talvo_sim_plug_tarsk2b_testboard", serial_number)


def unplug_tarsk2b_testboard(bus, address):
    """Takes a tarsk2b test board off the bus, at the (bus, address) its plug gave."""
    _unplug(bus, address)


def plug_tarsk2_devkit(serial_number):
    """A tarsk2 dev kit (mother board with one daughter board) on bus 1,
    listed as "Tarsk2DevKit"."""
    return _plug("talvo_sim_plug_tarsk2_devkit", serial_number)


def unplug_tarsk2_devkit(bus, address):
    """Takes a tarsk2 dev kit off the bus, at the (bus, address) its plug gave."""
    _unplug(bus, address)


def plug_tarsk_devkit(serial_number):
    """A tarsk dev kit on bus 1; it shares its USB ids with the morvic dev
    kit, so it is listed as "MorvicDevKit" (open it with open_dev_kit())."""
    return _plug("talvo_sim_plug_tarsk_devkit", serial_number)


def unplug_tarsk_devkit(bus, address):
    """Takes a tarsk dev kit off the bus, at the (bus, address) its plug gave."""
    _unplug(bus, address)


def plug_morvic_devkit(serial_number):
    """A morvic dev kit with its three power monitors on bus 1, listed as
    "MorvicDevKit"."""
    return _plug("talvo_sim_plug_morvic_devkit", serial_number)


def unplug_morvic_devkit(bus, address):
    """Takes a morvic dev kit off the bus, at the (bus, address) its plug gave."""
    _unplug(bus, address)


def plug_tarsk_testboard(serial_number):
    """A tarsk test board (an Opal Kelly module) on bus 1; it is not listed,
    open it with open_tarsk_testboard(bus, address)."""
    return _plug("talvo_sim_plug_tarsk_testboard", serial_number)


def unplug_tarsk_testboard(bus, address):
    """Takes a tarsk test board off the bus, at the (bus, address) its plug gave."""
    _unplug(bus, address)


def plug_dvs128_testboard(serial_number):
    """A dvs128 test board on bus 1, listed as "Dvs128Testboard"."""
    return _plug("talvo_sim_plug_dvs128_testboard", serial_number)


def unplug_dvs128_testboard(bus, address):
    """Takes a dvs128 test board off the bus, at the (bus, address) its plug gave."""
    _unplug(bus, address)


def plug_zephin_devkit(serial_number):
    """A zephin dev kit (mother board with one daughter board) on bus 1,
    listed as "ZephinDevKit"."""
    return _plug("talvo_sim_plug_zephin_devkit", serial_number)


def unplug_zephin_devkit(bus, address):
    """Takes a zephin dev kit off the bus, at the (bus, address) its plug gave."""
    _unplug(bus, address)


def _plug_helvo2(stack):
    function = _bus().talvo_sim_plug_helvo2_board
    function.argtypes = [ctypes.c_int]
    packed = function(1 if stack else 0)
    return packed >> 8, packed & 0xFF


def plug_helvo2_dev_board():
    """A helvo2 dev board (an Opal Kelly module, one chip); it is not listed,
    open it with open_helvo2_dev_board(bus, address)."""
    return _plug_helvo2(stack=False)


def unplug_helvo2_dev_board(bus, address):
    """Takes a helvo2 dev board off the bus, at the (bus, address) its plug gave."""
    _unplug(bus, address)


def plug_helvo2_stack():
    """A helvo2 stack (an Opal Kelly module); it is not listed, open it with
    open_helvo2_stack(bus, address, chips)."""
    return _plug_helvo2(stack=True)


def unplug_helvo2_stack(bus, address):
    """Takes a helvo2 stack off the bus, at the (bus, address) its plug gave."""
    _unplug(bus, address)


def fpga_design_file():
    """A design file that the simulated Opal Kelly modules (tarsk test
    board, helvo2 boards) take; a real board takes the bitfile of its FPGA
    design."""
    design = pathlib.Path(tempfile.gettempdir()) / "talvo-simulated-design.bit"
    # Programs that run at once share the file: each writes a file of its own
    # and renames it into place, so that no board ever reads one half written.
    handle, written = tempfile.mkstemp(prefix="talvo-simulated-design-", suffix=".bit", dir=design.parent)
    try:
        with os.fdopen(handle, "wb") as file:
            file.write(bytes([0x41, 0xFF, 0x01, 0x02]))
        os.chmod(written, 0o644)
        os.replace(written, design)
    except BaseException:
        pathlib.Path(written).unlink(missing_ok=True)
        raise
    return str(design)


def set_morvic_monitor(bus, address, monitor, register, value):
    """Sets a register of one of a simulated morvic dev kit's INA226 power
    monitors (0 RAM, 1 logic, 2 I/O): 2 bus voltage, 3 power, 4 current, in
    the monitor's raw counts."""
    function = _bus().talvo_sim_morvic_set_monitor_register
    function.argtypes = [ctypes.c_uint] * 5
    if function(bus, address, monitor, register, value) != 0:
        raise ValueError(f"no simulated morvic dev kit at {bus}:{address}, or no monitor {monitor} "
                         f"register {register}")


def set_tarsk2_converter_input(bus, address, i2c_address, converter_input, value):
    """Sets the raw value that a simulated tarsk2 dev kit's current converter
    (ADS1119 at 0x4E for the I/O rail, 0x4F for the others) reads on one
    single-ended input."""
    function = _bus().talvo_sim_tarsk2_set_adc_input
    function.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_uint]
    if function(bus, address, i2c_address, converter_input, value) != 0:
        raise ValueError(f"no simulated tarsk2 dev kit at {bus}:{address}")


_caer = None


def _simulated_caer():
    """talvo_simcaer, its simulated devices installed behind the camera
    library layer of the talvo module this process imported."""
    global _caer
    if _caer is None:
        import talvo  # noqa: F401  (talvo_simcaer installs into it)
        if CAER_DIR not in sys.path:
            sys.path.append(CAER_DIR)
        try:
            import talvo_simcaer
        except ModuleNotFoundError:
            sys.exit(f"The simulated helvo1 boards and cameras are missing ({CAER_DIR}): run scripts/setup.sh "
                     "first, or set TALVO_SIM_CAER_DIR to the directory of talvo_simcaer in the build tree of "
                     "a clone (build/dev/tests/sim/helvo1).")
        talvo_simcaer.install()
        _caer = talvo_simcaer
    return _caer


def plug_helvo1(serial_number, bus=2, address=9):
    """A helvo1 dev kit behind the camera library layer, listed as
    "Helvo1DevKit" at that bus and address."""
    _simulated_caer().plug_helvo1(serial_number, bus, address)
    return bus, address


def unplug_helvo1(serial_number):
    """Takes the helvo1 dev kit of that serial number away from behind the
    camera library layer: it is no longer listed, and an open one refuses
    every operation from then on."""
    _simulated_caer().unplug(serial_number)


def plug_camera(kind, serial_number, bus=1):
    """An iniVation camera: kind "Davis 240", "Davis 346" or "DVXplorer",
    listed under that name. Every start of its data plays a pattern of
    twelve events (docs/simulated-boards.md)."""
    if kind not in CAMERA_PRODUCTS:
        raise ValueError(f"No simulated camera kind {kind!r}: the kinds are {', '.join(CAMERA_PRODUCTS)}")
    function = _bus().talvo_sim_plug_usb_device
    function.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.c_char_p, ctypes.c_uint]
    packed = function(INIVATION, CAMERA_PRODUCTS[kind], serial_number.encode(), bus)
    bus, address = packed >> 8, packed & 0xFF
    _simulated_caer().plug_camera(kind, serial_number, bus, address)
    return bus, address


def unplug_camera(serial_number, bus, address):
    """Takes the camera of that serial number off the bus, at the (bus,
    address) its plug gave, and from behind the camera library layer: its
    data stops and every later operation is refused."""
    _simulated_caer().unplug_camera(serial_number)
    _unplug(bus, address)
