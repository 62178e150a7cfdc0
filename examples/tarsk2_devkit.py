"""The tarsk2 dev kit: open it, take its daughter board, configure the chip,
send router events, read spikes through a graph, measure a rail, close.

    python3 examples/tarsk2_devkit.py        (after scripts/setup.sh)

docs/families/tarsk2.md explains each step. No board is attached here, so a
simulated one is plugged into the simulated USB bus."""

import time

import simulated_board

simulated_board.use_simulated_bus()  # with a real board: leave this out

import talvo  # noqa: E402  (after the line above, which may restart the program)
from local_hub import element, gone, start_hub  # noqa: E402

hub = start_hub()
controller = talvo.hub.DeviceController
bus, address = simulated_board.plug_tarsk2_devkit("T2-EXAMPLE")  # with a real board: leave this out

[info] = controller.get_unopened_devices()
print("1. found", info.device_type_name, info.serial_number)
controller.open_device(info, "kit")
# The element is the mother board; the chip is on daughter board 0.
board = element("kit").get_daughter_board(0)
model = board.get_model()
print("2. opened as talvo.hub.kit, daughter board 0")

config = talvo.tarsk2.configuration.TarskConfiguration()
print("3. valid?", talvo.tarsk2.validate_configuration(config)[0])
model.apply_configuration(config)

graph = talvo.graph.EventFilterGraph()
select = graph.add_filter_node("Tarsk2MemberSelect")
graph.get_node(select).set_white_list([1], "layer")
sink = talvo.BufferSinkNode_tarsk2_event_output_event()
graph.add_destination(select, sink.get_input_channel())
graph.start()
board.get_model_source_node().add_destination(graph.get_node_input(select))
events = []
for layer in (0, 1):
    event = talvo.tarsk2.event.RouterEvent()
    event.layer, event.feature, event.y, event.x = layer, 5, 6, 7
    events.append(event)
model.write(events)
for spike in sink.get_n_events(1, 5000):
    print(f"4. read {type(spike).__name__} layer {spike.layer} feature {spike.feature} y {spike.y} x {spike.x} "
          f"timestamp {spike.timestamp}")
graph.stop()

# Measurements are two-step: ask, then collect what has arrived.
simulated_board.set_tarsk2_converter_input(bus, address, 0x4E, 0, 32768)  # with a real board: leave this out
board.init_adc()
board.measure_io_power()
readings = []
while len(readings) < 2:
    readings += board.read_power()
    time.sleep(0.01)
for reading in readings:
    print(f"5. {type(reading).__name__} channel {reading.channel}: {reading.value:.4f}")

controller.close_device("kit")
gone("kit")
print("6. closed")
talvo.close_remote_node("hub")
del hub
