"""A TalvoNode hub in a process of its own with simulated helvo2 boards,
driven by lines on standard input; each command is answered by one line that
starts with "answer ":

  plug dev|stack                   -> "<bus> <address>"
  open dev <bus> <address>         -> opens a dev board by the main node's
                                      direct open, as "Helvo2DevBoard"
  open stack <bus> <address> <n>   -> opens a stack of n chips, as "Helvo2Stack"
  words <bus> <address> <chip>     -> the configuration words the chip took
                                      since the last clear, in hexadecimal
  count <bus> <address> <chip>     -> how many there are
  clear <bus> <address> <chip>     -> forgets them
  sadc <bus> <address> <word>...   -> the board's FPGA sends one SADC sample
                                      packet of these words

The hub reaches its own store as a client does (a local node of this process
connected to the hub), so that it can wait for its own view of an element. An
empty line or the end of input stops the hub, which closes its boards."""

import ctypes
import sys

from simbus import PRELOAD, answer, commands, hub_element, self_reaching_hub


class Helvo2Bus:
    def __init__(self):
        self.lib = ctypes.CDLL(PRELOAD)
        self.lib.talvo_sim_plug_helvo2_board.argtypes = [ctypes.c_int]
        for name in ("talvo_sim_helvo2_word_count", "talvo_sim_helvo2_clear_words"):
            getattr(self.lib, name).argtypes = [ctypes.c_uint] * 3
        self.lib.talvo_sim_helvo2_word_count.restype = ctypes.c_long
        self.lib.talvo_sim_helvo2_words.argtypes = [ctypes.c_uint] * 3 + [ctypes.POINTER(ctypes.c_uint64),
                                                                         ctypes.c_size_t]
        self.lib.talvo_sim_helvo2_words.restype = ctypes.c_long
        self.lib.talvo_sim_helvo2_send_sadc_samples.argtypes = [ctypes.c_uint, ctypes.c_uint,
                                                                ctypes.POINTER(ctypes.c_uint32), ctypes.c_size_t]

    def plug(self, kind):
        packed = self.lib.talvo_sim_plug_helvo2_board(1 if kind == "stack" else 0)
        return packed >> 8, packed & 0xFF

    def words(self, bus, address, chip):
        count = self.lib.talvo_sim_helvo2_word_count(bus, address, chip)
        out = (ctypes.c_uint64 * max(count, 1))()
        count = min(count, self.lib.talvo_sim_helvo2_words(bus, address, chip, out, count))
        return [hex(out[i]) for i in range(count)]

    def send_sadc(self, bus, address, words):
        data = (ctypes.c_uint32 * len(words))(*words)
        assert self.lib.talvo_sim_helvo2_send_sadc_samples(bus, address, data, len(words)) == 0


def main(publish, pull, node_id):
    bus = Helvo2Bus()
    hub = self_reaching_hub(publish, pull, node_id)
    for command, args in commands():
        numbers = [int(a, 0) for a in args if a[0].isdigit()]
        if command == "plug":
            answer(*bus.plug(args[0]))
        elif command == "open" and args[0] == "dev":
            hub.open_helvo2_dev_board(*numbers)
            answer(type(hub_element("Helvo2DevBoard")).__name__)
        elif command == "open" and args[0] == "stack":
            hub.open_helvo2_stack(*numbers)
            answer(type(hub_element("Helvo2Stack")).__name__)
        elif command == "words":
            answer(*bus.words(*numbers))
        elif command == "count":
            answer(bus.lib.talvo_sim_helvo2_word_count(*numbers))
        elif command == "clear":
            answer(bus.lib.talvo_sim_helvo2_clear_words(*numbers))
        elif command == "sadc":
            bus.send_sadc(numbers[0], numbers[1], numbers[2:])
            answer("done")
        else:
            answer("unknown command")
    del hub


if __name__ == "__main__":
    main(*sys.argv[1:4])
