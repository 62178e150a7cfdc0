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
bench/ratios.py, in CPU ms/s.

Beside every batch runs a reference that waits as an idle node does and holds
none of the project's code: idle_node_reference.cpp, built once with
clang++-14 against the machine's libzmq into the bench's tree (build/bench,
or TALVO_BENCH_DIR): the sockets of a hub and of its client on 127.0.0.1,
each side in a ZeroMQ context of its own, and a thread on each side in 100 ms
receives (the hub's pull socket, the client's subscriber), with no traffic.
It starts with its batch, and each case reads that process's threads at the
start and the end of its own window, and its entries carry the figure under
"batch_reference": the scheduler's CPU in ms/s in the benchmarks, user plus
system and the scheduler's CPU s/s, in all and by thread, in the case's
figures. The table shows it in the column "batch ref". A case that misses
says whether its batch reference rose with it, that is, took more than twice
its median in the other batches' windows: a miss with a quiet reference is
the product's; a miss with a risen one cannot be told from the machine.

A case that misses a goal lists every thread of its process below its line,
busiest first: its name (comm), the step of the set-up that started it (the
interpreter, the hub's node, the client node, the board's or camera's open,
the graph's start, the camera's start), its CPU s/s in the window and how
often a second it went on a core (from schedstat: a wake-up or a return after
preemption), so that a thread that wakes too often tells itself from one
whose wake-ups cost too much, and what it was doing just after the window (20
looks at its scheduler state and the kernel function it sleeps in). Where gdb
is on PATH, the threads that used more than a millisecond a second also get
the innermost frames of their stacks, so that a rare miss names the loop that
made it. Last come the TCP connections whose other end is not in the process:
the endpoints are free ports of the moment, and a client of another process
that still connects to an earlier owner of such a port would reach this hub."""

import argparse
import json
import os
import pathlib
import shutil
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import hub_soak  # noqa: E402  (its board helpers and the bus's path)

AT_ONCE = 4
# The reference beside every batch: a program of no code of the project's,
# built once with the project's compiler into the bench's tree.
REFERENCE_SOURCE = HERE / "idle_node_reference.cpp"
REFERENCE_COMPILER = "clang++-14"
BENCH_TREE = pathlib.Path(os.environ.get("TALVO_BENCH_DIR") or HERE.parent.parent / "build/bench")
# A batch reference counts as risen with a missed case when its CPU in the
# case's window is more than this many times its median in the other batches.
REFERENCE_ROSE = 2.0
NODE_GOAL = 0.005
BOARD_GOAL = 0.005
PROCESS_GOAL = 0.02
# What a missed case tells of its threads: how many looks at their states,
# how far apart, which threads get a stack, and how many frames of it.
STATE_LOOKS = 20
STATE_LOOK_PAUSE = 0.02
STACK_AT_LEAST = 0.001
STACK_FRAMES = 10
# Frames of the C library and the standard headers say little of which loop
# a thread is in; the innermost frame (the call it waits or runs in) stays.
SYSTEM_FRAMES = (" at /usr/", " at ./", " at ../sysdeps/", " from /lib", " from /usr/")

FX3_BOARDS = ["tarsk2b", "tarsk2", "tarsk_devkit", "morvic", "dvs128", "zephin"]
OPAL_KELLY_BOARDS = ["tarsk_testboard", "helvo2_dev_board", "helvo2_stack"]
CAMERAS = {"davis240": "Davis 240", "davis346": "Davis 346", "dvxplorer": "DVXplorer"}
# An FX3 board beside an Opal Kelly board in one hub: each board has a libusb
# context of its own, and the one's polling must not wake the other's.
BESIDE = {"tarsk2b_beside_helvo2": ("tarsk2b", "helvo2_dev_board")}
CASES = (["bare_hub", "hub_client"] + FX3_BOARDS + OPAL_KELLY_BOARDS + ["helvo1"] + list(CAMERAS)
         + ["streamer_graph"] + list(BESIDE))


# ------------------------------------------------------------ in the child


def thread_times(pid="self"):
    """{tid: (name, user+system seconds, scheduler run seconds, turns on a
    core)} of every thread of a process (this one by default); a thread that
    ends while it is read is left out, and a process that has ended has none."""
    ticks = os.sysconf("SC_CLK_TCK")
    times = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except (FileNotFoundError, ProcessLookupError):
        return times
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                stat = f.read()
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                run, _, turns = (int(field) for field in f.read().split())
        except (FileNotFoundError, ProcessLookupError):
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        # Fields 14 and 15 of the line (utime, stime); the state is field 3.
        times[int(tid)] = (name, (int(fields[11]) + int(fields[12])) / ticks, run / 1e9, turns)
    return times


def thread_state(tid):
    """(scheduler state, kernel function it sleeps in) of a thread of this
    process; None once it has ended."""
    try:
        with open(f"/proc/self/task/{tid}/stat") as f:
            stat = f.read()
        with open(f"/proc/self/task/{tid}/wchan") as f:
            wchan = f.read().strip()
    except (FileNotFoundError, ProcessLookupError):
        return None
    return stat[stat.rindex(")") + 2], wchan if wchan not in ("", "0") else ""


class Groups:
    """Threads by the group of the set-up in which they appeared, and by the
    step of the set-up that started them."""

    def __init__(self):
        self.of = {}
        self.step = {}

    def take(self, group, step=None):
        for tid, (name, *_) in thread_times().items():
            if tid not in self.of:
                self.of[tid] = "simulator" if name.lower().startswith("sim") else group
                self.step[tid] = step or group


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


def window_figures(before, after, tid, wall):
    """A thread's name, CPU s/s (user + system, the scheduler's) and turns on
    a core a second in the window; one that started in it counts from 0."""
    name, stat, sched, turns = after[tid]
    _, stat0, sched0, turns0 = before.get(tid, (None, 0.0, 0.0, 0))
    return {"name": name, "stat": (stat - stat0) / wall, "sched": (sched - sched0) / wall,
            "turns": (turns - turns0) / wall}


def reference_figures(before, after, wall):
    """The batch's reference process over a case's window: its CPU s/s, user
    plus system and the scheduler's, in all and by thread; None when it was
    not there for the whole window."""
    if not before or not after or before.keys() - after.keys():
        return None
    threads = [window_figures(before, after, tid, wall) for tid in sorted(after)]
    return {"stat": sum(t["stat"] for t in threads), "sched": sum(t["sched"] for t in threads),
            "threads": threads}


def measure(case, seconds, settle, reference_pid=None):
    """Sets the case up in this process, measures it and returns its figures,
    with the batch's reference process (reference_pid) over the same window."""
    import talvo

    groups = Groups()
    keep = []
    publish, pull = hub_soak.free_endpoint(), hub_soak.free_endpoint()
    groups.take("nodes", "interpreter")
    if case == "reference":
        import threading

        def tick():
            while True:
                time.sleep(0.01)
        threading.Thread(target=tick, daemon=True).start()
        groups.take("nodes", "10 ms ticker")
        last, step = "nodes", "10 ms ticker"
    else:
        hub = talvo.TalvoNode(publish, pull, 1)
        keep.append(hub)
        groups.take("nodes", "hub node")
        if case != "bare_hub":
            talvo.setup_local_node(pull, publish, 2)
            talvo.open_remote_node(1, "hub")
        time.sleep(0.2)
        groups.take("nodes", "client node" if case != "bare_hub" else "hub node")
        last, step = "nodes", "hub node"
        if case in FX3_BOARDS or case in OPAL_KELLY_BOARDS:
            keep.append(hub_soak.open_family(case, hub))
            last, step = "board", "board open"
        elif case in BESIDE:
            measured, beside = BESIDE[case]
            keep.append(hub_soak.open_family(beside, hub))
            groups.take("beside", f"{beside} open")
            keep.append(hub_soak.open_family(measured, hub))
            last, step = "board", f"{measured} open"
        elif case in CAMERAS:
            keep.append(open_camera(case))
            last, step = "board", "camera open"
        elif case == "helvo1":
            keep.append(open_helvo1())
            last, step = "board", "board open"
        elif case == "streamer_graph":
            camera = open_camera("davis240")
            groups.take("board", "camera open")
            graph = talvo.graph.EventFilterGraph()
            convert = graph.add_filter_node("CameraToOstrelConverter")
            streamer = graph.add_filter_node("OstrelEventStreamer")
            graph.connect(convert, streamer)
            graph.start()
            groups.take("graph", "graph start")
            camera.get_source_node().add_destination(graph.get_node_input(convert))
            # One play of the camera's pattern; its batches stay with the
            # streamer, which has nowhere to send them.
            camera.start()
            keep += [camera, graph]
            last, step = "board", "camera start"
    groups.take(last, step)
    time.sleep(settle)
    groups.take(last, "settling")
    reference_before = thread_times(reference_pid) if reference_pid else {}
    before, start = thread_times(), time.monotonic()
    time.sleep(seconds)
    after, end = thread_times(), time.monotonic()
    reference_after = thread_times(reference_pid) if reference_pid else {}
    groups.take(last, "window")
    wall = end - start
    figures = {"case": case, "seconds": wall, "threads": {}, "stat": {}, "sched": {}, "each": [],
               "batch_reference": reference_figures(reference_before, reference_after, wall)}
    for tid in after:
        group = groups.of.get(tid, last)
        thread = window_figures(before, after, tid, wall)
        figures["threads"][group] = figures["threads"].get(group, 0) + 1
        figures["stat"][group] = figures["stat"].get(group, 0.0) + thread["stat"]
        figures["sched"][group] = figures["sched"].get(group, 0.0) + thread["sched"]
        figures["each"].append(dict(thread, tid=tid, group=group, step=groups.step.get(tid, "window")))
    # A thread that ended in the window took CPU that no figure holds.
    for tid in before.keys() - after.keys():
        figures["each"].append({"tid": tid, "name": before[tid][0], "group": groups.of.get(tid, last),
                                "step": groups.step.get(tid, "window"), "stat": None, "sched": None,
                                "turns": None})
    figures["stat"]["process"] = sum(v for k, v in figures["stat"].items())
    figures["sched"]["process"] = sum(v for k, v in figures["sched"].items())
    if missed(figures):
        figures["outside_peers"] = outside_peers()
        look_at_threads(figures["each"])
    return figures


def look_at_threads(each):
    """Adds to each thread's entry what it did just after the window: how
    often each scheduler state and sleeping function was seen, and where gdb
    is on PATH, the innermost frames of the busy threads' stacks."""
    import threading

    looker = threading.get_native_id()
    seen = {entry["tid"]: {} for entry in each}
    seen[looker] = {"looking": STATE_LOOKS}
    for _ in range(STATE_LOOKS):
        for tid, counts in seen.items():
            if tid == looker:
                continue
            state = thread_state(tid)
            key = "ended" if state is None else " ".join(filter(None, state))
            counts[key] = counts.get(key, 0) + 1
        time.sleep(STATE_LOOK_PAUSE)
    stacks = thread_stacks()
    for entry in each:
        entry["states"] = seen[entry["tid"]]
        if entry["tid"] != looker and (entry["sched"] or 0.0) >= STACK_AT_LEAST and entry["tid"] in stacks:
            entry["stack"] = stacks[entry["tid"]]


def outside_peers():
    """The TCP connections of this process whose other end is no socket of
    this process, as "local port <- address:port": a peer of another
    process's making that found one of the hub's endpoints."""
    inodes = set()
    for fd in os.listdir("/proc/self/fd"):
        try:
            link = os.readlink(f"/proc/self/fd/{fd}")
        except OSError:
            continue
        if link.startswith("socket:["):
            inodes.add(int(link[len("socket:["):-1]))
    ours, connected = set(), []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = [line.split() for line in f.read().splitlines()[1:]]
        except OSError:
            continue
        for row in rows:
            local, remote, state, inode = row[1], row[2], row[3], int(row[9])
            if inode not in inodes:
                continue
            ours.add(local)
            if state == "01":  # established
                connected.append((local, remote))

    def address(hexed):
        host, port = hexed.split(":")
        if len(host) == 8:
            host = ".".join(str(int(host[i:i + 2], 16)) for i in (6, 4, 2, 0))
        return f"{host}:{int(port, 16)}"
    return [f"{int(local.split(':')[1], 16)} <- {address(remote)}" for local, remote in connected
            if remote not in ours]


def thread_stacks():
    """{tid: [innermost frames]} of this process's threads from gdb; empty
    without gdb, or when it cannot attach."""
    gdb = shutil.which("gdb")
    if gdb is None:
        return {}
    try:
        out = subprocess.run([gdb, "-p", str(os.getpid()), "-batch", "-nx", "-ex", "set pagination off",
                              "-ex", "set print frame-arguments none", "-ex", "set print address off",
                              "-ex", "thread apply all bt 40"],
                             capture_output=True, text=True, timeout=120).stdout
    except (OSError, subprocess.SubprocessError):
        return {}
    stacks, current = {}, None
    for line in out.splitlines():
        if line.startswith("Thread ") and "(LWP " in line:
            current = stacks.setdefault(int(line.split("(LWP ")[1].split(")")[0]), [])
        elif current is not None and line.startswith("#"):
            frame = " ".join(line.split()[1:])
            if (not current or not any(place in frame for place in SYSTEM_FRAMES)) and len(current) < STACK_FRAMES:
                current.append(frame[:200])
    return stacks


# ----------------------------------------------------------- in the parent


def build_reference():
    """The batch reference's program, built once into the bench's tree
    against the machine's libzmq; None, with the reason printed, when it
    cannot be built."""
    binary = BENCH_TREE / REFERENCE_SOURCE.stem
    if binary.exists() and binary.stat().st_mtime >= REFERENCE_SOURCE.stat().st_mtime:
        return binary
    BENCH_TREE.mkdir(parents=True, exist_ok=True)
    # Built under a name of its own and renamed, as another run may be building it too.
    building = binary.with_name(f"{binary.name}.{os.getpid()}")
    try:
        built = subprocess.run([REFERENCE_COMPILER, "-std=c++20", "-O2", "-pthread", str(REFERENCE_SOURCE),
                                "-lzmq", "-o", str(building)], capture_output=True, text=True, timeout=300)
    except (OSError, subprocess.SubprocessError) as error:
        print(f"no batch reference: {REFERENCE_COMPILER} did not build {REFERENCE_SOURCE.name}: {error}")
        return None
    if built.returncode != 0:
        reason = (built.stderr.strip().splitlines() or ["failed"])[0]
        print(f"no batch reference: {REFERENCE_COMPILER} did not build {REFERENCE_SOURCE.name}: {reason}")
        return None
    building.replace(binary)
    return binary


def start_reference(binary):
    """The reference process of a batch once its two receive threads run;
    None when it did not start. Closing its standard input ends it."""
    if binary is None:
        return None
    proc = subprocess.Popen([str(binary)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    if proc.stdout.readline().strip() != "ready":
        stop_reference(proc)
        print("no batch reference: its program did not start")
        return None
    return proc


def stop_reference(proc):
    if proc is None:
        return
    proc.stdin.close()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def run_all(cases, seconds, settle):
    env = dict(os.environ, LD_PRELOAD=":".join(filter(None, [hub_soak.SIM_USB, os.environ.get("LD_PRELOAD")])))
    reference_binary = build_reference()
    results = []
    pending = list(cases)
    number = 0
    while pending:
        batch, pending = pending[:AT_ONCE], pending[AT_ONCE:]
        number += 1
        # Started with the batch, so that its threads land on the cores as the cases' threads do.
        reference = start_reference(reference_binary)
        pid = str(reference.pid) if reference else ""
        procs = [(case, subprocess.Popen([sys.executable, __file__, "--child", case, str(seconds), str(settle), pid],
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env))
                 for case in batch]
        for case, proc in procs:
            try:
                # A miss adds its looks at the threads and gdb's stacks.
                out, err = proc.communicate(timeout=seconds + settle + 240)
            except subprocess.TimeoutExpired:
                proc.kill()
                out, err = proc.communicate()
            lines = [line for line in out.splitlines() if line.startswith("{")]
            if proc.returncode != 0 or not lines:
                results.append({"case": case, "batch": number,
                                "error": (err.strip().splitlines() or ["failed"])[-1]})
            else:
                results.append(dict(json.loads(lines[-1]), batch=number))
        stop_reference(reference)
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


def missed(r):
    """Whether a case's figures miss its own goal or its process's."""
    if r["case"] == "reference":
        return False
    own, own_goal, process_goal = goals(r["case"])
    return ((own_goal is not None and r["stat"].get(own, 0.0) > own_goal)
            or (process_goal is not None and r["stat"]["process"] > process_goal))


def report_threads(r):
    """Every thread of a case's process, busiest first, with what it did."""
    print(f"    threads of {r['case']}, busiest first (CPU s/s in the window, user + system [scheduler], and "
          f"its turns on a core a second; then {STATE_LOOKS} looks at its state after the window):")
    each = sorted(r.get("each", []), key=lambda e: -1.0 if e["sched"] is None else e["sched"], reverse=True)
    for e in each:
        cpu = ("ended in the window" if e["sched"] is None
               else f"{e['stat']:.4f} [{e['sched']:.4f}] {e.get('turns', 0.0):>7.1f}/s")
        states = ", ".join(f"{k} {n}" for k, n in sorted(e.get("states", {}).items(), key=lambda kv: -kv[1]))
        print(f"      {e['tid']:>8} {e['name']:<16} {e['step']:<14} {e['group']:<9} {cpu:>27}  {states}")
        for frame in e.get("stack", []):
            print(f"               {frame}")
    if "outside_peers" in r:
        print(f"    TCP peers from outside the process: {', '.join(r['outside_peers']) or 'none'}")


def usual_reference(results, batch):
    """The median of the scheduler CPU of the other batches' references in
    their cases' windows: what the reference takes while the machine is as
    usual. None without another batch."""
    figures = sorted(r["batch_reference"]["sched"] for r in results
                     if r.get("batch_reference") and r["batch"] != batch)
    return figures[len(figures) // 2] if figures else None


def report_reference(r, results):
    """Whether a missed case's batch reference rose with it in its window."""
    reference = r.get("batch_reference")
    if reference is None:
        print("    batch reference: none in this window, so the miss cannot be told from the machine")
        return
    threads = ", ".join(f"{t['name']} {t['sched']:.4f} at {t.get('turns', 0.0):.0f} turns/s"
                        for t in reference["threads"] if t["sched"] >= 0.00005)
    figure = (f"    batch reference in this window: {reference['stat']:.4f} [{reference['sched']:.4f}] "
              f"({threads or 'every thread under 0.0001'})")
    usual = usual_reference(results, r["batch"])
    if usual is None:
        print(figure + "; no other batch ran to tell whether it rose")
    elif reference["sched"] > REFERENCE_ROSE * usual:
        print(figure + f", against {usual:.4f} in the other batches: it rose with the miss, "
              f"so the machine had a share in it")
    else:
        print(figure + f", against {usual:.4f} in the other batches: it stayed quiet, so the miss is the product's")


def report(results):
    print(f"idle CPU s/s by threads (user + system time from /proc/<pid>/task/*/stat; the scheduler's "
          f"run time in brackets); batch ref: the reference beside the case's batch, two threads in 100 ms "
          f"ZeroMQ receives, in the case's window")
    print(f"{'case':<21} {'nodes':>15} {'board':>15} {'graph':>15} {'beside':>15} {'simulator':>15} "
          f"{'process':>15} {'batch ref':>15}  goals")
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
        reference = r.get("batch_reference")
        columns.append(f"{reference['stat']:.4f} [{reference['sched']:.4f}]" if reference else "-")
        text = " ".join(f"{c:>15}" for c in columns)
        if r["case"] == "reference":
            print(f"{r['case']:<21} {text}  a thread that wakes every 10 ms")
            continue
        own, own_goal, process_goal = goals(r["case"])
        notes = [f"{own} {verdict(r['stat'].get(own, 0.0), own_goal)}"]
        if process_goal is not None:
            notes.append(f"process {verdict(r['stat']['process'], process_goal)}")
        print(f"{r['case']:<21} {text}  {'; '.join(notes)}")
        if missed(r):
            report_reference(r, results)
            report_threads(r)


def entry(name, value, r, label=""):
    """A figure in CPU ms/s, with the scheduler CPU of the reference beside
    its case's batch in the case's window (None without one)."""
    reference = r.get("batch_reference")
    return {"name": name, "run_name": name, "run_type": "iteration", "iterations": 1,
            "real_time": value, "cpu_time": value, "time_unit": "ms/s", "label": label,
            "batch_reference": reference["sched"] * 1e3 if reference else None}


def benchmarks(results):
    """Own threads and whole process in CPU ms/s (scheduler time), each
    against the reference process."""
    by_case = {r["case"]: r for r in results if "error" not in r}
    reference = by_case.get("reference")
    if reference is None:
        return []
    out = [entry("HubIdleOwn/reference", reference["sched"]["process"] * 1e3, reference),
           entry("HubIdleProcess/reference", reference["sched"]["process"] * 1e3, reference)]
    for case, r in by_case.items():
        if case == "reference":
            continue
        own, own_goal, process_goal = goals(case)
        out.append(entry(f"HubIdleOwn/{case}", r["sched"].get(own, 0.0) * 1e3, r,
                         f"at-most={own_goal * 1e3:g}ms/s" if own_goal is not None else ""))
        out.append(entry(f"HubIdleProcess/{case}", r["sched"]["process"] * 1e3, r,
                         f"at-most={process_goal * 1e3:g}ms/s" if process_goal is not None else ""))
    return out


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        figures = measure(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), sys.argv[5] or None)
        print(json.dumps(figures), flush=True)
        # The hub and its boards are left as they are: tearing them down is
        # not measured, and the figures are out.
        os._exit(0)
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0], formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog=f"""\
The cases run {AT_ONCE} processes at a time, each with the simulated USB bus of
build/dev preloaded (TALVO_SIM_USB names another copy); the first batch also
holds the case "reference", a process whose one extra thread wakes every
10 ms.

Batch reference: beside every batch runs a process that waits as an idle
node does and holds none of the project's code: a hub's and a client's
ZeroMQ sockets on 127.0.0.1, one thread on each side in 100 ms receives, no
traffic. The bench builds it once, from
  {REFERENCE_SOURCE.relative_to(HERE.parent.parent)}
with {REFERENCE_COMPILER} -std=c++20 -O2 -pthread against the machine's libzmq, into the
bench's tree (build/bench, or TALVO_BENCH_DIR), as
  {BENCH_TREE / REFERENCE_SOURCE.stem}
and again when the source is newer. Without it (no compiler, a failed build)
the cases still run, and the output says "no batch reference" and why.

Each case reads the reference over its own window: the table shows it as
"batch ref", and the result file's entries carry it as "batch_reference"
(the scheduler's CPU in ms/s in the benchmarks; user plus system and the
scheduler's CPU s/s, in all and by thread, in the case's figures). A case
that misses its goal says whether its batch reference rose with it (to more
than {REFERENCE_ROSE:g} times its median in the other batches' windows): a miss with a
quiet reference is the product's.""")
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
