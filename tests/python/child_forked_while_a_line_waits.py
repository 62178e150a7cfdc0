"""A program that forks a long-lived child while one of talvo's lines waits
for room in standard error's pipe, for test_standard_error_end_of_file.py.
With the simulated bus preloaded:

  child_forked_while_a_line_waits.py <publish> <pull>

It runs a hub, reached as a client does, with a simulated tarsk2b test board
opened under a name of NAME_LENGTH characters, and asks the hub REFUSALS
times, one request after another, to open a board under that name again: the
hub refuses each with an ERROR line that holds the name, far more than a pipe
holds while its reader does not read.

Meanwhile a thread of the program watches its own threads until one of them
sleeps in poll for room in standard error's pipe on a descriptor of that pipe
other than 2 (the line's own), and then forks a child. The child points its
0 to 2 at /dev/null and lives on until CHILD_OUTLIVES after the program has
ended (CHILD_LIMIT after its birth at most), then leaves with status 0. The
program prints "child <pid>" once it has forked, or "no line waited" when no
line waited within WAIT_LIMIT, and its caller starts to read standard error
only then. Once every request is refused, the program prints "refused
<count>" (the refusals that named the board) and returns."""

import os
import platform
import select
import struct
import sys
import threading
import time
import warnings

from end_writers import SimulatedChip
from simbus import hub_element, self_reaching_hub

REFUSALS = 200
NAME_LENGTH = 1000
# The refusal of an open under a name that a board has.
TAKEN = "There is a device called "
WAIT_LIMIT = 60.0
CHILD_OUTLIVES = 5.0
CHILD_LIMIT = 180.0
# The numbers of poll and ppoll, which /proc/<pid>/task/<tid>/syscall shows
# for a thread that sleeps in one (aarch64 has ppoll alone); struct pollfd is
# an int and two shorts.
POLL_CALLS = {"x86_64": {7, 271}, "aarch64": {73}}.get(platform.machine(), set())
POLLFD = struct.Struct("ihh")
POLLOUT = select.POLLOUT


def pipe_of(descriptor):
    try:
        status = os.fstat(descriptor)
    except OSError:
        return None
    return status.st_dev, status.st_ino


def polled_descriptors(task, memory):
    """The descriptors that a thread of this process polls for room while it
    sleeps in poll; none while it does anything else."""
    try:
        with open(f"/proc/self/task/{task}/stat") as stat:
            state = stat.read().rsplit(")", 1)[1].split()[0]
        with open(f"/proc/self/task/{task}/syscall") as syscall:
            words = syscall.read().split()
        if state != "S" or not words or not words[0].isdigit() or int(words[0]) not in POLL_CALLS:
            return []
        address, count = int(words[1], 16), int(words[2], 16)
        # Read through /proc/self/mem: the thread may have left the call, and
        # a read there fails where a read of the address itself could crash.
        polled = os.pread(memory, POLLFD.size * min(count, 16), address)
    except (OSError, IndexError, ValueError):
        return []
    entries = (POLLFD.unpack_from(polled, at) for at in range(0, len(polled) - POLLFD.size + 1, POLLFD.size))
    return [number for number, events, _ in entries if events & POLLOUT]


def a_line_waits():
    """Whether a thread of this process sleeps in poll for room in standard
    error's pipe through a descriptor other than standard error itself."""
    pipe = pipe_of(2)
    memory = os.open("/proc/self/mem", os.O_RDONLY)
    try:
        for task in os.listdir("/proc/self/task"):
            for number in polled_descriptors(task, memory):
                if number > 2 and pipe_of(number) == pipe:
                    return True
    finally:
        os.close(memory)
    return False


def child(parent):
    null = os.open(os.devnull, os.O_RDWR)
    for number in range(3):
        os.dup2(null, number)
    os.close(null)
    born = time.monotonic()
    try:
        ended = os.pidfd_open(parent)
        select.select([ended], [], [], CHILD_LIMIT)
        time.sleep(max(0.0, min(CHILD_OUTLIVES, CHILD_LIMIT - (time.monotonic() - born))))
    finally:
        os._exit(0)


def fork_once_a_line_waits():
    deadline = time.monotonic() + WAIT_LIMIT
    while not a_line_waits():
        if time.monotonic() > deadline:
            print("no line waited", flush=True)
            return
        time.sleep(0.01)
    parent = os.getpid()
    forked = os.fork()
    if forked == 0:
        child(parent)
    print("child", forked, flush=True)


def main(publish, pull):
    import talvo

    # Python 3.12 and later warn of a fork in a process with threads, and the
    # warning would wait in the full pipe before the fork returns.
    warnings.filterwarnings("ignore", category=DeprecationWarning)
    chip = SimulatedChip()  # noqa: F841  (the board stays plugged until the program returns)
    hub = self_reaching_hub(publish, pull, 1)  # noqa: F841  (it serves until the program returns)
    controller = talvo.hub_self.DeviceController
    [listed] = controller.get_unopened_devices()
    name = "board-" + "n" * (NAME_LENGTH - len("board-"))
    controller.open_device(listed, name)
    hub_element(name)

    forker = threading.Thread(target=fork_once_a_line_waits)
    forker.start()
    refused = 0
    for _ in range(REFUSALS):
        try:
            controller.open_device(talvo.device.DeviceInfo(), name)
        except RuntimeError as error:
            refused += str(error).startswith(TAKEN + name)
    forker.join()
    print("refused", refused, flush=True)


if __name__ == "__main__":
    main(*sys.argv[1:3])
