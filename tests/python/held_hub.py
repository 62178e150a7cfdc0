"""A program whose hub only a daemon thread's frame holds, so that the
interpreter never destroys it, for the tests of a program's end
(test_board_close.py). With the simulated bus preloaded:

  held_hub.py <publish> <pull> <id> <family> <ending> <report> <bitfile>

It plugs a simulated board of <family> (a family of closing_hub.py), opens
it (zephin: and applies a configuration), writes 200,000 events (helvo2: raw
configuration words) to it, has the chip's count of its input written to
<report> at the process's exit, after the interpreter's end, hands the hub to
a daemon thread and ends: by sys.exit(3) for the ending "exit 3", by the main
script's return for "return". The count holds what the opening sent as well,
which may still be on its way when the write begins: the test adds it from
the family's opening instead of waiting for the count to rest."""

import ctypes
import sys

import closing_hub
from simbus import PRELOAD, hub_element, self_reaching_hub

EVENTS = 200_000
# A configuration word of a bias of the helvo2 chip.
BIAS_WORD = (4 << 36) | (1 << 19) | (3 << 12) | (4 << 9) | (100 << 1) | 1


def record(cls, **fields):
    event = cls()
    for name, value in fields.items():
        setattr(event, name, value)
    return event


def router_events(family):
    """Router events into layer 1 whose feature changes from each event to
    the next."""
    cycle = [record(family.event.RouterEvent, layer=1, feature=f) for f in range(16)]
    return (cycle * (EVENTS // 16 + 1))[:EVENTS]


def zephin_model(board):
    import talvo
    model = board.get_daughter_board(0).get_model()
    Z = talvo.zephin.configuration
    config = Z.ZephinConfiguration()
    config.input.weights = [[5], [-3]]
    config.readout.weights = [[0, 0]]
    config.readout.neurons = [Z.OutputNeuron(), Z.OutputNeuron()]
    model.apply_configuration(config)
    return model


def writer(family, board):
    """The write of the family's long queue, once the board is ready."""
    import talvo
    if family == "zephin":
        # Every input spike makes a readout neuron spike: output flows back
        # while the queue goes out.
        model = zephin_model(board)
        spikes = [record(talvo.zephin.event.Spike, neuron_id=i % 2, timestamp=i) for i in range(EVENTS)]
        return lambda: model.write(spikes)
    if family == "helvo2":
        return lambda: board.input_interface_write_raw(0, [BIAS_WORD] * EVENTS)
    if family == "dvs128":
        kills = [record(talvo.dvs128.event.KillSensorPixel, y=i // 128 % 128, x=i % 128) for i in range(EVENTS)]
        return lambda: board.get_model().write(kills)
    if family in ("tarsk", "tarsk_testboard"):
        events = router_events(talvo.tarsk)
        target = board if family == "tarsk_testboard" else board.get_model()
        return lambda: target.write(events)
    events = router_events(getattr(talvo, family))
    model = board.get_daughter_board(0).get_model() if family == "tarsk2" else board.get_model()
    return lambda: model.write(events)


def open_board(family, bus, address, bitfile):
    import talvo
    if family in closing_hub.DIRECT_OPENS:
        open_directly, name = closing_hub.DIRECT_OPENS[family]
        open_directly(bus, address)
        board = hub_element(name)
        if family == "tarsk_testboard":
            assert board.configure(bitfile, True)
        elif family == "helvo2":
            assert board.configure_opal_kelly(bitfile)
        return board
    controller = talvo.hub_self.DeviceController
    [listed] = controller.get_unopened_devices()
    controller.open_device(listed, "board")
    return hub_element("board")


def main(publish, pull, node_id, family, ending, report, bitfile):
    lib = ctypes.CDLL(PRELOAD)
    board_kind = closing_hub.families(lib)[family]
    closing_hub.Hub.node = self_reaching_hub(publish, pull, node_id)
    packed = board_kind.plug(f"HELD-{family}")
    bus, address = packed >> 8, packed & 0xFF
    write = writer(family, open_board(family, bus, address, bitfile))
    assert board_kind.report_at_exit(bus, address, report) == 0
    write()
    closing_hub.hold_in_a_daemon_thread(closing_hub.Hub.node)
    closing_hub.Hub.node = None
    if ending == "exit 3":
        sys.exit(3)


if __name__ == "__main__":
    main(*sys.argv[1:8])
