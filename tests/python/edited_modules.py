"""A program that edits sys.modules or builtins once it has imported talvo,
or keeps what they hold where its end does not free it, or forks and goes on
in the child, then goes on with the module it holds, for the tests of the
interpreter's end (test_program_end.py). With the simulated bus preloaded:

  edited_modules.py <publish> <pull> <id> <edit> <ending> <report>

After the edit (an entry of EDITS) it starts a graph and prints
"graph <started>", then runs a hub of its own, reached as a client does,
with a simulated tarsk2b test board, prints "before <count>" with the chip's
count of input words once it is open (opening a tarsk2b test board sends the
chip none), writes 200,000 events to the board, has the count written to <report> at the process's exit, after the
interpreter's end, hands the hub to a daemon thread and ends: by sys.exit(3)
for the ending "exit 3", by the main script's return for "return"."""

import builtins
import ctypes
import os
import sys
import threading
import time
import types

import closing_hub
import held_hub
from end_writers import SimulatedChip

before = set(sys.modules)
builtins_before = set(vars(builtins))
import talvo  # noqa: E402  (what it adds to sys.modules is what the edits take out)


def added():
    return set(sys.modules) - before


def remove_added():
    # Fixtures and plugin reloaders unload what was imported since.
    for name in added():
        del sys.modules[name]


def remove_own_entry():
    # What the import added besides talvo's modules is talvo's own.
    for name in added():
        if name != "talvo" and not name.startswith("talvo."):
            del sys.modules[name]


def replace_added():
    for name in added():
        sys.modules[name] = types.ModuleType(name)


def remove_added_builtins():
    for name in set(vars(builtins)) - builtins_before:
        del vars(builtins)[name]


def hold_in_a_daemon_thread(kept):
    """Leaves `kept` to a daemon thread's frame, which the interpreter's end
    never clears."""
    holding = threading.Event()

    def hold(kept):
        holding.set()
        while kept is not None:
            time.sleep(3600)

    threading.Thread(target=hold, args=(kept,), daemon=True).start()
    holding.wait()


def run_daemon_thread_of_this_script():
    # Its function's globals are the main script's, which the thread's frame
    # then keeps for good: the interpreter's end never clears them.
    started = threading.Event()
    threading.Thread(target=lambda: started.set() or time.sleep(3600), daemon=True).start()
    started.wait()


def keep_copy_of_builtins_as_global():
    # To restore them later, or as a sandbox's builtins.
    global saved_builtins
    saved_builtins = dict(vars(builtins))
    run_daemon_thread_of_this_script()


def run_daemon_thread_in_scope_with_copy_of_builtins():
    scope = {"__builtins__": dict(vars(builtins))}
    exec("import threading, time\n"
         "started = threading.Event()\n"
         "threading.Thread(target=lambda: started.set() or time.sleep(3600), daemon=True).start()\n"
         "started.wait()\n", scope)


def pop_added_builtins():
    # Code that deletes the names it does not know, and keeps what it took.
    return {name: vars(builtins).pop(name) for name in set(vars(builtins)) - builtins_before}


def keep_popped_builtins_as_global():
    global popped_builtins
    popped_builtins = pop_added_builtins()
    run_daemon_thread_of_this_script()


def leak(kept):
    ctypes.pythonapi.Py_IncRef(ctypes.py_object(kept))


def fork_and_go_on_in_the_child():
    child = os.fork()
    if child != 0:
        _, status = os.waitpid(child, 0)
        sys.exit(os.waitstatus_to_exitcode(status))


EDITS = {
    "none": lambda: None,
    "remove what was imported": remove_added,
    "remove talvo's own entry": remove_own_entry,
    "replace what was imported": replace_added,
    "clear all": sys.modules.clear,
    "remove what was added to builtins": remove_added_builtins,
    "keep a copy of builtins as a global": keep_copy_of_builtins_as_global,
    "keep a copy of builtins in a daemon thread": lambda: hold_in_a_daemon_thread(dict(vars(builtins))),
    "leak a copy of builtins": lambda: leak(dict(vars(builtins))),
    "run a daemon thread in an exec scope with a copy of builtins": run_daemon_thread_in_scope_with_copy_of_builtins,
    "pop what was added to builtins and keep it in a daemon thread":
        lambda: hold_in_a_daemon_thread(pop_added_builtins()),
    "pop what was added to builtins and keep it as a global": keep_popped_builtins_as_global,
    "pop what was added to builtins and leak it": lambda: leak(pop_added_builtins()),
    "keep a copy of sys.modules in a daemon thread": lambda: hold_in_a_daemon_thread(dict(sys.modules)),
    "fork and go on in the child": fork_and_go_on_in_the_child,
}


def store_element(name, patience=10.0):
    deadline = time.monotonic() + patience
    while not hasattr(talvo.hub_self, name) and time.monotonic() < deadline:
        time.sleep(0.01)
    return getattr(talvo.hub_self, name)


def main(publish, pull, node_id, edit, ending, report):
    EDITS[edit]()
    graph = talvo.graph.EventFilterGraph()
    graph.add_filter_node("DvsEventCrop")
    print("graph", graph.start(), flush=True)
    graph.stop()

    chip = SimulatedChip()
    hub = talvo.TalvoNode(publish, pull, int(node_id))
    talvo.setup_local_node(pull, publish, int(node_id) + 1000)
    talvo.open_remote_node(int(node_id), "hub_self")
    controller = talvo.hub_self.DeviceController
    [listed] = controller.get_unopened_devices()
    controller.open_device(listed, "board")
    model = store_element("board").get_model()
    print("before", chip.words(), flush=True)
    chip.report_at_exit(report)
    model.write(held_hub.router_events(talvo.tarsk2b))
    closing_hub.hold_in_a_daemon_thread(hub)
    del hub
    if ending == "exit 3":
        sys.exit(3)


if __name__ == "__main__":
    main(*sys.argv[1:7])
