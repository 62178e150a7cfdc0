"""A TalvoNode hub in a process of its own with simulated boards of any
family, driven by lines on standard input; each command is answered by one
line that starts with "answer ":

  plug <kind> <serial>             -> "<bus> <address>": plugs a board through
                                      talvo_sim_plug_<kind> on bus 1
  plug_helvo2 dev|stack            -> "<bus> <address>": plugs a helvo2 dev
                                      board or stack
  unplug <bus> <address>           -> "done"
  open_dev_kit                     -> "done" once the hub opened the tarsk dev
                                      kit as "TarskDevKit", else the error
  open_testboard <bus> <address>   -> "done" once the hub opened the tarsk test
                                      board as "TarskTestBoard", else the error
  open_helvo2 dev|stack <bus> <address> [<chips>]
                                   -> "done" once the hub opened the helvo2
                                      board (a stack of one chip unless
                                      given) as "Helvo2DevBoard" or
                                      "Helvo2Stack", else the error
  helvo2_boards                    -> how many simulated helvo2 boards exist:
                                      plugged in, or gone and still held
  devices                          -> how many simulated USB devices exist:
                                      plugged in, or gone and still held
  plug_camera <kind> <serial>      -> "<bus> <address>": plugs a camera (kind
                                      "Davis240", "Davis346" or "DVXplorer")
                                      on bus 1 and behind the library layer
  plug_helvo1 <serial> <bus> <address>
                                   -> "done": plugs a helvo1 board behind the
                                      library layer

The hub reaches its own store as a client does (a local node of this process
connected to the hub). An empty line or the end of input stops the hub."""

import ctypes
import os
import pathlib
import sys

from simbus import PRELOAD, answer, commands, self_reaching_hub

BUILD = pathlib.Path(__file__).resolve().parents[2] / "build" / "dev"
CAMERAS = {"Davis240": ("Davis 240", 0x841B), "Davis346": ("Davis 346", 0x841A), "DVXplorer": ("DVXplorer", 0x8419)}
INIVATION = 0x152A


def library_layer_sim():
    """The simulated devices behind the library layer, installed into talvo at
    the first camera or helvo1 board (the FX3 and helvo2 boards never need it)."""
    sys.path.append(os.environ.get("TALVO_SIM_CAER_DIR", str(BUILD / "tests" / "sim" / "helvo1")))
    import talvo_simcaer

    talvo_simcaer.install()
    return talvo_simcaer


def opened(open_call):
    try:
        open_call()
    except RuntimeError as error:
        return str(error)
    return "done"


def main(publish, pull, node_id):
    lib = ctypes.CDLL(PRELOAD)
    lib.talvo_sim_unplug.argtypes = [ctypes.c_uint, ctypes.c_uint]
    lib.talvo_sim_plug_helvo2_board.argtypes = [ctypes.c_int]
    lib.talvo_sim_helvo2_board_count.restype = ctypes.c_long
    lib.talvo_sim_live_devices.restype = ctypes.c_long
    lib.talvo_sim_plug_usb_device.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.c_char_p, ctypes.c_uint]
    sim = None
    open_helvo2 = {"dev": lambda bus, address: hub.open_helvo2_dev_board(bus, address),
                   "stack": lambda bus, address, chips=1: hub.open_helvo2_stack(bus, address, chips)}
    hub = self_reaching_hub(publish, pull, node_id)
    for command, args in commands():
        if command == "plug":
            plug = getattr(lib, f"talvo_sim_plug_{args[0]}")
            plug.argtypes = [ctypes.c_char_p, ctypes.c_uint]
            packed = plug(args[1].encode(), 1)
            answer(packed >> 8, packed & 0xFF)
        elif command == "plug_helvo2":
            packed = lib.talvo_sim_plug_helvo2_board(1 if args[0] == "stack" else 0)
            answer(packed >> 8, packed & 0xFF)
        elif command == "unplug":
            lib.talvo_sim_unplug(int(args[0]), int(args[1]))
            answer("done")
        elif command == "open_dev_kit":
            answer(opened(hub.open_dev_kit))
        elif command == "open_testboard":
            answer(opened(lambda: hub.open_tarsk_testboard(int(args[0]), int(args[1]))))
        elif command == "open_helvo2":
            answer(opened(lambda: open_helvo2[args[0]](*map(int, args[1:]))))
        elif command == "helvo2_boards":
            answer(lib.talvo_sim_helvo2_board_count())
        elif command == "devices":
            answer(lib.talvo_sim_live_devices())
        elif command == "plug_camera":
            sim = sim or library_layer_sim()
            type_name, product = CAMERAS[args[0]]
            packed = lib.talvo_sim_plug_usb_device(INIVATION, product, args[1].encode(), 1)
            sim.plug_camera(type_name, args[1], packed >> 8, packed & 0xFF)
            answer(packed >> 8, packed & 0xFF)
        elif command == "plug_helvo1":
            sim = sim or library_layer_sim()
            sim.plug_helvo1(args[0], int(args[1]), int(args[2]))
            answer("done")
        else:
            answer("unknown command")
    del hub
    if sim is not None:
        sim.uninstall()


if __name__ == "__main__":
    main(*sys.argv[1:4])
