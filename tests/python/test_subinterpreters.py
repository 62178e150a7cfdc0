import os
import queue
import signal
import subprocess
import sys
import tempfile
import threading

import pytest

# The subinterpreters that each Python offers: 3.11 has one kind, which shares
# the interpreter lock and loads any extension module; from 3.12 on a "legacy"
# one does the same, and an "isolated" one has a lock of its own and refuses
# modules that declare no support for it.
KINDS = ["shared"] if sys.version_info < (3, 12) else ["legacy", "isolated"]

# A program that imports a module in a subinterpreter and in the main
# interpreter, in the order given, and then uses it in the main one. It
# prints a line for each step, at once: the subinterpreter's exception, the
# module's own lines, then what the main interpreter's use gave.
PROGRAM = r"""
import re
import sys
from conftest import on_free_endpoints, open_remote_store

module, order, kind = sys.argv[1:4]
if sys.version_info >= (3, 13):
    import _interpreters as interpreters
else:
    import _xxsubinterpreters as interpreters


def create():
    if sys.version_info >= (3, 13):
        return interpreters.create(kind)
    if sys.version_info >= (3, 12):
        return interpreters.create(isolated=kind == "isolated")
    return interpreters.create()


def in_a_subinterpreter(code):
    # What the code raised there, as "ImportError: ...": 3.13 returns it, as
    # its class's name and its text; 3.11 and 3.12 raise RunFailedError, whose
    # text is "<class 'ImportError'>: ...".
    created = create()
    try:
        if sys.version_info >= (3, 13):
            failure = interpreters.exec(created, code)
            return "nothing" if failure is None else f"{failure.type.__name__}: {failure.msg}"
        try:
            interpreters.run_string(created, code)
        except interpreters.RunFailedError as error:
            return re.sub(r"^<class '(\w+)'>", r"\1", str(error))
        return "nothing"
    finally:
        interpreters.destroy(created)


def import_in_main():
    if module == "talvogui":
        import talvogui
        first = talvogui  # and the import again answers the same module
        del sys.modules["talvogui"]
        import talvogui
        return lambda: f"runVisualizer {callable(talvogui.runVisualizer)}, imported again {talvogui is first}"
    global hub  # it serves until the program ends
    import talvo

    def hub_on(publish, pull):
        return talvo.TalvoNode(publish, pull, 1), publish, pull

    hub, publish, pull = on_free_endpoints(hub_on)
    talvo.setup_local_node(pull, publish, 2)
    return lambda: f"store open {open_remote_store(1, 'hub').is_open()}"


if order == "subinterpreter first":
    print(in_a_subinterpreter(f"import {module}"), flush=True)
    use = import_in_main()
    print("imported", flush=True)
else:
    use = import_in_main()
    print("imported", flush=True)
    print(in_a_subinterpreter(f"import {module}"), flush=True)
print(use(), flush=True)
"""

REFUSALS = {
    "talvo": "ImportError: talvo can be imported in the main interpreter of a process only: its nodes, boards and "
             "stores belong to the process, and a subinterpreter cannot share them.",
    "talvogui": "ImportError: talvogui can be imported in the main interpreter of a process only: its viewer is "
                "bound to that interpreter, and a subinterpreter cannot share it.",
}
# Python itself refuses an isolated subinterpreter a module that the main
# interpreter holds, before the module's entry runs.
ISOLATED_REFUSALS = {module: f"ImportError: module {module} does not support loading in subinterpreters"
                     for module in REFUSALS}
MODULE_LINES = {"talvo": ["finished bindings"], "talvogui": []}
USED = {"talvo": "store open True", "talvogui": "runVisualizer True, imported again True"}

REFUSAL_LIMIT = 10  # seconds for the subinterpreter's answer
STEP_LIMIT = 60  # seconds for the main interpreter's import, and for its use


class Program:
    """The program, run in a process of its own, read line by line with a time
    limit for each, so that a step that hangs ends the test."""

    def __init__(self, *argv):
        self.stderr = tempfile.TemporaryFile()
        self.process = subprocess.Popen([sys.executable, "-X", "faulthandler", "-c", PROGRAM, *argv],
                                        stdout=subprocess.PIPE, stderr=self.stderr, text=True,
                                        cwd=os.path.dirname(__file__))
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def line(self, limit, what):
        try:
            line = self.lines.get(timeout=limit)
        except queue.Empty:
            raise AssertionError(f"no {what} within {limit} s: {self.errors()}") from None
        assert line is not None, f"the program ended before the {what}: {self.errors()}"
        return line

    def errors(self):
        """The program's standard error, with the stack of a program that
        still runs (faulthandler prints it on SIGABRT)."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGABRT)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=20)
        self.stderr.seek(0)
        return self.stderr.read()[-3000:].decode(errors="replace")

    def end(self):
        assert self.process.wait(timeout=STEP_LIMIT) == 0, self.errors()
        assert self.lines.get(timeout=STEP_LIMIT) is None, "the program printed more"


def expected_lines(module, order, kind):
    """The lines of the program, each with its time limit and what it is."""
    imported = [(line, STEP_LIMIT, "main interpreter's import") for line in [*MODULE_LINES[module], "imported"]]
    refusal = (ISOLATED_REFUSALS if kind == "isolated" and order == "main first" else REFUSALS)[module]
    refused = [(refusal, REFUSAL_LIMIT, "subinterpreter's answer")]
    used = [(USED[module], STEP_LIMIT, "main interpreter's use of the module")]
    return [*refused, *imported, *used] if order == "subinterpreter first" else [*imported, *refused, *used]


@pytest.mark.timeout(240)
@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("order", ["subinterpreter first", "main first"])
@pytest.mark.parametrize("module", ["talvo", "talvogui"])
def test_a_subinterpreter_is_refused_the_module_at_once_and_the_main_interpreter_uses_it(module, order, kind):
    program = Program(module, order, kind)
    try:
        for line, limit, what in expected_lines(module, order, kind):
            assert program.line(limit, what) == line
        program.end()
    finally:
        program.process.kill()
        program.stderr.close()
