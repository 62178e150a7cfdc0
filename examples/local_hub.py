"""The hub of the examples: a main node (talvo.TalvoNode) in this process on
free endpoints of 127.0.0.1, with this interpreter's own node connected to
it and the hub's store opened as talvo.hub. docs/guide.md explains each
step.

A program in another process, on this machine or another, connects to the
hub's two endpoints the same way, with a node id of its own, and uses every
board in the hub's store through its proxies. The direct opens of the hub
object (open_dev_kit, open_tarsk_testboard, open_helvo2_*), graphs and the
simulated boards work only in the hub's process, and a board's source node
answers False to add_destination given an input of another process. Such a
program gets output events from a viewer stream that a graph in the hub's
process publishes, or from the calls that return them (the tarsk test
board's read, helvo2's get_output_events); "A hub and its client" in
docs/guide.md says how."""

import socket
import time

import talvo


def free_endpoint():
    """A ZeroMQ endpoint on 127.0.0.1 that nothing uses yet."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return f"tcp://127.0.0.1:{probe.getsockname()[1]}"


def start_hub(hub_id=1, client_id=2, attempts=3):
    """Starts the hub, connects this interpreter to it and returns the hub
    object; its store is then talvo.hub."""
    for attempt in range(attempts):
        publish, pull = free_endpoint(), free_endpoint()
        try:
            hub = talvo.TalvoNode(publish, pull, hub_id)
            break
        except RuntimeError as error:
            # Another program can take a port between the probe that found it
            # free and the hub's bind; the hub then starts on two others.
            if str(error) != "Address already in use" or attempt + 1 == attempts:
                raise
    talvo.setup_local_node(pull, publish, client_id)
    talvo.open_remote_node(hub_id, "hub")
    return hub


def element(name, seconds=10):
    """The hub's element of that name, once the update that adds it has
    arrived (it travels as a message). An element that has not appeared
    after `seconds` is an error: the usual cause is a board that was open
    already, which open_device does not open again under a new name."""
    deadline = time.monotonic() + seconds
    while not hasattr(talvo.hub, name):
        if time.monotonic() > deadline:
            opened = [(d.name, d.device_info.serial_number) for d in talvo.hub.DeviceController.get_opened_devices()]
            raise TimeoutError(f"talvo.hub.{name} has not appeared within {seconds} s. Is the board open already "
                               f"under another name? Opening an open board opens nothing new. Open now: {opened}")
        time.sleep(0.01)
    return getattr(talvo.hub, name)


def gone(name):
    """Waits until the hub's element of that name has left."""
    while hasattr(talvo.hub, name):
        time.sleep(0.01)
