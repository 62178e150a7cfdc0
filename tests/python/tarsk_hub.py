"""A TalvoNode hub in a process of its own with simulated tarsk and morvic dev
kits, driven by lines on standard input as tarsk2b_hub.py describes (plug,
unplug, words, registers, register, stream, collect, unstream; plug plugs a
tarsk dev kit, register takes <bus> <address> <layer> <index>), and:

  open_dev_kit                        -> "done" once the hub opened the tarsk
                                         dev kit as "TarskDevKit", else the error
  plug_morvic <n>                     -> plugs a morvic dev kit with the serial
                                         number MORVIC<n>: "<bus> <address>"
  killed <bus> <address>              -> pixels the chip has killed
  monitor <bus> <address> <m> <r> <v> -> sets register r of monitor m
                                         (0 RAM, 1 logic, 2 I/O) to v
  plug_testboard <n>                  -> plugs a tarsk test board with the serial
                                         number TESTBOARD<n>: "<bus> <address>"
  open_testboard <bus> <address>      -> "done" once the hub opened the test
                                         board as "TarskTestBoard", else the error

The stream command wires the element's model output straight into a buffer
sink of the element's family (elements named "morvic..." are morvic kits):
"stream <element>" through the element's own source-node getter, "stream
<element> model" through the source node of the model proxy it hands out."""

import ctypes
import sys

from tarsk2b_hub import SimulatedBoards, serve


def open_dev_kit(boards):
    try:
        boards.hub.open_dev_kit()
    except RuntimeError as error:
        return str(error)
    return "done"


def plug_morvic(boards, number):
    packed = boards.lib.talvo_sim_plug_morvic_devkit(f"MORVIC{number}".encode(), 1)
    return f"{packed >> 8} {packed & 0xFF}"


def plug_testboard(boards, number):
    packed = boards.lib.talvo_sim_plug_tarsk_testboard(f"TESTBOARD{number}".encode(), 1)
    return f"{packed >> 8} {packed & 0xFF}"


def open_testboard(boards, bus, address):
    try:
        boards.hub.open_tarsk_testboard(bus, address)
    except RuntimeError as error:
        return str(error)
    return "done"


def set_monitor(boards, bus, address, monitor, register, value):
    return boards.lib.talvo_sim_morvic_set_monitor_register(bus, address, monitor, register, value)


def family(element):
    return "morvic" if element.startswith("morvic") else "tarsk"


def model_source(kit, *via):
    return kit.get_model().get_source_node() if via == ("model",) else kit.get_model_source_node()


def main(publish, pull, node_id):
    boards = SimulatedBoards("tarsk", "talvo_sim_plug_tarsk_devkit",
                             {"words": "input_words", "registers": "register_count", "killed": "killed_pixels"})
    boards.register.argtypes = [ctypes.c_uint] * 4
    boards.lib.talvo_sim_plug_morvic_devkit.argtypes = [ctypes.c_char_p, ctypes.c_uint]
    boards.lib.talvo_sim_morvic_set_monitor_register.argtypes = [ctypes.c_uint] * 5
    boards.lib.talvo_sim_plug_tarsk_testboard.argtypes = [ctypes.c_char_p, ctypes.c_uint]
    serve(publish, pull, node_id, boards, None, lambda element: f"BufferSinkNode_{family(element)}_event_output_event",
          model_source,
          {"open_dev_kit": open_dev_kit, "plug_morvic": plug_morvic, "monitor": set_monitor,
           "plug_testboard": plug_testboard, "open_testboard": open_testboard})


if __name__ == "__main__":
    main(*sys.argv[1:4])
