"""A program that cleans up the descriptors it did not open once talvo is
imported, as a daemon does, and then opens files of its own at those numbers,
for test_standard_error_descriptors.py. With the simulated bus preloaded:

  cleaned_up_descriptors.py <publish> <pull> <folder>

After `import talvo` it closes every descriptor from 3 up, then opens FILES
files of its own in <folder> ("file 0" to "file 7", with O_APPEND), each of
which it writes `opened_text(i)` into, and prints "files <numbers>". Then it
runs a hub, reached as a client does, with a simulated tarsk2b test board
opened under a name of NAME_LENGTH characters, and asks the hub REFUSALS
times, one request after another, to open a board under that name again: the
hub refuses each with an ERROR line that holds the name, so that the lines
hold far more than a pipe and wait for room while the reader of standard
error stops.

Once request FORK_AT has begun and WAIT_BEFORE_FORK has passed (a line waits
then, while the reader stops), a thread of the program forks a worker: it
appends `WORKER_TEXT` to its log, "file 0", through the descriptor it was
born with, and leaves with status 0, or with the errno of the write that
failed (WORKER_SHORT_WRITE for a short one). Once every request is refused,
the program waits for the worker, prints "worker <status> forked during
request <index>" (that of the request under way as it forked) and "refused
<count>" (the refusals that named the board), appends `closing_text(i)` to
each file through its descriptor and returns, its files still open."""

import os
import sys
import threading
import time

from end_writers import SimulatedChip
from simbus import hub_element, self_reaching_hub

FILES = 8
REFUSALS = 400
NAME_LENGTH = 1000
# A pipe takes about 48 of these lines (three to a page) before one waits:
# the fork comes while a request's line waits for the stopped reader. A
# request whose line waits holds no lock of the interpreter's, so the forking
# thread runs meanwhile.
FORK_AT = 20
WAIT_BEFORE_FORK = 0.5
WORKER_TEXT = b"worker: appended to its log\n"
WORKER_SHORT_WRITE = 100
# The refusal of an open under a name that a board has.
TAKEN = "There is a device called "


def opened_text(index):
    return f"file {index}: the program's own, opened after its clean-up\n".encode()


def closing_text(index):
    return f"file {index}: written once more before the program returns\n".encode()


def worker(log):
    try:
        written = os.write(log, WORKER_TEXT)
    except OSError as error:
        os._exit(error.errno or 1)
    os._exit(0 if written == len(WORKER_TEXT) else WORKER_SHORT_WRITE)


def fork_when(started, log, made, status):
    started.wait()
    time.sleep(WAIT_BEFORE_FORK)
    during = len(made) - 1
    child = os.fork()
    if child == 0:
        worker(log)
    status.append(os.waitstatus_to_exitcode(os.waitpid(child, 0)[1]))
    status.append(during)


def main(publish, pull, folder):
    # The clean-up comes after the import, as a daemon's does: whatever the
    # library opened at its load is closed, and the program's files take the
    # numbers.
    import talvo
    os.closerange(3, 1 << 16)
    files = []
    for index in range(FILES):
        descriptor = os.open(os.path.join(folder, f"file {index}"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_APPEND)
        assert os.write(descriptor, opened_text(index)) == len(opened_text(index))
        files.append(descriptor)
    print("files", *files, flush=True)

    chip = SimulatedChip()  # noqa: F841  (the board stays plugged until the program returns)
    hub = self_reaching_hub(publish, pull, 1)  # noqa: F841  (it serves until the program returns)
    controller = talvo.hub_self.DeviceController
    [listed] = controller.get_unopened_devices()
    name = "board-" + "n" * (NAME_LENGTH - len("board-"))
    controller.open_device(listed, name)
    hub_element(name)

    started, made, status = threading.Event(), [], []
    forker = threading.Thread(target=fork_when, args=(started, files[0], made, status))
    forker.start()
    refused = 0
    for request in range(REFUSALS):
        if request == FORK_AT:
            started.set()
        made.append(request)
        try:
            controller.open_device(talvo.device.DeviceInfo(), name)
        except RuntimeError as error:
            refused += str(error).startswith(TAKEN + name)
    forker.join()
    print("worker", status[0], "forked during request", status[1], flush=True)
    print("refused", refused, flush=True)
    for index, descriptor in enumerate(files):
        assert os.write(descriptor, closing_text(index)) == len(closing_text(index))


if __name__ == "__main__":
    main(*sys.argv[1:4])
