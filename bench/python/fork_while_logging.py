"""A fork's time while a hub logs: standard error a pipe to another process
that reads 4 KiB every 0.1 s, against the same fork with standard error a
file. Each case runs in a program of its own, in which three threads make
calls that the hub refuses (each logs an ERROR line) and the main thread
forks children that exit at once. Written in Google Benchmark's JSON form
for bench/ratios.py; each row is the median fork of its program."""

import argparse
import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

FORKS = 40
SLOW_READER = ("import os, time\n"
               "while os.read(0, 4096):\n"
               "    time.sleep(0.1)\n")


def free_endpoint():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return f"tcp://127.0.0.1:{probe.getsockname()[1]}"


def program(result_path):
    """Runs with standard error as its parent set it; writes the median
    fork, in nanoseconds, to `result_path`."""
    import talvo

    publish, pull = free_endpoint(), free_endpoint()
    hub = talvo.TalvoNode(publish, pull, 1)
    talvo.setup_local_node(pull, publish, 2)
    talvo.open_remote_node(1, "hub")
    nothing = talvo.device.DeviceInfo()

    def fail():
        while True:
            try:
                talvo.hub.DeviceController.open_device(nothing, "nothing")
            except RuntimeError:
                pass

    for _ in range(3):
        threading.Thread(target=fail, daemon=True).start()
    time.sleep(1.0)  # the pipe is full by then
    times = []
    for _ in range(FORKS):
        started = time.perf_counter_ns()
        pid = os.fork()
        if pid == 0:
            os._exit(0)
        times.append(time.perf_counter_ns() - started)
        os.waitpid(pid, 0)
        time.sleep(0.02)
    with open(result_path, "w") as out:
        out.write(str(statistics.median(times)))
    del hub
    os._exit(0)  # the failing threads never stop


def measure(stderr_kind):
    with tempfile.TemporaryDirectory() as scratch:
        result_path = os.path.join(scratch, "median")
        command = [sys.executable, __file__, "--program", result_path]
        if stderr_kind == "file":
            with open(os.path.join(scratch, "stderr"), "wb") as errors:
                subprocess.run(command, stdout=subprocess.DEVNULL, stderr=errors, check=True, timeout=600)
        else:
            reader = subprocess.Popen([sys.executable, "-c", SLOW_READER], stdin=subprocess.PIPE)
            try:
                subprocess.run(command, stdout=subprocess.DEVNULL, stderr=reader.stdin, check=True, timeout=600)
            finally:
                reader.stdin.close()
                reader.kill()
                reader.wait()
        with open(result_path) as written:
            return float(written.read())


def entry(name, nanoseconds, label=""):
    return {"name": name, "run_name": name, "run_type": "iteration", "iterations": FORKS,
            "real_time": nanoseconds, "cpu_time": nanoseconds, "time_unit": "ns", "label": label}


def main(path):
    benchmarks = [entry("ForkWhileLogging/reference", measure("file")),
                  entry("ForkWhileLogging/slowReader", measure("pipe"), "goal<=3")]
    with open(path, "w") as f:
        json.dump({"benchmarks": benchmarks}, f)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--program"]:
        program(sys.argv[2])
    else:
        parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
        parser.add_argument("result", help="JSON file for bench/ratios.py")
        main(parser.parse_args().result)
