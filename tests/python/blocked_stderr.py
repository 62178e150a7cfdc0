"""A program whose standard error fills while its hub writes a log line for
every refused open, for test_end_with_blocked_stderr.py. With the simulated
bus preloaded:

  blocked_stderr.py <publish> <pull> <reader> <ending> <report> [at the limit <own file>]

For the reader "daemon thread" the program points its standard error at a
pipe that a daemon thread of its own drains, pausing 0.2 s after each read;
for "stops after 16 KiB" at a pipe whose daemon reader stops for good once
it has read 16 KiB; for "after the end" standard error is the test's pipe,
which the test reads only once the program has ended; for "unread terminal"
it is a pseudo-terminal whose controller the test holds open and never reads
while the program runs. Then it runs a hub, reached as a client
does, with a simulated tarsk2b test board, prints "before <count>" with the
chip's count of input words once the board is open, writes 200,000 events to
the board, has the count written to <report> at the process's exit, starts
three daemon threads that ask the hub to open a board that is not there, over
and over (each refusal is an ERROR line of the hub's), and after 1 s prints
"last line <time>" and ends: by sys.exit(3) for the ending "exit 3", by the
main script's return for "return".

"at the limit" first cleans up as a daemon does once talvo is imported: it
closes every descriptor that it did not open, opens <own file> (O_APPEND) and
puts it at each of the numbers from 3 to 10 that are free (where the library
would have kept descriptors of its own from its load), writes "descriptor
<number>" through each and prints "own file at <numbers>"; they stay open to
the end. It opens the board under a name longer than a pipe holds, so that
each refusal's ERROR line is that long too, and takes every descriptor that
is left before the threads start. An exit hook gives them back, so that the
simulated chip can write its report once the process's end is done."""

import os
import sys
import threading
import time

publish, pull, reader, ending, report = sys.argv[1:6]
at_the_limit = sys.argv[6:7] == ["at the limit"]
own = set()

if reader == "daemon thread":
    drained, writing = os.pipe()
    own.add(drained)
    os.dup2(writing, 2)
    os.close(writing)

    def drain():
        while os.read(drained, 65536):
            time.sleep(0.2)  # a forwarder that is not always quick

    threading.Thread(target=drain, daemon=True).start()
elif reader == "stops after 16 KiB":
    drained, writing = os.pipe()
    own.add(drained)
    os.dup2(writing, 2)
    os.close(writing)

    def read_then_stop():
        taken = 0
        while taken < 16384:
            taken += len(os.read(drained, 16384 - taken))
        threading.Event().wait()

    threading.Thread(target=read_then_stop, daemon=True).start()

import held_hub  # noqa: E402
import talvo  # noqa: E402
from end_writers import SimulatedChip  # noqa: E402
from simbus import hub_element, self_reaching_hub  # noqa: E402

if at_the_limit:
    # A daemon's clean-up after its imports: whatever the library opened at
    # its load is closed, and the program's own file takes those numbers.
    low = 3
    for descriptor in sorted(own) + [1 << 16]:
        os.closerange(low, descriptor)
        low = descriptor + 1
    own_file = os.open(sys.argv[7], os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_APPEND)
    at = [own_file] + [os.dup2(own_file, number) for number in range(own_file + 1, 11) if number not in own]
    for number in at:
        os.write(number, f"descriptor {number}\n".encode())
    print("own file at", *at, flush=True)

chip = SimulatedChip()
hub = self_reaching_hub(publish, pull, 1)
controller = talvo.hub_self.DeviceController
[listed] = controller.get_unopened_devices()
name = "board-" + "-" * 70_000 if at_the_limit else "board"
controller.open_device(listed, name)
model = hub_element(name).get_model()
print("before", chip.words(), flush=True)
chip.report_at_exit(report)
model.write(held_hub.router_events(talvo.tarsk2b))


def fail():
    while True:
        try:
            controller.open_device(talvo.device.DeviceInfo(), name if at_the_limit else "x")
        except RuntimeError:
            pass


if at_the_limit:
    import atexit
    import resource

    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(soft, 1024), hard))
    taken = []
    try:
        while True:
            taken.append(os.open("/dev/null", os.O_RDONLY))
    except OSError:
        pass
    atexit.register(lambda: [os.close(descriptor) for descriptor in taken])


for _ in range(3):
    threading.Thread(target=fail, daemon=True).start()
time.sleep(1.0)
print("last line", time.time(), flush=True)
if ending == "exit 3":
    sys.exit(3)
