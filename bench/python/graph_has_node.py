"""Latency of `EventFilterGraph.has_node` while the graph runs a streaming
node fed at about 3 kHz, against the same call on the same graph stopped,
written in Google Benchmark's JSON form for bench/ratios.py. The figure of
each is the 99th percentile; the goal is a running figure within 2 ms of the
stopped one. The feed is a publisher in another process, received by a
receiving node that forwards into the streaming node's input."""

import argparse
import json
import socket
import subprocess
import sys
import time

CALLS = 2000
# Calls come at a pace, as from a program that looks at the graph now and
# then, so that each meets the runner at some point of its pass.
PAUSE = 0.0005
FEED_HZ = 3000
FEEDER = """
import sys, time, zmq
context = zmq.Context()
publisher = context.socket(zmq.PUB)
publisher.setsockopt(zmq.LINGER, 0)
publisher.bind(sys.argv[1])
body = bytes(40 * 16)
period = 1.0 / float(sys.argv[2])
deadline = time.monotonic() + 120
next_send = time.monotonic()
while time.monotonic() < deadline:
    publisher.send(bytes(8), zmq.SNDMORE)
    publisher.send(body)
    next_send += period
    pause = next_send - time.monotonic()
    if pause > 0:
        time.sleep(pause)
"""


def free_endpoint():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return f"tcp://127.0.0.1:{probe.getsockname()[1]}"


def p99_of_has_node(graph, node):
    times = []
    for _ in range(CALLS):
        start = time.perf_counter_ns()
        graph.has_node(node)
        times.append(time.perf_counter_ns() - start)
        time.sleep(PAUSE)
    times.sort()
    return times[int(len(times) * 0.99)]


def entry(name, nanoseconds, label=""):
    return {"name": name, "run_name": name, "run_type": "iteration", "iterations": CALLS,
            "real_time": nanoseconds, "cpu_time": nanoseconds, "time_unit": "ns", "label": label}


def main(path):
    import talvo

    feed = free_endpoint()
    feeder = subprocess.Popen([sys.executable, "-c", FEEDER, feed, str(FEED_HZ)])
    try:
        graph = talvo.graph.EventFilterGraph()
        streamer = graph.add_filter_node("OstrelEventStreamer")
        graph.get_node(streamer).set_streamer_endpoint(free_endpoint())
        receiver = talvo.ZMQReceivingNode_ostrel.Event()
        receiver.add_destination(graph.get_node_input(streamer))
        receiver.set_receiver_endpoint(feed)
        time.sleep(0.5)  # the subscription reaches the publisher
        stopped = p99_of_has_node(graph, streamer)
        graph.start()
        running = p99_of_has_node(graph, streamer)
        graph.stop()
        del receiver
    finally:
        feeder.kill()
        feeder.wait()
    benchmarks = [entry("HasNodeP99/reference", stopped),
                  entry("HasNodeP99/streaming", running, "goal<=+2ms")]
    with open(path, "w") as f:
        json.dump({"benchmarks": benchmarks}, f)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("result", help="JSON file for bench/ratios.py")
    main(parser.parse_args().result)
