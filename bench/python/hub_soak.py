"""How much a hub's memory grows while one client streams through each board
family's write and read path, against the tarsk2b test board's figure as the
reference.

    python3 bench/python/hub_soak.py [--seconds S] [--short] [--family F ...] [result.json]

For each family, a hub (talvo.TalvoNode) runs in a process of its own with
the simulated USB bus of build/dev preloaded (TALVO_SIM_USB names another
copy) and one simulated board plugged in. The hub's process opens and
configures the board; where the board's model has a source node, it wires
that node into a buffer sink which a thread of the hub's process drains, as
a program on the hub would. Another process connects to the hub as a client
and, for S seconds (20 by default, 5 with --short), writes 16 input events
over and over; where the board has no source node (the tarsk test board,
the helvo2 boards) it reads what has come back after each write
(`board.read()`, `get_output_events()` until empty). The hub's resident
memory (VmRSS) is sampled as it goes; the figure is the growth per 10,000
writes over the samples after the warm-up (the first 40% of the time),
fitted by least squares so that a single step of the allocator does not
decide it. A hub that streams for hours must not grow: the goal of each
family is the reference's figure plus a quarter of a megabyte, below what
two retained bytes per event would show.

Beside it, the hub samples its own heap in use (glibc's mallinfo2: what it
handed out and was not given back), fitted the same way. A leak grows both;
memory the allocator keeps free for reuse after a burst grows the resident
size alone, and a pool that keeps the buffers of its largest backlog steps
the heap once per new record and then stays flat: a run of several minutes
(--seconds 300) tells these apart.

The run takes about S seconds per family plus the boards' start (the tarsk
test board's design load pauses five seconds): about four minutes by
default, as bench/run runs it. The result file, when given, holds the
figures under "soak" and no timed benchmarks, for bench/ratios.py."""

import argparse
import bisect
import ctypes
import json
import os
import pathlib
import socket
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
SIM_USB = os.environ.get("TALVO_SIM_USB") or str(ROOT / "build/dev/tests/sim/usb/libtalvo_sim_usb_preload.so")
EXAMPLES = ROOT / "examples"

EVENTS_PER_WRITE = 16
WARM_UP_SHARE = 0.4
SAMPLE_PERIOD = 0.25
GOAL_MARGIN_MB = 0.25
REFERENCE = "tarsk2b"


def free_endpoint():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return f"tcp://127.0.0.1:{probe.getsockname()[1]}"


# ------------------------------------------------------------------ the hub


def tarsk_spike(module):
    def make(i):
        spike = module.event.Spike()
        spike.layer, spike.feature, spike.y, spike.x, spike.timestamp = i % 9, i, i % 7, i % 5, 100 + i
        return spike
    return make


def router_event(module):
    def make(i):
        event = module.event.RouterEvent()
        event.layer, event.feature, event.y, event.x = i % 4, 10 + i, 1, 2
        return event
    return make


def dvs128_reset(talvo):
    def make(i):
        event = talvo.dvs128.event.ResetSensorPixel()
        event.y, event.x = i % 128, (i * 7) % 128
        return event
    return make


def zephin_spike(talvo):
    def make(i):
        event = talvo.zephin.event.Spike()
        event.neuron_id, event.timestamp = i % 2, 10 + i
        return event
    return make


def zephin_configuration(talvo):
    Z = talvo.zephin.configuration
    config = Z.ZephinConfiguration()
    config.input.weights = [[5], [-3]]
    config.readout.weights = [[0, 0]]
    config.readout.neurons = [Z.OutputNeuron(), Z.OutputNeuron()]
    return config


def element(name, patience=20.0):
    """The element of that name of the hub's store, as this process sees it."""
    import talvo

    deadline = time.monotonic() + patience
    while not hasattr(talvo.hub, name):
        if time.monotonic() > deadline:
            raise RuntimeError(f"the hub's element {name} did not arrive")
        time.sleep(0.01)
    return getattr(talvo.hub, name)


def open_registry_board():
    import talvo

    controller = talvo.hub.DeviceController
    deadline = time.monotonic() + 20
    devices = controller.get_unopened_devices()
    while not devices and time.monotonic() < deadline:
        time.sleep(0.05)
        devices = controller.get_unopened_devices()
    controller.open_device(devices[0], "board")
    element("board")
    return "board"


# Per family: how the hub plugs and opens the board, what it configures, the
# path of the model's source node (None: the board has none, the client
# reads), the sink class and the client's input events.
def source_family(plug, configuration, source, sink, make_events):
    return {"plug": plug, "configuration": configuration, "source": source, "sink": sink, "events": make_events}


def families(talvo, simulated_board):
    board = lambda b: b  # noqa: E731
    daughter = lambda b: b.get_daughter_board(0)  # noqa: E731
    return {
        "tarsk2b": source_family(lambda hub: simulated_board.plug_tarsk2b_testboard("SOAK-T2B") and None,
                                 lambda: talvo.tarsk2b.configuration.TarskConfiguration(), board,
                                 "BufferSinkNode_tarsk2b_event_output_event", router_event(talvo.tarsk2b)),
        "tarsk2": source_family(lambda hub: simulated_board.plug_tarsk2_devkit("SOAK-T2") and None,
                                lambda: talvo.tarsk2.configuration.TarskConfiguration(), daughter,
                                "BufferSinkNode_tarsk2_event_output_event", router_event(talvo.tarsk2)),
        "tarsk_devkit": source_family(
            lambda hub: (simulated_board.plug_tarsk_devkit("SOAK-TK"), hub.open_dev_kit(), "TarskDevKit")[-1],
            lambda: talvo.tarsk.configuration.TarskConfiguration(), board,
            "BufferSinkNode_tarsk_event_output_event", tarsk_spike(talvo.tarsk)),
        "morvic": source_family(lambda hub: simulated_board.plug_morvic_devkit("SOAK-MV") and None,
                                lambda: talvo.morvic.configuration.MorvicConfiguration(), board,
                                "BufferSinkNode_morvic_event_output_event", tarsk_spike(talvo.morvic)),
        "dvs128": source_family(lambda hub: simulated_board.plug_dvs128_testboard("SOAK-DVS") and None,
                                lambda: talvo.dvs128.configuration.Dvs128Configuration(), board,
                                "BufferSinkNode_dvs128_event_output_event", dvs128_reset(talvo)),
        "zephin": source_family(lambda hub: simulated_board.plug_zephin_devkit("SOAK-ZEP") and None,
                                lambda: zephin_configuration(talvo), daughter,
                                "BufferSinkNode_zephin_event_output_event", zephin_spike(talvo)),
        "tarsk_testboard": {"plug": lambda hub: (hub.open_tarsk_testboard(
            *simulated_board.plug_tarsk_testboard("SOAK-TTB")), "TarskTestBoard")[-1],
            "events": tarsk_spike(talvo.tarsk)},
        "helvo2_dev_board": {"plug": lambda hub: (hub.open_helvo2_dev_board(
            *simulated_board.plug_helvo2_dev_board()), "Helvo2DevBoard")[-1]},
        "helvo2_stack": {"plug": lambda hub: (hub.open_helvo2_stack(
            *simulated_board.plug_helvo2_stack(), 2), "Helvo2Stack")[-1]},
    }


class _MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
                 "keepcost")]


def heap_in_use_sampler(stop, samples):
    """Samples the bytes the process's heap has handed out and not taken back
    (glibc's mallinfo2, all arenas: small blocks in use plus mapped ones), with
    the monotonic time, every SAMPLE_PERIOD until stop is set. Unlike the
    resident size, this does not keep what the allocator holds free for
    reuse, so a figure that grows here is memory the program keeps."""
    try:
        mallinfo2 = ctypes.CDLL("libc.so.6").mallinfo2
    except (OSError, AttributeError):
        return
    mallinfo2.restype = _MallInfo2
    while not stop.wait(SAMPLE_PERIOD):
        info = mallinfo2()
        samples.append((time.monotonic(), (info.uordblks + info.hblkhd) / (1024.0 * 1024.0)))


def drain(sink, stop, counted):
    """What a program on the hub does with the stream: takes every event
    that has arrived, now and then."""
    while not stop.wait(0.01):
        counted[0] += len(sink.get_events())
    counted[0] += len(sink.get_events())


def open_family(family, hub):
    """Plugs the family's simulated board into the bus, opens it on the hub
    (this process's local node must reach the hub as talvo.hub) and
    configures it as a program would before it streams: the design of an
    Opal Kelly board, the chip's configuration otherwise. Returns the hub's
    element name and the board."""
    sys.path.insert(0, str(EXAMPLES))
    import simulated_board
    import talvo

    spec = families(talvo, simulated_board)[family]
    name = spec["plug"](hub) or open_registry_board()
    board = element(name)
    if family == "tarsk_testboard":
        if not board.configure(simulated_board.fpga_design_file(), True):
            raise RuntimeError("the tarsk test board did not take its design")
        board.set_config(talvo.tarsk.configuration.TarskConfiguration())
    elif family.startswith("helvo2"):
        if not board.configure_opal_kelly(simulated_board.fpga_design_file()):
            raise RuntimeError("the helvo2 board did not take its design")
    else:
        spec["source"](board).get_model().apply_configuration(spec["configuration"]())
    return name, board


def serve(family, publish, pull):
    """The hub's process: opens and configures the board, wires the source
    node of its model into a buffer sink that a thread of this process
    drains, and serves until its standard input closes; then prints how many
    events the sink took."""
    sys.path.insert(0, str(EXAMPLES))
    import threading

    import simulated_board
    import talvo

    hub = talvo.TalvoNode(publish, pull, 1)
    # This process reaches its own store as a client does, so that the sink
    # made here is a destination the hub takes.
    talvo.setup_local_node(pull, publish, 1001)
    talvo.open_remote_node(1, "hub")
    spec = families(talvo, simulated_board)[family]
    name, board = open_family(family, hub)
    stop, counted, reader = threading.Event(), [0], None
    if "source" in spec:
        chip = spec["source"](board)
        sink = getattr(talvo, spec["sink"])()
        chip.get_model_source_node().add_destination(sink.get_input_channel())
        reader = threading.Thread(target=drain, args=(sink, stop, counted))
        reader.start()
    heap = []
    sampler = threading.Thread(target=heap_in_use_sampler, args=(stop, heap))
    sampler.start()
    print("ready", name, flush=True)
    sys.stdin.read()
    stop.set()
    if reader is not None:
        reader.join()
    sampler.join()
    print("heap", json.dumps(heap), flush=True)
    print("read", counted[0], flush=True)
    talvo.close_remote_node("hub")
    del hub


# --------------------------------------------------------------- the client


def prepare(family, name):
    """The function that runs one round of the client (one write, then a read
    where the board has no source node) and returns how many events it read."""
    import talvo

    sys.path.insert(0, str(EXAMPLES))
    import simulated_board

    spec = families(talvo, simulated_board)[family]
    board = element(name)
    if family.startswith("helvo2"):
        model = board.get_model()
        words = [0x100 + i for i in range(EVENTS_PER_WRITE)]

        def one_round():
            board.input_interface_write_events(0, words)
            got = 0
            while True:
                output = model.get_output_events()
                if not output:
                    return got
                got += len(output)
        return one_round
    events = [spec["events"](i) for i in range(EVENTS_PER_WRITE)]
    if family == "tarsk_testboard":
        def one_round():
            board.write(events)
            return len(board.read())
        return one_round
    model = spec["source"](board).get_model()

    def one_round():
        model.write(events)
        return 0
    return one_round


def resident_megabytes(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    raise RuntimeError(f"no VmRSS for process {pid}")


def slope(points):
    """Least-squares slope of (x, y) points."""
    n = len(points)
    mean_x = sum(x for x, _ in points) / n
    mean_y = sum(y for _, y in points) / n
    spread = sum((x - mean_x) ** 2 for x, _ in points)
    if spread == 0:
        return 0.0
    return sum((x - mean_x) * (y - mean_y) for x, y in points) / spread


def heap_figures(heap, clock):
    """The hub's heap in use at the end and its growth per 10,000 writes over
    the heap samples taken within the client's measured span, each placed at
    the writes done by its time."""
    times = [t for t, _ in clock]
    points = []
    for t, megabytes in heap:
        if not times or t < times[0] or t > times[-1]:
            continue
        k = bisect.bisect_left(times, t)
        points.append((clock[k][1], megabytes))
    if len(points) < 3:
        return {}
    return {"heap_at_end_mb": points[-1][1], "heap_growth_mb_per_10000": slope(points) * 10000}


def soak(family, seconds):
    """Runs one family's soak; returns its figures."""
    import talvo

    publish, pull = free_endpoint(), free_endpoint()
    env = dict(os.environ, LD_PRELOAD=":".join(filter(None, [SIM_USB, os.environ.get("LD_PRELOAD")])))
    hub = subprocess.Popen([sys.executable, __file__, "--serve", family, publish, pull], stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, text=True, env=env)
    try:
        # The module's import prints a line of its own before the hub's.
        for line in hub.stdout:
            head, _, name = line.strip().partition(" ")
            if head == "ready":
                break
        else:
            raise RuntimeError(f"the {family} hub did not start")
        talvo.setup_local_node(pull, publish, 2)
        talvo.open_remote_node(1, "hub")
        one_round = prepare(family, name)
        start = time.monotonic()
        warm_until = start + seconds * WARM_UP_SHARE
        deadline = start + seconds
        next_sample = warm_until
        writes = read = 0
        samples = []
        # (time, writes) at each sample, to place the hub's heap samples.
        clock = []
        while True:
            now = time.monotonic()
            if now >= deadline:
                break
            read += one_round()
            writes += 1
            if now >= next_sample:
                samples.append((writes, resident_megabytes(hub.pid)))
                clock.append((now, writes))
                next_sample = now + SAMPLE_PERIOD
        measured = samples[-1][0] - samples[0][0] if len(samples) > 1 else 0
        figures = {"family": family, "writes": writes, "events_read_by_client": read,
                   "measured_writes": measured,
                   "rss_after_warm_up_mb": samples[0][1] if samples else None,
                   "rss_at_end_mb": samples[-1][1] if samples else None,
                   "growth_mb_per_10000": slope(samples) * 10000 if len(samples) > 2 else None}
        talvo.close_remote_node("hub")
        hub.stdin.close()
        for line in hub.stdout:
            if line.startswith("read "):
                figures["events_read_by_hub"] = int(line.split()[1])
            elif line.startswith("heap "):
                figures.update(heap_figures(json.loads(line[5:]), clock))
        return figures
    finally:
        if not hub.stdin.closed:
            hub.stdin.close()
        try:
            hub.wait(timeout=30)
        except subprocess.TimeoutExpired:
            hub.kill()
            hub.wait()


FAMILIES = ["tarsk2b", "tarsk2", "tarsk_devkit", "morvic", "tarsk_testboard", "dvs128", "zephin",
            "helvo2_dev_board", "helvo2_stack"]


def run_family(family, seconds):
    """One family in a client process of its own, so that each starts with a
    fresh local node; returns its figures."""
    result = subprocess.run([sys.executable, __file__, "--client", family, str(seconds)], capture_output=True,
                            text=True, timeout=seconds + 120)
    if result.returncode != 0:
        return {"family": family, "error": (result.stderr.strip().splitlines() or ["failed"])[-1]}
    return json.loads(result.stdout.strip().splitlines()[-1])


def report(results):
    reference = next((r.get("growth_mb_per_10000") for r in results if r["family"] == REFERENCE), None)
    print(f"hub memory growth per 10,000 writes of {EVENTS_PER_WRITE} events after warm-up (MB/10k), "
          f"events read, and the hub's memory at the end; reference {REFERENCE}")
    print(f"{'family':<18} {'writes':>8} {'read':>9} {'RSS MB':>8} {'MB/10k':>8} {'vs ref':>8} "
          f"{'heap MB':>8} {'heap/10k':>8}  goal")
    for r in results:
        if "error" in r:
            print(f"{r['family']:<18} failed: {r['error']}")
            continue
        growth = r["growth_mb_per_10000"]
        if growth is None or reference is None:
            print(f"{r['family']:<18} {r['writes']:>8} too few samples")
            continue
        difference = growth - reference
        verdict = f"<= reference + {GOAL_MARGIN_MB:g} MB: " + ("met" if difference <= GOAL_MARGIN_MB else "MISSED")
        read = r["events_read_by_client"] + r.get("events_read_by_hub", 0)
        heap = r.get("heap_growth_mb_per_10000")
        heap_columns = f"{r['heap_at_end_mb']:>8.1f} {heap:>8.3f}" if heap is not None else f"{'-':>8} {'-':>8}"
        print(f"{r['family']:<18} {r['writes']:>8} {read:>9} {r['rss_at_end_mb']:>8.1f} {growth:>8.3f} "
              f"{difference:>+8.3f} {heap_columns}  "
              f"{verdict if r['family'] != REFERENCE else 'reference'}")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--serve":
        serve(*sys.argv[2:5])
        return
    if len(sys.argv) > 1 and sys.argv[1] == "--client":
        print(json.dumps(soak(sys.argv[2], float(sys.argv[3]))))
        return
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("result", nargs="?", help="JSON file for bench/ratios.py")
    parser.add_argument("--seconds", type=float, default=20.0, help="streaming time per family")
    parser.add_argument("--short", action="store_true", help="5 seconds per family")
    parser.add_argument("--family", action="append", choices=FAMILIES, help="only these families")
    args = parser.parse_args()
    if not os.path.exists(SIM_USB):
        print(f"hub soak skipped: no simulated USB bus at {SIM_USB} (build build/dev, or set TALVO_SIM_USB)")
        results = []
    else:
        seconds = 5.0 if args.short else args.seconds
        families = args.family or FAMILIES
        if REFERENCE not in families:
            families = [REFERENCE] + families
        results = [run_family(family, seconds) for family in families]
        report(results)
    if args.result:
        with open(args.result, "w") as f:
            json.dump({"benchmarks": [], "soak": results}, f)


if __name__ == "__main__":
    main()
