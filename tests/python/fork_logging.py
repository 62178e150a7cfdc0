"""A program that forks while its hub logs and its standard error is a pipe
that a thread of its own drains slowly, for test_fork_logging.py:

  python3 fork_logging.py <publish> <pull> <forks>

The program is a hub that reaches itself as a client does. Its standard
error becomes a pipe, read by a thread of the program that pauses 0.2 s after
each read, as a program that forwards its own output does. Three threads make
calls that the hub refuses, so that its threads keep writing ERROR lines to
that pipe. Then the program forks <forks> times, one after the other. Each
child makes a hub of its own, has it refuse a call, and ends with status 0
once that ERROR line reached its own standard error (a file), 1 if it did
not.

The program prints, per fork, "fork <k> returned <ms>" and "child <k> ended
<status>" or "child <k> hung", then "done". A fork that never returns prints
nothing more."""

import os
import socket
import sys
import tempfile
import threading
import time

import talvo

CHILD_LIMIT = 30


def free_endpoint():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return f"tcp://127.0.0.1:{probe.getsockname()[1]}"


def refused_open(store):
    try:
        store.DeviceController.open_device(talvo.device.DeviceInfo(), "nothing")
    except RuntimeError:
        pass


def child(k):
    """The child's own hub refuses a call; its ERROR line must reach the
    child's standard error."""
    with tempfile.TemporaryFile() as errors:
        os.dup2(errors.fileno(), 2)
        publish, pull = free_endpoint(), free_endpoint()
        hub = talvo.TalvoNode(publish, pull, 40 + k)
        talvo.setup_local_node(pull, publish, 60 + k)
        talvo.open_remote_node(40 + k, "child_hub")
        refused_open(talvo.child_hub)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            errors.seek(0)
            if b" ERROR " in errors.read():
                os._exit(0)
            time.sleep(0.01)
        os._exit(1)


def main(publish, pull, forks):
    hub = talvo.TalvoNode(publish, pull, 1)
    talvo.setup_local_node(pull, publish, 2)
    talvo.open_remote_node(1, "hub")
    read_end, write_end = os.pipe()
    os.dup2(write_end, 2)
    os.close(write_end)

    def drain():
        while os.read(read_end, 65536):
            time.sleep(0.2)  # a consumer that is not always quick

    threading.Thread(target=drain, daemon=True).start()

    def fail():
        while True:
            refused_open(talvo.hub)

    for _ in range(3):
        threading.Thread(target=fail, daemon=True).start()
    time.sleep(1.0)
    for k in range(int(forks)):
        started = time.monotonic()
        pid = os.fork()
        if pid == 0:
            try:
                child(k)
            finally:
                os._exit(2)
        print(f"fork {k} returned {1000 * (time.monotonic() - started):.1f}", flush=True)
        deadline = time.monotonic() + CHILD_LIMIT
        while time.monotonic() < deadline:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                print(f"child {k} ended {os.waitstatus_to_exitcode(status)}", flush=True)
                break
            time.sleep(0.01)
        else:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            print(f"child {k} hung", flush=True)
    print("done", flush=True)
    os._exit(0)  # the failing threads and the drain never stop


if __name__ == "__main__":
    main(*sys.argv[1:4])
