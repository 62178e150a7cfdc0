"""What an idle hub costs: the CPU seconds per second of a hub's process
while nothing is asked and no event comes, for a bare hub, a hub with its
client node, a hub with each board kind open, a graph whose streamer has
no endpoint yet after one camera play, and a tarsk2b test board opened
beside a helvo2 dev board, whose polling must leave it asleep.

    python3 bench/python/hub_idle.py [--seconds S] [--settle T] [--case C ...] [result.json]

Each case runs in a process of its own, with the simulated USB bus of
build/dev preloaded (TALVO_SIM_USB names another copy), a few processes at a
time. The process starts its hub (talvo.TalvoNode) on free endpoints of
127.0.0.1, connects its own node to it as examples/local_hub.py does (all
but the bare hub), plugs and opens the case's board as bench/python/hub_soak.py
does, and then, after T seconds to settle (2 by default), measures for S
seconds (5 by default) the user plus system time of every thread, from
/proc/self/task/*/stat, and beside it the scheduler's exact run time
(schedstat), which a figure of a few clock ticks needs.

The threads fall into groups by when they appeared: those of the nodes
(there before the board was plugged), those that came with plugging and
opening the board (its reader/writers, model threads, the camera's threads,
and threads of the simulated devices), and the graph runner's; with two
boards, the first board's threads are "beside" and the second's "board". A thread
whose name starts with "sim" counts as the simulator's. Where the simulated
bus answers a call on the caller's thread, that work shows in the board's
group: it is what the board's threads make the bus do.

Goals, in cores (CPU s/s): at most 0.005 for each node and for each FX3 board
or camera's own threads, at most 0.02 for a whole process with one
simulated FX3 board or camera; an Opal Kelly board costs what its wire
leaves (docs/performance.md says how much and why). The reference, in the
same run, is a process whose one extra thread wakes every 10 ms. The result
file, when given, holds the figures in Google Benchmark's JSON form for
bench/ratios.py, in CPU ms/s."""

import argparse
import json
import os
import pathlib
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import hub_soak  # noqa: E402  (its board helpers and the bus's path)

AT_ONCE = 4
NODE_GOAL = 0.005
BOARD_GOAL = 0.005
PROCESS_GOAL = 0.02

FX3_BOARDS = ["tarsk2b", "tarsk2", "tarsk_devkit", "morvic", "dvs128", "zephin"]
OPAL_KELLY_BOARDS = ["tarsk_testboard", "helvo2_dev_board", "helvo2_stack"]
CAMERAS = {"davis240": "Davis 240", "davis346": "Davis 346", "dvxplorer": "DVXplorer"}
# An FX3 board beside an Opal Kelly board in one hub: each board has a libusb
# context of its own, and the one's polling must not wake the other's.
BESIDE = {"tarsk2b_beside_helvo2": ("tarsk2b", "helvo2_dev_board")}
CASES = (["bare_hub", "hub_client"] + FX3_BOARDS + OPAL_KELLY_BOARDS + ["helvo1"] + list(CAMERAS)
         + ["streamer_graph"] + list(BESIDE))


# ------------------------------------------------------------ in the child


def thread_times():
    """{tid: (name, user+system seconds, scheduler run seconds)} of every
    thread of this process; a thread that ends while it is read is left out."""
    ticks = os.sysconf("SC_CLK_TCK")
    times = {}
    for tid in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{tid}/stat") as f:
                stat = f.read()
            with open(f"/proc/self/task/{tid}/schedstat") as f:
                run = int(f.read().split()[0]) / 1e9
        except (FileNotFoundError, ProcessLookupError):
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        # Fields 14 and 15 of the line (utime, stime); the state is field 3.
        times[int(tid)] = (name, (int(fields[11]) + int(fields[12])) / ticks, run)
    return times


class Groups:
    """Threads by the stage of the set-up in which they appeared."""

    def __init__(self):
        self.of = {}

    def take(self, group):
        for tid, (name, _, _) in thread_times().items():
            if tid not in self.of:
                self.of[tid] = "simulator" if name.lower().startswith("sim") else group


def open_camera(kind):
    sys.path.insert(0, str(hub_soak.EXAMPLES))
    import simulated_board

    simulated_board.plug_camera(CAMERAS[kind], f"IDLE-{kind.upper()}")
    return hub_soak.element(hub_soak.open_registry_board())


def open_helvo1():
    sys.path.insert(0, str(hub_soak.EXAMPLES))
    import simulated_board

    simulated_board.plug_helvo1("IDLE-H1")
    return hub_soak.element(hub_soak.open_registry_board())


def measure(case, seconds, settle):
    """Sets the case up in this process, measures it and returns its figures."""
    import talvo

    groups = Groups()
    keep = []
    publish, pull = hub_soak.free_endpoint(), hub_soak.free_endpoint()
    if case == "reference":
        import threading

        def tick():
            while True:
                time.sleep(0.01)
        groups.take("nodes")
        threading.Thread(target=tick, daemon=True).start()
        last = "nodes"
    else:
        hub = talvo.TalvoNode(publish, pull, 1)
        keep.append(hub)
        if case != "bare_hub":
            talvo.setup_local_node(pull, publish, 2)
            talvo.open_remote_node(1, "hub")
        time.sleep(0.2)
        groups.take("nodes")
        last = "nodes"
        if case in FX3_BOARDS or case in OPAL_KELLY_BOARDS:
            keep.append(hub_soak.open_family(case, hub))
            last = "board"
        elif case in BESIDE:
            measured, beside = BESIDE[case]
            keep.append(hub_soak.open_family(beside, hub))
            groups.take("beside")
            keep.append(hub_soak.open_family(measured, hub))
            last = "board"
        elif case in CAMERAS:
            keep.append(open_camera(case))
            last = "board"
        elif case == "helvo1":
            keep.append(open_helvo1())
            last = "board"
        elif case == "streamer_graph":
            camera = open_camera("davis240")
            groups.take("board")
            graph = talvo.graph.EventFilterGraph()
            convert = graph.add_filter_node("CameraToOstrelConverter")
            streamer = graph.add_filter_node("OstrelEventStreamer")
            graph.connect(convert, streamer)
            graph.start()
            groups.take("graph")
            camera.get_source_node().add_destination(graph.get_node_input(convert))
            # One play of the camera's pattern; its batches stay with the
            # streamer, which has nowhere to send them.
            camera.start()
            keep += [camera, graph]
            last = "board"
    groups.take(last)
    time.sleep(settle)
    groups.take(last)
    before, start = thread_times(), time.monotonic()
    time.sleep(seconds)
    after, end = thread_times(), time.monotonic()
    groups.take(last)
    wall = end - start
    figures = {"case": case, "seconds": wall, "threads": {}, "stat": {}, "sched": {}}
    for tid, (_, stat, sched) in after.items():
        group = groups.of.get(tid, last)
        _, stat0, sched0 = before.get(tid, (None, 0.0, 0.0))
        figures["threads"][group] = figures["threads"].get(group, 0) + 1
        figures["stat"][group] = figures["stat"].get(group, 0.0) + (stat - stat0) / wall
        figures["sched"][group] = figures["sched"].get(group, 0.0) + (sched - sched0) / wall
    figures["stat"]["process"] = sum(v for k, v in figures["stat"].items())
    figures["sched"]["process"] = sum(v for k, v in figures["sched"].items())
    return figures


# ----------------------------------------------------------- in the parent


def run_all(cases, seconds, settle):
    env = dict(os.environ, LD_PRELOAD=":".join(filter(None, [hub_soak.SIM_USB, os.environ.get("LD_PRELOAD")])))
    results = []
    pending = list(cases)
    while pending:
        batch, pending = pending[:AT_ONCE], pending[AT_ONCE:]
        procs = [(case, subprocess.Popen([sys.executable, __file__, "--child", case, str(seconds), str(settle)],
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env))
                 for case in batch]
        for case, proc in procs:
            try:
                out, err = proc.communicate(timeout=seconds + settle + 120)
            except subprocess.TimeoutExpired:
                proc.kill()
                out, err = proc.communicate()
            lines = [line for line in out.splitlines() if line.startswith("{")]
            if proc.returncode != 0 or not lines:
                results.append({"case": case, "error": (err.strip().splitlines() or ["failed"])[-1]})
            else:
                results.append(json.loads(lines[-1]))
    return results


def goals(case):
    """(own group, its goal, whole-process goal) of a case; None: no figure."""
    if case == "bare_hub":
        return "nodes", NODE_GOAL, None
    if case == "hub_client":
        return "nodes", 2 * NODE_GOAL, None
    if case in OPAL_KELLY_BOARDS:
        return "board", None, None
    if case == "streamer_graph":
        return "graph", NODE_GOAL, PROCESS_GOAL
    if case in BESIDE:
        return "board", BOARD_GOAL, None
    return "board", BOARD_GOAL, PROCESS_GOAL


def verdict(value, goal):
    if goal is None:
        return "what the wire leaves" if value is not None else ""
    return f"<= {goal:g}: " + ("met" if value <= goal else "MISSED")


def report(results):
    print(f"idle CPU s/s by threads (user + system time from /proc/<pid>/task/*/stat; the scheduler's "
          f"run time in brackets)")
    print(f"{'case':<21} {'nodes':>15} {'board':>15} {'graph':>15} {'beside':>15} {'simulator':>15} "
          f"{'process':>15}  goals")
    for r in results:
        if "error" in r:
            print(f"{r['case']:<21} failed: {r['error']}")
            continue
        columns = []
        for group in ("nodes", "board", "graph", "beside", "simulator", "process"):
            if group in r["stat"]:
                columns.append(f"{r['stat'][group]:.4f} [{r['sched'][group]:.4f}]")
            else:
                columns.append("-")
        text = " ".join(f"{c:>15}" for c in columns)
        if r["case"] == "reference":
            print(f"{r['case']:<21} {text}  a thread that wakes every 10 ms")
            continue
        own, own_goal, process_goal = goals(r["case"])
        notes = [f"{own} {verdict(r['stat'].get(own, 0.0), own_goal)}"]
        if process_goal is not None:
            notes.append(f"process {verdict(r['stat']['process'], process_goal)}")
        print(f"{r['case']:<21} {text}  {'; '.join(notes)}")


def entry(name, value, label=""):
    return {"name": name, "run_name": name, "run_type": "iteration", "iterations": 1,
            "real_time": value, "cpu_time": value, "time_unit": "ms/s", "label": label}


def benchmarks(results):
    """Own threads and whole process in CPU ms/s (scheduler time), each
    against the reference process."""
    by_case = {r["case"]: r for r in results if "error" not in r}
    reference = by_case.get("reference")
    if reference is None:
        return []
    out = [entry("HubIdleOwn/reference", reference["sched"]["process"] * 1e3),
           entry("HubIdleProcess/reference", reference["sched"]["process"] * 1e3)]
    for case, r in by_case.items():
        if case == "reference":
            continue
        own, own_goal, process_goal = goals(case)
        out.append(entry(f"HubIdleOwn/{case}", r["sched"].get(own, 0.0) * 1e3,
                         f"at-most={own_goal * 1e3:g}ms/s" if own_goal is not None else ""))
        out.append(entry(f"HubIdleProcess/{case}", r["sched"]["process"] * 1e3,
                         f"at-most={process_goal * 1e3:g}ms/s" if process_goal is not None else ""))
    return out


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        figures = measure(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]))
        print(json.dumps(figures), flush=True)
        # The hub and its boards are left as they are: tearing them down is
        # not measured, and the figures are out.
        os._exit(0)
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("result", nargs="?", help="JSON file for bench/ratios.py")
    parser.add_argument("--seconds", type=float, default=5.0, help="measured idle time per case")
    parser.add_argument("--settle", type=float, default=2.0, help="idle time before the measurement")
    parser.add_argument("--case", action="append", choices=CASES, help="only these cases")
    args = parser.parse_args()
    if not os.path.exists(hub_soak.SIM_USB):
        print(f"hub idle skipped: no simulated USB bus at {hub_soak.SIM_USB} (build build/dev, or set TALVO_SIM_USB)")
        results = []
    else:
        results = run_all(["reference"] + (args.case or CASES), args.seconds, args.settle)
        report(results)
    if args.result:
        with open(args.result, "w") as f:
            json.dump({"benchmarks": benchmarks(results), "idle": results}, f)


if __name__ == "__main__":
    main()
