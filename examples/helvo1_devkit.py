"""The helvo1 dev kit: open it, connect a neuron, set a bias, play a stimulus
from the FPGA spike generator, read the spike through a graph, close.

    python3 examples/helvo1_devkit.py        (after scripts/setup.sh)

docs/families/helvo1.md explains each step. No board is attached here, so a
simulated one is put behind talvo's camera library layer."""

import simulated_board

simulated_board.use_simulated_bus()  # with a real board: leave this out

import talvo  # noqa: E402  (after the line above, which may restart the program)
from local_hub import element, gone, start_hub  # noqa: E402

hub = start_hub()
controller = talvo.hub.DeviceController
simulated_board.plug_helvo1("H1-EXAMPLE")  # with a real board: leave this out

[info] = [d for d in controller.get_unopened_devices() if d.device_type_name == "Helvo1DevKit"]
print("1. found", info.device_type_name, info.serial_number)
controller.open_device(info, "kit")
model = element("kit")  # the element is the model itself
print("2. opened as talvo.hub.kit")

# 3. Neuron 9 of core 1 on chip 2 listens to neuron 5. apply_configuration
#    writes neurons and routing; biases go through the parameter updates.
config = talvo.helvo1.Helvo1Configuration()
chips = config.chips
synapse = chips[2].cores[1].neurons[9].synapses[3]
synapse.syn_type, synapse.listen_neuron_id = talvo.helvo1.Helvo1SynType.AMPA, 5
config.chips = chips
model.apply_configuration(config)
model.update_single_parameter(talvo.helvo1.Helvo1Parameter("IF_DC_P", 5, 30), 1, 2)
print("3. configured neuron 9 of core 1 on chip 2, bias IF_DC_P of core 2 on chip 1")

graph = talvo.graph.EventFilterGraph()
select = graph.add_filter_node("Helvo1NeuronSelect")
sink = talvo.BufferSinkNode_helvo1_helvo1_event()
graph.add_destination(select, sink.get_input_channel())
graph.start()
model.get_source_node().add_destination(graph.get_node_input(select))

# 4. One stimulus from neuron 5 to core 1 of chip 2.
spike_gen = model.get_fpga_spike_gen()
spike_gen.preload_stimulus([talvo.helvo1.FpgaSpikeEvent(0x2, 5, 2, 0)])
spike_gen.start()
for spike in sink.get_n_events(1, 5000):
    print(f"4. read {type(spike).__name__} chip {spike.chip_id} core {spike.core_id} neuron {spike.neuron_id}")
graph.stop()

controller.close_device("kit")
gone("kit")
print("5. closed")
talvo.close_remote_node("hub")
del hub
