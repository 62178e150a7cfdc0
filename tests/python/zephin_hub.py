"""A TalvoNode hub in a process of its own with simulated zephin dev kits,
driven by lines on standard input; each command is answered by one line that
starts with "answer ":

  plug <serial>                   -> "<bus> <address>"
  silent <bus> <address> <0|1>    -> "done": the chip stops or resumes answering
  registers <bus> <address>       -> registers the chip holds
  memory <bus> <address>          -> memory words the chip holds
  register <bus> <address> <r>    -> a register's value, -1 if unwritten
  word <bus> <address> <a>        -> the memory word at chip address a, -1
                                     if unwritten
  module <bus> <address> <w>      -> the chip module's configuration word w,
                                     -1 if unwritten
  spikes <bus> <address>          -> input spikes the chip took
  stream <element> <config json>  -> wires the element's model output into a
                                     buffer sink and a neuron-state sink set
                                     to the configuration
  collect <n>                     -> JSON list of the first n events the buffer
                                     sink got within 10 s, each [class name,
                                     fields...]
  states                          -> JSON of the neuron-state sink's series:
                                     [reservoir Vmem, output Vmem, output spikes]

The hub reaches its own store as a client does (a local node of this process
connected to the hub), so the sinks' input boxes, made here, open in the hub.
An empty line or the end of input stops the hub."""

import ctypes
import json
import sys

import talvo
from simbus import PRELOAD, answer, commands, hub_element, self_reaching_hub


class ZephinBus:
    def __init__(self):
        self.lib = ctypes.CDLL(PRELOAD)
        self.lib.talvo_sim_plug_zephin_devkit.argtypes = [ctypes.c_char_p, ctypes.c_uint]
        for name in ("talvo_sim_zephin_memory_count", "talvo_sim_zephin_register_count",
                     "talvo_sim_zephin_input_spikes"):
            getattr(self.lib, name).argtypes = [ctypes.c_uint, ctypes.c_uint]
            getattr(self.lib, name).restype = ctypes.c_long
        self.lib.talvo_sim_zephin_register.argtypes = [ctypes.c_uint] * 3
        self.lib.talvo_sim_zephin_register.restype = ctypes.c_longlong
        self.lib.talvo_sim_zephin_memory_word.argtypes = [ctypes.c_uint] * 3
        self.lib.talvo_sim_zephin_memory_word.restype = ctypes.c_longlong
        self.lib.talvo_sim_zephin_module_word.argtypes = [ctypes.c_uint] * 3
        self.lib.talvo_sim_zephin_module_word.restype = ctypes.c_long
        self.lib.talvo_sim_zephin_set_silent.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.c_int]

    def plug(self, serial):
        packed = self.lib.talvo_sim_plug_zephin_devkit(serial.encode(), 1)
        return packed >> 8, packed & 0xFF


FIELDS = ("neuron_id", "timestamp", "neuron_values", "address", "data", "value", "count", "major", "minor")


def event_fields(event):
    return [type(event).__name__] + [getattr(event, name) for name in FIELDS if hasattr(event, name)]


def main(publish, pull, node_id):
    bus = ZephinBus()
    hub = self_reaching_hub(publish, pull, node_id)
    sink = states = None
    for command, args in commands(2):
        numbers = [int(a) for a in args if a.lstrip("-").isdigit()]
        if command == "plug":
            answer(*bus.plug(args[0]))
        elif command == "silent":
            bus.lib.talvo_sim_zephin_set_silent(*[int(a) for a in " ".join(args).split()[:3]])
            answer("done")
        elif command == "registers":
            answer(bus.lib.talvo_sim_zephin_register_count(*numbers))
        elif command == "memory":
            answer(bus.lib.talvo_sim_zephin_memory_count(*numbers))
        elif command == "register":
            answer(bus.lib.talvo_sim_zephin_register(*[int(a) for a in " ".join(args).split()[:3]]))
        elif command == "word":
            answer(bus.lib.talvo_sim_zephin_memory_word(*[int(a) for a in " ".join(args).split()[:3]]))
        elif command == "module":
            answer(bus.lib.talvo_sim_zephin_module_word(*[int(a) for a in " ".join(args).split()[:3]]))
        elif command == "spikes":
            answer(bus.lib.talvo_sim_zephin_input_spikes(*numbers))
        elif command == "stream":
            kit = hub_element(args[0])
            config = talvo.zephin.configuration.ZephinConfiguration()
            config.from_json(args[1])
            sink = talvo.BufferSinkNode_zephin_event_output_event()
            states = talvo.zephin.NeuronStateSinkNode()
            states.set_configuration(config)
            source = kit.get_daughter_board(0).get_model_source_node()
            # The state sink first: a source hands each batch to its
            # destinations in order, so what "collect" saw, "states" holds.
            answer(source.add_destination(states.get_input_channel()) and
                   source.add_destination(sink.get_input_channel()))
        elif command == "collect":
            events = sink.get_n_events(numbers[0], 10000)
            answer(json.dumps([event_fields(e) for e in events]))
        elif command == "states":
            answer(json.dumps([states.get_reservoir_v_mem(), states.get_output_v_mem(), states.get_output_spike()]))
        else:
            answer("unknown command")
    del hub


if __name__ == "__main__":
    main(*sys.argv[1:4])
