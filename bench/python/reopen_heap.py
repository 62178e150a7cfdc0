"""How much a hub's heap grows while a board is unplugged and opened again
over and over, for the helvo2 dev board and a two-chip helvo2 stack, against
the tarsk test board (the other board the hub opens directly from an Opal
Kelly module) as the reference.

    python3 bench/python/reopen_heap.py [--cycles N] [result.json]

For each kind, a hub (talvo.TalvoNode) runs in a process of its own with the
simulated USB bus of build/dev preloaded (TALVO_SIM_USB names another copy),
reaching its own store as a client does. It plugs and opens the board, loads
its design and applies a configuration, then N times (4 by default): unplugs
it, calls it once it is gone, plugs it in again, opens it under the same
name, loads the design and applies the configuration it reads back. Its heap
in use (glibc's mallinfo2: blocks handed out and not given back) is read 1.5 s
after each cycle. The figure is the growth from the first reopen to the
last: a hub that kept each gone board would grow by the board's model,
configuration and stream with every cycle. The goal of each kind is the
reference's growth plus a megabyte. The run takes about half a minute. The
result file, when given, holds the figures under "reopen" and no timed
benchmarks, for bench/ratios.py."""

import argparse
import ctypes
import json
import os
import pathlib
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
SIM_USB = os.environ.get("TALVO_SIM_USB") or str(ROOT / "build/dev/tests/sim/usb/libtalvo_sim_usb_preload.so")
EXAMPLES = ROOT / "examples"

REFERENCE = "tarsk_testboard"
KINDS = [REFERENCE, "helvo2_dev_board", "helvo2_stack"]
GOAL_MARGIN_MB = 1.0
SETTLE_SECONDS = 1.5


class _MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
                 "keepcost")]


def heap_in_use_mb():
    mallinfo2 = ctypes.CDLL("libc.so.6").mallinfo2
    mallinfo2.restype = _MallInfo2
    info = mallinfo2()
    return (info.uordblks + info.hblkhd) / (1024.0 * 1024.0)


def serve(kind, cycles):
    """The hub's process: runs the cycles and prints the heap after each."""
    sys.path.insert(0, str(EXAMPLES))
    import simulated_board as sb
    import talvo
    from local_hub import start_hub

    hub = start_hub()
    design = sb.fpga_design_file()
    if kind == REFERENCE:
        name = "TarskTestBoard"
        plug, open_board = (lambda: sb.plug_tarsk_testboard("REOPEN-TTB")), hub.open_tarsk_testboard

        def use(board):
            board.configure(design, True)
            board.set_config(talvo.tarsk.configuration.TarskConfiguration())
    else:
        stack = kind == "helvo2_stack"
        name = "Helvo2Stack" if stack else "Helvo2DevBoard"
        plug = sb.plug_helvo2_stack if stack else sb.plug_helvo2_dev_board
        open_board = (lambda bus, address: hub.open_helvo2_stack(bus, address, 2)) if stack \
            else hub.open_helvo2_dev_board

        def use(board):
            board.configure_opal_kelly(design)
            model = board.get_model()
            model.set_config(model.get_config())

    def element(before):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            board = getattr(talvo.hub, name, None)
            if board is not None and board.get_store_reference().obj_id != before:
                return board
            time.sleep(0.01)
        raise RuntimeError(f"the hub's element {name} did not arrive")

    at = plug()
    open_board(*at)
    board = element(None)
    use(board)
    heap = []
    for _ in range(cycles):
        sb._unplug(*at)
        try:
            use(board)
        except RuntimeError:
            pass
        before = board.get_store_reference().obj_id
        at = plug()
        open_board(*at)
        board = element(before)
        use(board)
        time.sleep(SETTLE_SECONDS)
        heap.append(heap_in_use_mb())
    print("heap", json.dumps(heap), flush=True)
    talvo.close_remote_node("hub")
    del hub


def run_kind(kind, cycles):
    preload = ":".join(filter(None, [SIM_USB, os.environ.get("LD_PRELOAD")]))
    done = subprocess.run([sys.executable, __file__, "--serve", kind, str(cycles)], capture_output=True,
                          text=True, env=dict(os.environ, LD_PRELOAD=preload), timeout=300)
    lines = [line for line in done.stdout.splitlines() if line.startswith("heap ")]
    if done.returncode != 0 or not lines:
        raise RuntimeError(f"the {kind} hub failed:\n{done.stdout}\n{done.stderr}")
    heap = json.loads(lines[-1].split(" ", 1)[1])
    return {"kind": kind, "heap_mb": heap, "growth_mb": heap[-1] - heap[0]}


def report(results):
    reference = next(r["growth_mb"] for r in results if r["kind"] == REFERENCE)
    print(f"heap growth from the first reopen to the last (reference {REFERENCE}: {reference:+.3f} MB)")
    for result in results:
        if result["kind"] == REFERENCE:
            continue
        goal = reference + GOAL_MARGIN_MB
        verdict = "ok" if result["growth_mb"] <= goal else "ABOVE GOAL"
        print(f"  {result['kind']}: {result['growth_mb']:+.3f} MB, {result['growth_mb'] - reference:+.3f} MB "
              f"against the reference (goal <= {goal:+.3f} MB) {verdict}")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--serve":
        serve(sys.argv[2], int(sys.argv[3]))
        return
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("result", nargs="?", help="JSON file for bench/ratios.py")
    parser.add_argument("--cycles", type=int, default=4, help="reopen cycles per kind")
    args = parser.parse_args()
    if not os.path.exists(SIM_USB):
        print(f"reopen heap skipped: no simulated USB bus at {SIM_USB} (build build/dev, or set TALVO_SIM_USB)")
        results = []
    else:
        results = [run_kind(kind, max(args.cycles, 2)) for kind in KINDS]
        report(results)
    if args.result:
        with open(args.result, "w") as f:
            json.dump({"benchmarks": [], "reopen": results}, f)


if __name__ == "__main__":
    main()
