"""Writers through a tarsk2b test board's model proxy while the hub's node
ends (test_store_end_order.py). Each write carries one router event, which
the simulated chip takes as its input words; a write that raised the closed
store's error must not have reached the chip.

As a program, with the simulated bus preloaded:

  end_writers.py <publish> <pull> <id> hub <report>
      a hub with a simulated board plugged; "words" answers the chip's count
      of input words; the end of input makes the program return, and the
      count is written to <report> at the process's exit, once the hub's
      node has ended.
  end_writers.py <publish> <pull> <id> one-process
      the hub, its board and two writers in this one process; the main
      thread lets the hub go while they write, then answers
      "<writes that returned> <input words> <words of one write> <errors>"."""

import ctypes
import gc
import sys
import threading
import time

from simbus import PRELOAD, answer, commands, hub_element, self_reaching_hub

CLOSED = "The store of node 1 has closed: open it again once its node runs"
SERIAL = "T2B-END"
# Writes that return before the hub is let go.
WRITES_BEFORE_THE_END = 20


class SimulatedChip:
    def __init__(self):
        self.lib = ctypes.CDLL(PRELOAD)
        self.lib.talvo_sim_plug_tarsk2b_testboard.argtypes = [ctypes.c_char_p, ctypes.c_uint]
        self.lib.talvo_sim_tarsk2b_input_words.argtypes = [ctypes.c_uint, ctypes.c_uint]
        self.lib.talvo_sim_tarsk2b_input_words.restype = ctypes.c_long
        self.lib.talvo_sim_tarsk2b_report_input_words_at_exit.argtypes = [ctypes.c_uint, ctypes.c_uint,
                                                                          ctypes.c_char_p]
        packed = self.lib.talvo_sim_plug_tarsk2b_testboard(SERIAL.encode(), 1)
        self.bus, self.address = packed >> 8, packed & 0xFF

    def words(self):
        return self.lib.talvo_sim_tarsk2b_input_words(self.bus, self.address)

    def report_at_exit(self, path):
        assert self.lib.talvo_sim_tarsk2b_report_input_words_at_exit(self.bus, self.address, path.encode()) == 0


def router_event(feature):
    import talvo
    event = talvo.tarsk2b.event.RouterEvent()
    event.layer, event.feature, event.y, event.x = 1, feature, 0, 0
    return event


def wait_for(predicate, patience=20.0):
    deadline = time.monotonic() + patience
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("waited in vain")
        time.sleep(0.005)


class Writers:
    """Two threads that write one event each, over and over, until a write
    raises; `returned` counts the writes that returned."""

    def __init__(self, model):
        self.returned = [0, 0]
        self.errors = []
        self.threads = [threading.Thread(target=self._write, args=(model, i)) for i in range(2)]
        for thread in self.threads:
            thread.start()

    def _write(self, model, index):
        try:
            while True:
                model.write([router_event(index)])
                self.returned[index] += 1
        except RuntimeError as error:
            if str(error) != CLOSED:
                self.errors.append(str(error))

    def total(self):
        return sum(self.returned)

    def join(self, timeout=30.0):
        for thread in self.threads:
            thread.join(timeout)
        assert not any(thread.is_alive() for thread in self.threads), "a write waits on after the end"


def calibrate(model, words):
    """Writes one event and returns the input words the chip took for it."""
    before = words()
    model.write([router_event(0)])
    wait_for(lambda: words() > before)
    return words() - before


def settled(words, quiet=0.3):
    """The chip's count once it has not changed for `quiet` seconds."""
    last, since = words(), time.monotonic()
    while time.monotonic() - since < quiet:
        time.sleep(0.02)
        now = words()
        if now != last:
            last, since = now, time.monotonic()
    return last


def hub(publish, pull, node_id, report):
    import talvo
    chip = SimulatedChip()
    chip.report_at_exit(report)
    node = talvo.TalvoNode(publish, pull, int(node_id))  # noqa: F841  (it serves until the program returns)
    for command, _ in commands():
        if command == "words":
            answer(chip.words())
        else:
            answer("unknown command")


def one_process(publish, pull, node_id):
    import talvo
    chip = SimulatedChip()
    node = self_reaching_hub(publish, pull, node_id)
    controller = talvo.hub_self.DeviceController
    [listed] = controller.get_unopened_devices()
    controller.open_device(listed, "board")
    model = hub_element("board").get_model()
    per_write = calibrate(model, chip.words)
    writers = Writers(model)
    wait_for(lambda: writers.total() >= WRITES_BEFORE_THE_END or writers.errors)
    del node
    gc.collect()
    writers.join()
    print("answer", writers.total() + 1, settled(chip.words), per_write, "|".join(writers.errors), flush=True)


if __name__ == "__main__":
    publish, pull, node_id, mode = sys.argv[1:5]
    if mode == "hub":
        hub(publish, pull, node_id, sys.argv[5])
    else:
        one_process(publish, pull, node_id)
