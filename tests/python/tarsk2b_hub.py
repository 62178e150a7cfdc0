"""A TalvoNode hub in a process of its own with simulated tarsk2b test boards,
driven by lines on standard input; each command is answered by one line that
starts with "answer ":

  plug <serial>                       -> "<bus> <address>"
  unplug <bus> <address>              -> "done"
  words <bus> <address>               -> input-interface words the chip took
  registers <bus> <address>           -> registers the chip holds
  memory <bus> <address>              -> memory words the chip holds
  register <bus> <address> <l> <t> <i> -> a register's value, -1 if unwritten
  stream <element> <layer>...         -> wires the element's model output,
                                         through an event filter graph with the
                                         tarsk2b member select passing the
                                         layers named, into a buffer sink
  collect <n>                         -> JSON list of the first n events the
                                         sink got within 10 s, each
                                         [class name, layer, feature, y, x, timestamp]
  drain                               -> JSON list of every event the sink
                                         holds now (the same form), leaving it
                                         empty
  unstream                            -> stops the graph

The hub reaches its own store as a client does (a local node of this process
connected to the hub), so the graph's input box, made here, opens in the hub.
An empty line or the end of input stops the hub."""

import ctypes
import json
import sys

import talvo
from simbus import PRELOAD, answer, commands, hub_element, self_reaching_hub


class SimulatedBoards:
    """The control functions of a family's simulated boards in the preloaded
    bus, named talvo_sim_<prefix>_..."""

    def __init__(self, prefix, plug_function, counts):
        self.lib = ctypes.CDLL(PRELOAD)
        self.prefix = prefix
        self.plug_function = getattr(self.lib, plug_function)
        self.plug_function.argtypes = [ctypes.c_char_p, ctypes.c_uint]
        self.lib.talvo_sim_unplug.argtypes = [ctypes.c_uint, ctypes.c_uint]
        self.counts = {}
        for command, suffix in counts.items():
            function = getattr(self.lib, f"talvo_sim_{prefix}_{suffix}")
            function.argtypes = [ctypes.c_uint, ctypes.c_uint]
            function.restype = ctypes.c_long
            self.counts[command] = function
        self.register = getattr(self.lib, f"talvo_sim_{prefix}_register")
        self.register.argtypes = [ctypes.c_uint] * 5

    def plug(self, serial):
        packed = self.plug_function(serial.encode(), 1)
        return packed >> 8, packed & 0xFF


def event_fields(event):
    return [type(event).__name__] + [getattr(event, name, None) for name in ("layer", "feature", "y", "x",
                                                                            "timestamp")]


def serve(publish, pull, node_id, boards, member_select, sink_class, model_source, extra_commands=None):
    """Serves the hub until an empty line or the end of input; model_source
    gives the model's source node of a stored element's proxy. Without a
    member select the stream goes straight from the model into the sink, and
    the stream command's words after the element go to model_source;
    sink_class may name the sink by the element's name. Extra commands reach
    the hub node as boards.hub."""
    hub = self_reaching_hub(publish, pull, node_id)
    boards.hub = hub
    graph = sink = None
    for command, args in commands():
        numbers = [int(a) for a in args if a.lstrip("-").isdigit()]
        if command == "plug":
            answer(*boards.plug(args[0]))
        elif command == "unplug":
            boards.lib.talvo_sim_unplug(*numbers)
            answer("done")
        elif command in boards.counts:
            answer(boards.counts[command](*numbers))
        elif command == "register":
            answer(boards.register(*numbers))
        elif command == "stream":
            element = hub_element(args[0])
            sink = getattr(talvo, sink_class(args[0]) if callable(sink_class) else sink_class)()
            if member_select is None:
                answer(model_source(element, *args[1:]).add_destination(sink.get_input_channel()))
                continue
            graph = talvo.graph.EventFilterGraph()
            select = graph.add_filter_node(member_select)
            graph.get_node(select).set_white_list([int(a) for a in args[1:]], "layer")
            graph.add_destination(select, sink.get_input_channel())
            graph.start()
            answer(model_source(element).add_destination(graph.get_node_input(select)))
        elif command == "collect":
            events = sink.get_n_events(numbers[0], 10000)
            answer(json.dumps([event_fields(e) for e in events]))
        elif command == "drain":
            answer(json.dumps([event_fields(e) for e in sink.get_events()]))
        elif command == "unstream":
            if graph is not None:
                graph.stop()
            answer("done")
        elif extra_commands and command in extra_commands:
            answer(extra_commands[command](boards, *numbers))
        else:
            answer("unknown command")
    if graph is not None:
        graph.stop()
    boards.hub = None
    del hub


def main(publish, pull, node_id):
    boards = SimulatedBoards("tarsk2b", "talvo_sim_plug_tarsk2b_testboard",
                             {"words": "input_words", "registers": "register_count", "memory": "memory_count"})
    serve(publish, pull, node_id, boards, "Tarsk2bMemberSelect", "BufferSinkNode_tarsk2b_event_output_event",
          lambda board: board.get_model_source_node())


if __name__ == "__main__":
    main(*sys.argv[1:4])
