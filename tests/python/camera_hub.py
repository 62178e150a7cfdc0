"""A TalvoNode hub in a process of its own with simulated iniVation cameras
behind the library layer, driven by lines on standard input; each command is
answered by one line that starts with "answer ":

  plug <kind> <serial> <bus>       -> "<bus> <address>": plugs a camera's USB
                                      side into the simulated bus (so that the
                                      discoverers list it) and the camera
                                      behind the library layer at that place;
                                      kind "Davis240", "Davis346" or "DVXplorer"
  unplug <serial> <bus> <address>  -> "done": the camera goes away on both sides
  writes <serial>                  -> JSON list of [module, parameter, value]
  acquiring <serial>               -> "True" or "False"
  chain <element> <xtl> <ytl> <xbr> <ybr> <M> <L> <first> <second>
                                   -> wires the element's source node through an
                                      event filter graph crop -> decimate ->
                                      rescale (built by factory key) into a
                                      buffer sink; answers add_destination's bool
  collect <n> <ms>                 -> JSON list of the first n events the sink
                                      got within ms, each [x, y, polarity, timestamp]
  unchain                          -> stops the graph
  attach <element>                 -> wires the element's source node straight
                                      into a second buffer sink, which nothing
                                      drains until "drain"; answers
                                      add_destination's bool
  drain                            -> JSON list of every event that sink holds,
                                      each [x, y, polarity, timestamp]

The hub reaches its own store as a client does (a local node of this process
connected to the hub), so the graph's input box, made here, opens in the hub.
An empty line or the end of input stops the hub."""

import ctypes
import json
import os
import pathlib
import sys

import talvo

BUILD = pathlib.Path(__file__).resolve().parents[2] / "build" / "dev"
sys.path.append(os.environ.get("TALVO_SIM_CAER_DIR", str(BUILD / "tests" / "sim" / "helvo1")))
import talvo_simcaer as sim  # noqa: E402  (installs into the talvo imported above)
from simbus import SimBus, answer, commands, hub_element, self_reaching_hub  # noqa: E402

KINDS = {"Davis240": ("Davis 240", 0x841B), "Davis346": ("Davis 346", 0x841A), "DVXplorer": ("DVXplorer", 0x8419)}
INIVATION = 0x152A


def main(publish, pull, node_id):
    sim.install()
    bus = SimBus()
    bus.lib.talvo_sim_plug_usb_device.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.c_char_p, ctypes.c_uint]
    hub = self_reaching_hub(publish, pull, node_id)
    graph = sink = kept = None
    for command, args in commands():
        if command == "plug":
            type_name, product = KINDS[args[0]]
            packed = bus.lib.talvo_sim_plug_usb_device(INIVATION, product, args[1].encode(), int(args[2]))
            where = bus._location(packed)
            sim.plug_camera(type_name, args[1], *where)
            answer(*where)
        elif command == "unplug":
            sim.unplug_camera(args[0])
            bus.unplug(int(args[1]), int(args[2]))
            answer("done")
        elif command == "writes":
            answer(json.dumps(sim.camera_config_writes(args[0])))
        elif command == "acquiring":
            answer(sim.camera_acquiring(args[0]))
        elif command == "chain":
            camera = hub_element(args[0])
            xtl, ytl, xbr, ybr, m, l_ = (int(a) for a in args[1:7])
            first, second = float(args[7]), float(args[8])
            graph = talvo.graph.EventFilterGraph()
            crop = graph.add_filter_node("DvsEventCrop")
            decimate = graph.add_filter_node("DvsEventDecimate")
            rescale = graph.add_filter_node("DvsEventRescale")
            graph.get_node(crop).set_roi(xtl, ytl, xbr, ybr)
            graph.get_node(decimate).set_decimation_fraction(m, l_)
            graph.get_node(rescale).set_rescaling_coefficients(first, second)
            graph.connect(crop, decimate)
            graph.connect(decimate, rescale)
            sink = talvo.BufferSinkNode_camera_event_dvs_event()
            graph.add_destination(rescale, sink.get_input_channel())
            graph.start()
            answer(camera.get_source_node().add_destination(graph.get_node_input(crop)))
        elif command == "collect":
            events = sink.get_n_events(int(args[0]), int(args[1]))
            answer(json.dumps([[e.x, e.y, e.polarity, e.timestamp] for e in events]))
        elif command == "attach":
            kept = talvo.BufferSinkNode_camera_event_dvs_event()
            answer(hub_element(args[0]).get_source_node().add_destination(kept.get_input_channel()))
        elif command == "drain":
            answer(json.dumps([[e.x, e.y, e.polarity, e.timestamp] for e in kept.get_events()]))
        elif command == "unchain":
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
