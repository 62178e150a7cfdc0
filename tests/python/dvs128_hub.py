"""A TalvoNode hub in a process of its own with simulated dvs128 test boards,
driven by lines on standard input; each command is answered by one line that
starts with "answer ":

  plug <serial>                    -> "<bus> <address>"
  words <bus> <address>            -> input words the chip took
  registers <bus> <address>        -> registers the chip holds
  register <bus> <address> <index> -> a register's value, -1 if unwritten
  sink <element>                   -> wires the element's model output
                                      straight into a buffer sink
  packets <bus> <address>          -> JSON list of the packets the chip's
                                      module took, oldest first, each
                                      [format, header extension, payload hex]
  collect <n>                      -> JSON list of the first n events the sink
                                      got within 10 s, each [class name, then
                                      its fields in order]
  unstream                         -> drops the sink

The hub reaches its own store as a client does (a local node of this process
connected to the hub), so the sink's input box, made here, opens in the hub.
An empty line or the end of input stops the hub."""

import ctypes
import json
import sys

import talvo
from simbus import PRELOAD, answer, commands, hub_element, self_reaching_hub

FIELDS = {"DvsEvent": ("layer", "p", "y", "x", "timestamp"), "FilterValueCurrent": ("counter_data", "y", "x"),
          "FilterValuePrevious": ("counter_data", "y", "x"), "RegisterValue": ("index", "data")}


class Dvs128Bus:
    def __init__(self):
        self.lib = ctypes.CDLL(PRELOAD)
        self.lib.talvo_sim_plug_dvs128_testboard.argtypes = [ctypes.c_char_p, ctypes.c_uint]
        for name in ("talvo_sim_dvs128_input_words", "talvo_sim_dvs128_register_count"):
            getattr(self.lib, name).argtypes = [ctypes.c_uint, ctypes.c_uint]
            getattr(self.lib, name).restype = ctypes.c_long
        self.lib.talvo_sim_dvs128_register.argtypes = [ctypes.c_uint] * 3
        self.lib.talvo_sim_dvs128_packets.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.c_char_p, ctypes.c_ulong]
        self.lib.talvo_sim_dvs128_packets.restype = ctypes.c_long

    def plug(self, serial):
        packed = self.lib.talvo_sim_plug_dvs128_testboard(serial.encode(), 1)
        return packed >> 8, packed & 0xFF

    def packets(self, bus, address):
        size = self.lib.talvo_sim_dvs128_packets(bus, address, None, 0)
        text = ctypes.create_string_buffer(size + 1)
        self.lib.talvo_sim_dvs128_packets(bus, address, text, size + 1)
        return [[int(f), int(e), payload] for f, e, payload in
                (line.split(" ") for line in text.value.decode().splitlines())]


def event_fields(event):
    name = type(event).__name__
    return [name] + [getattr(event, field) for field in FIELDS[name]]


def main(publish, pull, node_id):
    bus = Dvs128Bus()
    hub = self_reaching_hub(publish, pull, node_id)
    sink = None
    for command, args in commands():
        numbers = [int(a) for a in args if a.lstrip("-").isdigit()]
        if command == "plug":
            answer(*bus.plug(args[0]))
        elif command == "words":
            answer(bus.lib.talvo_sim_dvs128_input_words(*numbers))
        elif command == "registers":
            answer(bus.lib.talvo_sim_dvs128_register_count(*numbers))
        elif command == "register":
            answer(bus.lib.talvo_sim_dvs128_register(*numbers))
        elif command == "sink":
            sink = talvo.BufferSinkNode_dvs128_event_output_event()
            answer(hub_element(args[0]).get_model_source_node().add_destination(sink.get_input_channel()))
        elif command == "packets":
            answer(json.dumps(bus.packets(*numbers)))
        elif command == "collect":
            events = sink.get_n_events(numbers[0], 10000)
            answer(json.dumps([event_fields(e) for e in events]))
        elif command == "unstream":
            sink = None  # the source holds its destinations weakly
            answer("done")
        else:
            answer("unknown command")
    del hub


if __name__ == "__main__":
    main(*sys.argv[1:4])
