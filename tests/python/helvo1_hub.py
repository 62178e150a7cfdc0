"""A TalvoNode hub in a process of its own with simulated helvo1 boards behind
the library layer, driven by lines on standard input; each command is answered
by one line that starts with "answer ":

  plug <serial> <bus> <address>    -> "done"
  other <device type>              -> "done": a device of another type
  unplug <serial>                  -> "done": the kit's cable is pulled
  writes <serial>                  -> JSON list of [module, parameter, value]
  words <serial>                   -> JSON list of [chip, word] of block sends
  cam <serial> <chip>              -> JSON list of [neuron, index, input, type]
  sram <serial> <chip>             -> JSON list of [neuron, index, virtual core,
                                      sx, dx, sy, dy, mask]
  biases <serial> <chip>           -> JSON list of [address, coarse field, fine, sexN]
  fpga <serial>                    -> JSON object of FPGA SRAM words by address
  rates <serial>                   -> JSON list of [address, rate] writes
  emit <serial> <overflow> <word> <timestamp>...
                                   -> "done": one spike packet
  stream <element> [<neuron>...]   -> wires the element's source node through an
                                      event filter graph with the neuron select
                                      (passing the neurons named, or everything)
                                      into a buffer sink
  collect <n>                      -> JSON list of the first n events the sink
                                      got within 10 s, each [class name, fields]
  unstream                         -> stops the graph

The hub reaches its own store as a client does (a local node of this process
connected to the hub), so the graph's input box, made here, opens in the hub.
An empty line or the end of input stops the hub."""

import json
import os
import pathlib
import sys

import talvo

BUILD = pathlib.Path(__file__).resolve().parents[2] / "build" / "dev"
sys.path.append(os.environ.get("TALVO_SIM_CAER_DIR", str(BUILD / "tests" / "sim" / "helvo1")))
import talvo_simcaer as sim  # noqa: E402  (installs into the talvo imported above)
from simbus import answer, commands, hub_element, self_reaching_hub  # noqa: E402


def event_fields(event):
    names = ("chip_id", "core_id", "neuron_id", "timestamp")
    return [type(event).__name__] + [getattr(event, name) for name in names if hasattr(event, name)]


def main(publish, pull, node_id):
    sim.install()
    hub = self_reaching_hub(publish, pull, node_id)
    graph = sink = None
    for command, args in commands():
        if command == "plug":
            sim.plug_helvo1(args[0], int(args[1]), int(args[2]))
            answer("done")
        elif command == "other":
            sim.plug_other(int(args[0]))
            answer("done")
        elif command == "unplug":
            sim.unplug(args[0])
            answer("done")
        elif command in ("writes", "words", "fpga", "rates"):
            function = {"writes": sim.config_writes, "words": sim.block_words, "fpga": sim.fpga_sram,
                        "rates": sim.poisson_writes}[command]
            answer(json.dumps(function(args[0])))
        elif command in ("cam", "sram", "biases"):
            answer(json.dumps(getattr(sim, command)(args[0], int(args[1]))))
        elif command == "emit":
            numbers = [int(a) for a in args[2:]]
            sim.emit(args[0], list(zip(numbers[0::2], numbers[1::2])), int(args[1]))
            answer("done")
        elif command == "stream":
            model = hub_element(args[0])
            graph = talvo.graph.EventFilterGraph()
            select = graph.add_filter_node("Helvo1NeuronSelect")
            if len(args) > 1:
                graph.get_node(select).set_neurons([int(a) for a in args[1:]])
            sink = talvo.BufferSinkNode_helvo1_helvo1_event()
            graph.add_destination(select, sink.get_input_channel())
            graph.start()
            answer(model.get_source_node().add_destination(graph.get_node_input(select)))
        elif command == "collect":
            events = sink.get_n_events(int(args[0]), 10000)
            answer(json.dumps([event_fields(e) for e in events]))
        elif command == "unstream":
            graph.stop()
            answer("done")
        else:
            answer("unknown command")
    if graph is not None:
        graph.stop()
    del hub
    sim.uninstall()


if __name__ == "__main__":
    main(*sys.argv[1:4])
