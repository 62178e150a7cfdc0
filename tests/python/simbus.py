"""The simulated USB bus of this process: the tests run with the simulator's
shared library preloaded in place of libusb (see conftest.py), and plug and
unplug boards through its control functions."""

import ctypes
import os
import sys
import time

PRELOAD = os.environ.get("TALVO_SIM_USB", "")


def answer(*words):
    """The one line that answers a hub command, in one write: print writes
    each word on its own when output is unbuffered, and the boards' threads
    print into the same output, so a line written in pieces could be split
    and the test would never see its answer."""
    sys.stdout.write(" ".join(["answer", *map(str, words)]) + "\n")
    sys.stdout.flush()


def commands(maxsplit=-1):
    """Tells the test that the hub is ready, then gives the command and the
    arguments of each line of standard input until an empty line or the end
    of input."""
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.strip().split(maxsplit=maxsplit)
        if not words:
            return
        yield words[0], words[1:]


def self_reaching_hub(publish, pull, node_id):
    """A TalvoNode hub that reaches its own store as a client does: a local
    node of this process connected to the hub, with the hub as "hub_self"."""
    import talvo

    hub = talvo.TalvoNode(publish, pull, int(node_id))
    talvo.setup_local_node(pull, publish, int(node_id) + 1000)
    deadline = time.monotonic() + 20
    while True:
        # A subscription still being set up on a busy machine misses the
        # answer to the content request, which has a time limit of 1 s.
        try:
            talvo.open_remote_node(int(node_id), "hub_self")
            return hub
        except RuntimeError as error:
            if "timed out on content request" not in str(error) or time.monotonic() > deadline:
                raise


def hub_element(name, patience=10.0):
    """The proxy of an element of a hub's store as the hub itself sees it
    (through its own client node "hub_self"), once the content update that
    adds it has reached this process: it may come after the client's."""
    import talvo

    deadline = time.monotonic() + patience
    while not hasattr(talvo.hub_self, name) and time.monotonic() < deadline:
        time.sleep(0.01)
    return getattr(talvo.hub_self, name)


def preloaded():
    return bool(PRELOAD) and PRELOAD in os.environ.get("LD_PRELOAD", "").split(":")


class SimBus:
    CYPRESS = 0x04B4
    BOOT_LOADER_PRODUCT = 0x00F3
    FX3_PRODUCT = 0x5BC1
    TEST_BOARD_PRODUCT = 0x5BFE  # the test device kind of tests/sim/device

    def __init__(self):
        # The library is loaded already; this only finds its functions.
        self.lib = ctypes.CDLL(PRELOAD)
        self.lib.talvo_sim_plug_fx3_board.argtypes = [ctypes.c_uint, ctypes.c_char_p, ctypes.c_uint, ctypes.c_uint]
        self.lib.talvo_sim_plug_fx3_boot_loader.argtypes = [ctypes.c_uint]
        self.lib.talvo_sim_unplug.argtypes = [ctypes.c_uint, ctypes.c_uint]
        self.lib.talvo_sim_fail_transfer.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.c_int]
        self.lib.talvo_sim_transfer_count.argtypes = [ctypes.c_uint, ctypes.c_uint]
        self.lib.talvo_sim_transfer_count.restype = ctypes.c_long
        self.lib.talvo_sim_flash_bytes.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.c_size_t, ctypes.c_size_t,
                                                   ctypes.c_char_p]
        self.lib.talvo_sim_count_devices.argtypes = [ctypes.c_uint, ctypes.c_uint]

    @staticmethod
    def _location(packed):
        return packed >> 8, packed & 0xFF

    def plug_fx3_board(self, chip_set_id=8, serial="FX3SIM01", product=FX3_PRODUCT, bus=1):
        return self._location(self.lib.talvo_sim_plug_fx3_board(chip_set_id, serial.encode(), product, bus))

    def plug_test_board(self, serial="TESTSIM01", bus=1):
        return self.plug_fx3_board(chip_set_id=3, serial=serial, product=self.TEST_BOARD_PRODUCT, bus=bus)

    def plug_fx3_boot_loader(self, bus=1):
        return self._location(self.lib.talvo_sim_plug_fx3_boot_loader(bus))

    def unplug(self, bus, address):
        assert self.lib.talvo_sim_unplug(bus, address) == 0

    def unplug_all(self):
        self.lib.talvo_sim_unplug_all()

    def fail_transfer(self, bus, address, n=1):
        assert self.lib.talvo_sim_fail_transfer(bus, address, n) == 0

    def transfer_count(self, bus, address):
        return self.lib.talvo_sim_transfer_count(bus, address)

    def flash_bytes(self, bus, address, start, length):
        out = ctypes.create_string_buffer(length)
        assert self.lib.talvo_sim_flash_bytes(bus, address, start, length, out) == 0
        return out.raw

    def count_devices(self, vendor, product):
        return self.lib.talvo_sim_count_devices(vendor, product)
