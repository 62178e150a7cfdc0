"""The local Python classes of the tarsk2 configuration: defaults and JSON
text, views into the owner, type errors, dictionary filling with rollback,
tensor members and JSON loading."""

import json

import pytest

import talvo

import config_tables
from config_tables import BOOL, I16, SCALARS, U8, U16, failure_line, tensor, vec

conf = talvo.tarsk2.configuration
NS = "tarsk2::configuration::"


def timing(pulse, setup, read):
    return {"clock_pulse": pulse, "clock_setup": setup, "macro_read": read}


# Per class, in reflection order: (Python property, JSON key, kind, default).
# A kind is a scalar, a vector class name, a configuration class name,
# ("array", class, count) or ("tensor", type text).
CLASSES = {
    "IOShape": [("feature_count", "feature_count", U16, 1), ("size", "size", "Vec2_unsigned_char", vec(1, 1))],
    "CnnLayerDimensions": [
        ("padding", "padding", "Vec2_unsigned_char", vec(0, 0)), ("stride", "stride", "Vec2_unsigned_char", vec(1, 1)),
        ("kernel_size", "kernel_size", U8, 1), ("input_shape", "input_shape", "IOShape", None),
        ("output_shape", "output_shape", "IOShape", None)],
    "CnnLayerDestination": [("layer", "layer", U8, 0), ("enable", "enable", BOOL, False),
                            ("feature_shift", "feature_shift", U16, 0), ("pooling", "pooling", U8, 1)],
    "CnnLayerConfig": [
        ("destinations", "destinations", ("array", "CnnLayerDestination", 2), None),
        ("return_to_zero", "return_to_zero", BOOL, False), ("leak_enable", "leak_enable", BOOL, False),
        ("threshold_high", "threshold_high", I16, 0), ("threshold_low", "threshold_low", I16, 0),
        ("monitor_enable", "monitor_enable", BOOL, False), ("dimensions", "dimensions", "CnnLayerDimensions", None),
        ("weights", "weights", ("tensor", "util::tensor::Array4Int8"), tensor(4, 0)),
        ("weights_kill_bit", "weights_kill_bit", ("tensor", "util::tensor::Array4Bool"), tensor(4, False)),
        ("biases", "biases", ("tensor", "util::tensor::Array1Int16"), tensor(1, 0)),
        ("biases_kill_bit", "biases_kill_bit", ("tensor", "util::tensor::Array1Bool"), tensor(1, False)),
        ("neurons_initial_value", "neurons_initial_value", ("tensor", "util::tensor::Array3Int16"), tensor(3, 0)),
        ("neurons_value_kill_bit", "neurons_value_kill_bit", ("tensor", "util::tensor::Array3Bool"),
         tensor(3, False))],
    "DvsLayerDestination": [("layer", "layer", U8, 0), ("enable", "enable", BOOL, False)],
    "DvsLayerConfig": [
        ("monitor_sensor_enable", "monitor_sensor_enable", BOOL, False), ("monitor_enable", "monitor_enable", BOOL, False),
        ("destinations", "destinations", ("array", "DvsLayerDestination", 2), None),
        ("mirror_diagonal", "mirror_diagonal", BOOL, False), ("merge", "merge", BOOL, False),
        ("on_channel", "on_channel", BOOL, True), ("off_channel", "off_channel", BOOL, True),
        ("origin", "origin", "Vec2_unsigned_char", vec(0, 0)), ("pooling", "pooling", "Vec2_unsigned_char", vec(1, 1)),
        ("cut", "cut", "Vec2_unsigned_char", vec(127, 127)), ("mirror", "mirror", "Vec2_bool", vec(False, False)),
        ("pass_sensor_events", "pass_sensor_events", BOOL, True)],
    "ReadoutConfig": [
        ("threshold", "threshold", U16, 0), ("low_pass_filter_disable", "low_pass_filter_disable", BOOL, False),
        ("low_pass_filter_32_not_16", "low_pass_filter_32_not_16", BOOL, True),
        ("input_address_interpretation", "input_address_interpretation", U8, 0),
        ("bypass_enable", "bypass_enable", BOOL, False), ("p2s_input_selection", "p2s_input_selection", U8, 0)],
    "FactoryConfig": [
        ("cnn_layers", "cnn_layers", ("array", "CnnLayerFactoryConfig", 9), None),
        ("neurons", "neurons", ("array", "NeuronConfig", 16), None),
        ("out_data_request_delay", "out_data_request_delay", U8, 16),
        ("monitor_input_enable", "monitor_input_enable", BOOL, False),
        ("s2p_monitor_enable", "s2p_monitor_enable", BOOL, False),
        ("delay_handshake_to_decoder", "delay_handshake_to_decoder", U8, 6), ("decoder_delay", "decoder_delay", U8, 2),
        ("out_num_channels", "out_num_channels", U8, 1), ("concat_enable", "concat_enable", BOOL, True),
        ("io_pin_pull_down_enable", "io_pin_pull_down_enable", BOOL, True),
        ("io_test_pin_pull_down_enable", "io_test_pin_pull_down_enable", BOOL, False),
        ("dvs", "dvs", "DvsCoreFactoryConfig", None)],
    "CnnLayerFactoryConfig": [
        ("enable_kernel_skip_memory_cell", "enable_kernel_skip_memory_cell", BOOL, False),
        ("enable_leak_skip_memory_cell", "enable_leak_skip_memory_cell", BOOL, False),
        ("enable_neuron_skip_memory_defect", "enable_neuron_skip_memory_defect", BOOL, False),
        ("kernel", "kernel", "TimingControlSRAM", timing(32, 16, 1)),
        ("leak", "leak", "TimingControlSRAM", timing(16, 32, 1)),
        ("neuron", "neuron", "TimingControlSRAM", timing(16, 0, 1))],
    "TimingControlSRAM": [("clock_pulse", "clock_pulse", U8, 0), ("clock_setup", "clock_setup", U8, 0),
                          ("macro_read", "macro_read", U8, 0)],
    "NeuronConfig": [("clock_delay", "clock_delay", U8, 4), ("reset_delay", "reset_delay", U8, 7)],
    "DvsCoreFactoryConfig": [
        (name, name, U8, default) for name, default in (
            ("sensor_config_timing", 0), ("current_control_p3", 0), ("current_control_p4", 10),
            ("current_control_p5", 14), ("current_control_p6", 12), ("current_control_p7", 15),
            ("current_out1", 28), ("current_out2", 28), ("current_out3", 28), ("current_out4", 32))],
    "DebugConfig": [
        ("dvs", "dvs", "DvsDebugConfig", None), ("input_interface", "input_interface", "IIDebugConfig", None),
        ("cnn_layers_config", "cnn_layers_config", ("array", "CnnLayerDebugConfig", 9), None),
        ("readout", "readout", "ReadoutDebugConfig", None)],
    "DvsDebugConfig": [
        ("scan_chain_enable", "scan_chain_enable", BOOL, False), ("test_enable", "test_enable", BOOL, False),
        ("sensor_enable_startup1", "sensorEnableStartup1", BOOL, True),
        ("sensor_enable_startup2", "sensorEnableStartup2", BOOL, False)],
    "IIDebugConfig": [("in_interface_scan_chain_enable", "in_interface_scan_chain_enable", BOOL, False),
                      ("router_scan_chain_enable", "router_scan_chain_enable", BOOL, False)],
    "CnnLayerDebugConfig": [
        ("kernel_scan_en", "kernel_scan_en", BOOL, False), ("decoder_scan_en", "decoder_scan_en", BOOL, False),
        ("leak_scan_en", "leak_scan_en", BOOL, False), ("neuron_scan_en", "neuron_scan_en", BOOL, False),
        ("kernel_bist_read_timing", "kernel_bist_read_timing", U8, 1),
        ("leak_bist_read_timing", "leak_bist_read_timing", U8, 1),
        ("neuron_bist_read_timing", "neuron_bist_read_timing", U8, 1)],
    "ReadoutDebugConfig": [("readout_scan_en", "readout_scan_en", BOOL, False)],
    "TarskConfiguration": [
        ("cnn_layers", "cnn_layers", ("array", "CnnLayerConfig", 9), None),
        ("dvs_layer", "dvs_layer", "DvsLayerConfig", None), ("readout", "readout", "ReadoutConfig", None),
        ("factory_config", "factory_config", "FactoryConfig", None),
        ("debug_config", "debug_config", "DebugConfig", None)],
}
MEMBERS = [(name, prop, kind) for name, members in CLASSES.items() for prop, _, kind, _ in members]


def default_state(name):
    return config_tables.default_state(CLASSES, name)


def cast_error(value, kind):
    return config_tables.cast_error(value, kind, NS)


def test_the_configuration_module_holds_the_eighteen_classes_and_no_filter():
    assert len(CLASSES) == 18
    for name in CLASSES:
        assert getattr(conf, name).__name__ == name
    for name in ("DvsFilterConfig", "DvsFilterDebugConfig", "DvsFilterFactoryConfig"):
        assert not hasattr(conf, name)


@pytest.mark.parametrize("name", CLASSES)
def test_a_new_object_writes_its_defaults_as_json_text_in_reflection_order(name):
    obj = getattr(conf, name)()
    assert [p for p, value in vars(type(obj)).items() if isinstance(value, property)] == \
        [prop for prop, _, _, _ in CLASSES[name]]
    assert obj.to_json() == json.dumps({"value0": default_state(name)}, indent=4)
    copy = getattr(conf, name)()
    copy.from_json(obj.to_json())
    assert copy.to_json() == obj.to_json()


def test_the_readout_text_is_written_line_by_line():
    assert conf.ReadoutDebugConfig().to_json() == '{\n    "value0": {\n        "readout_scan_en": false\n    }\n}'


SCALAR_MEMBERS = [case for case in MEMBERS if case[2] in SCALARS and case[2] is not BOOL]


@pytest.mark.parametrize("name, prop, kind", SCALAR_MEMBERS)
def test_an_integer_member_keeps_its_range_and_names_it_when_refusing(name, prop, kind):
    obj = getattr(conf, name)()
    _, low, high = kind
    for value in (low, high):
        setattr(obj, prop, value)
        assert getattr(obj, prop) == value
    for value in (high + 1, low - 1, "1", 2.5):
        with pytest.raises(TypeError) as error:
            setattr(obj, prop, value)
        assert str(error.value) == cast_error(value, kind)
        assert getattr(obj, prop) == high


@pytest.mark.parametrize("name, prop", [(name, prop) for name, prop, kind in MEMBERS if kind is BOOL])
def test_a_bool_member_refuses_text(name, prop):
    obj = getattr(conf, name)()
    setattr(obj, prop, 1)
    assert getattr(obj, prop) is True
    with pytest.raises(TypeError) as error:
        setattr(obj, prop, "a")
    assert str(error.value) == cast_error("a", BOOL)
    assert getattr(obj, prop) is True


@pytest.mark.parametrize("name, prop, kind", [case for case in MEMBERS if isinstance(case[2], str) and case[2] in CLASSES])
def test_a_record_member_is_a_view_and_names_its_type_when_refusing(name, prop, kind):
    owner = getattr(conf, name)()
    view = getattr(owner, prop)
    assert type(view) is getattr(conf, kind)
    inner, _, inner_kind, _ = next(m for m in CLASSES[kind] if m[2] in SCALARS or m[2] in CLASSES)
    before = owner.to_json()
    for value in (5, "a", talvo.Vec2_bool()):
        with pytest.raises(TypeError) as error:
            setattr(owner, prop, value)
        assert str(error.value) == cast_error(value, kind)
    assert owner.to_json() == before
    if inner_kind in SCALARS:
        setattr(view, inner, 1)
        assert getattr(getattr(owner, prop), inner) == 1, "a view edits its owner"
        del owner
        assert getattr(view, inner) == 1, "a view keeps its owner alive"


@pytest.mark.parametrize("name, prop, kind", [case for case in MEMBERS if isinstance(case[2], tuple)
                                              and case[2][0] == "array"])
def test_an_array_member_edits_its_owner_through_its_items_and_takes_exactly_its_count(name, prop, kind):
    _, element, count = kind
    owner = getattr(conf, name)()
    items = getattr(owner, prop)
    assert len(items) == count and all(type(item) is getattr(conf, element) for item in items)
    inner, _, inner_kind, _ = next(m for m in CLASSES[element] if m[2] in SCALARS)
    changed = True if inner_kind is BOOL else 3
    getattr(owner, prop)[count - 1].__setattr__(inner, changed)
    assert getattr(getattr(owner, prop)[count - 1], inner) == changed
    assert getattr(getattr(owner, prop)[0], inner) != changed
    before = owner.to_json()
    for value in ([getattr(conf, element)()] * (count - 1), [getattr(conf, element)()] * (count + 1), 5, {}):
        with pytest.raises(TypeError) as error:
            setattr(owner, prop, value)
        assert str(error.value) == cast_error(value, kind)
    assert owner.to_json() == before


def test_assigned_records_are_copied_in():
    root = conf.TarskConfiguration()
    layer = conf.CnnLayerConfig()
    layer.threshold_low = -5
    root.cnn_layers = [layer] * 9
    layer.threshold_low = 0
    assert [item.threshold_low for item in root.cnn_layers] == [-5] * 9
    readout = conf.ReadoutConfig()
    readout.threshold = 7
    root.readout = readout
    readout.threshold = 8
    assert root.readout.threshold == 7


def test_the_layer_geometry_methods_follow_the_shapes():
    dimensions = conf.CnnLayerDimensions()
    dimensions.input_shape.feature_count = 2
    dimensions.output_shape.feature_count = 8
    dimensions.output_shape.size = {"x": 16, "y": 12}
    dimensions.kernel_size = 3
    assert dimensions.get_weights_array_dimensions() == [8, 2, 3, 3]
    assert dimensions.get_neuron_states_array_dimensions() == [8, 16, 12]
    assert dimensions.get_biases_array_dimensions() == [8]
    layer = conf.TarskConfiguration().cnn_layers[0]
    layer.dimensions.kernel_size = 3
    assert layer.dimensions.kernel_size == 3


def test_tensor_members_read_as_nested_lists_and_refuse_ragged_ones():
    layer = conf.CnnLayerConfig()
    assert (layer.weights, layer.biases, layer.neurons_value_kill_bit) == ([[[[0]]]], [0], [[[False]]])
    layer.weights = [[[[1, -2]]], [[[3, 4]]]]
    assert layer.weights == [[[[1, -2]]], [[[3, 4]]]]
    with pytest.raises(ValueError) as error:
        layer.neurons_initial_value = [[[1, 2]], [[3]]]
    assert str(error.value) == "Input vector dimensions are not consistent."
    with pytest.raises(TypeError) as error:
        layer.biases = [32768]
    assert str(error.value) == "<class 'list'> could not be casted to expected type (util::tensor::Array1Int16)"
    assert layer.neurons_initial_value == [[[0]]] and layer.biases == [0]


def test_a_dictionary_fills_only_the_keys_it_names_by_python_name():
    root = conf.TarskConfiguration()
    root.dvs_layer = {"merge": True, "origin": {"x": 3}, "no_such_member": 1}
    assert root.dvs_layer.merge is True and str(root.dvs_layer.origin) == "(3,0)"
    assert root.dvs_layer.on_channel is True
    root.debug_config = {"dvs": {"sensor_enable_startup2": True, "sensorEnableStartup1": False}}
    assert (root.debug_config.dvs.sensor_enable_startup2, root.debug_config.dvs.sensor_enable_startup1) == (True, True)
    root.factory_config = {"dvs": {"current_out1": 1}, "neurons": [conf.NeuronConfig()] * 16}
    assert root.factory_config.dvs.current_out1 == 1


ROLLBACKS = [
    ("factory_config", {"out_num_channels": 3, "dvs": {"current_out1": "a"}}, ValueError,
     [("current_out1", "unsigned char"), ("dvs", NS + "DvsCoreFactoryConfig")]),
    ("readout", {"threshold": 300, "p2s_input_selection": 256}, TypeError, [("p2s_input_selection", "unsigned char")]),
    ("dvs_layer", {"merge": True, "mirror": {"x": True, "y": "no"}}, ValueError,
     [("y", "bool"), ("mirror", "Vec2_bool")]),
    ("dvs_layer", {"merge": True, "destinations": 5}, TypeError,
     [("destinations", f"std::array<{NS}DvsLayerDestination, 2>")]),
    ("debug_config", {"readout": {"readout_scan_en": True}, "dvs": {"test_enable": True, "sensor_enable_startup1": "a"}},
     ValueError, [("sensorEnableStartup1", "bool"), ("dvs", NS + "DvsDebugConfig")]),
    ("debug_config", {"readout": {"readout_scan_en": True}, "cnn_layers_config": 1}, TypeError,
     [("cnn_layers_config", f"std::array<{NS}CnnLayerDebugConfig, 9>")]),
]


@pytest.mark.parametrize("prop, dictionary, exception, lines", ROLLBACKS)
def test_a_failed_dictionary_prints_a_line_per_level_and_rolls_back(capsys, prop, dictionary, exception, lines):
    root = conf.TarskConfiguration()
    before = root.to_json()
    with pytest.raises(exception):
        setattr(root, prop, dictionary)
    assert capsys.readouterr().out == "".join(failure_line(key, type_name) for key, type_name in lines)
    assert root.to_json() == before


def test_json_loads_keys_in_any_order_and_arrays_by_position():
    state = default_state("DvsLayerConfig")
    state["merge"] = True
    state["destinations"] = [{"enable": True, "layer": 4}, {"layer": 2, "enable": False}]
    state["extra"] = 1
    text = json.dumps({"another_root": dict(reversed(list(state.items())))})
    layer = conf.DvsLayerConfig()
    layer.from_json(text)
    assert layer.merge is True
    assert [(d.layer, d.enable) for d in layer.destinations] == [(4, True), (2, False)]


@pytest.mark.parametrize("name, text, missing", [
    ("DvsDebugConfig", json.dumps({"value0": {"scan_chain_enable": True, "test_enable": False,
                                              "sensor_enable_startup1": True, "sensor_enable_startup2": False}}),
     "sensorEnableStartup1"),
    ("TarskConfiguration", talvo.tarsk2b.configuration.TarskConfiguration().to_json(), "cnn_layers"),
])
def test_json_without_a_key_fails_naming_it(name, text, missing):
    obj = getattr(conf, name)()
    with pytest.raises(RuntimeError) as error:
        obj.from_json(text)
    assert str(error.value) == f"JSON Parsing failed - provided NVP ({missing}) not found"


def test_json_without_a_later_member_loads_nothing():
    state = default_state("TarskConfiguration")
    state["readout"]["threshold"] = 9
    del state["debug_config"]
    root = conf.TarskConfiguration()
    with pytest.raises(RuntimeError) as error:
        root.from_json(json.dumps({"value0": state}))
    assert str(error.value) == "JSON Parsing failed - provided NVP (debug_config) not found"
    assert root.to_json() == conf.TarskConfiguration().to_json(), "a load is all or nothing"


def test_json_refuses_a_number_its_member_cannot_hold():
    text = conf.TimingControlSRAM().to_json().replace('"clock_setup": 0', '"clock_setup": 300')
    sram = conf.TimingControlSRAM()
    sram.clock_setup = 5
    with pytest.raises(RuntimeError, match="clock_setup"):
        sram.from_json(text)
    assert sram.clock_setup == 5
