"""A program ends, with its own status and every word that its returned board
write queued at the chip, whatever its standard error's reader does: a daemon
thread of the program, which the interpreter's end stops, or a collector that
reads only once the program has ended. Its hub writes an ERROR line for every
refused open until the end, so standard error is full when the end comes; a
line that cannot be written then is lost, and that is all that is lost
(blocked_stderr.py). Each case runs the program several times, in a process
of its own: an end that waits for the reader is a hang, which the test ends.
So does a program at its descriptor limit whose hub's lines are longer than
a pipe holds, with a reader that stops or a terminal that nobody reads: its
last long line is dropped, and the file that the program opened at the
numbers where the library once kept descriptors holds only what the program
wrote."""

import os
import re
import subprocess
import sys
import time

import pytest

import simbus
from conftest import PORT_TAKEN, free_endpoint

RUNS = 3
# From the program's last line to the process gone: the end sends the board's
# queued words, and waits for no reader.
END_BOUND = 10.0
# From the start to the last line: imports, the hub, the board and its write.
START_BOUND = 60.0
# The words a tarsk2b test board's chip takes for the 200,000 events that
# blocked_stderr.py writes (as held_hub.py's and test_program_end.py's).
WORDS = 800_001
ENDINGS = {"return": 0, "exit 3": 3}
# A line of the hub's, in the library's basic layout, written whole.
LOG_LINE = re.compile(r"\d+ [A-Z]+ \S+ : .*")


def stamp(path, label):
    """The time on the line that begins with `label`, once that line is
    whole."""
    for line in path.read_text().split("\n")[:-1]:
        if line.startswith(label + " "):
            return float(line.split()[-1])
    return None


def whatever_the_terminal_holds(controller):
    """What a pseudo-terminal's controller holds once its program has gone,
    for the failure's message: nothing read it while the program ran."""
    os.set_blocking(controller, False)
    held = b""
    while True:
        try:
            chunk = os.read(controller, 65536)
        except OSError:  # EAGAIN once it is empty, EIO once no one holds the terminal
            return held.decode(errors="replace")
        if not chunk:
            return held.decode(errors="replace")
        held += chunk


def run_once(tmp_path, reader, ending, run, at_the_limit=False):
    """The program's exit status, its standard output and error, the seconds
    from its last line to its end, the words its chip took, and (at the
    limit) what its own file holds."""
    here = os.path.dirname(__file__)
    for attempt in range(3):
        report = tmp_path / f"words {reader} {ending} {run} {attempt}"
        out = tmp_path / f"out {reader} {ending} {run} {attempt}"
        errors = tmp_path / f"errors {reader} {ending} {run} {attempt}"
        own_file = tmp_path / f"own file {reader} {ending} {run} {attempt}"
        controller = terminal = None
        if reader == "unread terminal":
            controller, terminal = os.openpty()
        with open(out, "w") as stdout, open(errors, "w") as own_stderr:
            program_stderr = {"after the end": subprocess.PIPE, "unread terminal": terminal}.get(reader, own_stderr)
            program = subprocess.Popen(
                [sys.executable, "blocked_stderr.py", free_endpoint(), free_endpoint(), reader, ending, str(report)]
                + (["at the limit", str(own_file)] if at_the_limit else []),
                cwd=here, stdout=stdout, stderr=program_stderr)
        if terminal is not None:
            os.close(terminal)  # the program's alone: the test holds only the controller, and never reads it
        try:
            deadline = time.monotonic() + START_BOUND
            while program.poll() is None and stamp(out, "last line") is None:
                assert time.monotonic() < deadline, f"run {run}: no last line: {out.read_text()[-3000:]}"
                time.sleep(0.05)
            last = stamp(out, "last line")
            if last is not None:
                try:
                    program.wait(max(0.0, last + END_BOUND - time.time()))
                except subprocess.TimeoutExpired:
                    pytest.fail(f"run {run}: no end {END_BOUND} s after the last line, standard error not read: "
                                f"{out.read_text()[-3000:]}")
            gone = time.time()
        finally:
            program.kill()
            program.wait()
            # The test reads the pipe only now, once the program has ended.
            err = program.stderr.read().decode(errors="replace") if program.stderr else errors.read_text()
            if program.stderr:
                program.stderr.close()
            if controller is not None:
                err = whatever_the_terminal_holds(controller)
                os.close(controller)
        if PORT_TAKEN not in err:
            break
    before = [int(line.split()[1]) for line in out.read_text().splitlines() if line.startswith("before ")]
    words = int(report.read_text()) - before[0] if before and report.exists() else None
    own = own_file.read_bytes() if own_file.exists() else None
    return program.returncode, out.read_text(), err, gone - last if last is not None else None, words, own


@pytest.mark.skipif(not simbus.preloaded(), reason="the simulated USB bus is not preloaded")
@pytest.mark.timeout(RUNS * (START_BOUND + END_BOUND + 30))
@pytest.mark.parametrize("ending", ENDINGS)
@pytest.mark.parametrize("reader", ["daemon thread", "after the end"])
def test_the_end_waits_for_no_reader_of_standard_error(tmp_path, reader, ending):
    for run in range(RUNS):
        status, out, err, took, words, _ = run_once(tmp_path, reader, ending, run)
        assert took is not None, f"run {run}: {out} {err[-3000:]}"
        assert took < END_BOUND, f"run {run}: the end took {took:.1f} s"
        assert (status, words) == (ENDINGS[ending], WORDS), f"run {run}: {out} {err[-3000:]}"
        if reader == "after the end":
            lines = err.splitlines(keepends=True)
            assert lines, f"run {run}: the hub wrote no line"
            assert all(LOG_LINE.fullmatch(line.rstrip("\n")) and line.endswith("\n") for line in lines), err[-3000:]


def own_file_text(out):
    """What the program wrote to its own file: a line through each number
    that it put the file at."""
    [numbers] = [line.split()[3:] for line in out.splitlines() if line.startswith("own file at ")]
    return "".join(f"descriptor {number}\n" for number in numbers).encode(), numbers


@pytest.mark.skipif(not simbus.preloaded(), reason="the simulated USB bus is not preloaded")
@pytest.mark.timeout(RUNS * (START_BOUND + END_BOUND + 30))
@pytest.mark.parametrize("ending", ENDINGS)
@pytest.mark.parametrize("reader", ["stops after 16 KiB", "unread terminal"])
def test_a_program_at_its_descriptor_limit_ends_while_its_long_line_waits_for_a_reader_that_does_not_read(
        tmp_path, reader, ending):
    for run in range(RUNS):
        status, out, err, took, words, own = run_once(tmp_path, reader, ending, run, at_the_limit=True)
        assert took is not None, f"run {run}: {out[-3000:]} {err[-3000:]}"
        assert took < END_BOUND, f"run {run}: the end took {took:.1f} s"
        assert (status, words) == (ENDINGS[ending], WORDS), f"run {run}: {out[-3000:]} {err[-3000:]}"
        written, numbers = own_file_text(out)
        # The numbers that the library's load would have taken first.
        assert "4" in numbers, f"run {run}: the program's file is at {numbers}"
        assert own == written, f"run {run}: the program's own file holds {own!r}"
