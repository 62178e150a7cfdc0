"""Proxies of the tarsk2 configuration records against the record hub's
store: every member written and read back with the bytes that travel, by the
index that travels, and the layer geometry's methods called remotely."""

import struct

import pytest

import talvo
from record_wire import assert_member_travels, assert_refused_unsent, wire  # noqa: F401  (fixture)

conf = talvo.tarsk2.configuration
tensor = talvo.util.tensor
Vec2 = talvo.Vec2_unsigned_char
Vec2Bool = talvo.Vec2_bool


def record(cls, **fields):
    made = getattr(conf, cls)()
    for name, value in fields.items():
        setattr(made, name, value)
    return made


def shape(features, x, y):
    return record("IOShape", feature_count=features, size=Vec2(x, y))


def filled(cls, dimensions, values):
    made = getattr(tensor, cls)(*dimensions)
    made.values = values
    return made


def u64(*numbers):
    return struct.pack(f"<{len(numbers)}Q", *numbers)




DIMENSIONS = lambda: record("CnnLayerDimensions", padding=Vec2(1, 2), stride=Vec2(2, 2), kernel_size=3,  # noqa: E731
                            input_shape=shape(2, 4, 5), output_shape=shape(258, 6, 7))
DIMENSIONS_BYTES = b"\x01\x02\x02\x02\x03" + b"\x02\x00\x04\x05" + b"\x02\x01\x06\x07"
# The defaults of a layer, of the factory settings and of the debug settings.
DEFAULT_LAYER_BYTES = (b"\x00\x00\x00\x00\x01" * 2 + b"\x00\x00" + b"\x00\x00\x00\x00" + b"\x00"
                       + b"\x00\x00\x01\x01\x01" + b"\x01\x00\x01\x01" * 2
                       + u64(1, 1, 1, 1, 1, 1, 1, 1, 1) + b"\x00" + u64(1, 1, 1, 1, 1, 1, 1, 1, 1) + b"\x00"
                       + u64(1, 1, 1) + b"\x00\x00" + u64(1, 1, 1) + b"\x00"
                       + u64(1, 1, 1, 1, 1, 1, 1) + b"\x00\x00" + u64(1, 1, 1, 1, 1, 1, 1) + b"\x00")
DEFAULT_LAYER_FACTORY_BYTES = b"\x00\x00\x00" + b"\x20\x10\x01" + b"\x10\x20\x01" + b"\x10\x00\x01"
DEFAULT_FACTORY_BYTES = (DEFAULT_LAYER_FACTORY_BYTES * 9 + b"\x04\x07" * 16
                         + b"\x10\x00\x00\x06\x02\x01\x01\x01\x00" + bytes([0, 0, 10, 14, 12, 15, 28, 28, 28, 32]))
DEFAULT_DEBUG_BYTES = b"\x00\x00\x01\x00" + b"\x00\x00" + b"\x00\x00\x00\x00\x01\x01\x01" * 9 + b"\x00"
DVS_LAYER = lambda: record(  # noqa: E731
    "DvsLayerConfig", monitor_sensor_enable=True, monitor_enable=False,
    destinations=[record("DvsLayerDestination", layer=3, enable=True), record("DvsLayerDestination", layer=5)],
    mirror_diagonal=True, merge=False, on_channel=True, off_channel=False, origin=Vec2(1, 2), pooling=Vec2(2, 4),
    cut=Vec2(63, 31), mirror=Vec2Bool(False, True), pass_sensor_events=False)
DVS_LAYER_BYTES = b"\x01\x00" + b"\x03\x01\x05\x00" + b"\x01\x00\x01\x00" + b"\x01\x02\x02\x04\x3f\x1f\x00\x01\x00"
DVS_CORE = lambda: record("DvsCoreFactoryConfig", **{  # noqa: E731
    name: number + 1 for number, name in enumerate([
        "sensor_config_timing", "current_control_p3", "current_control_p4", "current_control_p5",
        "current_control_p6", "current_control_p7", "current_out1", "current_out2", "current_out3",
        "current_out4"])})

MEMBERS = [
    ("tarsk2_io_shape", "feature_count", 0, lambda: (258, b"\x02\x01")),
    ("tarsk2_io_shape", "size", 1, lambda: (Vec2(4, 5), b"\x04\x05")),
    ("tarsk2_cnn_layer_dimensions", "padding", 0, lambda: (Vec2(1, 2), b"\x01\x02")),
    ("tarsk2_cnn_layer_dimensions", "stride", 1, lambda: (Vec2(2, 2), b"\x02\x02")),
    ("tarsk2_cnn_layer_dimensions", "kernel_size", 2, lambda: (3, b"\x03")),
    ("tarsk2_cnn_layer_dimensions", "input_shape", 3, lambda: (shape(2, 4, 5), b"\x02\x00\x04\x05")),
    ("tarsk2_cnn_layer_dimensions", "output_shape", 4, lambda: (shape(258, 6, 7), b"\x02\x01\x06\x07")),
    ("tarsk2_cnn_layer_destination", "layer", 0, lambda: (3, b"\x03")),
    ("tarsk2_cnn_layer_destination", "enable", 1, lambda: (True, b"\x01")),
    ("tarsk2_cnn_layer_destination", "feature_shift", 2, lambda: (258, b"\x02\x01")),
    ("tarsk2_cnn_layer_destination", "pooling", 3, lambda: (2, b"\x02")),
    ("tarsk2_cnn_layer_config", "destinations", 0, lambda: (
        [record("CnnLayerDestination", layer=3, enable=True, feature_shift=258, pooling=2),
         record("CnnLayerDestination", layer=0, enable=False, feature_shift=0, pooling=1)],
        b"\x03\x01\x02\x01\x02" + b"\x00\x00\x00\x00\x01")),
    ("tarsk2_cnn_layer_config", "return_to_zero", 1, lambda: (True, b"\x01")),
    ("tarsk2_cnn_layer_config", "leak_enable", 2, lambda: (True, b"\x01")),
    ("tarsk2_cnn_layer_config", "threshold_high", 3, lambda: (-2, b"\xfe\xff")),
    ("tarsk2_cnn_layer_config", "threshold_low", 4, lambda: (300, b"\x2c\x01")),
    ("tarsk2_cnn_layer_config", "monitor_enable", 5, lambda: (True, b"\x01")),
    ("tarsk2_cnn_layer_config", "dimensions", 6, lambda: (DIMENSIONS(), DIMENSIONS_BYTES)),
    ("tarsk2_cnn_layer_config", "weights", 7, lambda: (
        filled("Array4Int8", (1, 1, 1, 2), [1, -1]), u64(1, 1, 1, 2, 2, 2, 2, 1, 2) + b"\x01\xff")),
    ("tarsk2_cnn_layer_config", "weights_kill_bit", 8, lambda: (
        filled("Array4Bool", (1, 1, 2, 1), [True, False]), u64(1, 1, 2, 1, 2, 2, 1, 1, 2) + b"\x01\x00")),
    ("tarsk2_cnn_layer_config", "biases", 9, lambda: (
        filled("Array1Int16", (3,), [1, -1, 256]), u64(3, 1, 3) + b"\x01\x00\xff\xff\x00\x01")),
    ("tarsk2_cnn_layer_config", "biases_kill_bit", 10, lambda: (
        filled("Array1Bool", (2,), [False, True]), u64(2, 1, 2) + b"\x00\x01")),
    ("tarsk2_cnn_layer_config", "neurons_initial_value", 11, lambda: (
        filled("Array3Int16", (2, 1, 1), [-2, 3]), u64(2, 1, 1, 1, 1, 1, 2) + b"\xfe\xff\x03\x00")),
    ("tarsk2_cnn_layer_config", "neurons_value_kill_bit", 12, lambda: (
        filled("Array3Bool", (1, 1, 1), [True]), u64(1, 1, 1, 1, 1, 1, 1) + b"\x01")),
    ("tarsk2_dvs_layer_destination", "layer", 0, lambda: (3, b"\x03")),
    ("tarsk2_dvs_layer_destination", "enable", 1, lambda: (True, b"\x01")),
    ("tarsk2_dvs_layer_config", "monitor_sensor_enable", 0, lambda: (True, b"\x01")),
    ("tarsk2_dvs_layer_config", "monitor_enable", 1, lambda: (True, b"\x01")),
    ("tarsk2_dvs_layer_config", "destinations", 2, lambda: (
        [record("DvsLayerDestination", layer=3, enable=True), record("DvsLayerDestination", layer=5)],
        b"\x03\x01\x05\x00")),
    ("tarsk2_dvs_layer_config", "mirror_diagonal", 3, lambda: (True, b"\x01")),
    ("tarsk2_dvs_layer_config", "merge", 4, lambda: (True, b"\x01")),
    ("tarsk2_dvs_layer_config", "on_channel", 5, lambda: (False, b"\x00")),
    ("tarsk2_dvs_layer_config", "off_channel", 6, lambda: (False, b"\x00")),
    ("tarsk2_dvs_layer_config", "origin", 7, lambda: (Vec2(1, 2), b"\x01\x02")),
    ("tarsk2_dvs_layer_config", "pooling", 8, lambda: (Vec2(2, 4), b"\x02\x04")),
    ("tarsk2_dvs_layer_config", "cut", 9, lambda: (Vec2(63, 31), b"\x3f\x1f")),
    ("tarsk2_dvs_layer_config", "mirror", 10, lambda: (Vec2Bool(True, False), b"\x01\x00")),
    ("tarsk2_dvs_layer_config", "pass_sensor_events", 11, lambda: (False, b"\x00")),
    ("tarsk2_readout_config", "threshold", 0, lambda: (0x1234, b"\x34\x12")),
    ("tarsk2_readout_config", "low_pass_filter_disable", 1, lambda: (True, b"\x01")),
    ("tarsk2_readout_config", "low_pass_filter_32_not_16", 2, lambda: (False, b"\x00")),
    ("tarsk2_readout_config", "input_address_interpretation", 3, lambda: (2, b"\x02")),
    ("tarsk2_readout_config", "bypass_enable", 4, lambda: (True, b"\x01")),
    ("tarsk2_readout_config", "p2s_input_selection", 5, lambda: (3, b"\x03")),
    ("tarsk2_neuron_config", "clock_delay", 0, lambda: (5, b"\x05")),
    ("tarsk2_neuron_config", "reset_delay", 1, lambda: (6, b"\x06")),
    ("tarsk2_timing_control_sram", "clock_pulse", 0, lambda: (1, b"\x01")),
    ("tarsk2_timing_control_sram", "clock_setup", 1, lambda: (2, b"\x02")),
    ("tarsk2_timing_control_sram", "macro_read", 2, lambda: (3, b"\x03")),
    ("tarsk2_cnn_layer_factory_config", "enable_kernel_skip_memory_cell", 0, lambda: (True, b"\x01")),
    ("tarsk2_cnn_layer_factory_config", "enable_leak_skip_memory_cell", 1, lambda: (True, b"\x01")),
    ("tarsk2_cnn_layer_factory_config", "enable_neuron_skip_memory_defect", 2, lambda: (True, b"\x01")),
    *[("tarsk2_cnn_layer_factory_config", name, 3 + number, lambda: (
        record("TimingControlSRAM", clock_pulse=1, clock_setup=2, macro_read=3), b"\x01\x02\x03"))
      for number, name in enumerate(["kernel", "leak", "neuron"])],
    *[("tarsk2_dvs_core_factory_config", name, number, lambda: (200, b"\xc8")) for number, name in enumerate([
        "sensor_config_timing", "current_control_p3", "current_control_p4", "current_control_p5",
        "current_control_p6", "current_control_p7", "current_out1", "current_out2", "current_out3",
        "current_out4"])],
    ("tarsk2_factory_config", "cnn_layers", 0, lambda: (
        [conf.CnnLayerFactoryConfig()] * 8 + [record("CnnLayerFactoryConfig", enable_leak_skip_memory_cell=True)],
        DEFAULT_LAYER_FACTORY_BYTES * 8 + b"\x00\x01" + DEFAULT_LAYER_FACTORY_BYTES[2:])),
    ("tarsk2_factory_config", "neurons", 1, lambda: (
        [record("NeuronConfig", clock_delay=1, reset_delay=2)] + [conf.NeuronConfig()] * 15,
        b"\x01\x02" + b"\x04\x07" * 15)),
    ("tarsk2_factory_config", "out_data_request_delay", 2, lambda: (17, b"\x11")),
    ("tarsk2_factory_config", "monitor_input_enable", 3, lambda: (True, b"\x01")),
    ("tarsk2_factory_config", "s2p_monitor_enable", 4, lambda: (True, b"\x01")),
    ("tarsk2_factory_config", "delay_handshake_to_decoder", 5, lambda: (7, b"\x07")),
    ("tarsk2_factory_config", "decoder_delay", 6, lambda: (3, b"\x03")),
    ("tarsk2_factory_config", "out_num_channels", 7, lambda: (2, b"\x02")),
    ("tarsk2_factory_config", "concat_enable", 8, lambda: (False, b"\x00")),
    ("tarsk2_factory_config", "io_pin_pull_down_enable", 9, lambda: (False, b"\x00")),
    ("tarsk2_factory_config", "io_test_pin_pull_down_enable", 10, lambda: (True, b"\x01")),
    # sensor_config_timing first, current_out4 last.
    ("tarsk2_factory_config", "dvs", 11, lambda: (DVS_CORE(), bytes(range(1, 11)))),
    ("tarsk2_dvs_debug_config", "scan_chain_enable", 0, lambda: (True, b"\x01")),
    ("tarsk2_dvs_debug_config", "test_enable", 1, lambda: (True, b"\x01")),
    ("tarsk2_dvs_debug_config", "sensor_enable_startup1", 2, lambda: (False, b"\x00")),
    ("tarsk2_dvs_debug_config", "sensor_enable_startup2", 3, lambda: (True, b"\x01")),
    ("tarsk2_ii_debug_config", "in_interface_scan_chain_enable", 0, lambda: (True, b"\x01")),
    ("tarsk2_ii_debug_config", "router_scan_chain_enable", 1, lambda: (True, b"\x01")),
    ("tarsk2_cnn_layer_debug_config", "kernel_scan_en", 0, lambda: (True, b"\x01")),
    ("tarsk2_cnn_layer_debug_config", "decoder_scan_en", 1, lambda: (True, b"\x01")),
    ("tarsk2_cnn_layer_debug_config", "leak_scan_en", 2, lambda: (True, b"\x01")),
    ("tarsk2_cnn_layer_debug_config", "neuron_scan_en", 3, lambda: (True, b"\x01")),
    ("tarsk2_cnn_layer_debug_config", "kernel_bist_read_timing", 4, lambda: (4, b"\x04")),
    ("tarsk2_cnn_layer_debug_config", "leak_bist_read_timing", 5, lambda: (5, b"\x05")),
    ("tarsk2_cnn_layer_debug_config", "neuron_bist_read_timing", 6, lambda: (6, b"\x06")),
    ("tarsk2_readout_debug_config", "readout_scan_en", 0, lambda: (True, b"\x01")),
    ("tarsk2_debug_config", "dvs", 0, lambda: (
        record("DvsDebugConfig", test_enable=True, sensor_enable_startup1=False), b"\x00\x01\x00\x00")),
    ("tarsk2_debug_config", "input_interface", 1, lambda: (
        record("IIDebugConfig", router_scan_chain_enable=True), b"\x00\x01")),
    ("tarsk2_debug_config", "cnn_layers_config", 2, lambda: (
        [record("CnnLayerDebugConfig", leak_bist_read_timing=9)] + [conf.CnnLayerDebugConfig()] * 8,
        b"\x00\x00\x00\x00\x01\x09\x01" + b"\x00\x00\x00\x00\x01\x01\x01" * 8)),
    ("tarsk2_debug_config", "readout", 3, lambda: (record("ReadoutDebugConfig", readout_scan_en=True), b"\x01")),
    ("tarsk2_configuration", "cnn_layers", 0, lambda: ([conf.CnnLayerConfig()] * 9, DEFAULT_LAYER_BYTES * 9)),
    ("tarsk2_configuration", "dvs_layer", 1, lambda: (DVS_LAYER(), DVS_LAYER_BYTES)),
    ("tarsk2_configuration", "readout", 2, lambda: (
        record("ReadoutConfig", threshold=0x1234, bypass_enable=True), b"\x34\x12\x00\x01\x00\x01\x00")),
    ("tarsk2_configuration", "factory_config", 3, lambda: (conf.FactoryConfig(), DEFAULT_FACTORY_BYTES)),
    ("tarsk2_configuration", "debug_config", 4, lambda: (conf.DebugConfig(), DEFAULT_DEBUG_BYTES)),
]


@pytest.mark.parametrize("element, name, index, make", MEMBERS,
                         ids=[f"{element}.{name}" for element, name, _, _ in MEMBERS])
def test_a_member_travels_by_its_index_with_the_bytes_of_its_value(wire, element, name, index, make):
    assert_member_travels(wire, element, name, index, *make())


def test_the_record_bytes_have_the_lengths_of_their_types():
    assert (len(DIMENSIONS_BYTES), len(DVS_LAYER_BYTES), len(DEFAULT_FACTORY_BYTES), len(DEFAULT_DEBUG_BYTES)) == \
        (13, 19, 159, 70)


RECORDS = {
    "IOShape": 2, "CnnLayerDimensions": 5, "CnnLayerDestination": 4, "CnnLayerConfig": 13, "DvsLayerDestination": 2,
    "DvsLayerConfig": 12, "ReadoutConfig": 6, "NeuronConfig": 2, "TimingControlSRAM": 3, "CnnLayerFactoryConfig": 6,
    "DvsCoreFactoryConfig": 10, "FactoryConfig": 12, "DvsDebugConfig": 4, "IIDebugConfig": 2,
    "CnnLayerDebugConfig": 7, "ReadoutDebugConfig": 1, "DebugConfig": 4, "TarskConfiguration": 5,
}
ELEMENTS = {
    "IOShape": "tarsk2_io_shape", "CnnLayerDimensions": "tarsk2_cnn_layer_dimensions",
    "CnnLayerDestination": "tarsk2_cnn_layer_destination", "CnnLayerConfig": "tarsk2_cnn_layer_config",
    "DvsLayerDestination": "tarsk2_dvs_layer_destination", "DvsLayerConfig": "tarsk2_dvs_layer_config",
    "ReadoutConfig": "tarsk2_readout_config", "NeuronConfig": "tarsk2_neuron_config",
    "TimingControlSRAM": "tarsk2_timing_control_sram", "CnnLayerFactoryConfig": "tarsk2_cnn_layer_factory_config",
    "DvsCoreFactoryConfig": "tarsk2_dvs_core_factory_config", "FactoryConfig": "tarsk2_factory_config",
    "DvsDebugConfig": "tarsk2_dvs_debug_config", "IIDebugConfig": "tarsk2_ii_debug_config",
    "CnnLayerDebugConfig": "tarsk2_cnn_layer_debug_config", "ReadoutDebugConfig": "tarsk2_readout_debug_config",
    "DebugConfig": "tarsk2_debug_config", "TarskConfiguration": "tarsk2_configuration",
}


@pytest.mark.parametrize("record_name, count", RECORDS.items())
def test_each_record_has_its_proxy_class_with_the_local_class_properties(wire, record_name, count):
    proxy = getattr(wire.store, ELEMENTS[record_name])
    cls = type(proxy)
    assert cls.__name__ == f"__Remote__tarsk2::configuration::{record_name}__"
    assert cls.__ruvex_proxy_object__ is True
    names = [name for name, value in vars(cls).items() if isinstance(value, property)]
    assert len(names) == count
    assert names == [name for name, value in vars(getattr(conf, record_name)).items() if isinstance(value, property)]
    indices = sorted(index for element, _, index, _ in MEMBERS if element == ELEMENTS[record_name])
    assert sorted(set(indices)) == list(range(count)), "the table reaches every member"


def test_the_layer_geometry_methods_answer_from_the_stored_record(wire):
    proxy = wire.store.tarsk2_cnn_layer_dimensions
    wire.write(proxy, "input_shape", shape(2, 1, 1))
    wire.write(proxy, "output_shape", shape(8, 16, 12))
    wire.write(proxy, "kernel_size", 3)
    assert wire.call(proxy, "get_weights_array_dimensions") == ([8, 2, 3, 3], 0, b"", u64(8, 2, 3, 3))
    assert wire.call(proxy, "get_biases_array_dimensions") == ([8], 1, b"", u64(8))
    assert wire.call(proxy, "get_neuron_states_array_dimensions") == ([8, 16, 12], 2, b"", u64(8, 16, 12))


def test_a_value_read_is_a_copy_until_it_is_written_back(wire):
    proxy = wire.store.tarsk2_configuration
    factory = proxy.factory_config
    factory.decoder_delay = 9
    assert proxy.factory_config.decoder_delay == 2
    index, payload = wire.write(proxy, "factory_config", factory)
    assert (index, len(payload), payload[144]) == (3, 159, 9)
    assert proxy.factory_config.decoder_delay == 9
    assert not hasattr(type(wire.store.tarsk2_dvs_debug_config), "sensorEnableStartup1")


@pytest.mark.parametrize("element, name, make", [
    ("tarsk2_cnn_layer_config", "destinations", lambda: [conf.CnnLayerDestination()]),
    ("tarsk2_configuration", "cnn_layers", lambda: [conf.CnnLayerConfig()] * 8),
    ("tarsk2_cnn_layer_config", "weights", lambda: [[[[1]]]]),
    ("tarsk2_cnn_layer_destination", "layer", lambda: 256),
    ("tarsk2_cnn_layer_config", "threshold_high", lambda: 40000),
    ("tarsk2_dvs_layer_config", "origin", lambda: Vec2Bool()),
], ids=lambda case: case if isinstance(case, str) else "")
def test_a_value_that_does_not_convert_is_refused_before_anything_is_sent(wire, element, name, make):
    assert_refused_unsent(wire, element, name, make())
