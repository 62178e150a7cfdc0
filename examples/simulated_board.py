"""A tarsk2b test board for a machine that has none.

talvo reaches boards through libusb. The simulated USB bus of tests/sim is a
library of our own with the same C functions, answered by simulated boards;
scripts/setup.sh builds it. Loaded in place of libusb (LD_PRELOAD), it lets
every line of talvo's USB, board and chip code run as it would with a real
board plugged in. With a real board, leave this module out.
"""

import ctypes
import os
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
LIBRARY = os.environ.get("TALVO_SIM_USB") or str(ROOT / "build/dev/tests/sim/usb/libtalvo_sim_usb_preload.so")


def use_simulated_bus():
    """Runs this program again with the simulated bus in place of libusb
    (a library to preload must be there when the process starts); returns
    at once in the program that has it."""
    if LIBRARY in os.environ.get("LD_PRELOAD", "").split(":"):
        return
    if not os.path.exists(LIBRARY):
        sys.exit(f"The simulated USB bus is missing ({LIBRARY}): run scripts/setup.sh first.")
    preload = ":".join(filter(None, [LIBRARY, os.environ.get("LD_PRELOAD")]))
    sys.stdout.flush()
    os.execve(sys.executable, [sys.executable, *sys.argv], dict(os.environ, LD_PRELOAD=preload))


def plug_tarsk2b_testboard(serial_number):
    """Plugs a simulated tarsk2b test board into bus 1; returns its (bus, address)."""
    bus = ctypes.CDLL(LIBRARY)
    bus.talvo_sim_plug_tarsk2b_testboard.argtypes = [ctypes.c_char_p, ctypes.c_uint]
    packed = bus.talvo_sim_plug_tarsk2b_testboard(serial_number.encode(), 1)
    return packed >> 8, packed & 0xFF
