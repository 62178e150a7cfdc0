"""A first session with talvo.

    python3 examples/quickstart.py        (after scripts/setup.sh)

The first half needs no board: value types and a chip configuration. The
second is the whole board flow on a tarsk2b test board: list, open, configure,
send input events, read output events, close. No board is attached here, so a simulated
one is plugged into the simulated USB bus (examples/simulated_board.py).
docs/guide.md explains every step.
"""

import socket
import time

import simulated_board

simulated_board.use_simulated_bus()  # with a real board: leave this out

import talvo  # noqa: E402  (after the line above, which may restart the program)

# ---------------------------------------------------- Without a board
# Value types are Python classes generated from their C++ declarations.
# Values are checked, never cut to fit.
origin = talvo.Vec2_unsigned_char(3, 4)
print("a value:", origin, origin.to_json().replace("\n", " "))
try:
    origin.x = 300
except TypeError as error:
    print("refused:", error)

# A chip configuration is a tree of records with a JSON form.
configuration = talvo.tarsk2b.configuration.TarskConfiguration()
print("a whole chip's configuration as JSON:", len(configuration.to_json()), "characters")

# ---------------------------------------- A board on the simulated bus


def free_endpoint():
    """A ZeroMQ endpoint on 127.0.0.1 that nothing uses yet."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return f"tcp://127.0.0.1:{probe.getsockname()[1]}"


# The main node (the hub) holds the device controller and every board it
# opens. It publishes on one endpoint and takes requests on the other.
publish, pull = free_endpoint(), free_endpoint()
hub = talvo.TalvoNode(publish, pull, 1)

# This interpreter's own node connects to the hub, the two endpoints in the
# other order: (pull, publish). Given TalvoNode's order, (publish, pull), it
# raises nothing, and open_remote_node then raises "Store with ID: 1 timed out
# on content request". The hub's store then appears as the submodule
# talvo.hub, one proxy per element. The device controller, the board and its model are used
# through such proxies below, as a program in another process would use them;
# the graph and sink of steps 4 and 6, the plug below and the hub itself work
# only in the hub's process (docs/guide.md, "A hub and its client": what
# another process can do, and how it gets output events).
talvo.setup_local_node(pull, publish, 2)
talvo.open_remote_node(1, "hub")
controller = talvo.hub.DeviceController

bus, address = simulated_board.plug_tarsk2b_testboard("T2B-QUICK")
print(f"\nplugged a simulated tarsk2b test board at USB bus {bus}, address {address}")

# 1. List the boards that are attached and not yet opened.
devices = controller.get_unopened_devices()
for info in devices:
    print(f"1. found {info.device_type_name} serial {info.serial_number} "
          f"at bus {info.usb_bus_number}, address {info.usb_device_address}")

# 2. Open one under a name of our choice. The hub stores the board under that
#    name and tells this node, which adds talvo.hub.board a moment later.
controller.open_device(devices[0], "board")
while not hasattr(talvo.hub, "board"):
    time.sleep(0.01)
board = talvo.hub.board
model = board.get_model()  # the chip on the board
print("2. opened it as talvo.hub.board")

# 3. Build a configuration, validate it, apply it. Validation reports every
#    value the chip cannot take; applying an invalid one raises that report.
config = talvo.tarsk2b.configuration.TarskConfiguration()
stride = config.cnn_layers[0].dimensions.stride  # nested records, changed in place
stride.x = 3  # the chip takes 1, 2, 4 or 8
valid, report = talvo.tarsk2b.validate_configuration(config)
print("3. stride 3 valid?", valid, "-", report.strip().replace("\n", " / "))
stride.x = 2
print("   stride 2 valid?", talvo.tarsk2b.validate_configuration(config)[0])
model.apply_configuration(config)
print("   applied: the chip's registers and memories are written")

# 4. Wire the chip's output into this process: the model's source node feeds
#    an event filter graph (here a member select that passes only layers 1
#    and 2), which feeds a buffer sink that Python reads.
graph = talvo.graph.EventFilterGraph()
select = graph.add_filter_node("Tarsk2bMemberSelect")
graph.get_node(select).set_white_list([1, 2], "layer")
sink = talvo.BufferSinkNode_tarsk2b_event_output_event()
graph.add_destination(select, sink.get_input_channel())
graph.start()
board.get_model_source_node().add_destination(graph.get_node_input(select))
print("4. the chip's output goes through a member select (layers 1 and 2) into a buffer sink")

# 5. Send input events: router events into layers 0 to 3. The simulated chip
#    answers each one into a layer 0 to 8 with a spike of the same layer,
#    feature, y and x (docs/simulated-boards.md, "tarsk2b and tarsk2").
inputs = []
for layer_number in range(4):
    event = talvo.tarsk2b.event.RouterEvent()
    event.layer, event.feature, event.y, event.x = layer_number, 10 + layer_number, 1, 2
    inputs.append(event)
model.write(inputs)
print("5. sent", len(inputs), "router events into layers 0 to 3")

# 6. Read what came out: wait for two events, at most 5000 ms.
for spike in sink.get_n_events(2, 5000):
    print(f"6. read {type(spike).__name__} layer {spike.layer} feature {spike.feature} "
          f"y {spike.y} x {spike.x} timestamp {spike.timestamp}")

# 7. Close: stop the graph, close the board, leave the hub.
graph.stop()
controller.close_device("board")
while hasattr(talvo.hub, "board"):
    time.sleep(0.01)
print("7. closed; unopened again:", [info.serial_number for info in controller.get_unopened_devices()])
talvo.close_remote_node("hub")
del hub
