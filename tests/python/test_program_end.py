"""A program ends with its own exit status, soon after its last line, while
daemon threads are inside talvo calls. While its exit hooks run, whenever they
were registered, those calls return and their threads go on, so that a hook
can stop and join them; once the interpreter finalizes, the threads stay where
they are, silently, as they do in the interpreter's own blocking calls. Each
case is a short program run several times in a process of its own, since an
end that goes wrong is an abort of that process (SIGABRT, "terminate called
..."), a hang, or a late end, and a timing: a run passes by chance where the
threads happen not to be taking the interpreter lock back as it ends."""

import os
import subprocess
import sys
import time

import pytest

from conftest import HubProcess, free_endpoint, run_program

RUNS = 5
THREADS = 20
# From the program's last line, or the start of its exit hook, to the process
# gone: the end waits for nothing (the interpreter's own end of a program
# with 20 threads and a node takes a few hundredths of a second here).
END_BOUND = 1.0

# The hub of the "another process" case: a main node that serves until its
# standard input closes.
HUB = """
import sys, talvo
hub = talvo.TalvoNode(sys.argv[1], sys.argv[2], int(sys.argv[3]))
print("ready", flush=True)
sys.stdin.read()
"""

# The hooks print when they start and end, and the script when its last line
# runs, so that the test times the end from there.
PROGRAM = """
import atexit, sys, threading, time

kind, ending, hook, publish, pull, client_id = sys.argv[1:7]
stop = threading.Event()
workers = []
progress = threading.Condition()
returned = 0


def join_workers():
    print("hook", time.time(), flush=True)
    stop.set()
    for worker in workers:
        worker.join()
    print("hook done", time.time(), flush=True)


def watch_workers():
    print("hook", time.time(), flush=True)
    with progress:
        seen = returned
        went_on = progress.wait_for(lambda: returned >= seen + 3 * %(threads)d, timeout=4)
    print("went on" if went_on else "stood still", flush=True)
    print("hook done", time.time(), flush=True)


hooks = {"join": join_workers, "watch": watch_workers}
if hook != "none" and hook.endswith("before the import"):
    atexit.register(hooks[hook.split()[0]])

import talvo

if hook != "none" and hook.endswith("after the import"):
    atexit.register(hooks[hook.split()[0]])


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
    global returned
    call()
    called.release()
    while not stop.is_set():
        call()
        with progress:
            returned += 1
            progress.notify_all()


for _ in range(%(threads)d):
    workers.append(threading.Thread(target=caller, daemon=True))
    workers[-1].start()
for _ in range(%(threads)d):
    assert called.acquire(timeout=20), "every thread made a call"
print("end", time.time(), flush=True)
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


KINDS = ["buffer sink", "hub in this process", "hub in another process"]

CASES = [
    # (threads in, how the main script ends, its exit hook, exit status, a line its standard error holds)
    ("buffer sink", "return", "none", 0, None),
    ("hub in this process", "return", "none", 0, None),
    ("hub in another process", "return", "none", 0, None),
    ("buffer sink", "exit 3", "none", 3, None),
    ("hub in another process", "exit 3", "none", 3, None),
    ("buffer sink", "exception", "none", 1, "RuntimeError: the program's own failure"),
    ("hub in this process", "exception", "none", 1, "RuntimeError: the program's own failure"),
    # A hook that stops the daemon threads and joins them, registered before
    # or after talvo is imported.
    *[(kind, "return", f"join {when} the import", 0, None)
      for kind in KINDS for when in ("before", "after")],
    # A hook that waits for the daemon threads' calls to return meanwhile.
    ("buffer sink", "return", "watch before the import", 0, None),
    ("hub in another process", "exit 3", "watch before the import", 3, None),
]


def stamps(stdout, label):
    return [float(line.rsplit(" ", 1)[1]) for line in stdout.splitlines() if line.rsplit(" ", 1)[0] == label]


@pytest.mark.timeout(150)
@pytest.mark.parametrize("kind, ending, hook, status, stated", CASES)
def test_a_program_ends_with_its_own_status_soon_while_daemon_threads_call_talvo(kind, ending, hook, status,
                                                                                stated, request):
    hub = request.getfixturevalue("other_hub") if kind == "hub in another process" else None
    for run in range(RUNS):
        for attempt in range(3):
            if hub is not None:
                publish, pull = hub.publish, hub.pull
            else:
                publish, pull = free_endpoint(), free_endpoint()
            result = subprocess.run(
                [sys.executable, "-c", PROGRAM, kind, ending, hook, publish, pull, str(10 + run)],
                capture_output=True, text=True, timeout=60)
            gone = time.time()
            # A port found free can be taken before the program's hub binds it.
            if "RuntimeError: Address already in use" not in result.stderr:
                break
        lines = result.stderr.splitlines()
        assert result.returncode == status, f"run {run}: {result.stderr}"
        assert not [line for line in lines if "terminate" in line or "FATAL" in line], f"run {run}: {result.stderr}"
        if stated is None:
            assert not [line for line in lines if "Traceback" in line], f"run {run}: {result.stderr}"
        else:
            assert lines[-1] == stated, f"run {run}: {result.stderr}"

        last_line = stamps(result.stdout, "end")
        assert len(last_line) == 1, f"run {run}: {result.stdout}"
        assert gone - last_line[0] < END_BOUND + (4 if hook.startswith("watch") else 0), f"run {run}"
        if hook != "none":
            started, done = stamps(result.stdout, "hook"), stamps(result.stdout, "hook done")
            assert len(started) == 1 and len(done) == 1, f"run {run}: {result.stdout}"
            assert gone - done[0] < END_BOUND, f"run {run}: the end after the hook took {gone - done[0]:.2f} s"
        if hook.startswith("join"):
            assert gone - started[0] < END_BOUND, f"run {run}: {gone - started[0]:.2f} s from the hook"
        if hook.startswith("watch"):
            assert "went on" in result.stdout.splitlines(), f"run {run}: {result.stdout}"


# The words a tarsk2b test board's chip takes for the 200,000 events that
# edited_modules.py writes (as held_hub.py's).
EDITED_WORDS = 800_001


def run_edited_modules(tmp_path, edit, ending):
    """edited_modules.py's exit status, standard output and error, and the
    words the chip took from its write, counted at the process's exit."""
    report = tmp_path / f"words {edit} {ending}"
    for attempt in range(3):
        result = run_program([sys.executable, "edited_modules.py", free_endpoint(), free_endpoint(), "7", edit, ending,
                              str(report)], timeout=90, cwd=os.path.dirname(__file__))
        # A port found free can be taken before the program's hub binds it.
        if "RuntimeError: Address already in use" not in result.stderr:
            break
    before = [int(line.split()[1]) for line in result.stdout.splitlines() if line.startswith("before ")]
    words = int(report.read_text()) - before[0] if before and report.exists() else None
    return result, words


def assert_ends_as_untouched(tmp_path, untouched, change, ending, status):
    """Runs edited_modules.py with `change` RUNS times: each run ends with the
    status, and its board takes the words, of the program that changes
    nothing."""
    assert untouched(ending) == (status, EDITED_WORDS)
    for run in range(RUNS):
        result, words = run_edited_modules(tmp_path, change, ending)
        assert "graph True" in result.stdout.splitlines(), f"run {run}: {result.stdout} {result.stderr[-3000:]}"
        assert (result.returncode, words) == untouched(ending), f"run {run}: {result.stderr[-3000:]}"
        assert "Traceback" not in result.stderr, f"run {run}: {result.stderr[-3000:]}"


@pytest.fixture(scope="module")
def untouched(tmp_path_factory):
    """The exit status and the words of the program that leaves sys.modules
    alone, by ending, each run once."""
    runs = {}

    def run(ending):
        if ending not in runs:
            result, words = run_edited_modules(tmp_path_factory.mktemp("untouched"), "none", ending)
            assert words == EDITED_WORDS, result.stderr[-3000:]
            runs[ending] = result.returncode, words
        return runs[ending]

    return run


@pytest.fixture(scope="module")
def import_once_cleared():
    """The last line of the error that `import threading` raises in this
    interpreter once sys.modules is cleared, or None where it imports. From
    Python 3.12 on nothing imports then: sys is imported afresh without its
    attributes."""
    result = subprocess.run([sys.executable, "-c", "import sys\nsys.modules.clear()\nimport threading"],
                            capture_output=True, text=True, timeout=30)
    return None if result.returncode == 0 else result.stderr.splitlines()[-1]


def assert_stops_at_the_first_import(tmp_path, failure, ending):
    """Runs edited_modules.py with every entry of sys.modules cleared, where
    nothing imports any more, RUNS times: talvo goes on with what the program
    holds (the graph starts, the hub is made) until the setup of the
    interpreter's node, which starts a thread and so imports threading; the
    program ends there with the interpreter's own failure of that import,
    status 1 whatever its ending, and its end comes with no abort."""
    for run in range(RUNS):
        result, words = run_edited_modules(tmp_path, "clear all", ending)
        assert "graph True" in result.stdout.splitlines(), f"run {run}: {result.stdout} {result.stderr[-3000:]}"
        assert not [line for line in result.stdout.splitlines() if line.startswith("before ")], f"run {run}"
        lines = result.stderr.splitlines()
        assert (result.returncode, lines[-1]) == (1, failure), f"run {run}: {result.stderr[-3000:]}"
        assert "    talvo.setup_local_node(pull, publish, int(node_id) + 1000)" in lines, result.stderr[-3000:]
        assert not [line for line in lines if "terminate" in line or "FATAL" in line], f"run {run}: {result.stderr}"
        assert words is None


@pytest.mark.timeout(240)
@pytest.mark.parametrize("ending, status", [("exit 3", 3), ("return", 0)])
@pytest.mark.parametrize("edit", [
    "remove what was imported", "remove talvo's own entry", "replace what was imported", "clear all",
    "remove what was added to builtins"])
def test_a_program_that_edits_sys_modules_goes_on_and_ends_as_one_that_did_not(tmp_path, untouched, edit, ending,
                                                                               status, request):
    # What sys.modules holds is the program's: taking talvo's entries out,
    # or every entry, neither ends talvo nor keeps its end from coming.
    if edit == "clear all" and request.getfixturevalue("import_once_cleared") is not None:
        assert_stops_at_the_first_import(tmp_path, request.getfixturevalue("import_once_cleared"), ending)
    else:
        assert_ends_as_untouched(tmp_path, untouched, edit, ending, status)


# What a program keeps of builtins or sys.modules, where the interpreter's
# end never frees it: a copy that a global, a daemon thread's frame or an
# exec scope holds, or that is leaked; what it popped from builtins, kept the
# same ways. And a child that a fork makes goes on with the program and has
# an end of its own.
KEPT = [
    *[(keep, "return", 0) for keep in [
        "keep a copy of builtins in a daemon thread", "leak a copy of builtins",
        "run a daemon thread in an exec scope with a copy of builtins",
        "pop what was added to builtins and keep it in a daemon thread",
        "pop what was added to builtins and keep it as a global", "pop what was added to builtins and leak it",
        "keep a copy of sys.modules in a daemon thread", "fork and go on in the child"]],
    ("keep a copy of builtins as a global", "return", 0),
    ("keep a copy of builtins as a global", "exit 3", 3),
    ("keep a copy of builtins in a daemon thread", "exit 3", 3),
]


@pytest.mark.timeout(240)
@pytest.mark.parametrize("keep, ending, status", KEPT)
def test_a_program_that_keeps_what_builtins_or_sys_modules_hold_ends_as_one_that_keeps_nothing(
        tmp_path, untouched, keep, ending, status):
    # The end runs at the interpreter's end whatever the program holds: the
    # boards send what the program's last writes queued.
    assert_ends_as_untouched(tmp_path, untouched, keep, ending, status)


# An object that the interpreter destroys once the end has run, and that
# calls a proxy then.
LATE_OBJECT = """
class Late:
    def __del__(self, write=os.write):
        try:
            listed()
        except RuntimeError as error:
            write(2, f"late call: {error}\\n".encode())
        else:
            write(2, b"late call: answered\\n")
"""

# A call through a proxy from an object that the interpreter destroys once
# talvo's end has run: the globals of the main script go after it.
LATE_CALL = """
import os, sys
import talvo
from conftest import open_remote_store

publish, pull = sys.argv[1:3]
hub = talvo.TalvoNode(publish, pull, 1)
talvo.setup_local_node(pull, publish, 2)
listed = open_remote_store(1, "hub").DeviceController.get_opened_devices


""" + LATE_OBJECT + """

listed()
late = Late()
"""


# The same program in a child that a fork made once talvo was imported, and
# that goes on with it: the child's end is its own, at the same moment.
FORKED = """
child = os.fork()
if child:
    _, status = os.waitpid(child, 0)
    sys.exit(os.waitstatus_to_exitcode(status))
"""


@pytest.mark.timeout(60)
@pytest.mark.parametrize("program", [LATE_CALL, LATE_CALL.replace("import talvo\n", "import talvo\n" + FORKED)],
                         ids=["the program", "a child that a fork made"])
def test_a_call_through_a_proxy_once_the_end_has_begun_says_that_the_process_is_ending(program):
    result = run_program([sys.executable, "-c", program, free_endpoint(), free_endpoint()], timeout=45,
                         cwd=os.path.dirname(__file__))
    assert result.returncode == 0, result.stderr
    assert result.stderr.splitlines() == [
        "late call: The process is ending: its nodes have ended, and no proxy reaches a remote store any more."]


# The keys under which talvo once kept its end in builtins, taken first by
# the program; then talvo is imported, a hub and the interpreter's node are
# made and a store opened, and the program walks sys.modules as a plugin
# reloader does, reading each entry's module attributes.
OWN_KEYS = """
import builtins, os, sys, types
# The test's helpers first: what pytest imports (typing, which puts two
# classes of its own into sys.modules before 3.13) is not talvo's.
from conftest import open_remote_store
own = {f"__talvo_interpreter_end_{n}__": f"the program's own {n}" for n in range(3)}
vars(builtins).update(own)
builtins_before, modules_before = set(vars(builtins)), set(sys.modules)
import talvo

publish, pull = sys.argv[1:3]
hub = talvo.TalvoNode(publish, pull, 1)
talvo.setup_local_node(pull, publish, 2)
listed = open_remote_store(1, "hub").DeviceController.get_opened_devices
listed()
for name, module in list(sys.modules.items()):
    module.__name__, module.__dict__
print("not modules", sorted(name for name in set(sys.modules) - modules_before
                            if not isinstance(sys.modules[name], types.ModuleType)))
print("added to builtins", sorted(set(vars(builtins)) - builtins_before))
print("own values", {key: vars(builtins).get(key) for key in own} == own)


""" + LATE_OBJECT + """

late = Late()
"""


@pytest.fixture(scope="module")
def own_keys_program():
    return run_program([sys.executable, "-c", OWN_KEYS, free_endpoint(), free_endpoint()], timeout=45,
                       cwd=os.path.dirname(__file__))


@pytest.mark.timeout(60)
def test_talvo_leaves_nothing_in_sys_modules_that_is_not_a_module(own_keys_program):
    assert own_keys_program.returncode == 0, own_keys_program.stderr
    assert "not modules []" in own_keys_program.stdout.splitlines(), own_keys_program.stdout


@pytest.mark.timeout(60)
def test_a_programs_own_values_in_builtins_are_kept_and_its_end_comes(own_keys_program):
    assert own_keys_program.returncode == 0, own_keys_program.stderr
    lines = own_keys_program.stdout.splitlines()
    assert "added to builtins []" in lines and "own values True" in lines, own_keys_program.stdout
    assert own_keys_program.stderr.splitlines() == [
        "late call: The process is ending: its nodes have ended, and no proxy reaches a remote store any more."]


# The node functions from an object that the interpreter destroys once
# talvo's end has run: the advice of "Local node not initialized!" would not
# hold, and no node can be set up any more, nor a hub made on endpoints that
# nothing holds.
LATE_NODE_CALLS = """
import os, sys
import talvo
from conftest import open_remote_store

publish, pull = sys.argv[1:3]
unused = sys.argv[3:5]
hub = talvo.TalvoNode(publish, pull, 1)
talvo.setup_local_node(pull, publish, 2)
open_remote_store(1, "hub")


class Late:
    def __del__(self, write=os.write, talvo=talvo, endpoints=(pull, publish), unused=unused):
        calls = [("open_remote_node", lambda: talvo.open_remote_node(1, "again")),
                 ("setup_local_node", lambda: talvo.setup_local_node(*endpoints, 3)),
                 ("close_remote_node", lambda: talvo.close_remote_node("hub")),
                 ("TalvoNode", lambda: talvo.TalvoNode(*unused, 4))]
        for name, call in calls:
            try:
                call()
            except Exception as error:
                write(2, f"{name}: {type(error).__name__}: {error}\\n".encode())
            else:
                write(2, f"{name}: returned\\n".encode())


late = Late()
"""


@pytest.mark.timeout(60)
def test_the_node_functions_once_the_end_has_begun_say_that_the_process_is_ending():
    endpoints = [free_endpoint() for _ in range(4)]
    result = run_program([sys.executable, "-c", LATE_NODE_CALLS, *endpoints], timeout=45,
                         cwd=os.path.dirname(__file__))
    assert result.returncode == 0, result.stderr
    ending = "RuntimeError: The process is ending: its nodes have ended, and no proxy reaches a remote store any more."
    assert result.stderr.splitlines() == [f"{name}: {ending}" for name in
                                          ("open_remote_node", "setup_local_node", "close_remote_node", "TalvoNode")]
