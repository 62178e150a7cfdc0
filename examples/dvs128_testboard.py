"""The dvs128 test board: open it, configure the sensor, reset pixels, read
their events from a sink, close.

    python3 examples/dvs128_testboard.py        (after scripts/setup.sh)

docs/families/dvs128.md explains each step. No board is attached here, so a
simulated one is plugged into the simulated USB bus."""

import simulated_board

simulated_board.use_simulated_bus()  # with a real board: leave this out

import talvo  # noqa: E402  (after the line above, which may restart the program)
from local_hub import element, gone, start_hub  # noqa: E402

hub = start_hub()
controller = talvo.hub.DeviceController
simulated_board.plug_dvs128_testboard("DVS-EXAMPLE")  # with a real board: leave this out

[info] = controller.get_unopened_devices()
print("1. found", info.device_type_name, info.serial_number)
controller.open_device(info, "board")
board = element("board")
model = board.get_model()
print("2. opened as talvo.hub.board")

config = talvo.dvs128.configuration.Dvs128Configuration()
print("3. valid?", talvo.dvs128.validate_configuration(config)[0])
model.apply_configuration(config)

# The model's output straight into a buffer sink; "Dvs128DvsToOstrelConverter"
# is the graph key that turns it into viewer events.
sink = talvo.BufferSinkNode_dvs128_event_output_event()
board.get_model_source_node().add_destination(sink.get_input_channel())
# The simulated sensor fires a reset pixel once; a real one fires as light changes.
reset = talvo.dvs128.event.ResetSensorPixel()
reset.y, reset.x = 4, 9
model.write([reset])
for event in sink.get_n_events(1, 5000):
    print(f"4. read {type(event).__name__} layer {event.layer} p {event.p} y {event.y} x {event.x} "
          f"timestamp {event.timestamp}")

controller.close_device("board")
gone("board")
print("5. closed")
talvo.close_remote_node("hub")
del hub
