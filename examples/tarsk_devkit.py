"""The tarsk dev kit: open it on the hub, configure the chip, send spikes,
read the echoed spikes through a graph, close.

    python3 examples/tarsk_devkit.py        (after scripts/setup.sh)

docs/families/tarsk.md explains each step. No board is attached here, so a
simulated one is plugged into the simulated USB bus."""

import simulated_board

simulated_board.use_simulated_bus()  # with a real board: leave this out

import talvo  # noqa: E402  (after the line above, which may restart the program)
from local_hub import element, start_hub  # noqa: E402

hub = start_hub()
controller = talvo.hub.DeviceController
simulated_board.plug_tarsk_devkit("TK-EXAMPLE")  # with a real board: leave this out

# 1. The kit shares its USB ids with the morvic dev kit, so the registry lists
#    it as one; open_dev_kit() on the hub opens it as a tarsk dev kit.
print("1. listed as", [(d.device_type_name, d.serial_number) for d in controller.get_unopened_devices()])
hub.open_dev_kit()
kit = element("TarskDevKit")
model = kit.get_model()
print("2. opened as talvo.hub.TarskDevKit")

# 3. Validate and apply a configuration.
config = talvo.tarsk.configuration.TarskConfiguration()
print("3. valid?", talvo.tarsk.validate_configuration(config)[0])
model.apply_configuration(config)

# 4. The output goes through a member select (layer 4) into a buffer sink;
#    spikes in, and the simulated chip echoes each spike into layer 0 to 8.
graph = talvo.graph.EventFilterGraph()
select = graph.add_filter_node("TarskMemberSelect")
graph.get_node(select).set_white_list([4], "layer")
sink = talvo.BufferSinkNode_tarsk_event_output_event()
graph.add_destination(select, sink.get_input_channel())
graph.start()
kit.get_model_source_node().add_destination(graph.get_node_input(select))

spikes = []
for layer in (3, 4):
    spike = talvo.tarsk.event.Spike()
    spike.layer, spike.feature, spike.y, spike.x, spike.timestamp = layer, 11, 1, 2, 100 + layer
    spikes.append(spike)
model.write(spikes)
for spike in sink.get_n_events(1, 5000):
    print(f"4. read {type(spike).__name__} layer {spike.layer} feature {spike.feature} y {spike.y} x {spike.x} "
          f"timestamp {spike.timestamp}")
graph.stop()

# 5. A directly opened board closes with the hub, not with close_device.
talvo.close_remote_node("hub")
del hub
print("5. closed with the hub")
