"""The Python classes of the tarsk2b configuration: properties, views, nested
lists, dictionary filling with rollback and the JSON state."""

import json

import pytest

import talvo

import config_tables
from config_tables import BOOL, I16, SCALARS, U8, U16, failure_line, tensor, vec

conf = talvo.tarsk2b.configuration
NS = "tarsk2b::configuration::"


# Per class, in reflection order: (Python property, JSON key, kind, default).
# A kind is a scalar type, "Vec2_unsigned_char", "Vec2_bool", the name of a
# configuration class, ("array", class, count) or ("tensor", type text, depth).
CLASSES = {
    "CnnLayerDestination": [
        ("layer", "layer", U8, 0), ("enable", "enable", BOOL, False),
        ("feature_shift", "featureShift", U16, 0), ("pooling", "pooling", U8, 1)],
    "IOShape": [("feature_count", "featureCount", U16, 1), ("size", "size", "Vec2_unsigned_char", vec(1, 1))],
    "CnnLayerDimensions": [
        ("padding", "padding", "Vec2_unsigned_char", vec(0, 0)),
        ("stride", "stride", "Vec2_unsigned_char", vec(1, 1)),
        ("kernel_size", "kernelSize", U8, 1),
        ("input_shape", "inputShape", "IOShape", None), ("output_shape", "outputShape", "IOShape", None)],
    "CnnLayerConfig": [
        ("destinations", "destinations", ("array", "CnnLayerDestination", 2), None),
        ("return_to_zero", "returnToZero", BOOL, False), ("leak_enable", "leakEnable", BOOL, False),
        ("threshold_high", "thresholdHigh", I16, 0), ("threshold_low", "thresholdLow", I16, 0),
        ("monitor_enable", "monitorEnable", BOOL, False),
        ("dimensions", "dimensions", "CnnLayerDimensions", None),
        ("weights", "weights", ("tensor", "util::tensor::Array4Int8", 4), tensor(4, 0)),
        ("weights_kill_bit", "weightsKillBit", ("tensor", "util::tensor::Array4Bool", 4), tensor(4, False)),
        ("biases", "biases", ("tensor", "util::tensor::Array1Int16", 1), tensor(1, 0)),
        ("biases_kill_bit", "biasesKillBit", ("tensor", "util::tensor::Array1Bool", 1), tensor(1, False)),
        ("neurons_initial_value", "neuronsInitialValue", ("tensor", "util::tensor::Array3Int16", 3), tensor(3, 0)),
        ("neurons_value_kill_bit", "neuronsValueKillBit", ("tensor", "util::tensor::Array3Bool", 3),
         tensor(3, False))],
    "DvsLayerDestination": [("layer", "layer", U8, 0), ("enable", "enable", BOOL, False)],
    "DvsLayerConfig": [
        ("monitor_sensor_enable", "monitorSensorEnable", BOOL, False),
        ("monitor_enable", "monitorEnable", BOOL, False),
        ("destinations", "destinations", ("array", "DvsLayerDestination", 2), None),
        ("mirror_diagonal", "mirrorDiagonal", BOOL, False), ("merge", "merge", BOOL, False),
        ("on_channel", "onChannel", BOOL, True), ("off_channel", "offChannel", BOOL, True),
        ("origin", "origin", "Vec2_unsigned_char", vec(0, 0)),
        ("pooling", "pooling", "Vec2_unsigned_char", vec(1, 1)),
        ("cut", "cut", "Vec2_unsigned_char", vec(127, 127)),
        ("mirror", "mirror", "Vec2_bool", vec(False, False)),
        ("pass_sensor_events", "passSensorEvents", BOOL, True)],
    "DvsFilterConfig": [
        ("filter_bypass", "filterBypass", BOOL, True), ("threashold", "threashold", U16, 5),
        ("filter_size", "filterSize", "Vec2_unsigned_char", vec(1, 1))],
    "ReadoutConfig": [
        ("threshold", "threshold", U16, 0), ("low_pass_filter_disable", "lowPassFilterDisable", BOOL, False),
        ("low_pass_filter32_not16", "lowPassFilter32Not16", BOOL, True),
        ("input_address_interpretation", "inputAddressInterpretation", U8, 0),
        ("bypass_enable", "bypassEnable", BOOL, False), ("p2s_input_selection", "p2sInputSelection", U8, 0)],
    "TimingControlSRAM": [
        ("clock_pulse", "clockPulse", U8, 0), ("clock_setup", "clockSetup", U8, 0),
        ("macro_read", "macroRead", U8, 0)],
    "NeuronConfig": [("clock_delay", "clockDelay", U8, 4), ("reset_delay", "resetDelay", U8, 7)],
    "CnnLayerFactoryConfig": [
        ("enable_kernel_skip_memory_cell", "enableKernelSkipMemoryCell", BOOL, False),
        ("enable_leak_skip_memory_cell", "enableLeakSkipMemoryCell", BOOL, False),
        ("enable_neuron_skip_memory_defect", "enableNeuronSkipMemoryDefect", BOOL, False),
        ("kernel", "kernel", "TimingControlSRAM", {"clockPulse": 32, "clockSetup": 16, "macroRead": 1}),
        ("leak", "leak", "TimingControlSRAM", {"clockPulse": 16, "clockSetup": 32, "macroRead": 1}),
        ("neuron", "neuron", "TimingControlSRAM", {"clockPulse": 16, "clockSetup": 0, "macroRead": 1})],
    "DvsCoreFactoryConfig": [
        ("sensor_config_timing", "sensorConfigTiming", U8, 0), ("current_control_p3", "currentControlP3", U8, 3),
        ("current_control_p4", "currentControlP4", U8, 8), ("current_control_p5", "currentControlP5", U8, 11),
        ("current_control_p6", "currentControlP6", U8, 2), ("current_control_p7", "currentControlP7", U8, 2),
        ("current_out1", "currentOut1", U8, 0), ("current_out2", "currentOut2", U8, 60),
        ("current_out3", "currentOut3", U8, 60), ("current_out4", "currentOut4", U8, 60)],
    "DvsFilterFactoryConfig": [
        ("clk_pulse_timing", "clkPulseTiming", U8, 16), ("read_data_ready_timing", "readDataReadyTiming", U8, 1),
        ("clk_setup_timing", "clkSetupTiming", U8, 16), ("filter_clk_enable", "filterClkEnable", BOOL, False)],
    "FactoryConfig": [
        ("cnn_layers", "cnnLayers", ("array", "CnnLayerFactoryConfig", 9), None),
        ("neurons", "neurons", ("array", "NeuronConfig", 16), None),
        ("out_data_request_delay", "outDataRequestDelay", U8, 16),
        ("monitor_input_enable", "monitorInputEnable", BOOL, False),
        ("s2p_monitor_enable", "s2pMonitorEnable", BOOL, False),
        ("delay_handshake_to_decoder", "delayHandshakeToDecoder", U8, 6),
        ("decoder_delay", "decoderDelay", U8, 2), ("out_num_channels", "outNumChannels", U8, 1),
        ("concat_enable", "concatEnable", BOOL, True), ("io_pin_pull_down_enable", "ioPinPullDownEnable", BOOL, True),
        ("io_test_pin_pull_down_enable", "ioTestPinPullDownEnable", BOOL, False),
        ("dvs", "dvs", "DvsCoreFactoryConfig", None), ("filter", "filter", "DvsFilterFactoryConfig", None)],
    "DvsDebugConfig": [
        ("scan_chain_enable", "scanChainEnable", BOOL, False), ("test_enable", "testEnable", BOOL, False),
        ("sensor_enable_startup1", "sensorEnableStartup1", BOOL, True),
        ("sensor_enable_startup2", "sensorEnableStartup2", BOOL, False),
        ("sensor_pulse", "sensorPulse", BOOL, True), ("sensor_sel_pulse", "sensorSelPulse", BOOL, False),
        ("dig_sensor_test", "digSensorTest", U8, 0)],
    "IIDebugConfig": [
        ("in_interface_scan_chain_enable", "inInterfaceScanChainEnable", BOOL, False),
        ("router_scan_chain_enable", "routerScanChainEnable", BOOL, False)],
    "CnnLayerDebugConfig": [
        ("kernel_scan_en", "kernelScanEn", BOOL, False), ("decoder_scan_en", "decoderScanEn", BOOL, False),
        ("leak_scan_en", "leakScanEn", BOOL, False), ("neuron_scan_en", "neuronScanEn", BOOL, False),
        ("kernel_bist_read_timing", "kernelBistReadTiming", U8, 1),
        ("leak_bist_read_timing", "leakBistReadTiming", U8, 1),
        ("neuron_bist_read_timing", "neuronBistReadTiming", U8, 1)],
    "ReadoutDebugConfig": [("readout_scan_en", "readoutScanEn", BOOL, False)],
    "DvsFilterDebugConfig": [("monitor_enable", "monitorEnable", BOOL, False), ("monitor_tag", "monitorTag", U8, 10)],
    "DebugConfig": [
        ("dvs", "dvs", "DvsDebugConfig", None), ("input_interface", "inputInterface", "IIDebugConfig", None),
        ("cnn_layers_config", "cnnLayersConfig", ("array", "CnnLayerDebugConfig", 9), None),
        ("readout", "readout", "ReadoutDebugConfig", None)],
    "TarskConfiguration": [
        ("cnn_layers", "cnnLayers", ("array", "CnnLayerConfig", 9), None),
        ("dvs_layer", "dvsLayer", "DvsLayerConfig", None), ("dvs_filter", "dvsFilter", "DvsFilterConfig", None),
        ("readout", "readout", "ReadoutConfig", None), ("factory_config", "factoryConfig", "FactoryConfig", None),
        ("debug_config", "debugConfig", "DebugConfig", None)],
}

MEMBERS = [(name, prop, kind) for name, members in CLASSES.items() for prop, _, kind, _ in members]


def default_state(name):
    return config_tables.default_state(CLASSES, name)


def cast_error(value, kind):
    return config_tables.cast_error(value, kind, NS)


def test_the_configuration_module_holds_every_class():
    assert len(CLASSES) == 21
    for name in CLASSES:
        assert getattr(conf, name).__name__ == name
    for name in ("Array4Int8", "Array4Bool", "Array1Int16", "Array1Bool", "Array3Int16", "Array3Bool"):
        assert hasattr(talvo.util.tensor, name)
    assert talvo.Vec2_unsigned_char and talvo.Vec2_bool


@pytest.mark.parametrize("name", CLASSES)
def test_new_object_holds_the_defaults_in_reflection_order(name):
    cls = getattr(conf, name)
    obj = cls()
    assert obj.to_json() == json.dumps({"value0": default_state(name)}, indent=4)
    for prop, _, kind, default in CLASSES[name]:
        if kind in SCALARS:
            assert getattr(obj, prop) == default and type(getattr(obj, prop)) is (bool if kind is BOOL else int)
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        cls(1)


DEFAULT_ROOT_TEXT_HEAD = '''{
    "value0": {
        "cnnLayers": {
            "value0": {
                "destinations": {
                    "value0": {
                        "layer": 0,
                        "enable": false,
                        "featureShift": 0,
                        "pooling": 1
                    },
                    "value1": {
                        "layer": 0,
                        "enable": false,
                        "featureShift": 0,
                        "pooling": 1
                    }
                },
                "returnToZero": false,
                "leakEnable": false,
                "thresholdHigh": 0,
                "thresholdLow": 0,
                "monitorEnable": false,
                "dimensions": {
                    "padding": {
                        "x": 0,
                        "y": 0
                    },
                    "stride": {
                        "x": 1,
                        "y": 1
                    },
                    "kernelSize": 1,
                    "inputShape": {
                        "featureCount": 1,
                        "size": {
                            "x": 1,
                            "y": 1
                        }
                    },
                    "outputShape": {
                        "featureCount": 1,
                        "size": {
                            "x": 1,
                            "y": 1
                        }
                    }
                },
                "weights": {
                    "dimensions": {
                        "value0": 1,
                        "value1": 1,
                        "value2": 1,
                        "value3": 1
                    },
                    "offsets": {
                        "value0": 1,
                        "value1": 1,
                        "value2": 1,
                        "value3": 1
                    },
                    "values": [
                        0
                    ]
                },
                "weightsKillBit": {'''

DEFAULT_ROOT_TEXT_TAIL = '''        "debugConfig": {
            "dvs": {
                "scanChainEnable": false,
                "testEnable": false,
                "sensorEnableStartup1": true,
                "sensorEnableStartup2": false,
                "sensorPulse": true,
                "sensorSelPulse": false,
                "digSensorTest": 0
            },
            "inputInterface": {
                "inInterfaceScanChainEnable": false,
                "routerScanChainEnable": false
            },
            "cnnLayersConfig": {
                "value0": {
                    "kernelScanEn": false,
                    "decoderScanEn": false,
                    "leakScanEn": false,
                    "neuronScanEn": false,
                    "kernelBistReadTiming": 1,
                    "leakBistReadTiming": 1,
                    "neuronBistReadTiming": 1
                },'''


def test_default_root_json_text():
    text = conf.TarskConfiguration().to_json()
    assert text.startswith(DEFAULT_ROOT_TEXT_HEAD)
    assert DEFAULT_ROOT_TEXT_TAIL in text
    assert text.endswith('''            "readout": {
                "readoutScanEn": false
            }
        }
    }
}''')
    assert "monitorTag" not in text, "the filter's debug settings have no JSON key"


@pytest.mark.parametrize("name, prop, kind", [case for case in MEMBERS if case[2] in SCALARS and case[2] is not BOOL])
def test_integer_property_keeps_its_range(name, prop, kind):
    obj = getattr(conf, name)()
    _, low, high = kind
    for value in (low, high, True):
        setattr(obj, prop, value)
        assert getattr(obj, prop) == value
    setattr(obj, prop, 1)
    for value in (high + 1, low - 1, 2.0, "1", None, {}, {prop: 3}):
        with pytest.raises(TypeError) as error:
            setattr(obj, prop, value)
        assert str(error.value) == cast_error(value, kind)
        assert getattr(obj, prop) == 1


@pytest.mark.parametrize("name, prop", [(name, prop) for name, prop, kind in MEMBERS if kind is BOOL])
def test_bool_property_takes_truth_values(name, prop):
    obj = getattr(conf, name)()
    for value, stored in ((2, True), (0.5, True), (None, False), (3, True), (0, False)):
        setattr(obj, prop, value)
        assert getattr(obj, prop) is stored
    for value in ("a", [True], {}):
        with pytest.raises(TypeError) as error:
            setattr(obj, prop, value)
        assert str(error.value) == cast_error(value, BOOL)
        assert getattr(obj, prop) is False


STRUCTS = [(name, prop, kind) for name, prop, kind in MEMBERS if isinstance(kind, str) and kind in CLASSES]
VECTORS = [(name, prop, kind) for name, prop, kind in MEMBERS if isinstance(kind, str) and kind.startswith("Vec2")]
ARRAYS = [(name, prop, kind) for name, prop, kind in MEMBERS if isinstance(kind, tuple) and kind[0] == "array"]
TENSORS = [(name, prop, kind) for name, prop, kind in MEMBERS if isinstance(kind, tuple) and kind[0] == "tensor"]


def first_scalar(class_name):
    return next((prop, kind) for prop, _, kind, _ in CLASSES[class_name] if kind in SCALARS and kind is not BOOL)


@pytest.mark.parametrize("name, prop, kind", [case for case in STRUCTS if any(
    k in SCALARS and k is not BOOL for _, _, k, _ in CLASSES[case[2]])])
def test_structure_property_is_a_view_and_takes_a_copy(name, prop, kind):
    owner = getattr(conf, name)()
    view = getattr(owner, prop)
    assert type(view) is getattr(conf, kind)
    inner, _ = first_scalar(kind)
    setattr(view, inner, 9)
    assert getattr(getattr(owner, prop), inner) == 9, "a view edits its owner"
    replacement = getattr(conf, kind)()
    setattr(replacement, inner, 5)
    setattr(owner, prop, replacement)
    setattr(replacement, inner, 6)
    assert getattr(getattr(owner, prop), inner) == 5, "an assigned object is copied in"
    assert getattr(view, inner) == 5, "an earlier view sees the owner's member"
    del owner
    assert getattr(view, inner) == 5, "a view keeps its owner alive"


@pytest.mark.parametrize("name, prop, kind", STRUCTS)
def test_structure_property_refuses_other_values(name, prop, kind):
    owner = getattr(conf, name)()
    before = owner.to_json()
    for value in (5, "a", [1], talvo.Vec2_bool(), None):
        with pytest.raises(TypeError) as error:
            setattr(owner, prop, value)
        assert str(error.value) == cast_error(value, kind)
    assert owner.to_json() == before


@pytest.mark.parametrize("name, prop, kind", VECTORS)
def test_vector_property_is_a_view_and_takes_a_vector_or_a_dictionary(name, prop, kind):
    owner = getattr(conf, name)()
    view = getattr(owner, prop)
    assert type(view) is getattr(talvo, kind)
    view.x = 1
    assert getattr(owner, prop).x == 1
    setattr(owner, prop, getattr(talvo, kind)(0, 1))
    assert str(getattr(owner, prop)) == "(0,1)"
    setattr(owner, prop, {"x": 1})
    assert str(getattr(owner, prop)) == "(1,1)", "absent keys keep their members"
    for value in ((1, 1), 3, "x"):
        with pytest.raises(TypeError) as error:
            setattr(owner, prop, value)
        assert str(error.value) == cast_error(value, kind)
    assert str(getattr(owner, prop)) == "(1,1)"


@pytest.mark.parametrize("name, prop, kind", ARRAYS)
def test_array_property_reads_views_and_takes_exactly_its_count(name, prop, kind):
    _, element, count = kind
    owner = getattr(conf, name)()
    items = getattr(owner, prop)
    assert len(items) == count and all(type(item) is getattr(conf, element) for item in items)
    inner, _, inner_kind, _ = next(member for member in CLASSES[element] if member[2] in SCALARS)
    changed, other = (True, False) if inner_kind is BOOL else (3, 2)
    last = count - 1
    setattr(items[last], inner, changed)
    assert getattr(getattr(owner, prop)[last], inner) == changed, "an item edits its element"
    assert getattr(getattr(owner, prop)[0], inner) != changed, "and no other"
    items[last] = getattr(conf, element)()
    assert getattr(getattr(owner, prop)[last], inner) == changed, "replacing a list item changes only the list"

    source = getattr(conf, element)()
    setattr(source, inner, other)
    setattr(owner, prop, (source,) * count)
    setattr(source, inner, changed)
    assert [getattr(item, inner) for item in getattr(owner, prop)] == [other] * count, "the items are copied in"

    before = owner.to_json()
    refused = [[getattr(conf, element)()] * (count - 1), [getattr(conf, element)()] * (count + 1),
               [{}] * count, 5, None, {}]
    refused.append([getattr(conf, element)()] * last + [None])
    if element != "NeuronConfig":
        refused.append([conf.NeuronConfig()] * count)
    for value in refused:
        with pytest.raises(TypeError) as error:
            setattr(owner, prop, value)
        assert str(error.value) == cast_error(value, kind)
    assert owner.to_json() == before


def test_dimensions_methods_compute_the_tensor_shapes():
    dimensions = conf.CnnLayerDimensions()
    assert dimensions.get_weights_array_dimensions() == [1, 1, 1, 1]
    dimensions.output_shape.feature_count = 8
    dimensions.output_shape.size.x = 16
    dimensions.output_shape.size.y = 32
    dimensions.input_shape.feature_count = 2
    dimensions.kernel_size = 3
    assert dimensions.get_weights_array_dimensions() == [8, 2, 3, 3]
    assert dimensions.get_biases_array_dimensions() == [8]
    assert dimensions.get_neuron_states_array_dimensions() == [8, 16, 32]


NESTED_DEFAULTS = [("weights", [[[[0]]]]), ("weights_kill_bit", [[[[False]]]]), ("biases", [0]),
                   ("biases_kill_bit", [False]), ("neurons_initial_value", [[[0]]]),
                   ("neurons_value_kill_bit", [[[False]]])]


@pytest.mark.parametrize("prop, default", NESTED_DEFAULTS)
def test_tensor_member_reads_as_a_new_nested_list(prop, default):
    layer = conf.CnnLayerConfig()
    value = getattr(layer, prop)
    assert value == default
    value.append(value[0])
    assert getattr(layer, prop) == default, "the list is a copy"


def tensor_state(layer, key):
    """A tensor member's JSON state, its extents as lists."""
    state = json.loads(layer.to_json())["value0"][key]
    return {field: list(value.values()) if isinstance(value, dict) else value for field, value in state.items()}


def test_tensor_member_takes_a_rectangular_nested_sequence():
    layer = conf.CnnLayerConfig()
    layer.weights = [[[[1, 2], [3, 4]]]]
    assert layer.weights == [[[[1, 2], [3, 4]]]]
    assert tensor_state(layer, "weights") == {"dimensions": [1, 1, 2, 2], "offsets": [4, 4, 2, 1],
                                              "values": [1, 2, 3, 4]}
    layer.weights = [[[[1]]], [[[2]]]]
    assert layer.weights == [[[[1]]], [[[2]]]]
    assert layer.dimensions.get_weights_array_dimensions() == [1, 1, 1, 1], "shapes are not compared"
    layer.biases = (1, 2, 3)
    assert layer.biases == [1, 2, 3]
    layer.biases = []
    assert layer.biases == [] and tensor_state(layer, "biases") == {"dimensions": [0], "offsets": [1], "values": []}
    layer.neurons_value_kill_bit = (((True, 0), (None, 2)),)
    assert layer.neurons_value_kill_bit == [[[True, False], [False, True]]]
    assert tensor_state(layer, "neuronsValueKillBit")["offsets"] == [4, 2, 1]


@pytest.mark.parametrize("value, dimensions", [
    ([], [0, 0, 0, 0]),
    ([[]], [1, 0, 0, 0]),
    ([[[]], [[]]], [2, 1, 0, 0]),
    ([[[[]]]], [1, 1, 1, 0]),
])
def test_tensor_member_with_empty_levels_gives_zero_extents(value, dimensions):
    layer = conf.CnnLayerConfig()
    layer.weights = value
    assert tensor_state(layer, "weights")["dimensions"] == dimensions
    assert tensor_state(layer, "weights")["values"] == []
    assert layer.weights == value


@pytest.mark.parametrize("prop, value", [
    ("weights", [[[[1, 2], [3]]]]),
    ("weights", [[[[1], [2]]], [[[3]]]]),
    ("weights_kill_bit", [[[[True]], [[True], [False]]]]),
    ("neurons_initial_value", [[[1, 2]], [[3]]]),
    ("neurons_value_kill_bit", [[[True]], []]),
])
def test_ragged_nested_list_is_refused_and_the_member_kept(prop, value):
    layer = conf.CnnLayerConfig()
    before = getattr(layer, prop)
    with pytest.raises(ValueError) as error:
        setattr(layer, prop, value)
    assert str(error.value) == "Input vector dimensions are not consistent."
    assert getattr(layer, prop) == before


@pytest.mark.parametrize("prop, value, type_name", [
    ("weights", [[[[128]]]], "util::tensor::Array4Int8"),
    ("weights", [[[[-129]]]], "util::tensor::Array4Int8"),
    ("weights", [[[[1.0]]]], "util::tensor::Array4Int8"),
    ("weights", [[[1]]], "util::tensor::Array4Int8"),
    ("weights", "abcd", "util::tensor::Array4Int8"),
    ("weights_kill_bit", [[[["a"]]]], "util::tensor::Array4Bool"),
    ("biases", [32768], "util::tensor::Array1Int16"),
    ("biases", [1, None], "util::tensor::Array1Int16"),
    ("biases", 5, "util::tensor::Array1Int16"),
    ("biases_kill_bit", ["x"], "util::tensor::Array1Bool"),
    ("neurons_initial_value", [[[-32769]]], "util::tensor::Array3Int16"),
    ("neurons_value_kill_bit", [[[[]]]], "util::tensor::Array3Bool"),
])
def test_out_of_range_nested_list_is_refused_and_the_member_kept(prop, value, type_name):
    layer = conf.CnnLayerConfig()
    layer.biases = [4, 5]
    before = getattr(layer, prop)
    with pytest.raises(TypeError) as error:
        setattr(layer, prop, value)
    assert str(error.value) == f"{type(value)} could not be casted to expected type ({type_name})"
    assert getattr(layer, prop) == before


def test_tensor_member_refuses_a_tensor_object_and_takes_its_dictionary_form():
    layer = conf.CnnLayerConfig()
    with pytest.raises(TypeError) as error:
        layer.biases = talvo.util.tensor.Array1Int16(3)
    assert str(error.value) == ("<class 'talvo.util.tensor.Array1Int16'> could not be casted to expected type "
                                "(util::tensor::Array1Int16)")
    layer.biases = {"dimensions": [2], "offsets": [1], "values": [7, 8]}
    assert layer.biases == [7, 8]


def test_tensor_dictionary_failure_prints_its_line_and_rolls_back(capsys):
    layer = conf.CnnLayerConfig()
    with pytest.raises(TypeError):
        layer.biases = {"dimensions": [2], "values": [1, 70000]}
    assert capsys.readouterr().out == failure_line("values", "std::vector<short>")
    assert layer.biases == [0] and tensor_state(layer, "biases")["dimensions"] == [1]


def test_tensor_whose_fields_disagree_is_not_read_past_its_values():
    layer = conf.CnnLayerConfig()
    layer.biases = {"dimensions": [3]}
    with pytest.raises(ValueError):
        layer.biases
    layer.biases = [1, 2]
    assert layer.biases == [1, 2]


def test_dictionary_fills_only_the_keys_given_by_python_name():
    root = conf.TarskConfiguration()
    root.readout = {"threshold": 300, "bypass_enable": True}
    assert root.readout.threshold == 300 and root.readout.bypass_enable is True
    root.readout = {"threshold": 7, "bypassEnable": False, "unknown": 1}
    assert root.readout.threshold == 7 and root.readout.bypass_enable is True
    root.dvs_filter = {"threshold": 9}
    assert root.dvs_filter.threashold == 5
    root.dvs_layer = {"merge": True, "origin": {"x": 3, "y": 4}}
    assert root.dvs_layer.merge is True and str(root.dvs_layer.origin) == "(3,4)"
    root.cnn_layers[2].dimensions = {"kernel_size": 3, "output_shape": {"feature_count": 8}, "kernelSize": 5}
    dimensions = root.cnn_layers[2].dimensions
    assert (dimensions.kernel_size, dimensions.output_shape.feature_count, dimensions.input_shape.feature_count) == (
        3, 8, 1)
    root.factory_config = {"decoder_delay": 3, "dvs": {"current_out2": 1}, "filter": {"filter_clk_enable": True}}
    factory = root.factory_config
    assert (factory.decoder_delay, factory.dvs.current_out2, factory.filter.filter_clk_enable) == (3, 1, True)
    root.factory_config = {"dvs": [("current_out1", 9)], "cnn_layers": [conf.CnnLayerFactoryConfig()] * 9}
    assert root.factory_config.dvs.current_out1 == 9
    root.debug_config = {"dvs": {"test_enable": True, "dig_sensor_test": 3}}
    assert root.debug_config.dvs.test_enable is True and root.debug_config.dvs.dig_sensor_test == 3
    assert root.debug_config.dvs.sensor_pulse is True


# (property of the root, dictionary, exception, printed lines)
ROLLBACKS = [
    ("readout", {"threshold": 300, "input_address_interpretation": 256}, TypeError,
     [("inputAddressInterpretation", "unsigned char")]),
    ("dvs_layer", {"merge": True, "origin": {"y": 9, "x": "a"}}, ValueError,
     [("x", "unsigned char"), ("origin", "Vec2_unsigned_char")]),
    ("dvs_layer", {"merge": True, "mirror": {"x": True, "y": "no"}}, ValueError,
     [("y", "bool"), ("mirror", "Vec2_bool")]),
    ("dvs_layer", {"on_channel": False, "destinations": 5}, TypeError,
     [("destinations", "std::array<tarsk2b::configuration::DvsLayerDestination, 2>")]),
    ("dvs_layer", {"merge": True, "monitor_enable": {}}, TypeError, [("monitorEnable", "bool")]),
    ("factory_config", {"decoder_delay": 3, "dvs": {"current_out2": 999}}, TypeError,
     [("currentOut2", "unsigned char"), ("dvs", "tarsk2b::configuration::DvsCoreFactoryConfig")]),
    ("factory_config", {"decoder_delay": 3, "neurons": 5}, TypeError,
     [("neurons", "std::array<tarsk2b::configuration::NeuronConfig, 16>")]),
    ("factory_config", {"decoder_delay": 3, "dvs": None}, TypeError,
     [("dvs", "tarsk2b::configuration::DvsCoreFactoryConfig")]),
    ("debug_config", {"dvs": {"test_enable": True, "sensor_pulse": "a"}}, ValueError,
     [("sensorPulse", "bool"), ("dvs", "tarsk2b::configuration::DvsDebugConfig")]),
    ("debug_config", {"readout": {"readout_scan_en": True}, "cnn_layers_config": 1}, TypeError,
     [("cnnLayersConfig", "std::array<tarsk2b::configuration::CnnLayerDebugConfig, 9>")]),
]


@pytest.mark.parametrize("prop, dictionary, exception, lines", ROLLBACKS)
def test_failed_dictionary_prints_a_line_per_level_and_rolls_back(capsys, prop, dictionary, exception, lines):
    root = conf.TarskConfiguration()
    before = root.to_json()
    with pytest.raises(exception):
        setattr(root, prop, dictionary)
    assert capsys.readouterr().out == "".join(failure_line(key, type_name) for key, type_name in lines)
    assert root.to_json() == before


def test_dictionary_failure_line_names_the_member_and_type_exactly(capsys):
    owner = conf.DebugConfig()
    with pytest.raises(TypeError):
        owner.dvs = {"test_enable": True, "dig_sensor_test": 300}
    assert capsys.readouterr().out == ("Failed reading dictionary member ' digSensorTest ' Value could not be "
                                       "casted to the expected type ( unsigned char )  nor to a sub-dictionary.\n")
    assert owner.dvs.test_enable is False


def test_dictionary_is_refused_where_no_structure_takes_it():
    root = conf.TarskConfiguration()
    for target, prop, kind in ((root, "cnn_layers", ("array", "CnnLayerConfig", 9)),
                               (root.dvs_layer, "merge", BOOL), (root.readout, "threshold", U16),
                               (root.dvs_layer, "destinations", ("array", "DvsLayerDestination", 2))):
        with pytest.raises(TypeError) as error:
            setattr(target, prop, {})
        assert str(error.value) == cast_error({}, kind)


def test_root_layers_are_views_copied_in_as_a_list_of_nine():
    root = conf.TarskConfiguration()
    root.cnn_layers[3].threshold_high = 11
    assert root.cnn_layers[3].threshold_high == 11
    layer = conf.CnnLayerConfig()
    layer.weights = [[[[1, 2]]]]
    layer.destinations[1].enable = True
    root.cnn_layers = [layer] * 9
    assert all(item.weights == [[[[1, 2]]]] and item.destinations[1].enable for item in root.cnn_layers)
    assert layer.weights == [[[[1, 2]]]], "the Python objects stay as they were"
    for value in ([layer] * 8, [layer] * 10, [{}] * 9):
        with pytest.raises(TypeError) as error:
            root.cnn_layers = value
        assert str(error.value) == ("<class 'list'> could not be casted to expected type "
                                    "(std::array<tarsk2b::configuration::CnnLayerConfig, 9>)")


def test_root_json_round_trip_reproduces_every_member():
    root = conf.TarskConfiguration()
    root.cnn_layers[8].weights = [[[[1, -2], [3, 4]]], [[[5, 6], [7, -128]]]]
    root.cnn_layers[0].neurons_initial_value = [[[1], [2]], [[3], [4]], [[5], [6]]]
    root.cnn_layers[4].destinations[1].feature_shift = 65535
    root.dvs_layer.cut = {"x": 64}
    root.dvs_layer.mirror.y = True
    root.dvs_filter.threashold = 9
    root.readout.p2s_input_selection = 2
    root.factory_config.neurons[15].reset_delay = 1
    root.factory_config.cnn_layers[2].kernel.clock_pulse = 5
    root.debug_config.cnn_layers_config[4].kernel_scan_en = True
    text = root.to_json()
    copy = conf.TarskConfiguration()
    copy.from_json(text)
    assert copy.to_json() == text
    assert copy.cnn_layers[8].weights == [[[[1, -2], [3, 4]]], [[[5, 6], [7, -128]]]]
    assert copy.factory_config.cnn_layers[2].kernel.clock_pulse == 5
    copy.from_json(conf.TarskConfiguration().to_json())
    assert copy.to_json() == conf.TarskConfiguration().to_json()


def test_from_json_refuses_a_bad_text_and_keeps_the_configuration():
    root = conf.TarskConfiguration()
    root.readout.threshold = 3
    text = root.to_json().replace('"threshold": 3', '"threshold": 70000')
    with pytest.raises(RuntimeError) as error:
        root.from_json(text)
    assert str(error.value) == 'JSON value 70000 of "readout.threshold" is outside [0,65535]'
    assert root.readout.threshold == 3


def test_configuration_classes_compare_by_identity_and_take_attributes():
    first, second = conf.FactoryConfig(), conf.FactoryConfig()
    assert first != second and first == first
    first.decoderDelay = 3
    assert first.decoder_delay == 2 and first.to_json() == second.to_json()
    assert conf.DebugConfig() != conf.DebugConfig()
