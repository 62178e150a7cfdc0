"""Proxies of the helvo1 value types against the record hub's store: every
member written and read back with the bytes that travel, by the index that
travels, and the parameter group's methods called remotely."""

import struct

import pytest

import talvo
from record_wire import assert_member_travels, assert_refused_unsent, nothing_sent_after, wire  # noqa: F401  (fixture)

h1 = talvo.helvo1


def synapse(kind=None, neuron=0, core=0):
    made = h1.Helvo1Synapse()
    made.syn_type = kind if kind is not None else h1.Helvo1SynType.GABA_B
    made.listen_neuron_id, made.listen_core_id = neuron, core
    return made


def destination(*fields):
    """A destination from its eight fields in their order, all 0 by default."""
    made = h1.Helvo1Destination()
    names = ("target_chip_id", "in_use", "virtual_core_id", "core_mask", "sx", "sy", "dx", "dy")
    for name, value in zip(names, fields or (0,) * 8):
        setattr(made, name, value)
    return made


def blank_neuron(chip=0, core=0, number=0):
    """A neuron whose 484 bytes are its ids followed by zeros."""
    made = h1.Helvo1Neuron()
    made.chip_id, made.core_id, made.neuron_id = chip, core, number
    made.synapses = [synapse()] * 64
    made.destinations = [destination()] * 4
    return made


def parameter(name, coarse, fine):
    return h1.Helvo1Parameter(name, coarse, fine)


def text(value):
    return struct.pack("<Q", len(value)) + value.encode()


def parameter_bytes(name, coarse, fine, kind):
    return text(name) + bytes([coarse, fine]) + text(kind)


def group(chip, core, parameters=()):
    made = h1.Helvo1ParameterGroup()
    made.param_map = {p.param_name: p for p in parameters}
    made.core_id, made.chip_id = core, chip
    return made


def blank_core(chip, core):
    made = h1.Helvo1Core()
    made.chip_id, made.core_id = chip, core
    made.neurons = [blank_neuron()] * 256
    made.parameter_group = group(chip, core)
    return made


def blank_core_bytes(chip, core):
    """chip and core ids, 256 neurons of 484 zero bytes, the group with an
    empty map and its core and chip ids."""
    return bytes([chip, core]) + bytes(484 * 256) + bytes(8) + bytes([core, chip])


def blank_chip(chip):
    made = h1.Helvo1Chip()
    made.cores = [blank_core(chip, core) for core in range(4)]
    made.chip_id = chip
    return made


def blank_chip_bytes(chip):
    return b"".join(blank_core_bytes(chip, core) for core in range(4)) + bytes([chip])




MEMBERS = [
    ("helvo1_synapse", "syn_type", 0, lambda: (h1.Helvo1SynType.AMPA, b"\x03\x00\x00\x00")),
    ("helvo1_synapse", "listen_neuron_id", 1, lambda: (300, b"\x2c\x01")),
    ("helvo1_synapse", "listen_core_id", 2, lambda: (3, b"\x03")),
    ("helvo1_destination", "target_chip_id", 0, lambda: (16, b"\x10")),
    ("helvo1_destination", "in_use", 1, lambda: (True, b"\x01")),
    ("helvo1_destination", "virtual_core_id", 2, lambda: (2, b"\x02")),
    ("helvo1_destination", "core_mask", 3, lambda: (255, b"\xff")),
    ("helvo1_destination", "sx", 4, lambda: (1, b"\x01")),
    ("helvo1_destination", "sy", 5, lambda: (1, b"\x01")),
    ("helvo1_destination", "dx", 6, lambda: (7, b"\x07")),
    ("helvo1_destination", "dy", 7, lambda: (9, b"\x09")),
    ("helvo1_neuron", "chip_id", 0, lambda: (3, b"\x03")),
    ("helvo1_neuron", "core_id", 1, lambda: (2, b"\x02")),
    ("helvo1_neuron", "neuron_id", 2, lambda: (700, b"\xbc\x02")),
    ("helvo1_neuron", "synapses", 3, lambda: (
        [synapse()] * 63 + [synapse(h1.Helvo1SynType.NMDA, 257, 3)],
        bytes(7 * 63) + b"\x02\x00\x00\x00\x01\x01\x03")),
    ("helvo1_neuron", "destinations", 4, lambda: (
        [destination(16, True, 2, 15, 1, 0, 1, 1)] + [destination()] * 3,
        b"\x10\x01\x02\x0f\x01\x00\x01\x01" + bytes(24))),
    ("helvo1_parameter", "param_name", 0, lambda: ("IF_THR_N", b"\x08" + bytes(7) + b"IF_THR_N")),
    ("helvo1_parameter", "coarse_value", 1, lambda: (3, b"\x03")),
    ("helvo1_parameter", "fine_value", 2, lambda: (120, b"\x78")),
    ("helvo1_parameter", "type", 3, lambda: ("N", b"\x01" + bytes(7) + b"N")),
    # Entries travel in ascending key order.
    ("helvo1_parameter_group", "param_map", 0, lambda: (
        {"PULSE_PWLK_P": parameter("PULSE_PWLK_P", 4, 5), "IF_DC_P": parameter("IF_DC_P", 1, 2)},
        b"\x02" + bytes(7) + text("IF_DC_P") + parameter_bytes("IF_DC_P", 1, 2, "P")
        + text("PULSE_PWLK_P") + parameter_bytes("PULSE_PWLK_P", 4, 5, "P"))),
    ("helvo1_parameter_group", "core_id", 1, lambda: (2, b"\x02")),
    ("helvo1_parameter_group", "chip_id", 2, lambda: (3, b"\x03")),
    ("helvo1_core", "chip_id", 0, lambda: (1, b"\x01")),
    ("helvo1_core", "core_id", 1, lambda: (3, b"\x03")),
    ("helvo1_core", "neurons", 2, lambda: (
        [blank_neuron()] * 255 + [blank_neuron(1, 3, 255)], bytes(484 * 255) + b"\x01\x03\xff\x00" + bytes(480))),
    ("helvo1_core", "parameter_group", 3, lambda: (
        group(1, 2, [parameter("IF_THR_N", 3, 120)]),
        b"\x01" + bytes(7) + text("IF_THR_N") + parameter_bytes("IF_THR_N", 3, 120, "N") + b"\x02\x01")),
    ("helvo1_chip", "cores", 0, lambda: (
        [blank_core(2, core) for core in range(4)], b"".join(blank_core_bytes(2, core) for core in range(4)))),
    ("helvo1_chip", "chip_id", 1, lambda: (2, b"\x02")),
    ("helvo1_configuration", "chips", 0, lambda: ([], bytes(8))),
    ("helvo1_configuration", "chips", 0, lambda: ([blank_chip(1)], b"\x01" + bytes(7) + blank_chip_bytes(1))),
    ("helvo1_fpga_spike_event", "core_mask", 0, lambda: (15, b"\x0f\x00")),
    ("helvo1_fpga_spike_event", "neuron_id", 1, lambda: (300, b"\x2c\x01")),
    ("helvo1_fpga_spike_event", "target_chip", 2, lambda: (2, b"\x02\x00")),
    ("helvo1_fpga_spike_event", "isi", 3, lambda: (1000, b"\xe8\x03")),
]


@pytest.mark.timeout(120)
@pytest.mark.parametrize("element, name, index, make", MEMBERS,
                         ids=[f"{element}.{name}.{i}" for i, (element, name, _, _) in enumerate(MEMBERS)])
def test_a_member_travels_by_its_index_with_the_bytes_of_its_value(wire, element, name, index, make):
    assert_member_travels(wire, element, name, index, *make())


CLASSES = [
    ("helvo1_synapse", "Helvo1Synapse", ["syn_type", "listen_neuron_id", "listen_core_id"], []),
    ("helvo1_destination", "Helvo1Destination",
     ["target_chip_id", "in_use", "virtual_core_id", "core_mask", "sx", "sy", "dx", "dy"], []),
    ("helvo1_neuron", "Helvo1Neuron", ["chip_id", "core_id", "neuron_id", "synapses", "destinations"], []),
    ("helvo1_event", "Helvo1Event", [], []),
    ("helvo1_parameter", "Helvo1Parameter", ["param_name", "coarse_value", "fine_value", "type"], []),
    ("helvo1_parameter_group", "Helvo1ParameterGroup", ["param_map", "core_id", "chip_id"],
     ["get_parameter_by_name", "get_core_id", "get_chip_id", "get_linear_parameter"]),
    ("helvo1_core", "Helvo1Core", ["chip_id", "core_id", "neurons", "parameter_group"], []),
    ("helvo1_chip", "Helvo1Chip", ["cores", "chip_id"], []),
    ("helvo1_configuration", "Helvo1Configuration", ["chips"], []),
    ("helvo1_fpga_spike_event", "FpgaSpikeEvent", ["core_mask", "neuron_id", "target_chip", "isi"], []),
]


@pytest.mark.parametrize("element, registered, members, methods", CLASSES, ids=[c[0] for c in CLASSES])
def test_each_value_type_has_its_proxy_class(wire, element, registered, members, methods):
    proxy = getattr(wire.store, element)
    cls = type(proxy)
    assert cls.__name__ == f"__Remote__helvo1::{registered}__"
    assert cls.__ruvex_proxy_object__ is True
    assert [name for name, value in vars(cls).items() if isinstance(value, property)] == members
    assert [name for name, value in vars(cls).items()
            if callable(value) and not name.startswith("_") and name != "get_store_reference"] == methods
    assert proxy.get_store_reference().obj_id == getattr(wire.store, element).get_store_reference().obj_id
    with pytest.raises(TypeError):
        cls()


def test_the_parameter_group_methods_run_on_the_stored_group(wire):
    proxy = wire.store.helvo1_parameter_group
    wire.write(proxy, "param_map", {"IF_THR_N": parameter("IF_THR_N", 3, 120)})
    wire.write(proxy, "core_id", 2)
    wire.write(proxy, "chip_id", 3)
    found, index, arguments, answered = wire.call(proxy, "get_parameter_by_name", "IF_THR_N")
    assert (index, arguments, answered) == (0, text("IF_THR_N"), parameter_bytes("IF_THR_N", 3, 120, "N"))
    assert (found.param_name, found.coarse_value, found.fine_value, found.type) == ("IF_THR_N", 3, 120, "N")
    assert wire.call(proxy, "get_core_id") == (2, 1, b"", b"\x02")
    assert wire.call(proxy, "get_chip_id") == (3, 2, b"", b"\x03")
    current, index, arguments, answered = wire.call(proxy, "get_linear_parameter", "IF_THR_N")
    assert type(current) is float
    assert (index, arguments, answered) == (3, text("IF_THR_N"), struct.pack("<f", current))


@pytest.mark.parametrize("element, name, make", [
    ("helvo1_destination", "core_mask", lambda: 256),
    ("helvo1_destination", "core_mask", lambda: -1),
    ("helvo1_fpga_spike_event", "isi", lambda: 65536),
    ("helvo1_synapse", "syn_type", lambda: 3),
    ("helvo1_neuron", "synapses", lambda: [h1.Helvo1Synapse()] * 63),
    ("helvo1_neuron", "destinations", lambda: [h1.Helvo1Synapse()] * 4),
    ("helvo1_core", "neurons", lambda: [h1.Helvo1Neuron()] * 257),
    ("helvo1_parameter_group", "param_map", lambda: {1: h1.Helvo1Parameter()}),
], ids=lambda case: case if isinstance(case, str) else "")
def test_a_value_that_does_not_convert_is_refused_before_anything_is_sent(wire, element, name, make):
    assert_refused_unsent(wire, element, name, make())


def test_a_list_read_is_a_copy_until_it_is_written_back(wire):
    neuron = wire.store.helvo1_neuron
    synapses = neuron.synapses
    assert len(synapses) == 64
    synapses[1].listen_neuron_id = 9
    assert neuron.synapses[1].listen_neuron_id != 9, "a read is a copy"
    index, payload = wire.write(neuron, "synapses", synapses)
    assert index == 3 and payload[7 + 4:7 + 6] == b"\x09\x00"
    assert neuron.synapses[1].listen_neuron_id == 9
    # A name that is no property is the Python object's own attribute.
    count = wire.write_count()
    neuron.synType = 1
    assert neuron.synType == 1 and nothing_sent_after(wire, count)
