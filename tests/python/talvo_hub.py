"""A TalvoNode hub in a process of its own on the simulated bus, driven by
lines on standard input: "plug_test_board <serial>" (answers "<bus> <address>"),
"unplug <bus> <address>", "transfers <bus> <address>" (answers the count),
"fail <bus> <address> <n>". Each command is answered by one line; an empty
line or the end of input stops the hub. Answers start with "answer " to stand
out from what the hub itself prints."""

import sys

import talvo
import talvo_simdevice  # noqa: F401  (the test device kind)
from simbus import SimBus, answer, commands


def main(publish, pull, node_id):
    bus = SimBus()
    hub = talvo.TalvoNode(publish, pull, int(node_id))
    for command, args in commands():
        if command == "plug_test_board":
            answer(*bus.plug_test_board(serial=args[0]))
        elif command == "unplug":
            bus.unplug(int(args[0]), int(args[1]))
            answer("done")
        elif command == "transfers":
            answer(bus.transfer_count(int(args[0]), int(args[1])))
        elif command == "fail":
            bus.fail_transfer(int(args[0]), int(args[1]), int(args[2]))
            answer("done")
        else:
            answer("unknown command")
    del hub


if __name__ == "__main__":
    main(*sys.argv[1:4])
