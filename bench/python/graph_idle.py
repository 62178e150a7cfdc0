"""What a running event filter graph costs while no event arrives, for each
node kind of the factory with its sink: the CPU seconds per second of the
whole process (goal: at most 0.02) and its resident-memory growth over the
measured time (goal: flat, at most 1 MB), written in Google Benchmark's JSON
form for bench/ratios.py.

Each graph runs in a process of its own, a few at a time. The references are
measured in the same run, each in a process of its own too: for CPU, a thread
that wakes every 10 ms and goes back to sleep (what the nodes' own bounded
waits cost), and for memory, a process that holds the same kind of graph,
stopped, for the same time."""

import argparse
import json
import os
import resource
import socket
import subprocess
import sys
import time

SECONDS = float(os.environ.get("TALVO_IDLE_SECONDS", "10"))
AT_ONCE = 4

# Factory key and the sink that takes its output (None: the node is its own
# sink or has no bound sink of its type).
KINDS = [
    ("CameraToOstrelConverter", "EventCounterSink_ostrel_event"),
    ("TarskMemberSelect", "BufferSinkNode_tarsk_event_output_event"),
    ("Tarsk2MemberSelect", "BufferSinkNode_tarsk2_event_output_event"),
    ("Tarsk2bMemberSelect", "BufferSinkNode_tarsk2b_event_output_event"),
    ("MorvicMemberSelect", "BufferSinkNode_morvic_event_output_event"),
    ("TarskForward", "BufferSinkNode_tarsk_event_output_event"),
    ("MorvicForward", "BufferSinkNode_morvic_event_output_event"),
    ("TarskDvsToOstrelConverter", "EventCounterSink_ostrel_event"),
    ("Tarsk2DvsToOstrelConverter", "EventCounterSink_ostrel_event"),
    ("Tarsk2bDvsToOstrelConverter", "EventCounterSink_ostrel_event"),
    ("MorvicDvsToOstrelConverter", "EventCounterSink_ostrel_event"),
    ("Dvs128DvsToOstrelConverter", "EventCounterSink_ostrel_event"),
    ("cameraToTarskInput", "EventCounterSink_tarsk_event_input_event"),
    ("cameraToMorvicInput", "EventCounterSink_morvic_event_input_event"),
    ("cameraToTarsk2Input", "EventCounterSink_tarsk2_event_input_event"),
    ("Davis346Center128ToTarskInput", "EventCounterSink_tarsk_event_input_event"),
    ("Davis346Center128ToMorvicInput", "EventCounterSink_morvic_event_input_event"),
    ("TarskEventTypeFilter_OutputEvents", "BufferSinkNode_tarsk_event_output_event"),
    ("MorvicEventTypeFilter_OutputEvents", "BufferSinkNode_morvic_event_output_event"),
    ("OstrelEventStreamer", None),
    ("DvsEventCrop", "BufferSinkNode_camera_event_dvs_event"),
    ("DvsEventDecimate", "BufferSinkNode_camera_event_dvs_event"),
    ("DvsEventRescale", "BufferSinkNode_camera_event_dvs_event"),
    ("Helvo1NeuronSelect", "BufferSinkNode_helvo1_helvo1_event"),
    ("Helvo1EventToOstrelConverter", "EventCounterSink_ostrel_event"),
    ("Helvo1TimestampWrapEventFilter", "BufferSinkNode_helvo1_helvo1_event"),
]

# Run in a child: argv is the mode ("graph", "stopped" or "ticker"), the key
# and the sink's class name ("-" for none); prints CPU s/s and RSS growth.
CHILD = """
import os, resource, socket, sys, threading, time
mode, key, sink_name, seconds = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
import talvo

def cpu_seconds():
    # The scheduler's own account of every thread's run time: exact, where
    # the process times are sampled at the timer tick, which a thread that
    # wakes on a timer meets more often than chance.
    total = 0
    for task in os.listdir("/proc/self/task"):
        with open(f"/proc/self/task/{task}/schedstat") as f:
            total += int(f.read().split()[0])
    return total / 1e9

def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

graph = talvo.graph.EventFilterGraph()
node = graph.add_filter_node(key)
if key == "OstrelEventStreamer":
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    graph.get_node(node).set_streamer_endpoint(f"tcp://127.0.0.1:{port}")
sink = None
if sink_name != "-":
    sink = getattr(talvo, sink_name)()
    graph.add_destination(node, sink.get_input_channel())
if mode == "graph":
    graph.start()
elif mode == "ticker":
    def tick():
        while True:
            time.sleep(0.01)
    threading.Thread(target=tick, daemon=True).start()
time.sleep(0.5)
rss0, cpu0, wall0 = rss_bytes(), cpu_seconds(), time.monotonic()
time.sleep(seconds)
rss1, cpu1, wall1 = rss_bytes(), cpu_seconds(), time.monotonic()
if mode == "graph":
    graph.stop()
print((cpu1 - cpu0) / (wall1 - wall0), rss1 - rss0, flush=True)
os._exit(0)
"""


def run_all(jobs):
    """Runs (name, argv) jobs a few at a time; returns {name: (cpu, growth)}."""
    results = {}
    pending = list(jobs)
    while pending:
        batch, pending = pending[:AT_ONCE], pending[AT_ONCE:]
        procs = [(name, subprocess.Popen([sys.executable, "-c", CHILD, *argv, str(SECONDS)],
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True))
                 for name, argv in batch]
        for name, proc in procs:
            out, _ = proc.communicate(timeout=SECONDS + 120)
            cpu, growth = out.split()[-2:]
            results[name] = (float(cpu), int(growth))
    return results


def entry(name, value, unit, label=""):
    return {"name": name, "run_name": name, "run_type": "iteration", "iterations": 1,
            "real_time": value, "cpu_time": value, "time_unit": unit, "label": label}


def main(path):
    jobs = [("cpu-reference", ["ticker", "DvsEventRescale", "BufferSinkNode_camera_event_dvs_event"]),
            ("rss-reference", ["stopped", "DvsEventRescale", "BufferSinkNode_camera_event_dvs_event"])]
    jobs += [(key, ["graph", key, sink or "-"]) for key, sink in KINDS]
    results = run_all(jobs)
    # CPU in milliseconds per second, memory in megabytes.
    benchmarks = [entry("IdleCpu/reference", results["cpu-reference"][0] * 1e3, "ms/s"),
                  entry("IdleRss/reference", results["rss-reference"][1] / 1e6, "MB")]
    for key, _ in KINDS:
        cpu, growth = results[key]
        benchmarks.append(entry(f"IdleCpu/{key}", cpu * 1e3, "ms/s", "at-most=20ms/s"))
        benchmarks.append(entry(f"IdleRss/{key}", growth / 1e6, "MB", "at-most=1MB"))
    with open(path, "w") as f:
        json.dump({"benchmarks": benchmarks}, f)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("result", help="JSON file for bench/ratios.py")
    main(parser.parse_args().result)
