"""Proxies of the helvo2 records against the record hub's store: every member
written and read back with the bytes that travel, by the index that travels,
and the records' methods called remotely."""

import struct

import pytest

import talvo
from record_wire import assert_member_travels, assert_refused_unsent, wire  # noqa: F401  (fixture)

h2 = talvo.helvo2
Vec2 = talvo.Vec2_unsigned_int
Vec2Int = talvo.Vec2_int


def destination(core=(False,) * 4, x_hop=0, y_hop=0, tag=0):
    made = h2.Helvo2Destination()
    made.core, made.x_hop, made.y_hop, made.tag = list(core), x_hop, y_hop, tag
    return made


def synapse(dendrite=None, tag=0):
    made = h2.Helvo2Synapse()
    if dendrite is not None:
        made.dendrite = dendrite
    made.tag = tag
    return made


def neurons_with_last_active():
    neurons = [h2.Helvo2Neuron() for _ in range(256)]
    neurons[255].latch_ho_active = True
    return neurons


def parameter(kind="N", coarse=3, fine=17):
    made = h2.Helvo2Parameter()
    made.type, made.coarse_value, made.fine_value = kind, coarse, fine
    return made


def parameter_bytes(p):
    """A parameter's 30 bytes: type letter, coarse and fine (32-bit), address
    and cookie (64-bit), initial type (32-bit), switchable flag."""
    return (p.type.encode() + struct.pack("<IIQQi", p.coarse_value, p.fine_value, p._address, p._cookie,
                                          int(p._initial_type)) + bytes([p._switchable_type]))


def pixel_filter(*pixels):
    interface = h2.Helvo2DvsInterface()
    for x, y in pixels:
        interface.filter.add(Vec2(x, y))
    return interface.filter


def sadc_enables(cls, first=None):
    """Enable flags all off but the one named."""
    made = cls()
    for name in CORE_SADC if cls is h2.Helvo2Core_CoreSadcEnables else CHIP_SADC:
        setattr(made, name, name == first)
    return made


def dvs_interface():
    """A DVS interface with every member set, and its 65,596 bytes."""
    made = h2.Helvo2DvsInterface()
    made.drop_events, made.dvs_mode, made.off_events, made.on_events = True, h2.DvsMode.Davis240c, False, True
    made.pooling_shift, made.copy_events, made.copy_hop = Vec2(1, 2), True, Vec2Int(-2, 3)
    made.davis_req_ack_bugfix_delay_ns, made.origin, made.max = 5, Vec2(6, 7), Vec2(8, 9)
    made.pixel_destinations = [destination(tag=1)] + [destination()] * 4095
    made.filter = pixel_filter((4, 1))
    value = (b"\x01" + b"\x02\x00\x00\x00" + b"\x00" + b"\x01" + b"\x01\x00\x00\x00\x02\x00\x00\x00" + b"\x01"
             + b"\xfe\xff\xff\xff\x03\x00\x00\x00" + b"\x05\x00\x00\x00" + b"\x06\x00\x00\x00\x07\x00\x00\x00"
             + b"\x08\x00\x00\x00\x09\x00\x00\x00" + bytes(12) + b"\x01\x00\x00\x00" + bytes(16 * 4095)
             + b"\x01" + bytes(7) + b"\x04\x00\x00\x00\x01\x00\x00\x00")
    return made, value


def bioamps():
    """Bioamps with empty parameter maps, and its 116 bytes."""
    made = h2.Helvo2Bioamps()
    made.common_parameters = {}
    made.channel_parameters = [{}] * 8
    made.param_gen2_powerdown, made.gain, made.separate_parameters = True, 2, False
    made.monitor_channel_thuc, made.monitor_channel_oauc = True, True
    made.route = [destination(core=(True, False, False, False)), destination(y_hop=-1)]
    value = (bytes(8) + bytes(64) + b"\x01" + b"\x02\x00\x00\x00" + b"\x00" + b"\x01\x00\x00\x00\x00\x01"
             + b"\x01\x00\x00\x00" + bytes(12) + bytes(4 + 4) + b"\xff\xff\xff\xff" + bytes(4))
    return made, value


def cores():
    """Four cores without parameters, the last neuron of core 3 active, and
    their bytes: per core the neurons, two settings, the empty map, 14 SADC
    flags, three flags, the id and the cookie."""
    made = h2.Helvo2Chip().cores
    value = b""
    for index, core in enumerate(made):
        core.parameters = {}
        core.neuron_monitoring_on, core.monitored_neuron = False, index
        core.sadc_enables = sadc_enables(h2.Helvo2Core_CoreSadcEnables)
        core.enable_syaw_stdbuf_an = core.enable_pulse_extender_monitor1 = core.enable_pulse_extender_monitor2 = False
        if index == 3:
            core.neurons = neurons_with_last_active()
        value += bytes(910 * 256 - 1) + (b"\x01" if index == 3 else b"\x00")
        value += b"\x00" + bytes([index]) + bytes(8) + bytes(14) + bytes(3)
        value += struct.pack("<IQ", core._id, core._cookie)
    return made, value




LATCHES = ["latch_so_dc", "latch_so_adaptation", "latch_soif_kill", "latch_coho_ca_mem", "latch_ho_enable",
           "latch_ho_so_de", "latch_deam_ampa", "latch_denm_nmda", "latch_de_conductance", "latch_deam_alpha",
           "latch_denm_alpha", "latch_de_mux", "latch_soif_type", "latch_ho_active"]
CORE_SADC = ["soif_mem", "soif_refectory", "soad_dpi", "soca_dpi", "deam_edpi", "deam_idpi", "denm_edpi",
             "denm_idpi", "dega_idpi", "desc_idpi", "sy_w42", "sy_w21", "soho_sogain", "soho_degain"]
CHIP_SADC = ["nccf_extin_vi_group0_pg1", "nccf_cal_refbias_v_group1_pg1", "nccf_cal_refbias_v_group2_pg1",
             "nccf_extin_vi_group2_pg1", "nccf_extin_vi_group0_pg0", "nccf_cal_refbias_v_group1_pg0",
             "nccf_cal_refbias_v_group2_pg0", "nccf_extin_vi_group2_pg0"]
CHIP_FLAGS = ["enable_pg0_reference_monitor", "enable_pg1_reference_monitor", "param_gen0_powerdown",
              "param_gen1_powerdown"]
BIOAMP_FLAGS = ["separate_parameters", "monitor_channel_thuc", "monitor_channel_thdc", "monitor_channel_qfruc",
                "monitor_channel_oruc", "monitor_channel_osuc", "monitor_channel_oauc"]

# Store element, property, wire index, a maker of the value and its bytes.
MEMBERS = [
    ("helvo2_synapse", "dendrite", 0, lambda: (h2.Dendrite.ampa, b"\x00\x04")),
    ("helvo2_synapse", "stp", 1, lambda: (True, b"\x01")),
    ("helvo2_synapse", "weight", 2, lambda: ([True, False, False, True], b"\x01\x00\x00\x01")),
    ("helvo2_synapse", "precise_delay", 3, lambda: (True, b"\x01")),
    ("helvo2_synapse", "mismatched_delay", 4, lambda: (True, b"\x01")),
    ("helvo2_synapse", "tag", 5, lambda: (0x12345, b"\x45\x23\x01\x00")),
    ("helvo2_destination", "core", 0, lambda: ([False, True, False, True], b"\x00\x01\x00\x01")),
    ("helvo2_destination", "x_hop", 1, lambda: (-7, b"\xf9\xff\xff\xff")),
    ("helvo2_destination", "y_hop", 2, lambda: (3, b"\x03\x00\x00\x00")),
    ("helvo2_destination", "tag", 3, lambda: (1000, b"\xe8\x03\x00\x00")),
    ("helvo2_neuron", "synapses", 0, lambda: (
        [synapse()] * 63 + [synapse(h2.Dendrite.nmda, 5)], bytes(13 * 63) + b"\x00\x01" + bytes(7) + b"\x05\x00\x00\x00")),
    ("helvo2_neuron", "destinations", 1, lambda: (
        [destination(core=(True, False, False, False), x_hop=-1)] + [destination()] * 3,
        b"\x01\x00\x00\x00\xff\xff\xff\xff" + bytes(8) + bytes(48))),
    *[("helvo2_neuron", latch, 2 + number, lambda: (True, b"\x01")) for number, latch in enumerate(LATCHES)],
    ("helvo2_parameter", "type", 0, lambda: ("N", b"N")),
    ("helvo2_parameter", "coarse_value", 1, lambda: (5, b"\x05\x00\x00\x00")),
    ("helvo2_parameter", "fine_value", 2, lambda: (200, b"\xc8\x00\x00\x00")),
    ("helvo2_parameter", "_address", 3, lambda: (2 * 2 ** 19 + 100 * 2 ** 12, b"\x00\x40\x16\x00\x00\x00\x00\x00")),
    ("helvo2_parameter", "_cookie", 4, lambda: (0x0102030405060708, b"\x08\x07\x06\x05\x04\x03\x02\x01")),
    ("helvo2_parameter", "_initial_type", 5, lambda: (h2.ParameterType.n, b"\x01\x00\x00\x00")),
    ("helvo2_parameter", "_switchable_type", 6, lambda: (True, b"\x01")),
    ("helvo2_dvs_interface", "drop_events", 0, lambda: (True, b"\x01")),
    ("helvo2_dvs_interface", "dvs_mode", 1, lambda: (h2.DvsMode.Davis346, b"\x04\x00\x00\x00")),
    ("helvo2_dvs_interface", "off_events", 2, lambda: (False, b"\x00")),
    ("helvo2_dvs_interface", "on_events", 3, lambda: (False, b"\x00")),
    ("helvo2_dvs_interface", "pooling_shift", 4, lambda: (Vec2(1, 2), b"\x01\x00\x00\x00\x02\x00\x00\x00")),
    ("helvo2_dvs_interface", "copy_events", 5, lambda: (True, b"\x01")),
    ("helvo2_dvs_interface", "copy_hop", 6, lambda: (Vec2Int(-1, 2), b"\xff\xff\xff\xff\x02\x00\x00\x00")),
    ("helvo2_dvs_interface", "davis_req_ack_bugfix_delay_ns", 7, lambda: (1000, b"\xe8\x03\x00\x00")),
    ("helvo2_dvs_interface", "origin", 8, lambda: (Vec2(3, 4), b"\x03\x00\x00\x00\x04\x00\x00\x00")),
    ("helvo2_dvs_interface", "max", 9, lambda: (Vec2(63, 63), b"\x3f\x00\x00\x00\x3f\x00\x00\x00")),
    ("helvo2_dvs_interface", "pixel_destinations", 10, lambda: (
        [destination()] * 7 + [destination(tag=9)] + [destination()] * 4088,
        bytes(16 * 7) + bytes(12) + b"\x09\x00\x00\x00" + bytes(16 * 4088))),
    # Sent in ascending order of y * 512 + x, whatever order they were added in.
    ("helvo2_dvs_interface", "filter", 11, lambda: (
        pixel_filter((5, 1), (2, 0)),
        b"\x02" + bytes(7) + b"\x02\x00\x00\x00\x00\x00\x00\x00" + b"\x05\x00\x00\x00\x01\x00\x00\x00")),
    ("helvo2_bioamps", "common_parameters", 0, lambda: (
        {"X": parameter()}, b"\x01" + bytes(7) + b"\x01" + bytes(7) + b"X" + parameter_bytes(parameter()))),
    ("helvo2_bioamps", "channel_parameters", 1, lambda: ([{}] * 8, bytes(64))),
    ("helvo2_bioamps", "param_gen2_powerdown", 2, lambda: (True, b"\x01")),
    ("helvo2_bioamps", "gain", 3, lambda: (7, b"\x07\x00\x00\x00")),
    *[("helvo2_bioamps", flag, 4 + number, lambda: (True, b"\x01")) for number, flag in enumerate(BIOAMP_FLAGS)],
    ("helvo2_bioamps", "route", 11, lambda: (
        [destination(), destination(core=(False, False, False, True), tag=2)],
        bytes(16) + b"\x00\x00\x00\x01" + bytes(8) + b"\x02\x00\x00\x00")),
    ("helvo2_core", "neurons", 0, lambda: (neurons_with_last_active(), bytes(910 * 256 - 1) + b"\x01")),
    ("helvo2_core", "neuron_monitoring_on", 1, lambda: (True, b"\x01")),
    ("helvo2_core", "monitored_neuron", 2, lambda: (200, b"\xc8")),
    ("helvo2_core", "parameters", 3, lambda: ({}, bytes(8))),
    ("helvo2_core", "sadc_enables", 4, lambda: (
        sadc_enables(h2.Helvo2Core_CoreSadcEnables, "soho_degain"), bytes(13) + b"\x01")),
    ("helvo2_core", "enable_syaw_stdbuf_an", 5, lambda: (True, b"\x01")),
    ("helvo2_core", "enable_pulse_extender_monitor1", 6, lambda: (True, b"\x01")),
    ("helvo2_core", "enable_pulse_extender_monitor2", 7, lambda: (True, b"\x01")),
    ("helvo2_core", "_id", 8, lambda: (3, b"\x03\x00\x00\x00")),
    ("helvo2_core", "_cookie", 9, lambda: (0x1122334455667788, b"\x88\x77\x66\x55\x44\x33\x22\x11")),
    *[("helvo2_core_sadc_enables", flag, number, lambda: (True, b"\x01")) for number, flag in enumerate(CORE_SADC)],
    ("helvo2_chip", "cores", 0, cores),
    ("helvo2_chip", "global_parameters", 1, lambda: ({}, bytes(8))),
    ("helvo2_chip", "shared_parameters01", 2, lambda: ({}, bytes(8))),
    ("helvo2_chip", "shared_parameters23", 3, lambda: ({"Y": parameter("P", 1, 2)},
                                                       b"\x01" + bytes(7) + b"\x01" + bytes(7) + b"Y"
                                                       + parameter_bytes(parameter("P", 1, 2)))),
    ("helvo2_chip", "sadc_group_parameters01", 4, lambda: ([{}] * 3, bytes(24))),
    ("helvo2_chip", "sadc_group_parameters23", 5, lambda: ([{}] * 3, bytes(24))),
    ("helvo2_chip", "sadc_enables", 6, lambda: (
        sadc_enables(h2.Helvo2Chip_ConfigSadcEnables, "nccf_extin_vi_group0_pg1"), b"\x01" + bytes(7))),
    ("helvo2_chip", "dvs_if", 7, dvs_interface),
    ("helvo2_chip", "bioamps", 8, bioamps),
    *[("helvo2_chip", flag, 9 + number, lambda: (True, b"\x01")) for number, flag in enumerate(CHIP_FLAGS)],
    *[("helvo2_config_sadc_enables", flag, number, lambda: (True, b"\x01")) for number, flag in enumerate(CHIP_SADC)],
    ("helvo2_configuration", "chips", 0, lambda: ([], bytes(8))),
]


@pytest.mark.timeout(120)
@pytest.mark.parametrize("element, name, index, make", MEMBERS,
                         ids=[f"{element}.{name}" for element, name, _, _ in MEMBERS])
def test_a_member_travels_by_its_index_with_the_bytes_of_its_value(wire, element, name, index, make):
    assert_member_travels(wire, element, name, index, *make())


# Store element, its proxy class's properties in index order, its methods.
CLASSES = [
    ("helvo2_synapse", "Helvo2Synapse", ["dendrite", "stp", "weight", "precise_delay", "mismatched_delay", "tag"],
     ["__str__"]),
    ("helvo2_destination", "Helvo2Destination", ["core", "x_hop", "y_hop", "tag"], ["__str__"]),
    ("helvo2_neuron", "Helvo2Neuron", ["synapses", "destinations"] + LATCHES, ["__str__"]),
    ("helvo2_parameter", "Helvo2Parameter",
     ["type", "coarse_value", "fine_value", "_address", "_cookie", "_initial_type", "_switchable_type"],
     ["__str__", "get_pg_and_branch_pair", "get_initial_type", "is_type_switchable"]),
    ("helvo2_dvs_interface", "Helvo2DvsInterface",
     ["drop_events", "dvs_mode", "off_events", "on_events", "pooling_shift", "copy_events", "copy_hop",
      "davis_req_ack_bugfix_delay_ns", "origin", "max", "pixel_destinations", "filter"], ["__str__"]),
    ("helvo2_bioamps", "Helvo2Bioamps",
     ["common_parameters", "channel_parameters", "param_gen2_powerdown", "gain"] + BIOAMP_FLAGS + ["route"],
     ["__str__"]),
    ("helvo2_core", "Helvo2Core",
     ["neurons", "neuron_monitoring_on", "monitored_neuron", "parameters", "sadc_enables", "enable_syaw_stdbuf_an",
      "enable_pulse_extender_monitor1", "enable_pulse_extender_monitor2", "_id", "_cookie"], ["get_id", "__str__"]),
    ("helvo2_core_sadc_enables", "Helvo2Core_CoreSadcEnables", CORE_SADC, ["__str__"]),
    ("helvo2_chip", "Helvo2Chip",
     ["cores", "global_parameters", "shared_parameters01", "shared_parameters23", "sadc_group_parameters01",
      "sadc_group_parameters23", "sadc_enables", "dvs_if", "bioamps"] + CHIP_FLAGS, ["__str__"]),
    ("helvo2_config_sadc_enables", "Helvo2Chip_ConfigSadcEnables", CHIP_SADC, ["__str__"]),
    ("helvo2_configuration", "Helvo2Configuration", ["chips"], []),
]


@pytest.mark.parametrize("element, registered, members, methods", CLASSES, ids=[c[0] for c in CLASSES])
def test_each_record_has_its_proxy_class(wire, element, registered, members, methods):
    proxy = getattr(wire.store, element)
    cls = type(proxy)
    assert cls.__name__ == f"__Remote__helvo2::{registered}__"
    assert cls.__ruvex_proxy_object__ is True
    assert [name for name, value in vars(cls).items() if isinstance(value, property)] == members
    own = [name for name, value in vars(cls).items()
           if callable(value) and not isinstance(value, property) and name not in ("__init__", "get_store_reference")
           and (not name.startswith("_") or name == "__str__")]
    assert own == methods
    with pytest.raises(TypeError):
        cls()


def test_parameter_methods_run_on_the_stored_parameter(wire):
    proxy = wire.store.helvo2_parameter
    wire.write(proxy, "_address", 2 * 2 ** 19 + 100 * 2 ** 12)
    wire.write(proxy, "_initial_type", h2.ParameterType.n)
    wire.write(proxy, "_switchable_type", True)
    assert wire.call(proxy, "get_pg_and_branch_pair") == ((2, 100), 1, b"", b"\x02\x00\x00\x00\x64\x00\x00\x00")
    assert wire.call(proxy, "get_initial_type") == ("N", 2, b"", b"N")
    assert wire.call(proxy, "is_type_switchable") == (True, 3, b"", b"\x01")
    wire.write(proxy, "_initial_type", h2.ParameterType.p)
    assert wire.call(proxy, "get_initial_type")[0] == "P"


def test_core_id_and_text_forms_are_asked_of_the_stored_records(wire):
    core = wire.store.helvo2_core
    wire.write(core, "_id", 3)
    assert wire.call(core, "get_id") == (3, 0, b"", b"\x03\x00\x00\x00")
    text, index, arguments, answered = wire.call(core, "__str__")
    assert (index, arguments) == (1, b"")
    assert answered == struct.pack("<Q", len(text.encode())) + text.encode()

    stored = wire.store.helvo2_synapse
    wire.write(stored, "tag", 5)
    wire.write(stored, "dendrite", h2.Dendrite.nmda)
    assert str(stored) == str(synapse(h2.Dendrite.nmda, 5))
    assert str(wire.store.helvo2_destination) == str(h2.Helvo2Destination())
    for element in ("helvo2_synapse", "helvo2_destination", "helvo2_neuron", "helvo2_parameter",
                    "helvo2_dvs_interface", "helvo2_bioamps", "helvo2_core_sadc_enables", "helvo2_chip",
                    "helvo2_config_sadc_enables"):
        text, index, arguments, _ = wire.call(getattr(wire.store, element), "__str__")
        assert (index, arguments) == (0, b"") and text, element


def test_a_value_read_is_a_copy_until_it_is_written_back(wire):
    neuron = wire.store.helvo2_neuron
    synapses = neuron.synapses
    synapses[0].tag = 9
    assert neuron.synapses[0].tag == 0, "a read is a copy"
    index, payload = wire.write(neuron, "synapses", synapses)
    assert index == 0 and payload[9:13] == b"\x09\x00\x00\x00"
    assert neuron.synapses[0].tag == 9


@pytest.mark.parametrize("element, name, make", [
    ("helvo2_neuron", "synapses", lambda: [h2.Helvo2Synapse()] * 63),
    ("helvo2_core", "neurons", lambda: [h2.Helvo2Neuron()] * 255),
    ("helvo2_chip", "cores", lambda: h2.Helvo2Chip().cores[:3]),
    ("helvo2_dvs_interface", "pixel_destinations", lambda: [h2.Helvo2Destination()] * 4095),
    ("helvo2_bioamps", "route", lambda: [h2.Helvo2Destination()]),
    ("helvo2_bioamps", "channel_parameters", lambda: [{}] * 7),
    ("helvo2_chip", "sadc_group_parameters01", lambda: [{}] * 2),
    ("helvo2_destination", "core", lambda: [True] * 3),
    ("helvo2_synapse", "dendrite", lambda: 1024),
    ("helvo2_dvs_interface", "dvs_mode", lambda: 2),
    ("helvo2_core", "monitored_neuron", lambda: 256),
    ("helvo2_destination", "tag", lambda: -1),
], ids=lambda case: case if isinstance(case, str) else "")
def test_a_value_that_does_not_convert_is_refused_before_anything_is_sent(wire, element, name, make):
    assert_refused_unsent(wire, element, name, make())


def test_every_chip_written_is_sent(wire):
    chips = [h2.Helvo2Chip(), h2.Helvo2Chip()]
    index, payload = wire.write(wire.store.helvo2_configuration, "chips", chips)
    assert index == 0 and payload[:8] == b"\x02" + bytes(7)
    read, _, answered = wire.read(wire.store.helvo2_configuration, "chips")
    # Parameter maps keep no order of their own, so only the sizes compare.
    assert (answered[:8], len(answered), len(read)) == (payload[:8], len(payload), 2)
