"""The morvic dev kit: open it through the registry, configure the chip, send
spikes, read the echoed spikes, measure the supplies, close.

    python3 examples/morvic_devkit.py        (after scripts/setup.sh)

docs/families/morvic.md explains each step. No board is attached here, so a
simulated one is plugged into the simulated USB bus."""

import time

import simulated_board

simulated_board.use_simulated_bus()  # with a real board: leave this out

import talvo  # noqa: E402  (after the line above, which may restart the program)
from local_hub import element, gone, start_hub  # noqa: E402

hub = start_hub()
controller = talvo.hub.DeviceController
bus, address = simulated_board.plug_morvic_devkit("MV-EXAMPLE")  # with a real board: leave this out

[info] = controller.get_unopened_devices()
print("1. found", info.device_type_name, info.serial_number)
controller.open_device(info, "kit")
kit = element("kit")
model = kit.get_model()
print("2. opened as talvo.hub.kit")

config = talvo.morvic.configuration.MorvicConfiguration()
print("3. valid?", talvo.morvic.validate_configuration(config)[0])
model.apply_configuration(config)

# The model's output straight into a buffer sink.
sink = talvo.BufferSinkNode_morvic_event_output_event()
kit.get_model_source_node().add_destination(sink.get_input_channel())
spike = talvo.morvic.event.Spike()
spike.layer, spike.feature, spike.y, spike.x, spike.timestamp = 2, 7, 3, 5, 9
model.write([spike])
for echoed in sink.get_n_events(1, 5000):
    print(f"4. read {type(echoed).__name__} layer {echoed.layer} feature {echoed.feature} y {echoed.y} "
          f"x {echoed.x} timestamp {echoed.timestamp}")

# Measurements are two-step: ask, then collect what has arrived.
simulated_board.set_morvic_monitor(bus, address, 0, 2, 2640)  # with a real board: leave this out
simulated_board.set_morvic_monitor(bus, address, 2, 2, 2000)  # with a real board: leave this out
kit.measure_ram_voltage()
kit.measure_io_voltage()
readings = []
while len(readings) < 2:
    readings += kit.read_measurements()
    time.sleep(0.01)
for reading in sorted(readings, key=lambda r: r.channel):
    print(f"5. {type(reading).__name__} channel {reading.channel}: {reading.value:.3f} V")

controller.close_device("kit")
gone("kit")
print("6. closed; unopened again:", [d.serial_number for d in controller.get_unopened_devices()])
talvo.close_remote_node("hub")
del hub
