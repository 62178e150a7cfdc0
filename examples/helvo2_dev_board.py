"""The helvo2 dev board: open it on the hub, load the FPGA design, configure
the chip, send an event pair and read the answer, close with the hub.

    python3 examples/helvo2_dev_board.py        (after scripts/setup.sh)

docs/families/helvo2.md explains each step. No board is attached here, so a
simulated one is plugged into the simulated USB bus."""

import time

import simulated_board

simulated_board.use_simulated_bus()  # with a real board: leave this out

import talvo  # noqa: E402  (after the line above, which may restart the program)
from local_hub import element, start_hub  # noqa: E402

hub = start_hub()
bus, address = simulated_board.plug_helvo2_dev_board()  # with a real board: its bus and address (lsusb)
design = simulated_board.fpga_design_file()  # with a real board: your FPGA design's bitfile

# 1. The registry does not list helvo2 boards: the hub opens them directly.
hub.open_helvo2_dev_board(bus, address)
board = element("Helvo2DevBoard")
print("1. opened", board.get_device_type_name(), "with", board.get_number_of_chips(), "chip")

# 2. Nothing reaches the chip before the FPGA has its design.
print("2. design loaded?", board.configure_opal_kelly(design))

# 3. set_config validates; a report goes to the hub's standard error.
model = board.get_model()
config = model.get_config()
chips = config.chips
chips[0].cores[1].neurons[18].synapses[3].tag = 100
config.chips = chips
print("3. configuration applied?", model.set_config(config))

# 4. The simulated chip answers an input pair with the same pair.
board.input_interface_write_events(0, [0x123, 0x456])
words = []
while not words:
    words = model.get_output_events()
    time.sleep(0.01)
print("4. read", [hex(word) for word in words])

# 5. A directly opened board closes with the hub, not with close_device.
talvo.close_remote_node("hub")
del hub
print("5. closed with the hub")
