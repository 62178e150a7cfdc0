"""A TalvoNode hub in a process of its own with a simulated camera behind the
library layer, simulated tarsk2 and tarsk dev kits, and graphs that join them
through converters made by factory key; driven by lines on standard input,
each command answered by one line that starts with "answer ":

  plug_camera <serial> <bus>     -> "<bus> <address>": a DVXplorer on both
                                    sides (USB bus and library layer)
  plug_tarsk2 <serial>           -> "<bus> <address>": a tarsk2 dev kit
  plug_tarsk <serial>            -> "<bus> <address>": a tarsk dev kit
  open_tarsk                     -> "done" once the hub opened the tarsk dev
                                    kit as "TarskDevKit", else the error
  camera_to_tarsk2 <camera> <kit> -> the camera's source node into a graph
                                    node "cameraToTarsk2Input", whose output
                                    goes to the kit's model sink node; the
                                    kit's model output goes into a buffer sink
                                    of tarsk2 output events; answers the
                                    source node's add_destination
  tarsk_to_viewer <kit> <endpoint> -> the kit's model output into a graph node
                                    "TarskDvsToOstrelConverter", which feeds a
                                    counter sink of viewer events and a graph
                                    node "OstrelEventStreamer" that publishes
                                    on the endpoint; answers add_destination
  collect <n>                    -> JSON list of the first n events the tarsk2
                                    sink got within 10 s, each
                                    [class name, p, y, x, timestamp]
  count                          -> the viewer-event counter's count
  stop                           -> stops the graph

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
from simbus import PRELOAD, SimBus, answer, commands, hub_element, self_reaching_hub  # noqa: E402

INIVATION, DVXPLORER = 0x152A, 0x8419


class Boards:
    def __init__(self):
        self.bus = SimBus()
        self.lib = ctypes.CDLL(PRELOAD)
        self.lib.talvo_sim_plug_usb_device.argtypes = [ctypes.c_uint, ctypes.c_uint, ctypes.c_char_p, ctypes.c_uint]
        for name in ("talvo_sim_plug_tarsk2_devkit", "talvo_sim_plug_tarsk_devkit"):
            getattr(self.lib, name).argtypes = [ctypes.c_char_p, ctypes.c_uint]

    def plug_camera(self, serial, bus):
        where = self.bus._location(self.lib.talvo_sim_plug_usb_device(INIVATION, DVXPLORER, serial.encode(), bus))
        sim.plug_camera("DVXplorer", serial, *where)
        return where

    def plug_kit(self, family, serial):
        return self.bus._location(getattr(self.lib, f"talvo_sim_plug_{family}_devkit")(serial.encode(), 1))


def event_fields(event):
    return [type(event).__name__] + [getattr(event, name, None) for name in ("p", "y", "x", "timestamp")]


def main(publish, pull, node_id):
    sim.install()
    boards = Boards()
    hub = self_reaching_hub(publish, pull, node_id)
    graph = sink = counter = None
    for command, args in commands():
        if command == "plug_camera":
            answer(*boards.plug_camera(args[0], int(args[1])))
        elif command in ("plug_tarsk2", "plug_tarsk"):
            answer(*boards.plug_kit(command[len("plug_"):], args[0]))
        elif command == "open_tarsk":
            try:
                hub.open_dev_kit()
                answer("done")
            except RuntimeError as error:
                answer(error)
        elif command == "camera_to_tarsk2":
            camera, board = hub_element(args[0]), hub_element(args[1]).get_daughter_board(0)
            graph = talvo.graph.EventFilterGraph()
            convert = graph.add_filter_node("cameraToTarsk2Input")
            graph.add_destination(convert, board.get_model_sink_node())
            sink = talvo.BufferSinkNode_tarsk2_event_output_event()
            board.get_model_source_node().add_destination(sink.get_input_channel())
            graph.start()
            answer(camera.get_source_node().add_destination(graph.get_node_input(convert)))
        elif command == "tarsk_to_viewer":
            kit = hub_element(args[0])
            graph = talvo.graph.EventFilterGraph()
            convert = graph.add_filter_node("TarskDvsToOstrelConverter")
            streamer = graph.add_filter_node("OstrelEventStreamer")
            graph.get_node(streamer).set_streamer_endpoint(args[1])
            graph.connect(convert, streamer)
            counter = talvo.EventCounterSink_ostrel_event()
            graph.add_destination(convert, counter.get_input_channel())
            graph.start()
            answer(kit.get_model_source_node().add_destination(graph.get_node_input(convert)))
        elif command == "collect":
            events = sink.get_n_events(int(args[0]), 10000)
            answer(json.dumps([event_fields(e) for e in events]))
        elif command == "count":
            answer(counter.get_count())
        elif command == "stop":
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
