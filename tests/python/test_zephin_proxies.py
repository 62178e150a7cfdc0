"""Proxies of the zephin configuration's seven sub-records against the record
hub's store, every member written and read back with the bytes that travel;
and the event batches that the kit's proxies carry, against a hub with a
simulated dev kit."""

import struct

import pytest

import talvo
from conftest import open_remote_store, wait_until
from record_wire import (CALL_MESSAGE, REPLY_ADDRESS, WireRecorder, answer, assert_member_travels,  # noqa: F401
                         assert_refused_unsent, plain, wire)
from test_zephin_board import ZephinHub, open_kit

zc = talvo.zephin.configuration
ze = talvo.zephin.event
Array2Int8 = talvo.util.tensor.Array2Int8


def tensor(rows, columns, values):
    made = Array2Int8(rows, columns)
    made.values = values
    return made


def reservoir_neuron(threshold, v_mem, i_syn, i_syn2, alias):
    made = zc.ReservoirNeuron()
    made.threshold, made.v_mem_decay, made.i_syn_decay, made.i_syn2_decay = threshold, v_mem, i_syn, i_syn2
    made.alias_target = alias
    return made


def output_neuron(threshold, v_mem, i_syn):
    made = zc.OutputNeuron()
    made.threshold, made.v_mem_decay, made.i_syn_decay = threshold, v_mem, i_syn
    return made




# Two u64 dimensions, two u64 offsets, a u64 value count, then a byte per value.
TWO_BY_TWO = (b"\x02" + bytes(7)) * 3 + b"\x01" + bytes(7) + b"\x04" + bytes(7) + b"\x01\xfe\x03\x04"
ONE_BY_THREE = b"\x01" + bytes(7) + b"\x03" + bytes(7) + b"\x03" + bytes(7) + b"\x01" + bytes(7) \
    + b"\x03" + bytes(7) + b"\xff\xff\xff"

MEMBERS = [
    ("zephin_input_config", "weight_bit_shift", 0, lambda: (3, b"\x03")),
    ("zephin_input_config", "weights", 1, lambda: (tensor(2, 2, [1, -2, 3, 4]), TWO_BY_TWO)),
    ("zephin_input_config", "syn2_weights", 2, lambda: (tensor(1, 3, [-1, -1, -1]), ONE_BY_THREE)),
    ("zephin_reservoir_neuron", "threshold", 0, lambda: (-7, b"\xf9\xff")),
    ("zephin_reservoir_neuron", "v_mem_decay", 1, lambda: (9, b"\x09")),
    ("zephin_reservoir_neuron", "i_syn_decay", 2, lambda: (10, b"\x0a")),
    ("zephin_reservoir_neuron", "i_syn2_decay", 3, lambda: (11, b"\x0b")),
    # A set optional is the flag 0 and the value; an empty one the flag 1 alone.
    ("zephin_reservoir_neuron", "alias_target", 4, lambda: (5, b"\x00\x05\x00")),
    ("zephin_reservoir_neuron", "alias_target", 4, lambda: (None, b"\x01")),
    ("zephin_reservoir_config", "weight_bit_shift", 0, lambda: (7, b"\x07")),
    ("zephin_reservoir_config", "weights", 1, lambda: (tensor(2, 2, [1, -2, 3, 4]), TWO_BY_TWO)),
    ("zephin_reservoir_config", "syn2_weights", 2, lambda: (tensor(1, 3, [-1, -1, -1]), ONE_BY_THREE)),
    ("zephin_reservoir_config", "neurons", 3, lambda: (
        [reservoir_neuron(-2, 1, 2, 3, None), reservoir_neuron(1, 0, 0, 0, 7)],
        b"\x02" + bytes(7) + b"\xfe\xff\x01\x02\x03\x01" + b"\x01\x00\x00\x00\x00\x00\x07\x00")),
    ("zephin_reservoir_config", "neurons", 3, lambda: ([], bytes(8))),
    ("zephin_reservoir_config", "aliasing", 4, lambda: (True, b"\x01")),
    ("zephin_output_neuron", "threshold", 0, lambda: (-7, b"\xf9\xff")),
    ("zephin_output_neuron", "v_mem_decay", 1, lambda: (9, b"\x09")),
    ("zephin_output_neuron", "i_syn_decay", 2, lambda: (200, b"\xc8")),
    ("zephin_readout_config", "weight_bit_shift", 0, lambda: (1, b"\x01")),
    ("zephin_readout_config", "weights", 1, lambda: (tensor(1, 3, [-1, -1, -1]), ONE_BY_THREE)),
    ("zephin_readout_config", "neurons", 2, lambda: (
        [output_neuron(-7, 9, 1), output_neuron(256, 0, 2)],
        b"\x02" + bytes(7) + b"\xf9\xff\x09\x01" + b"\x00\x01\x00\x02")),
    ("zephin_neuron_range", "neuron_id", 0, lambda: (300, b"\x2c\x01")),
    ("zephin_neuron_range", "length", 1, lambda: (4, b"\x04\x00")),
    ("zephin_debug_config", "clock_enable", 0, lambda: (True, b"\x01")),
    ("zephin_debug_config", "ram_power_enable", 1, lambda: (True, b"\x01")),
    ("zephin_debug_config", "monitors", 2, lambda: ([1, 2, 3, 65535], b"\x01\x00\x02\x00\x03\x00\xff\xff")),
    ("zephin_debug_config", "input_write_select", 3, lambda: (7, b"\x07")),
    ("zephin_debug_config", "input_read_select", 4, lambda: (8, b"\x08")),
    ("zephin_debug_config", "input_select_enable", 5, lambda: (True, b"\x01")),
    ("zephin_debug_config", "monitor_neuron_v_mem", 6, lambda: (zc.NeuronRange(300, 4), b"\x00\x2c\x01\x04\x00")),
    ("zephin_debug_config", "monitor_neuron_v_mem", 6, lambda: (None, b"\x01")),
    ("zephin_debug_config", "monitor_neuron_i_syn", 7, lambda: (zc.NeuronRange(1, 2), b"\x00\x01\x00\x02\x00")),
    ("zephin_debug_config", "monitor_neuron_i_syn2", 8, lambda: (zc.NeuronRange(0, 1), b"\x00\x00\x00\x01\x00")),
    ("zephin_debug_config", "monitor_neuron_spike", 9, lambda: (zc.NeuronRange(65535, 0), b"\x00\xff\xff\x00\x00")),
]


@pytest.mark.parametrize("element, name, index, make", MEMBERS,
                         ids=[f"{element}.{name}.{i}" for i, (element, name, _, _) in enumerate(MEMBERS)])
def test_a_member_travels_by_its_index_with_the_bytes_of_its_value(wire, element, name, index, make):
    assert_member_travels(wire, element, name, index, *make())


CLASSES = [
    ("zephin_input_config", "InputConfig", ["weight_bit_shift", "weights", "syn2_weights"]),
    ("zephin_reservoir_neuron", "ReservoirNeuron",
     ["threshold", "v_mem_decay", "i_syn_decay", "i_syn2_decay", "alias_target"]),
    ("zephin_reservoir_config", "ReservoirConfig",
     ["weight_bit_shift", "weights", "syn2_weights", "neurons", "aliasing"]),
    ("zephin_output_neuron", "OutputNeuron", ["threshold", "v_mem_decay", "i_syn_decay"]),
    ("zephin_readout_config", "ReadoutConfig", ["weight_bit_shift", "weights", "neurons"]),
    ("zephin_neuron_range", "NeuronRange", ["neuron_id", "length"]),
    ("zephin_debug_config", "DebugConfig",
     ["clock_enable", "ram_power_enable", "monitors", "input_write_select", "input_read_select",
      "input_select_enable", "monitor_neuron_v_mem", "monitor_neuron_i_syn", "monitor_neuron_i_syn2",
      "monitor_neuron_spike"]),
]


@pytest.mark.parametrize("element, record, members", CLASSES, ids=[c[0] for c in CLASSES])
def test_each_sub_record_has_its_proxy_class(wire, element, record, members):
    proxy = getattr(wire.store, element)
    cls = type(proxy)
    assert cls.__name__ == f"__Remote__zephin::configuration::{record}__"
    assert cls.__ruvex_proxy_object__ is True
    assert [name for name, value in vars(cls).items() if isinstance(value, property)] == members
    assert [name for name, value in vars(cls).items() if callable(value) and not name.startswith("_")] == \
        ["get_store_reference"]


def test_a_stored_neuron_without_alias_reads_none_and_lists_read_as_copies(wire):
    assert wire.read(wire.store.zephin_reservoir_neuron, "alias_target")[::2] == (None, b"\x01")
    config = wire.store.zephin_reservoir_config
    wire.write(config, "neurons", [reservoir_neuron(1, 2, 3, 4, None)])
    first, second = config.neurons, config.neurons
    assert first is not second and plain(first) == plain(second)
    first[0].threshold = 9
    assert config.neurons[0].threshold == 1


@pytest.mark.parametrize("element, name, value", [
    ("zephin_debug_config", "monitors", [1, 2, 3]),
    ("zephin_input_config", "weights", [[1, 2], [3, 4]]),
    ("zephin_input_config", "weight_bit_shift", 256),
    ("zephin_neuron_range", "neuron_id", -1),
    ("zephin_reservoir_neuron", "threshold", 32768),
], ids=lambda case: case if isinstance(case, str) else "")
def test_a_value_that_does_not_convert_is_refused_before_anything_is_sent(wire, element, name, value):
    assert_refused_unsent(wire, element, name, value)


# --- event batches on the kit's proxies --------------------------------------------------

@pytest.fixture
def recorded_kit(sim_bus, request):
    """A hub with a simulated zephin kit opened as "kit", reached through a
    recorder."""
    hub = ZephinHub(node_id=61)
    recorder = WireRecorder(hub)
    talvo.setup_local_node(recorder.client_sender, recorder.client_receiver, 62)
    name = "zephin_batches_" + request.node.name
    hub.store = open_remote_store(hub.node_id, name)
    kit, _, _ = open_kit(hub, "ZEP-9")
    yield kit, recorder
    hub.store.DeviceController.close_device("kit")
    delattr(talvo, name)
    recorder.stop()
    assert hub.stop() == 0


def call_payloads(recorder):
    """The payload of every Call sent, without the reply address, and its UUID."""
    found = []
    for _, body in list(recorder.sent):
        kind, = struct.unpack_from("<i", body, 0)
        length, = struct.unpack_from("<Q", body, 40)
        if kind == CALL_MESSAGE and length >= REPLY_ADDRESS:
            payload = body[48:48 + length]
            found.append((payload[:-REPLY_ADDRESS], payload[-36:].decode(errors="replace")))
    return found


def sent_to_method(recorder, index, batch):
    """Whether a call of the method with this wire index carried the batch as
    its whole argument: the innermost header's command call (2) and index
    come right before it."""
    tail = struct.pack("<iQ", 2, index) + batch
    return any(payload.endswith(tail) for payload, _ in call_payloads(recorder))


def spike(neuron, timestamp):
    made = ze.Spike()
    made.neuron_id, made.timestamp = neuron, timestamp
    return made


def write_memory(address, data):
    made = ze.WriteMemoryValue()
    made.address, made.data = address, data
    return made


def record(cls, **fields):
    made = cls()
    for name, value in fields.items():
        setattr(made, name, value)
    return made


SPIKE_BATCH = bytes.fromhex("0100000000000000" "00000000" "03" "e8030000")
VERSION_AND_MEMORY_BATCH = bytes.fromhex("0200000000000000" "09000000" "03000000" "10000000" "fbffffff")
READOUT_BATCH = bytes.fromhex("0100000000000000" "01000000" "0200000000000000" "0100" "feff" "05000000")


def batch_bytes(count, *events):
    return struct.pack("<Q", count) + b"".join(events)


@pytest.mark.timeout(120)
def test_event_batches_travel_in_their_binary_form(recorded_kit):
    kit, recorder = recorded_kit
    board = kit.get_daughter_board(0)
    module = board.get_io_module()
    assert module.read() == []
    [(_, uuid)] = call_payloads(recorder)[-1:]
    assert answer(recorder, uuid) == bytes(8), "an empty batch is its count alone"

    module.write([spike(3, 1000)])
    assert sent_to_method(recorder, 1, SPIKE_BATCH)
    module.write([ze.ReadVersion(), write_memory(16, -5)])
    assert sent_to_method(recorder, 1, VERSION_AND_MEMORY_BATCH)
    module.write([])
    assert sent_to_method(recorder, 1, bytes(8))

    # A readout record comes only from the chip: powered and out of reset, it
    # answers a trigger with one. Read before the model exists, whose thread
    # would take it.
    module.write_config(82, 3)
    module.deassert_reset()
    module.write([ze.TriggerReadout()])
    readouts = []
    assert wait_until(lambda: readouts.extend(e for e in module.read() if isinstance(e, ze.Readout)) or readouts)

    model = board.get_model()
    model.write([spike(3, 1000)])
    assert sent_to_method(recorder, 2, SPIKE_BATCH), "the model's write carries the same bytes"

    source = board.get_model_source_node()
    source.write([record(ze.Version, major=1, minor=2), record(ze.MembranePotential, neuron_id=5, value=-3)])
    assert sent_to_method(recorder, 0, bytes.fromhex("0200000000000000" "08000000" "0100" "0200"
                                                     "04000000" "0500" "fdff"))
    source.write([record(ze.ReservoirSpike, neuron_id=258, count=7), record(ze.MemoryValue, address=16, data=-5)])
    assert sent_to_method(recorder, 0, bytes.fromhex("0200000000000000" "07000000" "0201" "07"
                                                     "03000000" "10000000" "fbffffff"))
    readout = readouts[0]
    readout.neuron_values, readout.timestamp = [1, -2], 5
    source.write([readout])
    assert sent_to_method(recorder, 0, READOUT_BATCH)

    sink = board.get_model_sink_node()
    assert sink.get_event_buf() == []
    [(_, uuid)] = call_payloads(recorder)[-1:]
    assert answer(recorder, uuid) == bytes(8)
