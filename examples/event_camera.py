"""An event camera: open a DAVIS 240, crop and rescale its events in a graph,
start it, read the events, close.

    python3 examples/event_camera.py        (after scripts/setup.sh)

docs/families/cameras.md explains each step. No camera is attached here, so
a simulated one is plugged in; it plays a pattern of twelve events each time
it starts, the last with a timestamp word (0x80000005) that reads negative as
the signed 32-bit value that a timestamp is."""

import simulated_board

simulated_board.use_simulated_bus()  # with a real camera: leave this out

import talvo  # noqa: E402  (after the line above, which may restart the program)
from local_hub import element, gone, start_hub  # noqa: E402

hub = start_hub()
controller = talvo.hub.DeviceController
simulated_board.plug_camera("Davis 240", "CAM-EXAMPLE")  # with a real camera: leave this out

[info] = [d for d in controller.get_unopened_devices() if d.device_type_name == "Davis 240"]
print("1. found", info.device_type_name, info.serial_number)
controller.open_device(info, "camera")
camera = element("camera")
print("2. opened as talvo.hub.camera")

# 3. Keep columns 100 to 130 and rows 50 to 65, then halve x and y.
graph = talvo.graph.EventFilterGraph()
crop = graph.add_filter_node("DvsEventCrop")
rescale = graph.add_filter_node("DvsEventRescale")
graph.get_node(crop).set_roi(100, 50, 130, 65)
graph.get_node(rescale).set_rescaling_coefficients(2.0, 2.0)
graph.connect(crop, rescale)
sink = talvo.BufferSinkNode_camera_event_dvs_event()
graph.add_destination(rescale, sink.get_input_channel())
graph.start()
camera.get_source_node().add_destination(graph.get_node_input(crop))
print("3. a graph keeps columns 100 to 130 and rows 50 to 65 and halves x and y")

camera.start()
for event in sink.get_n_events(4, 5000):
    line = f"4. read x {event.x} y {event.y} polarity {event.polarity} timestamp {event.timestamp}"
    if event.timestamp < 0:
        # A timestamp is a signed 32-bit value: a word from 0x80000000 up reads
        # negative. The simulated camera's last event shows one (0x80000005).
        line += f" (the word {event.timestamp & 0xFFFFFFFF:#010x} read as a signed 32-bit value)"
    print(line)
camera.stop()
graph.stop()

controller.close_device("camera")
gone("camera")
print("5. closed")
talvo.close_remote_node("hub")
del hub
