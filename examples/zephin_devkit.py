"""The zephin dev kit: open it, take its daughter board, configure the
network, send input spikes and a readout trigger, read the output, close.

    python3 examples/zephin_devkit.py        (after scripts/setup.sh)

docs/families/zephin.md explains each step. No board is attached here, so a
simulated one is plugged into the simulated USB bus."""

import simulated_board

simulated_board.use_simulated_bus()  # with a real board: leave this out

import talvo  # noqa: E402  (after the line above, which may restart the program)
from local_hub import element, gone, start_hub  # noqa: E402

hub = start_hub()
controller = talvo.hub.DeviceController
simulated_board.plug_zephin_devkit("ZEP-EXAMPLE")  # with a real board: leave this out

[info] = controller.get_unopened_devices()
print("1. found", info.device_type_name, info.serial_number)
controller.open_device(info, "kit")
board = element("kit").get_daughter_board(0)  # the chip is on daughter board 0
model = board.get_model()
print("2. opened as talvo.hub.kit, daughter board 0")

# Two input channels onto one reservoir neuron, two readout neurons.
Z = talvo.zephin.configuration
config = Z.ZephinConfiguration()
config.input.weights = [[5], [-3]]
config.readout.weights = [[0, 0]]
config.readout.neurons = [Z.OutputNeuron(), Z.OutputNeuron()]
print("3. valid?", talvo.zephin.validate_configuration(config)[0])
model.apply_configuration(config)

sink = talvo.BufferSinkNode_zephin_event_output_event()
board.get_model_source_node().add_destination(sink.get_input_channel())
inputs = []
for channel, timestamp in ((0, 10), (1, 20), (0, 30)):
    spike = talvo.zephin.event.Spike()
    spike.neuron_id, spike.timestamp = channel, timestamp
    inputs.append(spike)
model.write(inputs + [talvo.zephin.event.TriggerReadout()])
for event in sink.get_n_events(4, 5000):
    if isinstance(event, talvo.zephin.event.Readout):
        print(f"4. read Readout timestamp {event.timestamp} spikes per readout neuron {event.neuron_values}")
    else:
        print(f"4. read {type(event).__name__} neuron {event.neuron_id} timestamp {event.timestamp}")

controller.close_device("kit")
gone("kit")
print("5. closed")
talvo.close_remote_node("hub")
del hub
