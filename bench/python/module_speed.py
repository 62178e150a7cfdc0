"""The user's paths with the installed module against the Release module
that bench/run builds in its own tree (build/bench, or TALVO_BENCH_DIR).

    python3 bench/python/module_speed.py [--rounds N] [--passes P] [--subject DIR] [result.json]

The same work runs twice, each time in a process of its own: once with the
module that is installed for this python3 (scripts/setup.sh's), once with the
Release module put first on sys.path. Each of those processes starts a hub
of its own, with the same module, in another process with the simulated USB
bus preloaded (the Release tree's copy when it has one, so that both runs
share the same simulated hardware; TALVO_SIM_USB names another), which opens
a helvo2 stack of two chips. The client then times, as the fastest of N
rounds (5 by default):

- a remote empty call (the stack's chip count), per call;
- the stack's `model.get_config()`, `model.set_config(config)` with the
  configuration unchanged, and with one synapse changed;
- 100,000 router events written to a tarsk2b test board and the 100,000
  spikes the simulated chip answers them with, read through a buffer sink:
  the quickstart's board flow, in a process of its own that is its own hub;
- a helvo1 configuration (about 78 MB of JSON) and a helvo2 configuration of
  one chip (about 52 MB): `to_json` and `from_json`, with the throughput in
  MB/s printed beside.

The two modules take turns, P times each (3 by default), and each row keeps
its fastest pass. A shared machine only ever adds time, and on a virtual
one the same work on the same pinned core was seen to take up to twice
as long from one round to the next: the fastest round is the figure
that tells one module's code from the other's. Every row is written as a
group whose reference is the Release module and whose subject is the
installed one, with the goal of at most 1.2 times the reference, in Google
Benchmark's JSON form for bench/ratios.py. --subject
measures the module in DIR (another tree's) in place of the installed one."""

import argparse
import json
import os
import pathlib
import socket
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
BENCH_TREE = pathlib.Path(os.environ.get("TALVO_BENCH_DIR") or ROOT / "build/bench")
RELEASE_MODULE_DIR = BENCH_TREE / "src/bindings"
EXAMPLES = ROOT / "examples"
GOAL = 1.2
EVENTS = 100_000
EMPTY_CALLS = 2000


def simulated_bus():
    named = os.environ.get("TALVO_SIM_USB")
    if named:
        return named
    for tree in (BENCH_TREE, ROOT / "build/dev"):
        library = tree / "tests/sim/usb/libtalvo_sim_usb_preload.so"
        if library.exists():
            return str(library)
    raise SystemExit("no simulated USB bus: build bench/run's tree or run scripts/setup.sh")


def free_endpoint():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return f"tcp://127.0.0.1:{probe.getsockname()[1]}"


def element(owner, name, patience=30.0):
    deadline = time.monotonic() + patience
    while not hasattr(owner, name):
        if time.monotonic() > deadline:
            raise RuntimeError(f"the hub's element {name} did not arrive")
        time.sleep(0.01)
    return getattr(owner, name)


# ------------------------------------------------------------------ the hub


def serve(publish, pull):
    """The hub's process: a helvo2 stack of two chips, configured; serves
    until standard input closes."""
    sys.path.insert(0, str(EXAMPLES))
    import simulated_board
    import talvo

    hub = talvo.TalvoNode(publish, pull, 1)
    talvo.setup_local_node(pull, publish, 1001)
    talvo.open_remote_node(1, "hub")
    hub.open_helvo2_stack(*simulated_board.plug_helvo2_stack(), 2)
    stack = element(talvo.hub, "Helvo2Stack")
    if not stack.configure_opal_kelly(simulated_board.fpga_design_file()):
        raise RuntimeError("the helvo2 stack did not take its design")
    print("ready", talvo.__file__, flush=True)
    sys.stdin.read()
    talvo.close_remote_node("hub")
    del hub


def events(rounds):
    """The board flow of one process, as the quickstart has it: a hub in this
    process with a tarsk2b test board, reached through its proxies; the
    chip's output goes into a buffer sink of this process. Returns the fastest
    seconds of writing the events and reading back as many."""
    sys.path.insert(0, str(EXAMPLES))
    import simulated_board
    import talvo

    publish, pull = free_endpoint(), free_endpoint()
    hub = talvo.TalvoNode(publish, pull, 1)
    talvo.setup_local_node(pull, publish, 2)
    talvo.open_remote_node(1, "hub")
    simulated_board.plug_tarsk2b_testboard("SPEED-T2B")
    controller = talvo.hub.DeviceController
    deadline = time.monotonic() + 20
    devices = controller.get_unopened_devices()
    while not devices and time.monotonic() < deadline:
        time.sleep(0.05)
        devices = controller.get_unopened_devices()
    controller.open_device(devices[0], "board")
    board = element(talvo.hub, "board")
    chip = board.get_model()
    chip.apply_configuration(talvo.tarsk2b.configuration.TarskConfiguration())
    sink = talvo.BufferSinkNode_tarsk2b_event_output_event()
    board.get_model_source_node().add_destination(sink.get_input_channel())
    inputs = []
    for i in range(EVENTS):
        event = talvo.tarsk2b.event.RouterEvent()
        event.layer, event.feature, event.y, event.x = i % 4, i % 64, i % 16, (i // 16) % 16
        inputs.append(event)

    def write_and_read():
        chip.write(inputs)
        got = 0
        while got < EVENTS:
            batch = sink.get_n_events(EVENTS - got, 20000)
            if not batch:
                raise RuntimeError(f"{got} of {EVENTS} events came back")
            got += len(batch)
    seconds = fastest_seconds(rounds, write_and_read)
    controller.close_device("board")
    talvo.close_remote_node("hub")
    del hub
    return seconds


# ----------------------------------------------------------- the work


def fastest_seconds(rounds, work, prepare=None):
    times = []
    for i in range(rounds):
        if prepare is not None:
            prepare(i)
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return min(times)


def measure(rounds):
    """One module's figures: seconds per row, and the JSON sizes in bytes."""
    import talvo

    publish, pull = free_endpoint(), free_endpoint()
    hub = subprocess.Popen([sys.executable, __file__, "--serve", publish, pull], stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, text=True)
    try:
        for line in hub.stdout:
            head, _, path = line.strip().partition(" ")
            if head == "ready":
                if path != talvo.__file__:
                    raise RuntimeError(f"the hub took {path}, the client {talvo.__file__}")
                break
        else:
            raise RuntimeError("the hub did not start")
        figures = work(talvo, pull, publish, rounds)
        talvo.close_remote_node("hub")
    finally:
        hub.stdin.close()
        try:
            hub.wait(timeout=60)
        except subprocess.TimeoutExpired:
            hub.kill()
            hub.wait()
    figures["seconds"]["tarsk2b_100000_events"] = measure_events(rounds)
    figures["module"] = talvo.__file__
    return figures


def measure_events(rounds):
    result = subprocess.run([sys.executable, __file__, "--events", str(rounds)], capture_output=True, text=True,
                            timeout=1200)
    if result.returncode != 0:
        raise RuntimeError(f"the board flow failed:\n{result.stderr}")
    return float(result.stdout.strip().splitlines()[-1])


def work(talvo, pull, publish, rounds):
    talvo.setup_local_node(pull, publish, 2)
    talvo.open_remote_node(1, "hub")
    seconds, sizes = {}, {}
    stack = element(talvo.hub, "Helvo2Stack")

    def empty_calls():
        for _ in range(EMPTY_CALLS):
            stack.get_number_of_chips()
    seconds["remote_empty_call"] = fastest_seconds(rounds, empty_calls) / EMPTY_CALLS

    model = stack.get_model()
    config = model.get_config()
    model.set_config(config)  # the first write is complete; the rounds below write what changed
    seconds["helvo2_get_config"] = fastest_seconds(rounds, model.get_config)
    seconds["helvo2_set_config_unchanged"] = fastest_seconds(rounds, lambda: model.set_config(config))
    synapse = config.chips[0].cores[1].neurons[18].synapses[3]

    def change_one_synapse(i):
        synapse.tag = 100 + i % 2
    seconds["helvo2_set_config_one_synapse"] = fastest_seconds(rounds, lambda: model.set_config(config),
                                                              change_one_synapse)

    for family, made in (("helvo1", talvo.helvo1.Helvo1Configuration()),
                         ("helvo2", talvo.helvo2.Helvo2Configuration())):
        text = made.to_json()
        sizes[family] = len(text.encode())
        seconds[f"{family}_to_json"] = fastest_seconds(rounds, made.to_json)
        loaded = type(made)()
        seconds[f"{family}_from_json"] = fastest_seconds(rounds, lambda: loaded.from_json(text))
    return {"seconds": seconds, "json_bytes": sizes}


# ---------------------------------------------------------------- the run


def run_module(which, rounds, bus, directory=None):
    """The figures of one module (the installed one, or the one in
    directory), from a process of its own."""
    # The plugs go to the bus preloaded: the helpers would otherwise load
    # build/dev's copy beside it, a second bus with its own devices.
    env = dict(os.environ, LD_PRELOAD=":".join(filter(None, [bus, os.environ.get("LD_PRELOAD")])),
               TALVO_SIM_USB=bus)
    env.pop("PYTHONPATH", None)
    if directory is not None:
        if next(pathlib.Path(directory).glob("talvo.*.so"), None) is None:
            raise SystemExit(f"no talvo module in {directory}" + (": bench/run builds it" if which == "release" else ""))
        env["PYTHONPATH"] = str(directory)
    result = subprocess.run([sys.executable, __file__, "--measure", str(rounds)], capture_output=True, text=True,
                            env=env, cwd=str(ROOT / "bench"), timeout=1800)
    if result.returncode != 0:
        raise SystemExit(f"the {which} module's run failed:\n{result.stderr}")
    return json.loads(result.stdout.strip().splitlines()[-1])


ROWS = ["remote_empty_call", "helvo2_get_config", "helvo2_set_config_unchanged", "helvo2_set_config_one_synapse",
        "helvo1_to_json", "helvo1_from_json", "helvo2_to_json", "helvo2_from_json", "tarsk2b_100000_events"]


def best(runs):
    """One module's figures from several passes: each row's fastest."""
    figures = dict(runs[0])
    figures["seconds"] = {row: min(run["seconds"][row] for run in runs) for row in runs[0]["seconds"]}
    return figures


def entry(name, seconds, label=""):
    return {"name": name, "run_name": name, "run_type": "iteration", "iterations": 1, "real_time": seconds * 1e9,
            "cpu_time": seconds * 1e9, "time_unit": "ns", "label": label}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--passes", type=int, default=3)
    parser.add_argument("--subject", help="a directory whose talvo module to measure instead of the installed one")
    parser.add_argument("result", nargs="?")
    args = parser.parse_args()
    bus = simulated_bus()
    # The two modules take turns, and each row keeps its best pass: a busy
    # neighbour that slows one pass then weighs on neither figure alone.
    passes = {"installed": [], "release": []}
    for _ in range(args.passes):
        passes["installed"].append(run_module("installed", args.rounds, bus, args.subject))
        passes["release"].append(run_module("release", args.rounds, bus, RELEASE_MODULE_DIR))
    installed, release = (best(passes[which]) for which in ("installed", "release"))
    print(f"module speed: installed {installed['module']}, Release {release['module']}, bus {bus}")
    print(f"{'work':<32} {'installed':>12} {'Release':>12} {'ratio':>6}")
    benchmarks = []
    for row in ROWS:
        mine, theirs = installed["seconds"][row], release["seconds"][row]
        print(f"{row:<32} {mine * 1e3:>10.3f}ms {theirs * 1e3:>10.3f}ms {mine / theirs:>6.2f}")
        group = "ModuleSpeed_" + row
        benchmarks += [entry(group + "/reference", theirs), entry(group + "/installed", mine, f"goal<={GOAL}")]
    for family in ("helvo1", "helvo2"):
        megabytes = installed["json_bytes"][family] / 1e6
        rates = [f"{name} to_json {megabytes / figures['seconds'][family + '_to_json']:.1f} MB/s, from_json "
                 f"{megabytes / figures['seconds'][family + '_from_json']:.1f} MB/s"
                 for name, figures in (("installed", installed), ("Release", release))]
        print(f"{family} configuration, {megabytes:.1f} MB of JSON: " + "; ".join(rates))
    if args.result:
        with open(args.result, "w") as f:
            json.dump({"benchmarks": benchmarks}, f)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--serve"]:
        serve(*sys.argv[2:4])
    elif sys.argv[1:2] == ["--events"]:
        print(events(int(sys.argv[2])))
    elif sys.argv[1:2] == ["--measure"]:
        print(json.dumps(measure(int(sys.argv[2]))))
    else:
        main()
