import json
import os
import sys
import time

import pytest

import talvo
from conftest import HubProcess, free_endpoint, load_test_device_kind, on_free_endpoints, open_remote_store, wait_until

DeviceInfo = talvo.device.DeviceInfo
HERE = os.path.dirname(os.path.abspath(__file__))


# --- local classes ------------------------------------------------------------

def test_a_new_description_is_empty_and_prints_bus_and_device():
    info = DeviceInfo()
    assert (info.serial_number, info.usb_bus_number, info.usb_device_address, info.logic_version,
            info.device_type_name, info.daughter_board_num) == ("", 0, 0, 0, "", 0)
    assert str(info) == "Bus 0 Device 0 "
    assert json.loads(info.to_json()) == {"value0": {
        "serial_number": "", "usb_bus_number": 0, "usb_device_address": 0, "logic_version": 0,
        "device_type_name": "", "daughter_board_num": 0}}


def test_the_five_value_constructor_and_copy():
    info = DeviceInfo("SN1", 1, 5, 0, "Dvs128Testboard")
    assert (info.usb_bus_number, info.usb_device_address, info.logic_version, info.daughter_board_num) == (1, 5, 0, 0)
    assert str(info) == "Bus 1 Device 5 Dvs128Testboard"
    assert DeviceInfo("", -1, 0, 0, "").usb_bus_number == 4294967295
    copy = DeviceInfo(info)
    copy.serial_number = "other"
    assert info.serial_number == "SN1"
    assert copy != info and DeviceInfo(info) != info, "no equality of its own: identity"


def test_json_text_is_four_space_indented_in_member_order():
    info = DeviceInfo("AB", 3, 7, -2, "usb")
    info.daughter_board_num = 1
    assert info.to_json() == (
        '{\n    "value0": {\n        "serial_number": "AB",\n        "usb_bus_number": 3,\n'
        '        "usb_device_address": 7,\n        "logic_version": -2,\n        "device_type_name": "usb",\n'
        '        "daughter_board_num": 1\n    }\n}')


def test_from_json_finds_members_by_name_in_any_order_and_ignores_extra_keys():
    info = DeviceInfo()
    info.from_json('{"whatever": {"daughter_board_num": 2, "extra": 1, "device_type_name": "x", "logic_version": 4,'
                   ' "usb_device_address": 6, "usb_bus_number": 5, "serial_number": "s"}}')
    assert str(info) == "Bus 5 Device 6 x"
    assert (info.serial_number, info.logic_version, info.daughter_board_num) == ("s", 4, 2)


@pytest.mark.parametrize("text", [
    "not json",
    '{"value0": {"serial_number": "s"}}',
    '{"value0": {"serial_number": 1, "usb_bus_number": 5, "usb_device_address": 6, "logic_version": 4,'
    ' "device_type_name": "x", "daughter_board_num": 2}}',
    # Values are checked, not cut to fit.
    '{"value0": {"serial_number": "s", "usb_bus_number": 5, "usb_device_address": 6, "logic_version": 4,'
    ' "device_type_name": "x", "daughter_board_num": 300}}',
])
def test_from_json_refuses_bad_text_and_keeps_the_object(text):
    info = DeviceInfo("keep", 1, 2, 3, "t")
    with pytest.raises(RuntimeError):
        info.from_json(text)
    assert str(info) == "Bus 1 Device 2 t" and info.serial_number == "keep"


@pytest.mark.parametrize("member, value, text", [
    ("usb_bus_number", -1, "<class 'int'> could not be casted to expected type (unsigned int), "
                           "integer bounds [0,4294967295]"),
    ("usb_bus_number", 4294967296, "<class 'int'> could not be casted to expected type (unsigned int), "
                                   "integer bounds [0,4294967295]"),
    ("usb_device_address", 1.0, "<class 'float'> could not be casted to expected type (unsigned int), "
                                "integer bounds [0,4294967295]"),
    ("daughter_board_num", 256, "<class 'int'> could not be casted to expected type (unsigned char), "
                                "integer bounds [0,255]"),
    ("logic_version", 2147483648, "<class 'int'> could not be casted to expected type (int), "
                                  "integer bounds [-2147483648,2147483647]"),
    ("serial_number", 5, "<class 'int'> could not be casted to expected type (std::basic_string<char>)"),
])
def test_assignments_out_of_range_or_of_another_kind_raise_the_type_error(member, value, text):
    info = DeviceInfo()
    with pytest.raises(TypeError) as error:
        setattr(info, member, value)
    assert str(error.value) == text
    assert getattr(info, member) in (0, "")


def test_the_bounds_themselves_and_bools_are_accepted():
    info = DeviceInfo()
    info.usb_bus_number = 4294967295
    info.daughter_board_num = 255
    info.logic_version = -2147483648
    info.usb_device_address = True
    info.device_type_name = b"raw"
    assert (info.usb_bus_number, info.daughter_board_num, info.logic_version, info.usb_device_address,
            info.device_type_name) == (4294967295, 255, -2147483648, 1, "raw")


def test_opened_device_has_no_constructor():
    with pytest.raises(TypeError):
        talvo.device.OpenedDevice()


def test_talvo_node_gives_the_helvo2_ids_and_reports_missing_boards():
    node = on_free_endpoints(lambda publish, pull: talvo.TalvoNode(publish, pull, 9))
    assert node.get_helvo2_stack_vid_and_pid() == (5407, 304)
    assert node.get_helvo2_dev_board_vid_and_pid() == (5407, 299)
    with pytest.raises(RuntimeError, match="^Device not found$"):
        node.open_tarsk_testboard(250, 127)
    with pytest.raises(RuntimeError, match="^Reopening failed to find device$"):
        node.open_dev_kit()
    # The helvo2 boards are part of the module: a board that is not there is
    # reported as such.
    for open_missing in (lambda: node.open_helvo2_stack(250, 127, 1), lambda: node.open_helvo2_dev_board(250, 127)):
        with pytest.raises(RuntimeError, match="^Device not found$"):
            open_missing()
    with pytest.raises(TypeError):
        talvo.TalvoNode(free_endpoint(), free_endpoint(), -1)


# --- a hub with the device controller in another process ----------------------

class DeviceHub(HubProcess):
    """A TalvoNode hub in another process on its own simulated bus (tests/python/talvo_hub.py)."""

    def __init__(self, node_id):
        super().__init__([sys.executable, os.path.join(HERE, "talvo_hub.py")], node_id)

    def plug_test_board(self, serial):
        bus, address = self.ask("plug_test_board", serial).split()
        return int(bus), int(address)

    def transfers(self, bus, address):
        return int(self.ask("transfers", bus, address))


@pytest.fixture
def device_hub(sim_bus, request):
    if not load_test_device_kind():
        pytest.skip("the test device kind (talvo_simdevice) is not built")
    hub = DeviceHub(node_id=11)
    talvo.setup_local_node(hub.pull, hub.publish, 12)
    name = "devices_" + request.node.name
    hub.store = open_remote_store(hub.node_id, name)
    yield hub
    if hasattr(talvo, name):
        delattr(talvo, name)
    assert hub.stop() == 0


def test_list_open_call_and_close_a_device_of_the_hub(device_hub):
    store = device_hub.store
    controller = store.DeviceController
    assert type(controller).__name__ == "__Remote__device::DeviceController__"
    reference = controller.get_store_reference()
    assert (reference.store_id, reference.obj_id) == (11, 0)
    assert controller.get_unopened_devices() == []

    bus, address = device_hub.plug_test_board("TB-1")
    [listed] = controller.get_unopened_devices()
    assert isinstance(listed, DeviceInfo)
    assert (listed.serial_number, listed.usb_bus_number, listed.usb_device_address, listed.logic_version,
            listed.device_type_name, listed.daughter_board_num) == ("TB-1", bus, address, 0, "SimTestBoard", 1)
    assert str(listed) == f"Bus {bus} Device {address} SimTestBoard"

    record = controller.open_device(listed, "board")
    assert record.name == "board"
    assert str(record.device_info) == str(listed)
    assert wait_until(lambda: hasattr(store, "board")), "the content update adds the device"
    board = store.board
    assert type(board).__name__ == "__Remote__simdevice::SimTestBoard__"
    assert board.get_chip_set_id() == 3
    assert board.is_streaming() is True
    assert board.get_description() == str(listed)
    assert [r.name for r in controller.get_opened_devices()] == ["board"]
    assert controller.get_unopened_devices() == []

    again = controller.open_device(listed, "other")
    assert again.name == "board", "the device open already keeps its first name"

    controller.close_device("board")
    assert wait_until(lambda: not hasattr(store, "board")), "the element goes away"
    # Its reader/writer stopped: the board sees no more transfers, not even
    # the next read after an idle read's two-second time-out.
    count = device_hub.transfers(bus, address)
    time.sleep(2.5)
    assert device_hub.transfers(bus, address) == count
    assert controller.get_opened_devices() == []
    assert [str(i) for i in controller.get_unopened_devices()] == [str(listed)]
    controller.close_device("board")  # nothing open under that name: nothing happens


def test_a_name_in_use_is_refused(device_hub):
    controller = device_hub.store.DeviceController
    device_hub.plug_test_board("TB-1")
    device_hub.plug_test_board("TB-2")
    first, second = controller.get_unopened_devices()
    controller.open_device(first, "board")
    with pytest.raises(RuntimeError, match="^There is a device called board opened.$"):
        controller.open_device(second, "board")
    with pytest.raises(RuntimeError, match="is already used by other element in the store"):
        controller.open_device(second, "DeviceController")
    assert [r.name for r in controller.get_opened_devices()] == ["board"]
    assert [i.serial_number for i in controller.get_unopened_devices()] == ["TB-2"]


def test_a_board_unplugged_while_open_fails_its_next_call_and_the_hub_goes_on(device_hub):
    store = device_hub.store
    controller = store.DeviceController
    bus, address = device_hub.plug_test_board("TB-1")
    [listed] = controller.get_unopened_devices()
    controller.open_device(listed, "board")
    assert wait_until(lambda: hasattr(store, "board"))
    assert device_hub.ask("unplug", bus, address) == "done"
    assert wait_until(lambda: not store.board.is_streaming())
    with pytest.raises(RuntimeError, match=f"^Board Bus {bus} Device {address} SimTestBoard stopped: "
                                           "GPIF read failed: the board has gone$"):
        store.board.get_chip_set_id()
    assert [r.name for r in controller.get_opened_devices()] == ["board"]
    controller.close_device("board")
    assert wait_until(lambda: not hasattr(store, "board"))
    assert controller.get_unopened_devices() == []


def test_one_failed_transfer_leaves_the_stream_running(device_hub):
    store = device_hub.store
    controller = store.DeviceController
    bus, address = device_hub.plug_test_board("TB-1")
    [listed] = controller.get_unopened_devices()
    controller.open_device(listed, "board")
    assert wait_until(lambda: hasattr(store, "board"))
    assert device_hub.ask("fail", bus, address, 1) == "done"
    count = device_hub.transfers(bus, address)
    # The failing read comes after the one in flight, which an idle board
    # holds for up to its two-second time-out; the retry follows at once.
    assert wait_until(lambda: device_hub.transfers(bus, address) >= count + 2, timeout=15)
    assert store.board.is_streaming() is True
    assert store.board.get_chip_set_id() == 3


def test_opened_device_records_have_json_state_and_take_dicts(device_hub, capsys):
    controller = device_hub.store.DeviceController
    device_hub.plug_test_board("TB-1")
    [listed] = controller.get_unopened_devices()
    record = controller.open_device(listed, "board")
    state = json.loads(record.to_json())["value0"]
    assert list(state) == ["device_info", "name"]
    assert list(state["device_info"]) == ["serial_number", "usb_bus_number", "usb_device_address", "logic_version",
                                          "device_type_name", "daughter_board_num"]
    assert state["name"] == "board"

    record.device_info = {"usb_device_address": 77}
    assert record.device_info.usb_device_address == 77
    assert record.device_info.serial_number == "TB-1"
    before = record.device_info.to_json()
    capsys.readouterr()
    with pytest.raises(Exception):
        record.device_info = {"serial_number": "changed", "logic_version": "not a number"}
    assert capsys.readouterr().out == (
        "Failed reading dictionary member ' logic_version ' Value could not be casted to the expected type "
        "( int )  nor to a sub-dictionary.\n")
    assert record.device_info.to_json() == before

    other = controller.get_opened_devices()[0]
    other.from_json(record.to_json())
    assert other.device_info.usb_device_address == 77
    info = DeviceInfo(listed)
    record.device_info = info
    info.serial_number = "later"
    assert record.device_info.serial_number == "TB-1", "assigned by copy"
