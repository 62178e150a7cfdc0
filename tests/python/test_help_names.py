"""Every signature a user reads in help() names its parameters: the local
classes and module functions of talvo and talvogui, and the proxy classes a
hub's store gives for every simulated board. The names are shown only; calls
stay positional."""

import re
import sys
import types

import pytest

import talvo
import talvogui
from conftest import SimulatedBoardHub, wait_until

UNNAMED = re.compile(r"\barg\d+\b")

# How long an opened board may take to reach this process's copy of the hub's
# store: the hub boots and opens a dozen simulated boards, which a loaded
# machine slows down.
STORE_UPDATE = 30.0

# pybind11's own enum machinery (the `__doc__`, `__members__`, `name` and `value`
# getters every enum shares) is not the system's API and has no parameter a
# user passes.
ENUM_INTERNALS = {"__doc__", "__members__", "name", "value"}


def signatures(function):
    """The signature lines pybind11 writes at the head of a function's
    docstring (one per overload)."""
    name = getattr(function, "__name__", "") or ""  # property accessors have none
    doc = getattr(function, "__doc__", None) or ""
    return [line.strip() for line in doc.splitlines() if re.match(r"\s*(\d+\.\s*)?" + re.escape(name) + r"\(", line)]


def unnamed_in_class(where, cls, found):
    is_enum = hasattr(cls, "__members__")
    for key, value in vars(cls).items():
        if is_enum and key in ENUM_INTERNALS:
            continue
        accessors = (value.fget, value.fset) if isinstance(value, property) else (value,)
        for accessor in accessors:
            if callable(accessor):
                found += [f"{where}.{key}: {line}" for line in signatures(accessor) if UNNAMED.search(line)]


def unnamed_in_module(module, found, seen):
    if id(module) in seen:
        return found
    seen.add(id(module))
    for key, value in vars(module).items():
        if isinstance(value, types.ModuleType) and value.__name__.startswith(("talvo", "talvogui")):
            unnamed_in_module(value, found, seen)
        elif isinstance(value, type) and id(value) not in seen:
            seen.add(id(value))
            unnamed_in_class(f"{module.__name__}.{key}", value, found)
        elif callable(value):
            found += [f"{module.__name__}.{key}: {line}" for line in signatures(value) if UNNAMED.search(line)]
    return found


def test_the_walk_reads_the_signatures_it_checks():
    # A walk that found no signature, or missed an unnamed one, would pass on anything.
    [line] = signatures(talvo.setup_local_node)
    assert re.match(r"setup_local_node\(sender_endpoint: str, requests_endpoint: str, nodeID: .*, /\)", line)

    def unnamed(value):
        pass
    unnamed.__doc__ = "unnamed(self: Probe, arg0: int) -> None\n"
    found = []
    unnamed_in_class("probe", type("Probe", (), {"unnamed": unnamed}), found)
    assert found == ["probe.unnamed: unnamed(self: Probe, arg0: int) -> None"]


def test_no_local_method_or_module_function_leaves_a_parameter_unnamed():
    assert unnamed_in_module(talvogui, unnamed_in_module(talvo, [], set()), set()) == []


# The examples: order matters and the names tell it.
@pytest.mark.parametrize("function, expected", [
    (talvo.graph.nodes.DvsEventCrop.set_roi, "set_roi(self, xtl, ytl, xbr, ybr, /)"),
    (talvo.graph.nodes.DvsEventRescale.set_rescaling_coefficients,
     "set_rescaling_coefficients(self, y_divisor, x_divisor, /)"),
    (talvo.graph.nodes.DvsEventDecimate.set_decimation_fraction, "set_decimation_fraction(self, m, l, /)"),
    (talvo.TalvoNode.open_helvo2_dev_board, "open_helvo2_dev_board(self, bus_number, device_address, /)"),
    (talvo.TalvoNode.open_helvo2_stack,
     "open_helvo2_stack(self, bus_number, device_address, number_of_chips, /)"),
    (talvo.util.tensor.Array2Int8.from_json, "from_json(self, text, /)"),
    (talvo.tarsk2.event.Spike.__eq__, "__eq__(self, other, /)"),
])
def test_named_parameters_in_order(function, expected):
    [line] = signatures(function)
    assert re.sub(r": [^,/)]+", "", line.split(" -> ")[0]).replace("self: ", "self") == expected


def parameter_list(line):
    """The parameter list of a signature line without its types: "(self, x, y, /)".
    Types may hold commas of their own (typing.Annotated[list[int], "FixedSize(4)"])."""
    inside = line.split(" -> ")[0].split("(", 1)[1][:-1]
    names, depth, start = [], 0, 0
    for i, c in enumerate(inside + ","):
        if c in "[(":
            depth += 1
        elif c in "])":
            depth -= 1
        elif c == "," and depth == 0:
            names.append(inside[start:i].split(":")[0].strip())
            start = i + 1
    return "(" + ", ".join(names) + ")"


def constructor_parameters(cls):
    """The parameter lists of a class's constructors as help() shows them, one
    per overload in the order they are tried."""
    return [parameter_list(line) for line in signatures(cls.__init__) if re.match(r"\d+\.", line)]


# Each value constructor names its parameters after the members they set (an
# array's extents d0, d1, ... outermost first); the default constructor has none.
@pytest.mark.parametrize("cls, expected", [
    (talvo.Vec2_unsigned_char, ["(self)", "(self, x, y, /)"]),
    (talvo.Vec2_bool, ["(self)", "(self, x, y, /)"]),
    (talvo.util.tensor.Array4Int8, ["(self)", "(self, dimensions, /)", "(self, d0, d1, d2, d3, /)",
                                    "(self, fill_value, d0, d1, d2, d3, /)"]),
    (talvo.util.tensor.Array1Int16, ["(self)", "(self, dimensions, /)", "(self, d0, /)",
                                     "(self, fill_value, d0, /)"]),
    (talvo.util.tensor.Array3Bool, ["(self)", "(self, dimensions, /)", "(self, d0, d1, d2, /)",
                                    "(self, fill_value, d0, d1, d2, /)"]),
    (talvo.device.DeviceInfo, ["(self)", "(self, other, /)",
                               "(self, serial_number, usb_bus_number, usb_device_address, logic_version, "
                               "device_type_name, /)"]),
    (talvo.zephin.configuration.NeuronRange, ["(self)", "(self, neuron_id, length, /)"]),
    (talvo.helvo1.Helvo1Parameter, ["(self)", "(self, param_name, coarse_value, fine_value, /)"]),
    (talvo.helvo1.FpgaSpikeEvent, ["(self)", "(self, core_mask, neuron_id, target_chip, isi, /)"]),
])
def test_constructors_name_their_parameters_in_order(cls, expected):
    assert constructor_parameters(cls) == expected


def test_the_node_constructor_names_its_endpoints_and_id():
    [line] = signatures(talvo.TalvoNode.__init__)
    assert parameter_list(line) == "(self, sender_endpoint, receiver_endpoint, node_id, /)"


# The names are shown only: a constructor given keywords is refused as a
# method is, and nothing is made.
@pytest.mark.parametrize("make", [
    lambda: talvo.Vec2_unsigned_char(x=1, y=2),
    lambda: talvo.zephin.configuration.NeuronRange(neuron_id=3, length=4),
    lambda: talvo.util.tensor.Array1Int16(d0=5),
    lambda: talvo.helvo1.FpgaSpikeEvent(core_mask=1, neuron_id=2, target_chip=3, isi=4),
])
def test_a_constructor_given_keywords_is_refused(make):
    with pytest.raises(TypeError):
        make()


def test_property_setters_name_their_value():
    setter = talvo.camera.event.DvsEvent.x.fset
    assert "value" in signatures(setter)[0]


def test_a_keyword_call_is_still_refused():
    crop = talvo.graph.nodes.DvsEventCrop()
    with pytest.raises(TypeError):
        crop.set_roi(xtl=0, ytl=0, xbr=10, ybr=10)
    crop.set_roi(0, 0, 10, 10)
    event = talvo.camera.event.DvsEvent()
    with pytest.raises(TypeError):
        event.from_json(text=event.to_json())
    with pytest.raises(TypeError):
        talvo.close_remote_node(name="nothing")


def unnamed_in_every_store():
    """Walks every module of talvo in this process, each store's included: a
    proxy class is made once per process, in the store that first needed it,
    which may be one that an earlier test opened. Gives what it found and the
    ids of the classes it read."""
    found, seen = [], set()
    for name, module in list(sys.modules.items()):
        if name == "talvo" or name.startswith("talvo."):
            unnamed_in_module(module, found, seen)
    return found, seen


def open_fx3_boards(hub):
    # The tarsk dev kit shares the morvic kit's USB id: opened while it is the only one.
    hub.ask("plug", "tarsk_devkit", "T1")
    assert hub.ask("open_dev_kit") == "done"
    for kind, serial in [("morvic_devkit", "M1"), ("tarsk2_devkit", "T2"), ("zephin_devkit", "Z1"),
                         ("tarsk2b_testboard", "B1"), ("dvs128_testboard", "D1")]:
        hub.ask("plug", kind, serial)
        controller = hub.store.DeviceController
        [listed] = [info for info in controller.get_unopened_devices() if info.serial_number == serial]
        assert controller.open_device(listed, "board_" + kind).name == "board_" + kind
        assert wait_until(lambda: hasattr(hub.store, "board_" + kind), STORE_UPDATE)
    bus, address = hub.ask("plug", "tarsk_testboard", "TB").split()
    assert hub.ask("open_testboard", bus, address) == "done"
    assert wait_until(lambda: hasattr(hub.store, "TarskDevKit") and hasattr(hub.store, "TarskTestBoard"), STORE_UPDATE)


def open_library_layer_devices(hub):
    """A camera and a helvo1 board, which the hub reaches behind the library
    layer rather than through its own USB code."""
    hub.ask("plug_camera", "Davis240", "CAM1")
    hub.ask("plug_camera", "DVXplorer", "CAM2")
    hub.ask("plug_helvo1", "H1-0001", 3, 9)
    controller = hub.store.DeviceController
    listed = {info.device_type_name: info for info in controller.get_unopened_devices()}
    for type_name, name in [("Davis 240", "davis"), ("DVXplorer", "dvxplorer"), ("Helvo1DevKit", "helvo1_board")]:
        assert controller.open_device(listed[type_name], name).name == name
        assert wait_until(lambda: hasattr(hub.store, name), STORE_UPDATE)


@pytest.mark.timeout(120)
def test_no_proxy_of_a_hub_with_every_board_leaves_a_parameter_unnamed(sim_bus):
    hub = SimulatedBoardHub("gone_board_hub.py", 61, "names_fx3")
    try:
        open_fx3_boards(hub)
        open_library_layer_devices(hub)
        found, seen = unnamed_in_every_store()
        assert found == []
        # Held sub-objects get their proxy classes when their owner's are made.
        names = ["DeviceController", "TarskDevKit", "TarskTestBoard", "davis", "dvxplorer", "helvo1_board"]
        names += ["board_" + kind for kind in ("morvic_devkit", "tarsk2_devkit", "zephin_devkit", "tarsk2b_testboard",
                                               "dvs128_testboard")]
        assert {id(type(getattr(hub.store, name))) for name in names} <= seen
        [line] = signatures(type(hub.store.board_tarsk2_devkit).get_daughter_board)
        assert re.match(r"get_daughter_board\(self: object, index: .*, /\)", line)
    finally:
        assert hub.close() == 0


@pytest.mark.timeout(120)
def test_no_proxy_of_the_helvo2_boards_leaves_a_parameter_unnamed(sim_bus):
    hub = SimulatedBoardHub("helvo2_hub.py", 65, "names_helvo2")
    try:
        bus, address = hub.ask("plug", "dev").split()
        hub.ask("open", "dev", bus, address)
        bus, address = hub.ask("plug", "stack").split()
        hub.ask("open", "stack", bus, address, 2)
        assert wait_until(lambda: hasattr(hub.store, "Helvo2DevBoard") and hasattr(hub.store, "Helvo2Stack"), STORE_UPDATE)
        found, seen = unnamed_in_every_store()
        assert found == []
        assert {id(type(hub.store.Helvo2DevBoard)), id(type(hub.store.Helvo2Stack))} <= seen
    finally:
        assert hub.close() == 0
