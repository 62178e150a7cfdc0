"""A program that closes the descriptors it did not open once talvo is
imported (as a daemon does) and opens files of its own at those numbers keeps
them as its own: talvo's writer of standard error writes none of them, closes
none of them in a forked child, and its lines still wait for a reader that
stops and comes back, so that every one of them arrives whole
(cleaned_up_descriptors.py). Each run is a process of its own, with a
reader that stops early on for PAUSE and then reads to the end."""

import os
import re
import select
import subprocess
import sys
import time

import pytest

import cleaned_up_descriptors as program
import simbus
from conftest import PORT_TAKEN, free_endpoint

RUNS = 3
PROGRAM = "cleaned_up_descriptors.py"
# The reader stops for this long once the first bytes of standard error
# arrive: the program's lines fill the pipe meanwhile and wait for room.
PAUSE = 2.0
# Hang guards: from the start to the first byte of standard error (imports,
# the hub, the board), and from the reader's return to the end of standard
# error (the rest of the requests, the worker, the program's end).
START_BOUND = 60.0
READ_BOUND = 60.0
NAME = "board-" + "n" * (program.NAME_LENGTH - len("board-"))
# A line of the hub's, in the library's basic layout, for a refusal of the
# program's, with the whole name in it.
REFUSAL_LINE = re.compile(r"\d+ ERROR \S+ : .*" + re.escape(program.TAKEN + NAME) + r" opened\.")


def read_with_a_pause(program_errors):
    """Everything the program writes to the pipe, read as a reader that
    stops for PAUSE once the first bytes arrive and then reads to the end."""
    descriptor = program_errors.fileno()
    chunks = []
    deadline = time.monotonic() + START_BOUND
    paused = False
    while True:
        left = deadline - time.monotonic()
        assert left > 0, f"standard error not at its end: {len(b''.join(chunks))} bytes so far"
        if not select.select([descriptor], [], [], left)[0]:
            continue
        chunk = os.read(descriptor, 65536)
        if not chunk:
            return b"".join(chunks).decode(errors="replace")
        chunks.append(chunk)
        if not paused:
            paused = True
            time.sleep(PAUSE)
            deadline = time.monotonic() + READ_BOUND


def run_once(folder, script=PROGRAM):
    """The program's status, its standard output and error; started again on
    other endpoints where another test's socket took a port it found free."""
    for attempt in range(3):
        files = folder / f"attempt {attempt}"
        files.mkdir()
        out = folder / f"out {attempt}"
        with open(out, "w") as stdout:
            running = subprocess.Popen([sys.executable, script, free_endpoint(), free_endpoint(), str(files)],
                                       cwd=os.path.dirname(__file__), stdout=stdout, stderr=subprocess.PIPE)
        try:
            err = read_with_a_pause(running.stderr)
            running.wait(READ_BOUND)
        finally:
            running.kill()
            running.wait()
            running.stderr.close()
        if PORT_TAKEN not in err:
            break
    return running.returncode, out.read_text(), err, files


def check(status, out, err, files):
    tail = err[-3000:]
    said = {line.split()[0]: line.split()[1:] for line in out.splitlines() if line.startswith(("files ", "worker "))}
    assert status == 0, f"the program's status {status}: {tail}"
    assert said["files"] == [str(descriptor) for descriptor in range(3, 3 + program.FILES)], out[:3000]
    worker_status, _, _, _, during = said["worker"]
    assert worker_status == "0", f"the worker's status {worker_status} (an errno of its write to its log)"
    assert int(during) < program.REFUSALS - 1, f"the worker was forked once the requests were done: {during}"
    for index in range(program.FILES):
        known = program.opened_text(index) + (program.WORKER_TEXT if index == 0 else b"") + program.closing_text(index)
        assert (files / f"file {index}").read_bytes() == known, f"file {index}"
    lines = err.splitlines()
    whole = sum(bool(REFUSAL_LINE.fullmatch(line)) for line in lines)
    assert whole == program.REFUSALS, f"{whole} whole lines of {program.REFUSALS} refusals, {len(lines)} lines"
    assert "refused " + str(program.REFUSALS) in out


@pytest.mark.skipif(not simbus.preloaded(), reason="the simulated USB bus is not preloaded")
@pytest.mark.timeout(3 * (START_BOUND + PAUSE + 2 * READ_BOUND))
@pytest.mark.parametrize("run", range(RUNS))
def test_a_program_keeps_the_files_it_opened_where_it_closed_what_it_did_not_open(tmp_path, run):
    check(*run_once(tmp_path))
