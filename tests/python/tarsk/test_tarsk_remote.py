"""Proxies of the tarsk and morvic configuration records, probe-point values
and event variants against a hub that holds one element of each
(tests/tarsk/hub/TwinConfigurationHubMain.cpp), over 127.0.0.1."""

import os

import pytest

import talvo
from conftest import BUILD, HubProcess, open_remote_store, wait_until
from test_plexa_remote import Recorder
from test_tarsk2b_remote import GET, SET, flattened, member_accesses, plain, properties

HUB = os.environ.get("TALVO_TWIN_CONFIGURATION_HUB", str(BUILD / "tests" / "tarsk" / "twin_configuration_hub"))

FAMILIES = {"tarsk": "TarskConfiguration", "morvic": "MorvicConfiguration"}
# Store element (after the family's prefix), record it holds.
RECORDS = [
    ("configuration", None), ("cnn_layer_dimensions", "CNNLayerDimensions"),
    ("cnn_layer_destination", "CNNLayerDestination"), ("cnn_layer_config", "CNNLayerConfig"),
    ("dvs_layer_destination", "DVSLayerDestination"), ("dvs_layer_config", "DVSLayerConfig"),
    ("readout_config", "ReadoutConfig"), ("neuron_setup", "NeuronSetup"),
    ("timing_control_sram", "TimingControlSRAM"), ("cnn_layer_factory_settings", "CNNLayerFactorySettings"),
    ("factory_settings", "FactorySettings"), ("cnn_layer_probe_points", "CNNLayerProbePoints"), ("bist", "BIST"),
    ("cnn_layer_debug_config", "CNNLayerDebugConfig"), ("debug_config", "DebugConfig"),
]
CASES = [(family, element, record or FAMILIES[family]) for family in FAMILIES for element, record in RECORDS]


def open_store(request, hub, sender, receiver):
    talvo.setup_local_node(sender, receiver, 36)
    name = "twin_remote_" + request.node.name.replace("[", "_").replace("]", "").replace("-", "_")
    return name, open_remote_store(hub.node_id, name)


@pytest.fixture
def served(request):
    if not os.path.exists(HUB):
        pytest.skip("the twin configuration hub is built with the C++ tests in build/dev")
    hub = HubProcess([HUB], 35)
    name, store = open_store(request, hub, hub.pull, hub.publish)
    yield store
    delattr(talvo, name)
    assert hub.stop() == 0


@pytest.fixture
def recorded(request):
    if not os.path.exists(HUB):
        pytest.skip("the twin configuration hub is built with the C++ tests in build/dev")
    hub = HubProcess([HUB], 35)
    recorder = Recorder(hub)
    name, store = open_store(request, hub, recorder.client_sender, recorder.client_receiver)
    yield store, recorder
    delattr(talvo, name)
    recorder.stop()
    assert hub.stop() == 0


def test_every_element_has_the_proxy_class_of_its_type(served):
    store = served
    for family, element, record in CASES:
        proxy = getattr(store, f"{family}_{element}")
        assert type(proxy).__name__ == f"__Remote__{family}::configuration::{record}__"
        assert type(proxy).__ruvex_proxy_object__ is True and proxy.__ruvex_proxy_object__ is True
    for family in FAMILIES:
        for variant in ("InputEvent", "OutputEvent"):
            proxy = getattr(store, f"{family}_{variant.replace('Event', '_event').lower()}")
            assert type(proxy).__name__ == f"__Remote__{family}::event::{variant}__"
            assert properties(type(proxy)) == []
            assert proxy.get_store_reference().obj_id >= 0
    assert type(store.tarsk_bist) is not type(store.morvic_bist)
    assert store.tarsk_bist.get_store_reference().obj_id != store.morvic_bist.get_store_reference().obj_id


def changed_enumeration(value):
    members = list(type(value).__members__.values())
    return members[-1] if value != members[-1] else members[0]


@pytest.mark.parametrize("family, element, record", CASES)
def test_every_member_reads_the_stored_default_and_takes_a_write(served, family, element, record):
    proxy = getattr(served, f"{family}_{element}")
    local = getattr(getattr(talvo, family).configuration, record)()
    assert properties(type(proxy)) == properties(type(local))
    for name in properties(type(proxy)):
        value = getattr(proxy, name)
        if hasattr(value, "dimensions"):
            # A tensor travels as its tensor class; the local class shows it
            # as nested lists.
            assert list(value.values) == flattened(getattr(local, name)), name
            setattr(proxy, name, value)
            assert getattr(proxy, name).to_json() == value.to_json(), name
            continue
        assert type(value) is type(getattr(local, name)), name
        assert plain(value) == plain(getattr(local, name)), name
        if type(value) is int:
            changed = value + 1 if value < 127 else value - 1
        elif type(value) is bool:
            changed = not value
        elif hasattr(type(value), "__members__"):
            changed = changed_enumeration(value)
        else:
            setattr(proxy, name, value)
            assert plain(getattr(proxy, name)) == plain(value), name
            continue
        setattr(proxy, name, changed)
        assert getattr(proxy, name) == changed, name
        if not isinstance(changed, int):
            assert getattr(proxy, name) is not getattr(proxy, name), "every read is a new object"


def test_records_travel_whole_and_by_value(served):
    conf = talvo.tarsk.configuration
    proxy = served.tarsk_configuration
    layers = proxy.cnn_layers
    assert len(layers) == 9 and all(type(layer) is conf.CNNLayerConfig for layer in layers)
    layers[4].threshold_high = 9
    assert proxy.cnn_layers[4].threshold_high == 0, "a read is a detached copy"
    proxy.cnn_layers = tuple(layers)
    assert proxy.cnn_layers[4].threshold_high == 9
    for refused in (layers[:8], layers + layers[:1], layers[:8] + [conf.DVSLayerConfig()],
                    [talvo.morvic.configuration.CNNLayerConfig()] * 9):
        with pytest.raises(TypeError):
            proxy.cnn_layers = refused
    with pytest.raises(TypeError):
        proxy.readout = conf.DVSLayerConfig()
    with pytest.raises(TypeError):
        proxy.readout = {"threshold": 3}
    debug = served.tarsk_cnn_layer_debug_config
    probes = debug.probe_points
    probes.kernel_enable = True
    assert debug.probe_points.kernel_enable is False
    debug.probe_points = probes
    assert debug.probe_points.kernel_enable is True
    for name, value in (("probe_points", conf.BIST()), ("kernel", conf.CNNLayerProbePoints())):
        with pytest.raises(TypeError):
            setattr(debug, name, value)
    for value in (256, -1):
        with pytest.raises(TypeError):
            served.tarsk_bist.memory_sub_block = value
    served.tarsk_bist.memory_sub_block = 255
    assert served.tarsk_bist.memory_sub_block == 255


def test_probe_point_members_take_only_their_enumeration(served):
    conf = talvo.tarsk.configuration
    probes = served.tarsk_cnn_layer_probe_points
    probes.kernel = conf.KernelSectionProbePoint(16)
    value = probes.kernel
    assert type(value) is conf.KernelSectionProbePoint and int(value) == 16
    for refused in (2, conf.NeuronProbePoint.RWBlockA0, talvo.morvic.configuration.KernelSectionProbePoint(2)):
        with pytest.raises(TypeError):
            probes.kernel = refused
    assert int(probes.kernel) == 16
    debug = served.tarsk_debug_config
    debug.router1 = conf.ProbePointRouter1.C3ToC3
    debug.readout = conf.ReadoutProbePoint(-1)
    assert debug.router1 == conf.ProbePointRouter1.C3ToC3 and int(debug.readout) == -1


def test_dimension_methods_answer_from_the_stored_geometry(served):
    dimensions = served.tarsk_cnn_layer_dimensions
    shape = talvo.tarsk.configuration.IOShape()
    shape.feature_count = 2
    dimensions.input_shape = shape
    dimensions.kernel_size = 3
    shape.feature_count = 16
    shape.size = {"x": 32, "y": 24}
    dimensions.output_shape = shape
    assert dimensions.get_weights_array_dimensions() == [16, 2, 3, 3]
    assert dimensions.get_biases_array_dimensions() == [16]
    assert dimensions.get_neuron_states_array_dimensions() == [16, 32, 24]


def sets(recorder, count):
    assert wait_until(lambda: sum(access[0] == SET for access in member_accesses(recorder)) >= count)
    return [access for access in member_accesses(recorder) if access[0] == SET]


def test_sensor_layer_members_carry_their_declaration_index(recorded):
    store, recorder = recorded
    conf = talvo.tarsk.configuration
    layer = store.tarsk_dvs_layer_config
    assert properties(type(layer)).count("off_channel") == 1 and len(properties(type(layer))) == 18
    first, second = conf.DVSLayerDestination(), conf.DVSLayerDestination()
    first.layer, first.enable = 3, True
    layer.destinations = [first, second]
    layer.off_channel = False
    layer.mirror_diagonal = True
    layer.sensor_timing = 64
    layer.pooling = talvo.Vec2_unsigned_char(2, 3)
    layer.mirror = talvo.Vec2_bool(True, False)
    store.tarsk_dvs_layer_destination.layer = 7
    store.tarsk_dvs_layer_destination.enable = True
    for refused in (("sensor_timing", 256), ("pooling", {"x": 1})):
        with pytest.raises(TypeError):
            setattr(layer, *refused)
    assert sets(recorder, 8) == [
        (SET, 0, bytes([3, 1, 0, 0])), (SET, 3, b"\x00"), (SET, 5, b"\x01"), (SET, 9, b"\x40"),
        (SET, 15, bytes([2, 3])), (SET, 18, bytes([1, 0])), (SET, 0, b"\x07"), (SET, 1, b"\x01")]
    del recorder.sent[:]
    assert layer.off_channel is False and layer.mirror_diagonal is True
    assert [(command, index) for command, index, _ in member_accesses(recorder)] == [(GET, 3), (GET, 5)]


def test_whole_records_have_their_binary_length(recorded):
    store, recorder = recorded
    root = store.tarsk_configuration
    for name in ("dvs_layer", "readout", "factory_settings"):
        setattr(root, name, getattr(talvo.tarsk.configuration.TarskConfiguration(), name))
    assert [(index, len(payload)) for _, index, payload in sets(recorder, 3)] == [(1, 26), (2, 5), (3, 143)]
    dvs = sets(recorder, 3)[0][2]
    # Routes, merge, on, off twice, then the sensor timing at its place.
    assert dvs[:9] == bytes([0, 0, 0, 0, 0, 1, 1, 1, 0]) and dvs[12] == 64


def test_probe_point_values_travel_as_four_bytes(recorded):
    store, recorder = recorded
    conf = talvo.tarsk.configuration
    probes = store.tarsk_cnn_layer_probe_points
    probes.kernel = conf.KernelSectionProbePoint.ConvolutionAnker
    probes.neuron = conf.NeuronProbePoint(99)
    store.tarsk_debug_config.router1 = conf.ProbePointRouter1(31)
    store.tarsk_debug_config.router0 = conf.ProbePointRouter0(-1)
    store.tarsk_cnn_layer_debug_config.neuron = conf.BIST()
    assert [access[:2] for access in sets(recorder, 5)] == [(SET, 0), (SET, 2), (SET, 4), (SET, 3), (SET, 3)]
    assert [payload for _, _, payload in sets(recorder, 5)[:4]] == [
        bytes([2, 0, 0, 0]), bytes([0x63, 0, 0, 0]), bytes([0x1F, 0, 0, 0]), bytes([0xFF] * 4)]
    del recorder.sent[:]
    assert probes.leak == conf.LeakProbePoint.Disabled
    assert member_accesses(recorder) == [(GET, 4, b"")]
