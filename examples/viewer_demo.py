"""The viewer by hand: a hub, the viewer (talvogui.runVisualizer) in a process
of its own, and a talvo client that wires a plot and streams a moving bar of
events into it. Close the window or press Ctrl-C to end.

    python examples/viewer_demo.py            # on a desktop
    xvfb-run -s "-screen 0 1920x1080x24" python examples/viewer_demo.py   # headless

The viewer's fixed endpoints are tcp://0.0.0.0:33335 (push) and
tcp://0.0.0.0:33336 (subscribe); the demo passes loopback endpoints on the
same ports, so the hub binds there, and streams its events from port 33340.
Three endpoints after the command take their places, in this order:

    python examples/viewer_demo.py tcp://127.0.0.1:5001 tcp://127.0.0.1:5002 tcp://127.0.0.1:5003

Any other number of them is refused before anything starts, with exit
status 2 and, on standard error (here for two):

    usage: viewer_demo.py [PULL PUBLISH STREAM]
    viewer_demo.py: error: give three endpoints or none, not 2
"""

import argparse
import importlib.util
import struct
import subprocess
import sys
import time

FIXED_ENDPOINTS = ["tcp://127.0.0.1:33335", "tcp://127.0.0.1:33336", "tcp://127.0.0.1:33340"]

parser = argparse.ArgumentParser(usage="%(prog)s [PULL PUBLISH STREAM]",
                                 description="The viewer by hand: a hub, the viewer and a moving bar of events.")
parser.add_argument("endpoints", nargs="*", help="the viewer's pull and publish endpoints and the events' stream "
                    "endpoint (default: " + " ".join(FIXED_ENDPOINTS) + ")")
endpoints = parser.parse_args().endpoints or FIXED_ENDPOINTS
if len(endpoints) != 3:
    parser.error(f"give three endpoints or none, not {len(endpoints)}")
PULL, PUBLISH, STREAM = endpoints
if not importlib.util.find_spec("talvo"):
    sys.exit(f"The interpreter {sys.executable} cannot import talvo: run the example with talvo's interpreter, "
             "`scripts/python examples/viewer_demo.py` in the clone, or `source .venv/bin/activate` there first "
             "where scripts/setup.sh made .venv (README).")

import talvo  # noqa: E402  (after the arguments, so that a wrong call starts nothing)
import zmq  # noqa: E402

hub = talvo.TalvoNode(PUBLISH, PULL, 1)
viewer = subprocess.Popen(
    [sys.executable, "-c", f"import talvogui; talvogui.runVisualizer({PULL!r}, {PUBLISH!r})"])
# Whatever ends the demo (Ctrl-C, closing the window, an error such as a port
# in use), the viewer goes with it.
try:
    talvo.setup_local_node(PULL, PUBLISH, 2)
    # The viewer's store answers once its window is up; a viewer that ended
    # (no display, say) never will.
    for attempt in range(100):
        if viewer.poll() is not None:
            sys.exit(f"viewer_demo: the viewer ended with status {viewer.returncode} before its store answered")
        try:
            talvo.open_remote_node(3, "viewer")
            break
        except RuntimeError:
            time.sleep(0.1)
    else:
        sys.exit("viewer_demo: the viewer's store did not answer")
    store = talvo.viewer

    publisher = zmq.Context().socket(zmq.PUB)
    publisher.bind(STREAM)
    store.receiver.set_receiver_endpoint(STREAM)
    left = store.plots.add_activity_plot(128, 128, "columns below 100")
    everything = store.plots.add_activity_plot(128, 128, "all events")
    store.receiver.add_destination(store.splitter.get_input_channel())
    store.splitter.add_destination("col_lower_100", store.plots.get_plot_input(left))
    store.receiver.add_destination(store.plots.get_plot_input(everything))

    step = 0
    while viewer.poll() is None:
        column = step % 128
        body = b"".join(struct.pack("<QQQQII", 0, row, column, 0, step, 1) for row in range(128))
        publisher.send_multipart([struct.pack("<Q", 0), body])
        step += 1
        time.sleep(0.01)
except KeyboardInterrupt:
    pass
finally:
    if viewer.poll() is None:
        viewer.terminate()
    viewer.wait()
