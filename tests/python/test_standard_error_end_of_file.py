"""A caller that reads a program's standard error to its end gets the end of
file as the program ends, even when the program forked a child, which lives
on, while one of talvo's lines waited for room in the pipe: the line's own
descriptor onto standard error's file is no copy of the pipe's write end that
the child keeps (child_forked_while_a_line_waits.py). Each run is a process
of its own, whose standard error the caller does not read until the program
has forked."""

import os
import re
import select
import signal
import subprocess
import sys
import time

import pytest

import child_forked_while_a_line_waits as program
import simbus
from conftest import PORT_TAKEN, free_endpoint

RUNS = 3
PROGRAM = "child_forked_while_a_line_waits.py"
# How long after the program's end its standard error may still be open: the
# child lives on for program.CHILD_OUTLIVES after it, far longer.
END_OF_FILE_BOUND = 1.0
# Hang guards: from the start to the program's word that it forked (imports,
# the hub, the board, the wait for a line that waits), and from the first
# read of standard error to its end.
FORK_BOUND = 60.0 + program.WAIT_LIMIT
READ_BOUND = 60.0
# How often the caller looks whether the program has ended while it reads.
LOOK = 0.01
NAME = "board-" + "n" * (program.NAME_LENGTH - len("board-"))
# A line of the hub's, in the library's basic layout, for a refusal of the
# program's, with the whole name in it.
REFUSAL_LINE = re.compile(r"\d+ ERROR \S+ : .*" + re.escape(program.TAKEN + NAME) + r" opened\.")
FORKED = re.compile(r"^child (\d+)$", re.MULTILINE)


def said_until_the_fork(running, out):
    """The program's standard output up to its word on the fork (or to its
    end, where it ended before), while its standard error is not read. It
    goes to a file: the hub prints a line there for every refusal too."""
    deadline = time.monotonic() + FORK_BOUND
    while True:
        said = out.read_text(errors="replace")
        if FORKED.search(said) or "no line waited" in said or running.poll() is not None:
            return said
        assert time.monotonic() < deadline, f"no word on the fork within {FORK_BOUND} s: {said[-3000:]}"
        time.sleep(LOOK)


def read_to_the_end(running):
    """Everything on the program's standard error, read at once to its end,
    and the times of its end of file and of the program's end, as the caller
    sees them; the program's end comes after the end of file where no other
    process holds the pipe."""
    descriptor = running.stderr.fileno()
    chunks = []
    ended = end_of_file = None
    deadline = time.monotonic() + READ_BOUND
    while end_of_file is None:
        left = deadline - time.monotonic()
        assert left > 0, f"standard error not at its end: {len(b''.join(chunks))} bytes so far"
        if ended is None and running.poll() is not None:
            ended = time.monotonic()
        if select.select([descriptor], [], [], min(LOOK, left))[0]:
            chunk = os.read(descriptor, 65536)
            if chunk:
                chunks.append(chunk)
            else:
                end_of_file = time.monotonic()
    if ended is None:
        running.wait(READ_BOUND)
        ended = time.monotonic()
    return b"".join(chunks).decode(errors="replace"), end_of_file, ended


def alive(pid):
    """Whether the program's child `pid` still runs (not a zombie that
    nobody has reaped yet, nor a process that took its number)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            state = stat.read().rsplit(")", 1)[1].split()[0]
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            command = cmdline.read()
    except OSError:
        return False
    return state != "Z" and PROGRAM.encode() in command


def run_once(folder):
    """The program's status, its standard output and error, how long after
    its end the end of file came, and whether its child was alive then;
    started again on other endpoints where another test's socket took a port
    it found free."""
    for attempt in range(3):
        out = folder / f"out {attempt}"
        with open(out, "w") as stdout:
            running = subprocess.Popen([sys.executable, PROGRAM, free_endpoint(), free_endpoint()],
                                       cwd=os.path.dirname(__file__), stdout=stdout, stderr=subprocess.PIPE)
        child = None
        try:
            forked = FORKED.search(said_until_the_fork(running, out))
            child = forked and int(forked[1])
            err, end_of_file, ended = read_to_the_end(running)
            child_alive = child is not None and alive(child)
        finally:
            running.kill()
            running.wait()
            running.stderr.close()
            if child is not None and alive(child):
                os.kill(child, signal.SIGKILL)
        if PORT_TAKEN not in err:
            break
    return running.returncode, out.read_text(errors="replace"), err, end_of_file - ended, child_alive


@pytest.mark.skipif(not simbus.preloaded(), reason="the simulated USB bus is not preloaded")
@pytest.mark.timeout(3 * (FORK_BOUND + 2 * READ_BOUND))
@pytest.mark.parametrize("run", range(RUNS))
def test_standard_error_ends_with_the_program_though_a_child_forked_during_a_line_lives_on(tmp_path, run):
    status, out, err, late, child_alive = run_once(tmp_path)
    tail = err[-3000:]
    assert status == 0, f"the program's status {status}: {tail}"
    assert FORKED.search(out), f"the program did not fork: {out[-3000:]}"
    assert late < END_OF_FILE_BOUND, f"standard error's end of file came {late:.2f} s after the program's end"
    assert child_alive, "the child had ended by the end of file: its life does not prove the end came without it"
    lines = err.splitlines()
    whole = sum(bool(REFUSAL_LINE.fullmatch(line)) for line in lines)
    assert whole == program.REFUSALS, f"{whole} whole lines of {program.REFUSALS} refusals, {len(lines)} lines"
    assert f"refused {program.REFUSALS}" in out
