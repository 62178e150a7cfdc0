"""The Python classes of the tarsk and morvic configurations: members and
their defaults, refusal texts, views, dictionary filling with its rollback
and printed lines, JSON state, and the nine probe-point enumerations."""

import json

import pytest

import talvo

U8 = ("unsigned char", 0, 255)
U16 = ("unsigned short", 0, 65535)
I16 = ("short", -32768, 32767)
BOOL = ("bool", 0, 1)
SCALARS = (U8, U16, I16, BOOL)

# Per class, in declaration order: (Python property = JSON key, kind,
# default). A kind is a scalar type, "Vec2_unsigned_char", "Vec2_bool", the
# name of a configuration class, ("array", class, count), ("tensor", depth) or
# ("enum", enumeration). A default of None is the default of the kind's class.
CLASSES = {
    "IOShape": [("feature_count", U16, 1), ("size", "Vec2_unsigned_char", (1, 1))],
    "CNNLayerDimensions": [
        ("padding", "Vec2_unsigned_char", (0, 0)), ("stride", "Vec2_unsigned_char", (1, 1)),
        ("kernel_size", U8, 1), ("input_shape", "IOShape", None), ("output_shape", "IOShape", None)],
    "CNNLayerDestination": [("layer", U8, 0), ("enable", BOOL, False), ("feature_shift", U16, 0), ("pooling", U8, 1)],
    "CNNLayerConfig": [
        ("destinations", ("array", "CNNLayerDestination", 2), None), ("return_to_zero", BOOL, True),
        ("leak_enable", BOOL, False), ("threshold_high", I16, 0), ("threshold_low", I16, 0),
        ("monitor_enable", BOOL, False), ("dimensions", "CNNLayerDimensions", None),
        ("weights", ("tensor", 4), 0), ("weights_kill_bit", ("tensor", 4), False), ("biases", ("tensor", 1), 0),
        ("biases_kill_bit", ("tensor", 1), False), ("neurons_initial_value", ("tensor", 3), 0),
        ("neurons_value_kill_bit", ("tensor", 3), False)],
    "DVSLayerDestination": [("layer", U8, 0), ("enable", BOOL, False)],
    "DVSLayerConfig": [
        ("destinations", ("array", "DVSLayerDestination", 2), None), ("merge", BOOL, False),
        ("on_channel", BOOL, True), ("off_channel", BOOL, True), ("off_channel", BOOL, True),
        ("mirror_diagonal", BOOL, False), ("pass_sensor_events", BOOL, True), ("monitor_enable", BOOL, False),
        ("monitor_sensor_enable", BOOL, False), ("sensor_timing", U8, 64), ("current_control_p3", U8, 0),
        ("current_control_p4", U8, 0), ("current_control_p5", U8, 0), ("current_control_p6", U8, 0),
        ("current_control_p7", U8, 0), ("pooling", "Vec2_unsigned_char", (1, 1)),
        ("cut", "Vec2_unsigned_char", (127, 127)), ("origin", "Vec2_unsigned_char", (0, 0)),
        ("mirror", "Vec2_bool", (False, False))],
    "ReadoutConfig": [("threshold", U16, 0), ("low_pass_filter_disable", BOOL, False),
                      ("low_pass_filter_32_not_16", BOOL, True), ("input_address_interpretation", U8, 0)],
    "NeuronSetup": [("clock_delay", U8, 4), ("reset_delay", U8, 7)],
    "TimingControlSRAM": [("clock_pulse", U8, 16), ("clock_setup", U8, 16), ("macro_read", U8, 1)],
    "CNNLayerFactorySettings": [
        ("enable_kernel_skip_memory_cell", BOOL, False), ("enable_leak_skip_memory_cell", BOOL, False),
        ("enable_neuron_skip_memory_defect", BOOL, False), ("kernel", "TimingControlSRAM", None),
        ("leak", "TimingControlSRAM", None), ("neuron", "TimingControlSRAM", None)],
    "FactorySettings": [
        ("aer_hs_timing_for_kill_switches", U8, 0), ("cnn_layers_settings", ("array", "CNNLayerFactorySettings", 9), None),
        ("readout", ("array", "NeuronSetup", 16), None), ("io_drive_strength", U8, 4),
        ("monitor_input_enable", BOOL, True)],
    "CNNLayerProbePoints": [
        ("kernel", ("enum", "KernelSectionProbePoint"), 0), ("kernel_enable", BOOL, False),
        ("neuron", ("enum", "NeuronProbePoint"), 0), ("neuron_enable", BOOL, False),
        ("leak", ("enum", "LeakProbePoint"), 0), ("leak_enable", BOOL, False)],
    "BIST": [("memory_sub_block", U8, 0), ("word_part", U8, 0), ("read_timing", U8, 1), ("enable", BOOL, False)],
    "CNNLayerDebugConfig": [("probe_points", "CNNLayerProbePoints", None), ("kernel", "BIST", None),
                            ("leak", "BIST", None), ("neuron", "BIST", None)],
    "DebugConfig": [
        ("cnn_layers_config", ("array", "CNNLayerDebugConfig", 9), None),
        ("dvs_probe_point", ("enum", "DVSProbePoint"), 0), ("readout", ("enum", "ReadoutProbePoint"), 0),
        ("router0", ("enum", "ProbePointRouter0"), 0), ("router1", ("enum", "ProbePointRouter1"), 0),
        ("router2", ("enum", "ProbePointRouter2"), 0), ("router3", ("enum", "ProbePointRouter3"), 0)],
}
ROOTS = {"tarsk": "TarskConfiguration", "morvic": "MorvicConfiguration"}
ROOT_MEMBERS = [("cnn_layers", ("array", "CNNLayerConfig", 9), None), ("dvs_layer", "DVSLayerConfig", None),
                ("readout", "ReadoutConfig", None), ("factory_settings", "FactorySettings", None),
                ("debug_config", "DebugConfig", None)]


def members_of(family, name):
    return ROOT_MEMBERS if name == ROOTS[family] else CLASSES[name]


CASES = [(family, name) for family in ROOTS for name in list(CLASSES) + [ROOTS[family]]]
MEMBERS = [(family, name, prop, kind) for family, name in CASES for prop, kind, _ in members_of(family, name)]


def conf(family):
    return getattr(talvo, family).configuration


class Pairs(list):
    """A JSON object as the list of its (key, value) pairs: a key may stand twice."""


def fixed(items):
    return Pairs((f"value{i}", item) for i, item in enumerate(items))


def default_state(family, name):
    """The JSON state of a new object of the class, built from the tables above."""
    state = Pairs()
    for prop, kind, default in members_of(family, name):
        if isinstance(kind, tuple) and kind[0] == "array":
            value = fixed([default_state(family, kind[1])] * kind[2])
        elif isinstance(kind, tuple) and kind[0] == "tensor":
            value = Pairs([("dimensions", fixed([1] * kind[1])), ("offsets", fixed([1] * kind[1])),
                           ("values", [default])])
        elif isinstance(kind, str) and kind.startswith("Vec2"):
            value = Pairs([("x", default[0]), ("y", default[1])])
        elif isinstance(kind, str):
            value = default_state(family, kind)
        else:
            value = default
        state.append((prop, value))
    return state


def dump(value, level=0):
    """JSON text with four blanks per level, as json.dumps(indent=4) writes it."""
    inner, outer = " " * 4 * (level + 1), " " * 4 * level
    if isinstance(value, Pairs):
        lines = [f"{inner}{json.dumps(key)}: {dump(item, level + 1)}" for key, item in value]
        return "{\n" + ",\n".join(lines) + "\n" + outer + "}"
    if isinstance(value, list):
        return "[\n" + ",\n".join(inner + dump(item, level + 1) for item in value) + "\n" + outer + "]"
    return json.dumps(value)


def type_name(family, kind):
    ns = f"{family}::configuration::"
    if kind in SCALARS:
        return kind[0]
    if isinstance(kind, tuple) and kind[0] == "array":
        return f"std::array<{ns}{kind[1]}, {kind[2]}>"
    if isinstance(kind, tuple) and kind[0] == "enum":
        return ns + kind[1]
    return kind if kind.startswith("Vec2") else ns + kind


def cast_error(value, family, kind):
    bounds = f", integer bounds [{kind[1]},{kind[2]}]" if kind in SCALARS else ""
    return f"{type(value)} could not be casted to expected type ({type_name(family, kind)}){bounds}"


def failure_line(key, type_text):
    return (f"Failed reading dictionary member ' {key} ' Value could not be casted to the expected type "
            f"( {type_text} )  nor to a sub-dictionary.\n")


@pytest.mark.parametrize("family", ROOTS)
def test_the_configuration_module_holds_every_class_and_enumeration(family):
    module = conf(family)
    for name in list(CLASSES) + [ROOTS[family]] + list(ENUMERATIONS):
        assert getattr(module, name).__name__ == name
        assert getattr(module, name).__module__ == f"talvo.{family}.configuration"
    assert conf("tarsk").BIST is not conf("morvic").BIST


@pytest.mark.parametrize("family, name", CASES)
def test_new_object_holds_the_defaults_in_declaration_order(family, name):
    cls = getattr(conf(family), name)
    obj = cls()
    assert obj.to_json() == dump(Pairs([("value0", default_state(family, name))]))
    for prop, kind, default in members_of(family, name):
        if kind in SCALARS:
            assert getattr(obj, prop) == default and type(getattr(obj, prop)) is (bool if kind is BOOL else int)
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        cls(1)


DEFAULT_LAYER_DESTINATION_TEXT = '''{
    "value0": {
        "layer": 0,
        "enable": false,
        "feature_shift": 0,
        "pooling": 1
    }
}'''


def test_default_destination_json_text_of_the_worked_example():
    assert conf("tarsk").CNNLayerDestination().to_json() == DEFAULT_LAYER_DESTINATION_TEXT


@pytest.mark.parametrize("family", ROOTS)
def test_default_configuration_json_text(family):
    text = getattr(conf(family), ROOTS[family])().to_json()
    assert text == dump(Pairs([("value0", default_state(family, ROOTS[family]))]))
    assert ('        "readout": {\n            "threshold": 0,\n            "low_pass_filter_disable": false,\n'
            '            "low_pass_filter_32_not_16": true,\n            "input_address_interpretation": 0\n'
            '        },\n') in text
    assert '        "cnn_layers": {\n            "value0": {\n' in text
    assert '"off_channel": true,\n            "off_channel": true,\n' in text
    assert len(getattr(conf(family), "DVSLayerConfig")().to_json().splitlines()) == 44


@pytest.mark.parametrize("family, name, prop, kind",
                         [case for case in MEMBERS if case[3] in SCALARS and case[3] is not BOOL])
def test_integer_property_takes_its_range_and_refuses_the_rest(family, name, prop, kind):
    obj = getattr(conf(family), name)()
    _, low, high = kind
    for value in (low, high, True):
        setattr(obj, prop, value)
        assert getattr(obj, prop) == value
    setattr(obj, prop, 1)
    for value in (high + 1, low - 1, 2.0, "1", None, {}, {prop: 3}):
        with pytest.raises(TypeError) as error:
            setattr(obj, prop, value)
        assert str(error.value) == cast_error(value, family, kind)
        assert getattr(obj, prop) == 1


@pytest.mark.parametrize("family, name, prop", [case[:3] for case in MEMBERS if case[3] is BOOL])
def test_flag_takes_truth_values_and_refuses_the_rest(family, name, prop):
    obj = getattr(conf(family), name)()
    for value, stored in ((2, True), (0.5, True), (None, False), (0.0, False), (1, True)):
        setattr(obj, prop, value)
        assert getattr(obj, prop) is stored
    for value in ("a", [True], {}):
        with pytest.raises(TypeError) as error:
            setattr(obj, prop, value)
        assert str(error.value) == cast_error(value, family, BOOL)
        assert getattr(obj, prop) is True


RECORD_MEMBERS = [case for case in MEMBERS if isinstance(case[3], str) and case[3] in CLASSES]


def first_integer(name):
    return next((prop for prop, kind, _ in CLASSES[name] if kind in SCALARS and kind is not BOOL), None)


@pytest.mark.parametrize("family, name, prop, kind", [case for case in RECORD_MEMBERS if any(
    k in SCALARS and k is not BOOL for _, k, _ in CLASSES[case[3]])])
def test_record_property_is_a_view_and_takes_a_copy(family, name, prop, kind):
    owner = getattr(conf(family), name)()
    view = getattr(owner, prop)
    assert type(view) is getattr(conf(family), kind)
    inner = first_integer(kind)
    setattr(view, inner, 9)
    assert getattr(getattr(owner, prop), inner) == 9, "a view edits its owner"
    replacement = getattr(conf(family), kind)()
    setattr(replacement, inner, 5)
    setattr(owner, prop, replacement)
    setattr(replacement, inner, 6)
    assert getattr(getattr(owner, prop), inner) == 5, "an assigned object is copied in"
    assert getattr(view, inner) == 5, "an earlier view sees the owner's member"


@pytest.mark.parametrize("family, name, prop, kind", RECORD_MEMBERS)
def test_record_property_refuses_other_values_with_the_type_text(family, name, prop, kind):
    owner = getattr(conf(family), name)()
    before = owner.to_json()
    other = conf(family).NeuronSetup() if kind != "NeuronSetup" else conf(family).BIST()
    twin = getattr(conf("morvic" if family == "tarsk" else "tarsk"), kind)()
    for value in (5, "a", [1], other, twin):
        with pytest.raises(TypeError) as error:
            setattr(owner, prop, value)
        assert str(error.value) == cast_error(value, family, kind)
    assert owner.to_json() == before


ARRAYS = [case for case in MEMBERS if isinstance(case[3], tuple) and case[3][0] == "array"]


@pytest.mark.parametrize("family, name, prop, kind", ARRAYS)
def test_array_property_reads_views_and_takes_exactly_its_count(family, name, prop, kind):
    _, element, count = kind
    module = conf(family)
    owner = getattr(module, name)()
    items = getattr(owner, prop)
    assert len(items) == count and all(type(item) is getattr(module, element) for item in items)
    assert getattr(owner, prop) is not items, "every read gives a new list"
    inner = first_integer(element)
    if inner is not None:
        setattr(items[count - 1], inner, 3)
        assert getattr(getattr(owner, prop)[count - 1], inner) == 3, "an item edits its element"
        assert getattr(getattr(owner, prop)[0], inner) != 3, "and no other"
        items[count - 1] = getattr(module, element)()
        assert getattr(getattr(owner, prop)[count - 1], inner) == 3, "replacing a list item changes only the list"
    before = owner.to_json()
    for value in ([getattr(module, element)()] * (count - 1), [getattr(module, element)()] * (count + 1),
                  [{}] * count, 5, {}):
        with pytest.raises(TypeError) as error:
            setattr(owner, prop, value)
        assert str(error.value) == cast_error(value, family, kind)
    assert owner.to_json() == before
    setattr(owner, prop, (getattr(module, element)(),) * count)
    assert owner.to_json() == getattr(module, name)().to_json() or inner is None


def test_root_layers_are_views_copied_in_as_a_list_of_nine():
    module = conf("tarsk")
    root = module.TarskConfiguration()
    root.cnn_layers[3].threshold_high = 11
    assert root.cnn_layers[3].threshold_high == 11
    layer = module.CNNLayerConfig()
    layer.weights = [[[[1, 2]]]]
    root.cnn_layers = [layer] * 9
    assert all(item.weights == [[[[1, 2]]]] for item in root.cnn_layers)
    for value in ([layer] * 8, [layer] * 10, [{}] * 9):
        with pytest.raises(TypeError) as error:
            root.cnn_layers = value
        assert str(error.value) == ("<class 'list'> could not be casted to expected type "
                                    "(std::array<tarsk::configuration::CNNLayerConfig, 9>)")
    with pytest.raises(TypeError) as error:
        root.readout = 5
    assert str(error.value) == "<class 'int'> could not be casted to expected type (tarsk::configuration::ReadoutConfig)"


def test_dimension_methods_give_the_tensor_shapes():
    dimensions = conf("tarsk").CNNLayerDimensions()
    assert dimensions.get_weights_array_dimensions() == [1, 1, 1, 1]
    dimensions.output_shape.feature_count = 8
    dimensions.output_shape.size = {"x": 16, "y": 32}
    dimensions.input_shape.feature_count = 2
    dimensions.kernel_size = 3
    assert dimensions.get_weights_array_dimensions() == [8, 2, 3, 3]
    assert dimensions.get_biases_array_dimensions() == [8]
    assert dimensions.get_neuron_states_array_dimensions() == [8, 16, 32]


def test_dvs_layer_has_one_off_channel_property_reaching_the_one_field():
    layer = conf("tarsk").DVSLayerConfig()
    properties = [name for name, value in vars(type(layer)).items() if isinstance(value, property)]
    assert properties.count("off_channel") == 1 and len(properties) == 18
    layer.off_channel = False
    assert layer.off_channel is False
    assert '"off_channel": false,\n        "off_channel": false,' in layer.to_json()


@pytest.mark.parametrize("occurrences, stored", [
    ('"off_channel": false', False),
    ('"off_channel": true, "off_channel": false', False),
    ('"off_channel": false, "off_channel": true', True),
])
def test_dvs_layer_reads_off_channel_once_or_twice_and_keeps_the_last(occurrences, stored):
    text = json.loads(conf("tarsk").DVSLayerConfig().to_json())["value0"]
    del text["off_channel"]
    body = json.dumps(text)[1:-1]
    layer = conf("tarsk").DVSLayerConfig()
    layer.from_json('{"value0": {' + occurrences + ", " + body + "}}")
    assert layer.off_channel is stored


def test_dictionary_fills_only_the_keys_given():
    root = conf("tarsk").TarskConfiguration()
    root.readout = {"threshold": 5, "unknown": 1}
    assert root.readout.threshold == 5 and root.readout.low_pass_filter_32_not_16 is True
    root.dvs_layer = {"merge": True, "origin": {"x": 3}}
    assert root.dvs_layer.merge is True and (root.dvs_layer.origin.x, root.dvs_layer.origin.y) == (3, 0)
    root.factory_settings = {"io_drive_strength": 2, "cnn_layers_settings": [conf("tarsk").CNNLayerFactorySettings()] * 9}
    assert root.factory_settings.io_drive_strength == 2
    root.debug_config = {"router2": conf("tarsk").ProbePointRouter2.C4ToC6}
    assert root.debug_config.router2 == conf("tarsk").ProbePointRouter2.C4ToC6
    root.cnn_layers[2].dimensions = {"kernel_size": 3, "output_shape": {"feature_count": 8}}
    assert (root.cnn_layers[2].dimensions.kernel_size, root.cnn_layers[2].dimensions.output_shape.feature_count) == (3, 8)
    layer = root.cnn_layers[1]
    layer.biases = {"dimensions": [2], "offsets": [1], "values": [7, 8]}
    assert layer.biases == [7, 8]


NS = "tarsk::configuration::"
# (property of the root, dictionary, exception, printed lines innermost first)
ROLLBACKS = [
    ("readout", {"threshold": 300, "input_address_interpretation": 256}, TypeError,
     [("input_address_interpretation", "unsigned char")]),
    ("dvs_layer", {"off_channel": False, "mirror": 5}, TypeError, [("mirror", "Vec2_bool")]),
    ("dvs_layer", {"merge": True, "origin": {"y": 9, "x": "a"}}, ValueError,
     [("x", "unsigned char"), ("origin", "Vec2_unsigned_char")]),
    ("dvs_layer", {"on_channel": False, "destinations": 5}, TypeError,
     [("destinations", f"std::array<{NS}DVSLayerDestination, 2>")]),
    ("factory_settings", {"io_drive_strength": 3, "readout": 5}, TypeError,
     [("readout", f"std::array<{NS}NeuronSetup, 16>")]),
    ("debug_config", {"readout": 2}, TypeError, [("readout", f"{NS}ReadoutProbePoint")]),
    ("debug_config", {"router0": conf("tarsk").ProbePointRouter0.B2DLSB, "router1": "C2ToC0"}, ValueError,
     [("router1", f"{NS}ProbePointRouter1")]),
    ("debug_config", {"router3": conf("tarsk").ProbePointRouter3.C7ToC8, "cnn_layers_config": 1}, TypeError,
     [("cnn_layers_config", f"std::array<{NS}CNNLayerDebugConfig, 9>")]),
]


@pytest.mark.parametrize("prop, dictionary, exception, lines", ROLLBACKS)
def test_failed_dictionary_prints_a_line_per_level_and_rolls_back(capsys, prop, dictionary, exception, lines):
    root = conf("tarsk").TarskConfiguration()
    before = root.to_json()
    with pytest.raises(exception):
        setattr(root, prop, dictionary)
    assert capsys.readouterr().out == "".join(failure_line(key, text) for key, text in lines)
    assert root.to_json() == before


def test_nested_dictionary_failure_prints_innermost_first_and_restores_every_level(capsys):
    layer = conf("tarsk").CNNLayerDebugConfig()
    before = layer.to_json()
    with pytest.raises(TypeError):
        layer.probe_points = {"kernel_enable": True, "kernel": 1}
    assert capsys.readouterr().out == failure_line("kernel", f"{NS}KernelSectionProbePoint")
    debug = conf("tarsk").DebugConfig()
    with pytest.raises(TypeError):
        debug.cnn_layers_config[0].kernel = {"enable": True, "read_timing": 256}
    assert capsys.readouterr().out == failure_line("read_timing", "unsigned char")
    assert layer.to_json() == before and debug.to_json() == conf("tarsk").DebugConfig().to_json()


def test_json_round_trip_of_a_changed_configuration():
    module = conf("tarsk")
    root = module.TarskConfiguration()
    root.cnn_layers[8].weights = [[[[1, -2], [3, 4]]]]
    root.dvs_layer.off_channel = False
    root.factory_settings.readout[15].reset_delay = 1
    root.debug_config.cnn_layers_config[4].probe_points.leak = module.LeakProbePoint.LeakEventCompress
    root.debug_config.router3 = module.ProbePointRouter3(16)
    text = root.to_json()
    copy = module.TarskConfiguration()
    copy.from_json(text)
    assert copy.to_json() == text
    assert copy.debug_config.cnn_layers_config[4].probe_points.leak == module.LeakProbePoint.LeakEventCompress
    assert copy.debug_config.router3 == module.ProbePointRouter3.C2ToReadout


def test_from_json_refuses_an_out_of_range_value_and_keeps_the_configuration():
    root = conf("tarsk").TarskConfiguration()
    root.readout.threshold = 3
    text = root.to_json().replace('"threshold": 3', '"threshold": 70000')
    with pytest.raises(RuntimeError) as error:
        root.from_json(text)
    assert str(error.value) == 'JSON value 70000 of "readout.threshold" is outside [0,65535]'
    assert root.readout.threshold == 3


def test_from_json_refuses_fewer_than_nine_layers():
    root = conf("tarsk").TarskConfiguration()
    state = json.loads(root.to_json())
    state["value0"]["cnn_layers"] = [state["value0"]["cnn_layers"][f"value{i}"] for i in range(8)]
    with pytest.raises(RuntimeError):
        root.from_json(json.dumps(state))
    state["value0"]["cnn_layers"].append(state["value0"]["cnn_layers"][0])
    root.from_json(json.dumps(state))


# The nine probe-point enumerations, their value names in value order.
ENUMERATIONS = {
    "KernelSectionProbePoint": [
        "Disabled", "ZeroPadding", "ConvolutionAnker", "ConvolutionFlowCTLLoopChannel",
        "ConvolutionBufferInLoopChannel", "ConvolutionDecoderInLoopChannel", "ConvolutionBufferAfterLoopChannel",
        "ConvolutionFlowCTLLoopX", "ConvolutionBufferInLoopX", "ConvolutionCheckDecoderInLoopX",
        "ConvolutionBufferAfterLoopX", "ConvolutionFlowCTLLoopY", "ConvolutionBufferInLoopY",
        "ConvolutionCheckDecoderInLoopY", "CompressBlockA", "CompressBlockB"],
    "NeuronProbePoint": [
        "Disabled", "RWBlockA0", "RWBlockA1", "ThresholdComputeA0", "FlowCTLBlockA1", "RWBlockB0", "RWBlockB1",
        "ThresholdComputeB0", "FlowCTLBlockB1", "NeuronSpikeIn", "NeuronLeakIn", "NeuronRWIn", "NeuronToMem",
        "AddressDecompress", "SpikeHeaderA", "SpikeHeaderB"],
    "LeakProbePoint": [
        "Disabled", "KernelRW0", "KernelRW1", "LeakRW0", "LeakRW1", "ClockToHighSpeed", "FlowControlLoop0",
        "DecoderLoop0", "BufferAfterLoop0", "BufferAfterSRAM", "FlowControlLoop1", "DecoderLoop1",
        "BufferAfterLoop1", "FlowControlLoop2", "DecoderLoop2", "LeakEventCompress"],
    "DVSProbePoint": [
        "Disabled", "ImageMerge", "Pooling", "ImageCut_ROI", "DVSToRouter", "EncoderHead0", "EncoderHead1",
        "EncoderHead2", "EncoderRow0", "EncoderRow1", "EncoderRow2", "EncoderColumn0", "EncoderColumn1",
        "EncoderColumn2", "EncoderColumn3", "EncoderColumn4"],
    "ReadoutProbePoint": [f"ReadoutChannel{i}" for i in range(16)],
    "ProbePointRouter0": [
        "Disabled", "B2DLSB", "B2DMSB", "BufferAfterLSBAndMSBMerge", "AERSRAMToC0Buffer", "AERSRAMToC1Buffer",
        "AERSRAMToC2Buffer", "AERSRAMToC3Buffer", "AERSRAMToC4Buffer", "AERSRAMToC5Buffer", "AERSRAMToC6Buffer",
        "AERSRAMToC7Buffer", "AERSRAMToC8Buffer", "EventToRouterBuffer", "AERSRAMToDVSBuffer",
        "AERSRAMEventInToMonitorBufferBeforeFIFO", "MonitorRouterFromDVS", "MonitorRouterFromII",
        "MonitorRouterFromC8", "MonitorRouterFromC0", "MonitorRouterFromC1", "MonitorRouterFromC2",
        "MonitorRouterFromC3", "MonitorRouterFromC4", "MonitorRouterFromC5", "MonitorRouterFromC6",
        "MonitorRouterFromC7", "IIToDVSPre", "DVSToC0", "C8ToC0", "C0ToC0", "C1ToC0"],
    "ProbePointRouter1": [
        "C2ToC0", "C3ToC0", "C4ToC0", "C5ToC0", "C6ToC0", "C7ToC0", "DVSToC1", "C8ToC1", "C0ToC1", "C1ToC1",
        "C2ToC1", "C3ToC1", "C4ToC1", "C5ToC1", "C6ToC1", "C7ToC1", "DVSToC2", "C8ToC2", "C0ToC2", "C1ToC2",
        "C2ToC2", "C3ToC2", "C4ToC2", "C5ToC2", "C6ToC2", "C7ToC2", "DVSToC3", "C8ToC3", "C0ToC3", "C1ToC3",
        "C2ToC3", "C3ToC3"],
    "ProbePointRouter2": [
        "C4ToC3", "C5ToC3", "C6ToC3", "C7ToC3", "DVSToC4", "C8ToC4", "C0ToC4", "C1ToC4", "C2ToC4", "C3ToC4",
        "C4ToC4", "C5ToC4", "C6ToC4", "C7ToC4", "DVSToC5", "C8ToC5", "C0ToC5", "C1ToC5", "C2ToC5", "C3ToC5",
        "C4ToC5", "C5ToC5", "C6ToC5", "C7ToC5", "DVSToC6", "C8ToC6", "C0ToC6", "C1ToC6", "C2ToC6", "C3ToC6",
        "C4ToC6", "C5ToC6"],
    "ProbePointRouter3": [
        "C6ToC6", "C7ToC6", "DVSToC7", "C8ToC7", "C0ToC7", "C1ToC7", "C2ToC7", "C3ToC7", "C4ToC7", "C5ToC7",
        "C6ToC7", "C7ToC7", "DVSToReadout", "C8ToReadout", "C0ToReadout", "C1ToReadout", "C2ToReadout",
        "C3ToReadout", "C4ToReadout", "C5ToReadout", "C6ToReadout", "C7ToReadout", "DVSToC8", "C8ToC8", "C0ToC8",
        "C1ToC8", "C2ToC8", "C3ToC8", "C4ToC8", "C5ToC8", "C6ToC8", "C7ToC8"],
}


def test_nine_enumerations_name_208_values():
    assert len(ENUMERATIONS) == 9
    assert sum(len(names) for names in ENUMERATIONS.values()) == 208


@pytest.mark.parametrize("family", ROOTS)
@pytest.mark.parametrize("enumeration", ENUMERATIONS)
def test_enumeration_names_its_values_in_order(family, enumeration):
    cls = getattr(conf(family), enumeration)
    names = ENUMERATIONS[enumeration]
    assert list(cls.__members__) == names
    for number, name in enumerate(names):
        value = getattr(cls, name)
        assert int(value) == value.value == number and value.name == name
        assert cls(number) == value
        assert str(value) == f"{enumeration}.{name}"
        assert repr(value) == f"<{enumeration}.{name}: {number}>"
    assert not hasattr(conf(family), names[1]), "values are not exported into the submodule"


def test_enumeration_values_compare_only_within_their_enumeration():
    module = conf("tarsk")
    assert module.KernelSectionProbePoint.Disabled != module.NeuronProbePoint.Disabled
    assert module.KernelSectionProbePoint.Disabled != 0
    assert module.KernelSectionProbePoint.Disabled != conf("morvic").KernelSectionProbePoint.Disabled
    assert not hasattr(module.ReadoutProbePoint, "Disabled")
    assert int(module.ProbePointRouter1.C2ToC0) == 0 and int(module.ProbePointRouter3.C7ToC8) == 31
    assert str(module.DVSProbePoint.ImageCut_ROI) == "DVSProbePoint.ImageCut_ROI"


@pytest.mark.parametrize("family, name, prop, kind", [case for case in MEMBERS
                                                      if isinstance(case[3], tuple) and case[3][0] == "enum"])
def test_enumeration_member_is_a_view_and_takes_only_its_enumeration(family, name, prop, kind):
    module = conf(family)
    owner = getattr(module, name)()
    enumeration = getattr(module, kind[1])
    view = getattr(owner, prop)
    assert view == enumeration(0)
    last = enumeration(len(ENUMERATIONS[kind[1]]) - 1)
    setattr(owner, prop, last)
    assert getattr(owner, prop) == last and view == last, "an earlier read shows the member"
    assert json.loads(owner.to_json())["value0"][prop] == int(last)
    other = module.KernelSectionProbePoint.ZeroPadding if kind[1] != "KernelSectionProbePoint" \
        else module.NeuronProbePoint.RWBlockA0
    for value in (2, other, "Disabled"):
        with pytest.raises(TypeError) as error:
            setattr(owner, prop, value)
        assert str(error.value) == cast_error(value, family, kind)
    assert getattr(owner, prop) == last


def state_with(root, path, value):
    """The JSON state of `root` with `value` at `path` (keys and element indices)."""
    state = json.loads(root.to_json())
    # A fixed-size array is written as an object whose keys are value0, value1, ...
    keys = [f"value{step}" if isinstance(step, int) else step for step in path]
    node = state["value0"]
    for key in keys[:-1]:
        node = node[key]
    node[keys[-1]] = value
    return state


@pytest.mark.parametrize("family", ["tarsk", "morvic"])
@pytest.mark.parametrize("path, value, error", [
    (["debug_config", "router3"], 32,
     "debug_config.router3 holds 32, which names no probe point: its values run from 0 to 31"),
    (["debug_config", "cnn_layers_config", 6, "probe_points", "kernel"], 16,
     "debug_config.cnn_layers_config[6].probe_points.kernel holds 16, which names no probe point: its values "
     "run from 0 to 15"),
    (["debug_config", "readout"], -1,
     "debug_config.readout holds -1, which names no probe point: its values run from 0 to 15"),
])
def test_a_saved_probe_point_without_a_name_is_kept_and_the_translation_refuses_it(family, path, value, error):
    root = getattr(conf(family), f"{family.capitalize()}Configuration")()
    state = state_with(root, path, value)
    root.from_json(json.dumps(state))
    assert json.loads(root.to_json()) == state, "stored unchanged"
    translate = getattr(getattr(talvo, family).event, f"{family}_config_to_event")
    with pytest.raises(ValueError) as refused:
        translate(root)
    assert str(refused.value) == error


def test_a_value_without_a_name_is_kept_and_written_as_its_number():
    module = conf("tarsk")
    probes = module.CNNLayerProbePoints()
    probes.kernel = module.KernelSectionProbePoint(16)
    assert int(probes.kernel) == 16
    assert json.loads(probes.to_json())["value0"]["kernel"] == 16
    probes.kernel = module.KernelSectionProbePoint.ConvolutionAnker
    assert json.loads(probes.to_json())["value0"]["kernel"] == 2
    probes.from_json(probes.to_json().replace('"kernel": 2', '"kernel": 9'))
    assert probes.kernel == module.KernelSectionProbePoint.ConvolutionCheckDecoderInLoopX
    with pytest.raises(RuntimeError) as error:
        probes.from_json(probes.to_json().replace('"kernel": 9', '"kernel": 2.5'))
    assert "kIntFlag" in str(error.value)


@pytest.mark.parametrize("family", ["tarsk", "morvic"])
@pytest.mark.parametrize("path, value, text", [
    (["cnn_layers", 2, "dimensions", "stride", "x"], 300,
     'JSON value 300 of "cnn_layers[2].dimensions.stride.x" is outside [0,255]'),
    (["dvs_layer", "destinations", 1, "layer"], -1,
     'JSON value -1 of "dvs_layer.destinations[1].layer" is outside [0,255]'),
    (["debug_config", "router3"], 2147483648,
     'JSON value 2147483648 of "debug_config.router3" is outside [-2147483648,2147483647]'),
])
def test_from_json_names_the_path_of_a_refused_key_and_keeps_the_configuration(family, path, value, text):
    module = conf(family)
    root = getattr(module, f"{family.capitalize()}Configuration")()
    state = state_with(root, path, value)
    with pytest.raises(RuntimeError) as error:
        root.from_json(json.dumps(state))
    assert str(error.value) == text
    assert root.to_json() == getattr(module, f"{family.capitalize()}Configuration")().to_json()
