"""A program that forks children at a moment of its own busy threads, for
test_fork_moments.py. Run with the simulated bus preloaded, in this
directory:

  python3 fork_moments.py <family> <moment> <children> <publish> <pull> <report>

The program is a hub with a board of <family> open, which it reaches as a
client does, and it has asked the simulator for that board's count at its
exit (to <report>). Then, at <moment>, it forks <children> children a few
milliseconds apart:

  decode  while the hub's threads decode the board's first answers: the
          write that makes the chip answer goes out just before;
  open    while a thread of the program plugs, opens and closes boards;
  log     while the hub logs a line for each of a stream of failing calls.

Each child makes a node of its own (a hub on endpoints of its own, and its
own client node), opens a board of the same family on it, writes to it,
closes it, ends its hub and exits with status 7. The program prints, per
child, "child <k> ended <status> <seconds from fork>" or "child <k> hung"
(then also every thread's native stack, from gdb, on standard error),
"report absent" when no child wrote the program's own report, and "done".
"""

import ctypes
import faulthandler
import os
import shutil
import socket
import subprocess
import sys
import threading
import time

import talvo

from closing_hub import DIRECT_OPENS, Hub, families
from simbus import PRELOAD, hub_element, self_reaching_hub

CHILD_STATUS = 7
# From the fork to the child's end: the child sets up a node and a hub, opens
# a board, writes and closes within a few seconds on a busy machine.
CHILD_LIMIT = float(os.environ.get("TALVO_FORK_MOMENTS_CHILD_LIMIT", "30"))
DIRECT_NAMES = {"tarsk": "TarskDevKit", "helvo2": "Helvo2DevBoard"}


def record(cls, **fields):
    event = cls()
    for name, value in fields.items():
        setattr(event, name, value)
    return event


def stimulus(family, count):
    """Events that the family's simulated chip answers, so that the hub
    decodes what the board sends back."""
    if family in ("tarsk2b", "tarsk2"):
        module = getattr(talvo, family)
        return [record(module.event.RouterEvent, layer=1, feature=i % 16, y=i % 64, x=3) for i in range(count)]
    if family in ("tarsk", "morvic"):
        module = getattr(talvo, family)
        return [record(module.event.Spike, layer=i % 9, feature=1, y=2, x=3, timestamp=i) for i in range(count)]
    if family == "dvs128":
        return [record(talvo.dvs128.event.ResetSensorPixel, y=i // 128 % 128, x=i % 128) for i in range(count)]
    if family == "zephin":
        return [record(talvo.zephin.event.Spike, neuron_id=i % 2, timestamp=i) for i in range(count)] + [
            talvo.zephin.event.TriggerReadout()]
    return [0x123 + i for i in range(2 * count)]  # helvo2: input event pairs, echoed


def free_endpoint():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return f"tcp://127.0.0.1:{probe.getsockname()[1]}"


class Board:
    """A board of one family, plugged and opened on the hub of this process,
    which the process reaches through the store `store_name`."""

    def __init__(self, boards, family, serial, store_name, design):
        self.family, self.store_name = family, store_name
        self.store = getattr(talvo, store_name)
        packed = boards[family].plug(serial)
        self.bus, self.address = packed >> 8, packed & 0xFF
        if family in DIRECT_OPENS:
            DIRECT_OPENS[family][0](self.bus, self.address)
            self.name = DIRECT_NAMES[family]
            self.element = hub_element(self.name) if store_name == "hub_self" else self.wait_for(self.name)
            if family == "helvo2":
                assert self.element.configure_opal_kelly(design)
        else:
            [listed] = [d for d in self.store.DeviceController.get_unopened_devices() if d.serial_number == serial]
            self.name = serial.replace("-", "_").lower()
            self.store.DeviceController.open_device(listed, self.name)
            self.element = self.wait_for(self.name)

    def wait_for(self, name):
        deadline = time.monotonic() + 10
        while not hasattr(self.store, name) and time.monotonic() < deadline:
            time.sleep(0.01)
        return getattr(self.store, name)

    def write(self, count):
        events = stimulus(self.family, count)
        if self.family == "helvo2":
            self.element.input_interface_write_events(0, events)
        elif self.family in ("tarsk2", "zephin"):
            self.element.get_daughter_board(0).get_model().write(events)
        else:
            self.element.get_model().write(events)

    def close(self):
        if self.family not in DIRECT_OPENS:
            self.store.DeviceController.close_device(self.name)


def design_file():
    path = f"/tmp/talvo-fork-moments-{os.getpid()}.bit"
    with open(path, "wb") as out:
        out.write(bytes([0x41, 0xFF, 0x01, 0x02]))
    return path


def child(family, k, design, parents_board):
    """The child's own node, hub and board: a write, its close and the end."""
    # The Python stacks of a child that hangs, before the program kills it.
    faulthandler.dump_traceback_later(CHILD_LIMIT - 5, exit=False)
    publish, pull = free_endpoint(), free_endpoint()
    lib = ctypes.CDLL(PRELOAD)
    boards = families(lib)
    if family == "tarsk":
        # The hub opens the first tarsk dev kit it finds, the parent's; this
        # takes it off the child's own bus alone.
        lib.talvo_sim_unplug(parents_board.bus, parents_board.address)
    hub = talvo.TalvoNode(publish, pull, 40 + k)
    Hub.node = hub
    talvo.setup_local_node(pull, publish, 60 + k)
    deadline = time.monotonic() + 20
    while True:
        try:
            talvo.open_remote_node(40 + k, "child_hub")
            break
        except RuntimeError as error:
            if "timed out on content request" not in str(error) or time.monotonic() > deadline:
                raise
    board = Board(boards, family, f"CHILD-{k}", "child_hub", design)
    board.write(50)
    board.close()
    talvo.close_remote_node("child_hub")
    Hub.node = None
    del hub
    sys.exit(CHILD_STATUS)


def native_stacks(pid):
    if shutil.which("gdb") is None:
        return "(no gdb for the native stacks)"
    try:
        return subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt"],
                              capture_output=True, text=True, timeout=60).stdout
    except subprocess.TimeoutExpired:
        return "(gdb took too long)"


def wait_for(pid, forked):
    """(status, seconds from the fork), or None once the limit passed: the
    child is killed then, after its native stacks were written out."""
    while time.monotonic() < forked + CHILD_LIMIT:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status), time.monotonic() - forked
        time.sleep(0.01)
    sys.stderr.write(f"--- the native stacks of child {pid}, which hung:\n{native_stacks(pid)}\n")
    sys.stderr.flush()
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    return None


class Busy:
    """A thread of the program that keeps at `work` until it is stopped."""

    def __init__(self, work):
        self.stopped = threading.Event()
        self.started = threading.Event()
        self.thread = threading.Thread(target=self._run, args=(work,), daemon=True)
        self.thread.start()
        self.started.wait()

    def _run(self, work):
        try:
            while not self.stopped.is_set():
                work()
                self.started.set()
        finally:
            self.started.set()

    def stop(self):
        self.stopped.set()
        self.thread.join(30)


def main(family, moment, children, publish, pull, report):
    if os.path.exists(report):
        os.remove(report)
    lib = ctypes.CDLL(PRELOAD)
    boards = families(lib)
    design = design_file()
    hub = self_reaching_hub(publish, pull, 1)
    Hub.node = hub
    board = Board(boards, family, "PARENT-1", "hub_self", design)
    assert boards[family].report_at_exit(board.bus, board.address, report) == 0

    busy = None
    if moment == "decode":
        board.write(2000)
    elif moment == "open":
        opened = iter(range(10**6))

        def plug_open_close():
            other = Board(boards, "tarsk2b", f"OTHER-{next(opened)}", "hub_self", design)
            other.close()
            lib.talvo_sim_unplug(other.bus, other.address)

        busy = Busy(plug_open_close)
    elif moment == "log":
        nothing = talvo.device.DeviceInfo()

        def failing_call():
            # The hub logs the missing builder and the failed request.
            try:
                talvo.hub_self.DeviceController.open_device(nothing, "nothing")
            except RuntimeError:
                pass

        busy = Busy(failing_call)

    sys.stdout.flush()
    sys.stderr.flush()
    pids = []
    for k in range(int(children)):
        forked = time.monotonic()
        pid = os.fork()
        if pid == 0:
            try:
                child(family, k, design, board)
            except SystemExit:
                raise
            except BaseException:
                import traceback
                traceback.print_exc()
                sys.stderr.flush()
                os._exit(3)
        pids.append((k, pid, forked))
        time.sleep(0.002 * k)
    for k, pid, forked in pids:
        ended = wait_for(pid, forked)
        print(f"child {k} hung" if ended is None else f"child {k} ended {ended[0]} {ended[1]:.2f}", flush=True)
    print("report", "present" if os.path.exists(report) else "absent", flush=True)
    if busy is not None:
        busy.stop()
    os.remove(design)
    print("done", flush=True)


if __name__ == "__main__":
    main(*sys.argv[1:7])
