"""A first look at talvo: value types, a chip configuration, their JSON state,
and a remote store.

Run it after scripts/setup.sh. It starts nothing in the background: the hub it
talks to is the test hub built by scripts/test.sh, if present.
"""

import os
import pathlib
import socket
import subprocess

import talvo

# Shared value types are ordinary Python classes generated from their C++
# reflection declarations.
weights = talvo.util.tensor.Array2Int8(-1, 2, 3)
print("weights", weights.dimensions, weights.values)
origin = talvo.Vec2_unsigned_char(3, 4)
print("origin", origin, origin.to_json().replace("\n", " "))
try:
    origin.x = 300
except TypeError as error:
    print("refused:", error)

# A chip configuration: a tree of records, filled from dictionaries and
# written to JSON. A value out of range is refused and changes nothing.
configuration = talvo.tarsk2b.configuration.TarskConfiguration()
layer = configuration.cnn_layers[0]
layer.weights = [[[[1, -2]]]]
layer.dimensions = {"input_shape": {"feature_count": 1}}
print("layer 0 weights", layer.weights, "threshold", layer.threshold_high)
try:
    configuration.cnn_layers[0].threshold_high = 2**40
except TypeError as error:
    print("refused:", error)
print("JSON text of the whole chip:", len(configuration.to_json()), "characters")

# A remote store: a hub node in another process, mirrored as a submodule.
hub_program = pathlib.Path(__file__).resolve().parents[1] / "build/dev/tests/ruvex/ruvex_test_hub"
if hub_program.exists():
    def free_endpoint():
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            return f"tcp://127.0.0.1:{probe.getsockname()[1]}"

    publish, pull = free_endpoint(), free_endpoint()
    hub = subprocess.Popen([str(hub_program), publish, pull, "1", "--boxes"],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    hub.stdout.readline()  # "ready"
    talvo.setup_local_node(pull, publish, 2)
    talvo.open_remote_node(1, "hub")
    print("remote elements:", [name for name in dir(talvo.hub) if not name.startswith("__")])
    print("box type:", talvo.hub.box.type, "valid there:", talvo.hub.box.is_valid())
    hub.stdin.close()
    hub.wait()
else:
    print("(build the tests with scripts/test.sh to try a remote store)")
