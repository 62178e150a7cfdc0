"""A program ends with its own exit status while daemon threads are inside
talvo calls: the threads stay where they are, silently, as they do in the
interpreter's own blocking calls. Each case is a short program run several
times in a process of its own, since an end that goes wrong is an abort of
that process (SIGABRT, "terminate called ..."), and a timing: a run passes
by chance where the threads happen not to be taking the interpreter lock back
as it ends."""

import subprocess
import sys

import pytest

from conftest import HubProcess, free_endpoint

RUNS = 5
THREADS = 20

# The hub of the "another process" case: a main node that serves until its
# standard input closes.
HUB = """
import sys, talvo
hub = talvo.TalvoNode(sys.argv[1], sys.argv[2], int(sys.argv[3]))
print("ready", flush=True)
sys.stdin.read()
"""

PROGRAM = """
import sys, threading, time
import talvo

kind, ending, publish, pull, client_id = sys.argv[1:6]


def open_hub():
    talvo.setup_local_node(pull, publish, int(client_id))
    deadline = time.monotonic() + 20
    while True:
        try:
            talvo.open_remote_node(1, "hub")
            return talvo.hub.DeviceController.get_opened_devices
        except RuntimeError as error:
            if "timed out on content request" not in str(error) or time.monotonic() > deadline:
                raise


if kind == "buffer sink":
    sink = talvo.BufferSinkNode_tarsk2b_event_output_event()
    call = lambda: sink.get_events_blocking(2)
elif kind == "hub in this process":
    hub = talvo.TalvoNode(publish, pull, 1)
    call = open_hub()
else:
    call = open_hub()

called = threading.Semaphore(0)


def caller():
    call()
    called.release()
    while True:
        call()


for _ in range(%(threads)d):
    threading.Thread(target=caller, daemon=True).start()
for _ in range(%(threads)d):
    assert called.acquire(timeout=20), "every thread made a call"
time.sleep(0.02)
if ending == "exit 3":
    sys.exit(3)
if ending == "exception":
    raise RuntimeError("the program's own failure")
""" % {"threads": THREADS}


@pytest.fixture(scope="module")
def other_hub():
    hub = HubProcess([sys.executable, "-c", HUB], 1)
    yield hub
    hub.stop()


CASES = [
    # (threads in, how the main script ends, exit status, a line its standard error holds)
    ("buffer sink", "return", 0, None),
    ("hub in this process", "return", 0, None),
    ("hub in another process", "return", 0, None),
    ("buffer sink", "exit 3", 3, None),
    ("hub in another process", "exit 3", 3, None),
    ("buffer sink", "exception", 1, "RuntimeError: the program's own failure"),
    ("hub in this process", "exception", 1, "RuntimeError: the program's own failure"),
]


@pytest.mark.timeout(150)
@pytest.mark.parametrize("kind, ending, status, stated", CASES)
def test_a_program_ends_with_its_own_status_while_daemon_threads_call_talvo(kind, ending, status, stated,
                                                                            request):
    hub = request.getfixturevalue("other_hub") if kind == "hub in another process" else None
    for run in range(RUNS):
        if hub is not None:
            publish, pull = hub.publish, hub.pull
        else:
            publish, pull = free_endpoint(), free_endpoint()
        result = subprocess.run(
            [sys.executable, "-c", PROGRAM, kind, ending, publish, pull, str(10 + run)],
            capture_output=True, text=True, timeout=60)
        lines = result.stderr.splitlines()
        assert result.returncode == status, f"run {run}: {result.stderr}"
        assert not [line for line in lines if "terminate" in line or "FATAL" in line], f"run {run}: {result.stderr}"
        if stated is None:
            assert not [line for line in lines if "Traceback" in line], f"run {run}: {result.stderr}"
        else:
            assert lines[-1] == stated, f"run {run}: {result.stderr}"
