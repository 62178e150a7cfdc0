"""A TalvoNode hub in a process of its own with simulated boards of every
family that has a write path, for the tests of a board's close
(test_board_close.py). It is driven by lines on standard input; each command
is answered by one line that starts with "answer ":

  plug <family> <serial>             -> "<bus> <address>"
  open <family> <bus> <address>      -> "done" once the hub opened a board it
                                        opens directly (tarsk: the dev kit as
                                        "TarskDevKit", tarsk_testboard as
                                        "TarskTestBoard", helvo2: the dev board
                                        as "Helvo2DevBoard"), else the error
  words <family> <bus> <address>     -> what the chip counts of its input:
                                        input-interface words, input spikes
                                        (zephin), configuration words of chip 0
                                        (helvo2)
  registers <family> <bus> <address> -> registers the chip holds
  memory <family> <bus> <address>    -> memory words the chip holds (tarsk2b,
                                        zephin)
  transfers <bus> <address>          -> transfers submitted to the device
  pause <bus> <address> <0|1>        -> "done": the board's FPGA stops passing
                                        on what it takes, so its credit runs
                                        out, or goes on again
  pace <bus> <address>               -> "done": a thread of this process
                                        pauses the board's FPGA for 0.2 s in
                                        every 0.22 s, until the hub goes
  unplug <bus> <address>             -> "done"
  report <family> <bus> <address> <path>
                                     -> "done": the count that `words` gives
                                        is written to <path> at the process's
                                        exit, after the interpreter's end
  ticker                             -> "done": starts a thread of this
                                        process that ticks every 10 ms
  hold                               -> "done": hands the hub to a daemon
                                        thread, whose frame alone holds it
                                        from then on, so that the
                                        interpreter never destroys it; its
                                        destruction, should it come, logs
                                        "the hub was destroyed"
  end                                -> "<seconds> <ticks>": lets the hub go
                                        (del and gc.collect()) and answers how
                                        long that took and how often the
                                        ticker ticked meanwhile

The hub reaches its own store as a client does (a local node of this process
connected to the hub), so that it can wait for its own view of an element. An
empty line or the end of input makes the program return, with the hub still
alive unless `end` let it go: its node then ends with the interpreter."""

import ctypes
import gc
import os
import sys
import threading
import time
import weakref

from simbus import PRELOAD, answer, commands, hub_element, self_reaching_hub

COUNT = [ctypes.c_uint, ctypes.c_uint]


class Family:
    """A family's simulated board: how it is plugged and what its chip
    counts."""

    def __init__(self, lib, prefix, plug, words, registers=None, memory=None, report=None):
        self.plug_function = getattr(lib, f"talvo_sim_plug_{plug}")
        self.plug_function.argtypes = [ctypes.c_char_p, ctypes.c_uint]
        self.counts = {}
        for command, suffix in (("words", words), ("registers", registers), ("memory", memory)):
            if suffix is not None:
                function = getattr(lib, f"talvo_sim_{prefix}_{suffix}")
                function.argtypes = COUNT
                function.restype = ctypes.c_long
                self.counts[command] = function
        self.report = getattr(lib, f"talvo_sim_{prefix}_{report}") if report else None
        if self.report is not None:
            self.report.argtypes = [*COUNT, ctypes.c_char_p]

    def plug(self, serial):
        return self.plug_function(serial.encode(), 1)

    def report_at_exit(self, bus, address, path):
        return self.report(bus, address, path.encode())


class Helvo2DevBoard(Family):
    """The helvo2 dev board, plugged without a serial number; its chip
    counts the configuration words that input_interface_write_raw sends."""

    def __init__(self, lib):
        self.lib = lib
        lib.talvo_sim_plug_helvo2_board.argtypes = [ctypes.c_int]
        lib.talvo_sim_helvo2_word_count.argtypes = [*COUNT, ctypes.c_uint]
        lib.talvo_sim_helvo2_word_count.restype = ctypes.c_long
        lib.talvo_sim_helvo2_report_word_count_at_exit.argtypes = [*COUNT, ctypes.c_uint, ctypes.c_char_p]
        self.counts = {"words": lambda bus, address: lib.talvo_sim_helvo2_word_count(bus, address, 0)}

    def plug(self, serial):
        return self.lib.talvo_sim_plug_helvo2_board(0)

    def report_at_exit(self, bus, address, path):
        return self.lib.talvo_sim_helvo2_report_word_count_at_exit(bus, address, 0, path.encode())


class Hub:
    """The hub node, held here alone so that `end` lets it go."""
    node = None


def families(lib):
    return {
        "tarsk2b": Family(lib, "tarsk2b", "tarsk2b_testboard", "input_words", "register_count", "memory_count",
                          "report_input_words_at_exit"),
        "tarsk2": Family(lib, "tarsk2", "tarsk2_devkit", "input_words", "register_count",
                         report="report_input_words_at_exit"),
        "dvs128": Family(lib, "dvs128", "dvs128_testboard", "input_words", "register_count",
                         report="report_input_words_at_exit"),
        "zephin": Family(lib, "zephin", "zephin_devkit", "input_spikes", "register_count", "memory_count",
                         "report_input_spikes_at_exit"),
        "morvic": Family(lib, "tarsk", "morvic_devkit", "input_words", "register_count",
                         report="report_input_words_at_exit"),
        "tarsk": Family(lib, "tarsk", "tarsk_devkit", "input_words", "register_count",
                        report="report_input_words_at_exit"),
        "tarsk_testboard": Family(lib, "tarsk", "tarsk_testboard", "input_words", "register_count",
                                  report="report_input_words_at_exit"),
        "helvo2": Helvo2DevBoard(lib),
    }


# The boards that the hub opens directly: how, and the name it stores them under.
DIRECT_OPENS = {
    "tarsk": (lambda bus, address: Hub.node.open_dev_kit(), "TarskDevKit"),
    "tarsk_testboard": (lambda bus, address: Hub.node.open_tarsk_testboard(bus, address), "TarskTestBoard"),
    "helvo2": (lambda bus, address: Hub.node.open_helvo2_dev_board(bus, address), "Helvo2DevBoard"),
}


class Ticker:
    """A thread that ticks every 10 ms: it runs only while no other thread
    of this process holds the interpreter lock."""

    def __init__(self):
        self.ticks = 0
        threading.Thread(target=self._tick, daemon=True).start()

    def _tick(self):
        while True:
            time.sleep(0.01)
            self.ticks += 1


def hold_in_a_daemon_thread(node):
    """Leaves `node` to a daemon thread's frame: the interpreter's end stops
    such a thread where it is and never clears its frame."""
    destroyed = weakref.finalize(node, os.write, 2, b"the hub was destroyed\n")
    destroyed.atexit = False
    holding = threading.Event()

    def hold(node):
        holding.set()
        while node is not None:
            time.sleep(1)

    threading.Thread(target=hold, args=(node,), daemon=True).start()
    holding.wait()


class Pacer:
    """A thread that keeps a board's FPGA paused most of the time, so that
    the host's queue goes out slowly: 0.2 s paused, 0.02 s not, over and
    over. It too needs the interpreter lock to go on."""

    def __init__(self, pause, bus, address):
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self._pace, args=(pause, bus, address), daemon=True)
        self.thread.start()

    def _pace(self, pause, bus, address):
        while not self.stopped.is_set():
            pause(bus, address, 1)
            self.stopped.wait(0.2)
            pause(bus, address, 0)
            self.stopped.wait(0.02)

    def stop(self):
        self.stopped.set()
        self.thread.join()


def main(publish, pull, node_id):
    lib = ctypes.CDLL(PRELOAD)
    for name in ("talvo_sim_unplug", "talvo_sim_transfer_count"):
        getattr(lib, name).argtypes = COUNT
    lib.talvo_sim_transfer_count.restype = ctypes.c_long
    lib.talvo_sim_set_fpga_paused.argtypes = [*COUNT, ctypes.c_int]
    boards = families(lib)
    ticker = None
    pacers = []
    Hub.node = self_reaching_hub(publish, pull, node_id)
    for command, args in commands():
        numbers = [int(a) for a in args if a.isdigit()]
        if command == "plug":
            packed = boards[args[0]].plug(args[1])
            answer(packed >> 8, packed & 0xFF)
        elif command == "open":
            open_board, name = DIRECT_OPENS[args[0]]
            try:
                open_board(*numbers)
            except RuntimeError as error:
                answer(error)
                continue
            hub_element(name)
            answer("done")
        elif command in ("words", "registers", "memory"):
            answer(boards[args[0]].counts[command](*numbers))
        elif command == "transfers":
            answer(lib.talvo_sim_transfer_count(*numbers))
        elif command == "pause":
            assert lib.talvo_sim_set_fpga_paused(*numbers) == 0
            answer("done")
        elif command == "pace":
            pacers.append(Pacer(lib.talvo_sim_set_fpga_paused, *numbers))
            answer("done")
        elif command == "unplug":
            assert lib.talvo_sim_unplug(*numbers) == 0
            answer("done")
        elif command == "report":
            assert boards[args[0]].report_at_exit(*numbers, args[3]) == 0
            answer("done")
        elif command == "ticker":
            ticker = ticker or Ticker()
            answer("done")
        elif command == "hold":
            hold_in_a_daemon_thread(Hub.node)
            Hub.node = None
            answer("done")
        elif command == "end":
            ticks, started = ticker.ticks if ticker else 0, time.monotonic()
            Hub.node = None
            gc.collect()
            seconds = time.monotonic() - started
            ticks = (ticker.ticks if ticker else 0) - ticks
            for pacer in pacers:
                pacer.stop()
            answer(f"{seconds:.3f}", ticks)
        else:
            answer("unknown command")


if __name__ == "__main__":
    main(*sys.argv[1:4])
