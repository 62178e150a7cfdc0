"""Proxies of the tarsk2b family against a hub that serves an opened simulated
test board beside a whole-chip configuration and one element of every
configuration record and event variant (tests/sim/tarsk2b/
Tarsk2bConfigurationHubMain.cpp), over 127.0.0.1."""

import os
import struct

import pytest

import talvo
from conftest import HubProcess, BUILD, open_remote_store, properties, wait_until
from test_plexa_remote import Recorder

CONFIGURATION_HUB = os.environ.get(
    "TALVO_TARSK2B_CONFIGURATION_HUB", str(BUILD / "tests" / "sim" / "tarsk2b" / "tarsk2b_configuration_hub"))

conf = talvo.tarsk2b.configuration
event = talvo.tarsk2b.event

# Store element name, local class name of the record it holds.
RECORDS = [
    ("configuration", "TarskConfiguration"), ("cnn_layer_config", "CnnLayerConfig"),
    ("cnn_layer_debug_config", "CnnLayerDebugConfig"), ("cnn_layer_destination", "CnnLayerDestination"),
    ("cnn_layer_dimensions", "CnnLayerDimensions"), ("cnn_layer_factory_config", "CnnLayerFactoryConfig"),
    ("debug_config", "DebugConfig"), ("dvs_core_factory_config", "DvsCoreFactoryConfig"),
    ("dvs_debug_config", "DvsDebugConfig"), ("dvs_filter_config", "DvsFilterConfig"),
    ("dvs_filter_debug_config", "DvsFilterDebugConfig"), ("dvs_filter_factory_config", "DvsFilterFactoryConfig"),
    ("dvs_layer_config", "DvsLayerConfig"), ("dvs_layer_destination", "DvsLayerDestination"),
    ("factory_config", "FactoryConfig"), ("ii_debug_config", "IIDebugConfig"), ("io_shape", "IOShape"),
    ("neuron_config", "NeuronConfig"), ("readout_config", "ReadoutConfig"),
    ("readout_debug_config", "ReadoutDebugConfig"), ("timing_control_sram", "TimingControlSRAM"),
]


class ConfigurationHub(HubProcess):
    def __init__(self, node_id):
        super().__init__([CONFIGURATION_HUB], node_id)

    def ask(self, *words):
        return int(super().ask(*words).split()[0])


def open_store(request, hub, sender, receiver):
    talvo.setup_local_node(sender, receiver, 32)
    name = "tarsk2b_remote_" + request.node.name.replace("[", "_").replace("]", "").replace("-", "_")
    open_remote_store(hub.node_id, name)
    return name, getattr(talvo, name)


@pytest.fixture
def served(request):
    if not os.path.exists(CONFIGURATION_HUB):
        pytest.skip("the tarsk2b configuration hub is built with the C++ tests in build/dev")
    hub = ConfigurationHub(node_id=31)
    name, store = open_store(request, hub, hub.pull, hub.publish)
    yield hub, store
    delattr(talvo, name)
    assert hub.stop() == 0


@pytest.fixture
def recorded(request):
    if not os.path.exists(CONFIGURATION_HUB):
        pytest.skip("the tarsk2b configuration hub is built with the C++ tests in build/dev")
    hub = ConfigurationHub(node_id=31)
    recorder = Recorder(hub)
    name, store = open_store(request, hub, recorder.client_sender, recorder.client_receiver)
    yield store, recorder
    delattr(talvo, name)
    recorder.stop()
    assert hub.stop() == 0


SET_MESSAGE, CALL_MESSAGE = 0, 2
SET, GET = 1, 8


def member_accesses(recorder):
    """(command, member index, payload) of every member read and write sent,
    the payload of a read without its reply address."""
    found = []
    for _, body in recorder.sent:
        kind, = struct.unpack_from("<i", body, 0)
        _, _, _, command, index, length = struct.unpack_from("<QQQiQQ", body, 4)
        if (kind, command) in ((SET_MESSAGE, SET), (CALL_MESSAGE, GET)):
            payload = body[48:48 + length]
            found.append((command, index, payload if command == SET else b""))
    return found


def remote_class_name(type_name):
    return f"__Remote__{type_name}__"


def test_every_tarsk2b_type_has_its_proxy_class(served):
    _, store = served
    for element, record in RECORDS:
        assert type(getattr(store, element)).__name__ == remote_class_name(f"tarsk2b::configuration::{record}")
    for element, variant in (("input_event", "InputEvent"), ("output_event", "OutputEvent")):
        proxy = getattr(store, element)
        assert type(proxy).__name__ == remote_class_name(f"tarsk2b::event::{variant}")
        assert properties(type(proxy)) == []
        assert proxy.get_store_reference().obj_id == getattr(store, element).get_store_reference().obj_id
    board = store.board
    assert type(board).__name__ == "__Remote__tarsk2bTestboard::Tarsk2bTestboard__"
    model = board.get_model()
    assert type(model).__name__ == "__Remote__tarsk2b::Tarsk2bModel__"
    assert type(board.get_io_module()).__name__ == "__Remote__tarsk2bTestboard::PlexaModule__"
    assert type(model.get_source_node()).__name__ == "__Remote__BasicSourceNode_tarsk2b_event_output_event__"
    assert type(board.get_model_source_node()).__name__ == "__Remote__BasicSourceNode_tarsk2b_event_output_event__"
    assert type(model.get_sink_node()).__name__ == "__Remote__BasicSinkNode_tarsk2b_event_input_event__"
    assert type(store.output_counter).__name__ == "__Remote__EventCounterSink_tarsk2b_event_output_event__"


def test_configuration_proxy_has_six_properties_and_no_methods(served):
    _, store = served
    cls = type(store.configuration)
    assert properties(cls) == ["cnn_layers", "dvs_layer", "dvs_filter", "readout", "factory_config", "debug_config"]
    methods = [name for name, value in vars(cls).items()
               if callable(value) and not name.startswith("_") and not isinstance(value, property)]
    assert methods == ["get_store_reference"]
    assert cls.__ruvex_proxy_object__ is True


def plain(value):
    """A value that compares by content: records by their JSON state."""
    if isinstance(value, list):
        return [plain(item) for item in value]
    if hasattr(value, "to_json"):
        return value.to_json()
    if hasattr(value, "x") and hasattr(value, "y"):
        return (value.x, value.y)
    return value


def flattened(nested):
    if not isinstance(nested, list):
        return [nested]
    return [value for item in nested for value in flattened(item)]


@pytest.mark.parametrize("element, record", RECORDS)
def test_every_member_reads_the_stored_default_and_takes_a_write(served, element, record):
    _, store = served
    proxy = getattr(store, element)
    local = getattr(conf, record)()
    assert properties(type(proxy)) == properties(type(local))
    for name in properties(type(proxy)):
        value = getattr(proxy, name)
        if hasattr(value, "dimensions"):
            # A tensor member travels as its tensor class; the local class
            # shows it as nested lists.
            assert list(value.values) == flattened(getattr(local, name)), name
            setattr(proxy, name, value)
            assert getattr(proxy, name).to_json() == value.to_json(), name
            continue
        assert type(value) is type(getattr(local, name)), name
        assert plain(value) == plain(getattr(local, name)), name
        if type(value) is int:
            changed = value + 1 if value < 127 else value - 1
            setattr(proxy, name, changed)
            assert getattr(proxy, name) == changed, name
        elif type(value) is bool:
            setattr(proxy, name, not value)
            assert getattr(proxy, name) is (not value), name
        else:
            setattr(proxy, name, value)
            assert plain(getattr(proxy, name)) == plain(value), name


def test_record_members_travel_whole_and_by_value(served):
    _, store = served
    routes = store.dvs_layer_config.destinations
    assert [type(route).__name__ for route in routes] == ["DvsLayerDestination"] * 2
    routes[0].layer, routes[0].enable = 3, True
    routes[1].layer, routes[1].enable = 5, False
    assert store.dvs_layer_config.destinations[0].layer == 0, "a read is a detached copy"
    store.dvs_layer_config.destinations = tuple(routes)
    assert [(r.layer, r.enable) for r in store.dvs_layer_config.destinations] == [(3, True), (5, False)]
    with pytest.raises(TypeError):
        store.dvs_layer_config.destinations = routes[:1]
    with pytest.raises(TypeError):
        store.dvs_layer_config.destinations = routes + routes[:1]
    with pytest.raises(TypeError):
        store.dvs_layer_config.origin = store.io_shape
    with pytest.raises(TypeError):
        store.cnn_layer_destination.pooling = 256

    layers = store.configuration.cnn_layers
    assert len(layers) == 9 and all(type(layer).__name__ == "CnnLayerConfig" for layer in layers)
    with pytest.raises(TypeError):
        store.configuration.cnn_layers = layers[:8]
    with pytest.raises(TypeError):
        store.configuration.dvs_layer = store.dvs_layer_config


def test_layer_dimensions_methods_answer_from_the_stored_geometry(served):
    _, store = served
    dimensions = store.cnn_layer_dimensions
    shape = conf.IOShape()
    shape.feature_count = 2
    dimensions.input_shape = shape
    dimensions.kernel_size = 3
    shape.feature_count = 16
    size = shape.size
    size.x, size.y = 32, 24
    shape.size = size
    dimensions.output_shape = shape
    assert dimensions.get_weights_array_dimensions() == [16, 2, 3, 3]
    assert dimensions.get_biases_array_dimensions() == [16]
    assert dimensions.get_neuron_states_array_dimensions() == [16, 32, 24]
    stride = dimensions.stride
    stride.x = 2
    dimensions.stride = stride
    assert dimensions.get_weights_array_dimensions() == [16, 2, 3, 3]


def whole_configuration(proxy):
    """A local configuration built member by member from a configuration proxy."""
    config = conf.TarskConfiguration()
    for name in properties(type(proxy)):
        setattr(config, name, getattr(proxy, name))
    return config


def register_values(config):
    return {(e.layer, e.type, e.index): e.data & 0xFF for e in event.tarsk_configuration_to_event(config)
            if isinstance(e, event.WriteRegisterValue)}


def test_configuration_changed_remotely_reaches_the_chip_registers(served):
    hub, store = served
    readout = store.configuration.readout
    readout.threshold = 0x1234
    readout.bypass_enable = True
    store.configuration.readout = readout
    assert (store.configuration.readout.threshold, store.configuration.readout.bypass_enable) == (0x1234, True)

    config = whole_configuration(store.configuration)
    expected = register_values(config)
    changed = {key: value for key, value in expected.items()
               if register_values(conf.TarskConfiguration()).get(key) != value}
    assert changed, "the readout change must reach some register"
    store.board.get_model().apply_configuration(config)
    assert wait_until(lambda: hub.ask("registers") == len(expected), timeout=20)
    for (layer, type_, index), value in changed.items():
        assert hub.ask("register", layer, type_, index) == value


def router_event(layer, feature, y, x):
    routed = event.RouterEvent()
    routed.layer, routed.feature, routed.y, routed.x = layer, feature, y, x
    return routed


def test_model_graph_nodes_reached_and_drained_remotely(served):
    _, store = served
    model = store.board.get_model()
    source, sink = model.get_source_node(), model.get_sink_node()
    assert sink.get_event_buf() == [], "the model's thread takes what its sink gets"
    # An input of another event type, or one made in this process, is refused.
    assert source.add_destination(sink.get_input_node()) is False
    counter = store.output_counter
    assert source.add_destination(counter.get_input_channel()) is True
    # One spike per router event into a CNN layer; layer 12 is dropped.
    model.write([router_event(layer, 1, 2, 3) for layer in (0, 1, 12, 2)])
    counted = []
    assert wait_until(lambda: counted.append(counter.get_count()) or sum(counted) >= 3, timeout=10)
    assert sum(counted) == 3
    # The source node's own write reaches the same destination.
    spike = event.Spike()
    source.write([spike, spike])
    assert wait_until(lambda: counted.append(counter.get_count()) or sum(counted) >= 5)
    assert sum(counted) == 5


def test_member_reads_and_writes_carry_the_reflection_index_and_whole_values(recorded):
    store, recorder = recorded
    config = store.configuration
    for name in ("dvs_layer", "dvs_filter", "readout", "factory_config", "debug_config"):
        setattr(config, name, getattr(config, name))
    layers = config.cnn_layers
    config.cnn_layers = layers
    # A write is not answered: wait for the recorder to pass the last one on.
    assert wait_until(lambda: len(member_accesses(recorder)) >= 12)
    assert [(command, index) for command, index, _ in member_accesses(recorder)] == [
        (GET, 1), (SET, 1), (GET, 2), (SET, 2), (GET, 3), (SET, 3), (GET, 4), (SET, 4), (GET, 5), (SET, 5),
        (GET, 0), (SET, 0)]
    sizes = [len(payload) for command, _, payload in member_accesses(recorder) if command == SET]
    assert sizes[:5] == [19, 5, 7, 163, 73]
    del recorder.sent[:]

    routes = store.dvs_layer_config.destinations
    routes[0].layer, routes[0].enable = 3, True
    routes[1].layer, routes[1].enable = 5, False
    store.dvs_layer_config.destinations = routes
    store.dvs_layer_config.monitor_sensor_enable = True
    store.dvs_layer_config.monitor_enable = False
    store.dvs_layer_config.pass_sensor_events = True
    store.dvs_layer_destination.layer = 3
    store.dvs_layer_destination.enable = True
    shape = store.cnn_layer_dimensions.input_shape
    shape.feature_count = 258
    size = shape.size
    size.x, size.y = 4, 5
    shape.size = size
    store.cnn_layer_dimensions.input_shape = shape
    assert wait_until(lambda: sum(access[0] == SET for access in member_accesses(recorder)) >= 7)
    assert [access for access in member_accesses(recorder) if access[0] == SET] == [
        (SET, 2, bytes([3, 1, 5, 0])), (SET, 0, b"\x01"), (SET, 1, b"\x00"), (SET, 11, b"\x01"),
        (SET, 0, b"\x03"), (SET, 1, b"\x01"), (SET, 3, bytes([2, 1, 4, 5]))]
