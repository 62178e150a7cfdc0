"""Proxies of the plexa modules and drivers against a hub that serves a board
of them in front of the simulated FPGA (tests/sim/device/ModuleBoardHubMain.cpp),
over 127.0.0.1. The board's proxy class comes from the test device kind
(talvo_simdevice)."""

import os
import struct
import threading

import pytest

import talvo
from conftest import HubProcess, BUILD, load_test_device_kind, open_remote_store, wait_until

MODULE_BOARD_HUB = os.environ.get("TALVO_MODULE_BOARD_HUB",
                                  str(BUILD / "tests" / "sim" / "device" / "module_board_hub"))

events = talvo.plexa.modules.events
ads = talvo.plexa.adc.ads1119
ina = talvo.plexa.monitor.ina226

CLUSTER, ATIS, ADC, DAC, STOP_WATCH = 5, 6, 2, 4, 3
SET, CALL, INTERNAL = 1, 2, 7


class ModuleBoardHub(HubProcess):
    def __init__(self, node_id):
        super().__init__([MODULE_BOARD_HUB], node_id)

    def command(self, line):
        """The words of the hub's answer; none for a command that only acts."""
        return self.ask(line).split()

    def numbers(self, line):
        return [int(word) for word in self.command(line)]

    def packets(self, module):
        return self.command(f"packets {module}")



class Recorder:
    """Stands between the client and the hub and keeps every frame pair the
    client sends, so that tests can read the messages a proxy makes."""

    def __init__(self, hub):
        import zmq
        self.zmq = zmq
        self.context = zmq.Context()
        self.pull = self.context.socket(zmq.PULL)
        self.push = self.context.socket(zmq.PUSH)
        self.sub = self.context.socket(zmq.SUB)
        self.pub = self.context.socket(zmq.PUB)
        for socket in (self.pull, self.push, self.sub, self.pub):
            socket.setsockopt(zmq.LINGER, 0)
        # Ports the sockets choose as they bind: a port found free first could
        # be taken before the bind.
        self.pull.bind("tcp://127.0.0.1:*")
        self.pub.bind("tcp://127.0.0.1:*")
        self.client_sender = self.pull.getsockopt_string(zmq.LAST_ENDPOINT)
        self.client_receiver = self.pub.getsockopt_string(zmq.LAST_ENDPOINT)
        self.push.connect(hub.pull)
        self.sub.connect(hub.publish)
        self.sub.setsockopt(zmq.SUBSCRIBE, b"")
        self.sent = []
        self.running = True
        self.thread = threading.Thread(target=self.forward)
        self.thread.start()

    def forward(self):
        poller = self.zmq.Poller()
        poller.register(self.pull, self.zmq.POLLIN)
        poller.register(self.sub, self.zmq.POLLIN)
        while self.running:
            for socket, _ in poller.poll(20):
                frames = socket.recv_multipart()
                if socket is self.pull:
                    self.sent.append(frames)
                    self.push.send_multipart(frames)
                else:
                    self.pub.send_multipart(frames)

    def calls(self):
        """(command, id, payload) of every Call sent, the payload without the
        reply address the dispatcher appends."""
        found = []
        for _, body in self.sent:
            index, = struct.unpack_from("<i", body, 0)
            if index != 2:
                continue
            _, _, _, command, method, length = struct.unpack_from("<QQQiQQ", body, 4)
            if command not in (CALL, INTERNAL):
                continue  # the store's report request
            payload = body[48:48 + length]
            # The trailer: the caller's node id, then the request UUID as a
            # 36-character string.
            if len(payload) >= 52 and struct.unpack_from("<Q", payload, len(payload) - 44)[0] == 36:
                payload = payload[:-52]
            found.append((command, method, payload))
        return found

    def stop(self):
        self.running = False
        self.thread.join()
        self.context.destroy(linger=0)


def open_store(request, hub, sender, receiver):
    if not load_test_device_kind():
        hub.stop()
        pytest.skip("the test device kind (talvo_simdevice) is not built")
    talvo.setup_local_node(sender, receiver, 2)
    name = "plexa_" + request.node.name
    return name, open_remote_store(hub.node_id, name)


@pytest.fixture
def served(request):
    if not os.path.exists(MODULE_BOARD_HUB):
        pytest.skip("the module board hub is built with the C++ tests in build/dev")
    hub = ModuleBoardHub(node_id=1)
    name, store = open_store(request, hub, hub.pull, hub.publish)
    yield hub, store
    delattr(talvo, name)
    hub.stop()


@pytest.fixture
def recorded(request):
    if not os.path.exists(MODULE_BOARD_HUB):
        pytest.skip("the module board hub is built with the C++ tests in build/dev")
    hub = ModuleBoardHub(node_id=1)
    recorder = Recorder(hub)
    name, store = open_store(request, hub, recorder.client_sender, recorder.client_receiver)
    yield hub, store, recorder
    delattr(talvo, name)
    recorder.stop()
    hub.stop()


def reference(proxy):
    stored = proxy.get_store_reference()
    return stored.store_id, stored.obj_id


def eventually(call, count=1):
    """Collects what `call` returns until it has `count` items."""
    got = []
    assert wait_until(lambda: got.extend(call()) or len(got) >= count), got
    return got


def test_every_stored_type_gets_its_proxy_class(served):
    # Every remote key of the plexa registration installs the rule that makes
    # one of these; a missing rule would fail the opening of the store.
    _, store = served
    expected = {
        "board": "__Remote__simdevice::SimModuleBoard__",
        "ads1119": "__Remote__plexa::adc::ads1119::Ads1119__",
        "ina226": "__Remote__plexa::monitor::ina226::Ina226__",
        "channel_pair": "__Remote__plexa::adc::ads1119::ChannelPair__",
        "ads1119_configuration": "__Remote__plexa::adc::ads1119::Configuration__",
        "ina226_configuration": "__Remote__plexa::monitor::ina226::Configuration__",
        "cluster_event": "__Remote__plexa::modules::events::ClusterEvent__",
        "adc_sample": "__Remote__plexa::modules::adc::AdcSample__",
        "channel_spec": "__Remote__plexa::modules::dac::DacLinearChannelSpec__",
        "measurement": "__Remote__plexa::modules::events::Measurement__",
        "ina226_output_event": "__Remote__plexa::monitor::ina226::OutputEvent__",
        "ads1119_output_event":
            "__Remote__std::variant<plexa::adc::ads1119::RegisterValue, plexa::adc::ads1119::Sample>__",
        "adc_module": "__Remote__plexa::modules::adc::Adc__",
        "dac_module": "__Remote__plexa::modules::dac::Dac__",
        "cluster_module": "__Remote__plexa::modules::cluster::Cluster__",
        "atis_module": "__Remote__plexa::modules::atismodule::AtisModule__",
        "stop_watch_module": "__Remote__plexa::timestamp::StopWatch__",
        "dac7678_module": "__Remote__plexa::dac::dac7678::Dac7678__",
    }
    for element, class_name in expected.items():
        proxy = getattr(store, element)
        assert type(proxy).__name__ == class_name
        assert type(proxy).__ruvex_proxy_object__ is True
    variant_proxy = store.measurement
    assert [name for name in dir(variant_proxy) if not name.startswith("_")] == ["get_store_reference"]
    assert reference(variant_proxy)[1] == reference(store.adc_sample)[1] - 1


def test_value_proxies_read_and_write_members(served):
    _, store = served
    assert store.channel_pair.n == 1
    store.channel_pair.p = 3
    store.channel_pair.single_ended = True
    assert (store.channel_pair.p, store.channel_pair.single_ended) == (3, True)
    assert store.ina226_configuration.operating_mode == 7
    store.ina226_configuration.averaging_mode = 2
    assert store.ina226_configuration.averaging_mode == 2
    store.adc_sample.channel_values = list(range(8))
    assert store.adc_sample.channel_values == list(range(8))
    store.channel_spec.maximum_value = 2.5
    assert store.channel_spec.maximum_value == 2.5
    event = events.ClusterEvent()
    assert store.cluster_event.__eq__(event) is True
    event.x = 1
    assert store.cluster_event.__eq__(event) is False
    with pytest.raises(TypeError):
        store.ina226_configuration.operating_mode = 256


def test_module_getters_send_nothing_and_share_the_board_reference(served):
    hub, store = served
    board = store.board
    for getter, class_name in [("get_adc", "__Remote__plexa::modules::adc::Adc__"),
                               ("get_dac", "__Remote__plexa::modules::dac::Dac__"),
                               ("get_cluster", "__Remote__plexa::modules::cluster::Cluster__"),
                               ("get_atis_module", "__Remote__plexa::modules::atismodule::AtisModule__"),
                               ("get_stop_watch", "__Remote__plexa::timestamp::StopWatch__"),
                               ("get_dac7678", "__Remote__plexa::dac::dac7678::Dac7678__"),
                               ("get_reader_writer", "__Remote__plexa::PlexaReaderWriter__")]:
        first, second = getattr(board, getter)(), getattr(board, getter)()
        assert type(first).__name__ == class_name
        assert first is not second
        assert reference(first) == reference(board)


def test_cluster_events_from_the_fpga_and_commands_to_it(served):
    hub, store = served
    cluster = store.board.get_cluster()
    assert cluster.read() == []
    word = 100 | (200 << 10) | (5 << 27) | (123456 << 32)
    hub.command(f"cluster_events {word} {(31 << 27) | 1023 | (1023 << 10) | (4294967295 << 32)}")
    got = eventually(cluster.read, 2)
    assert [(e.cluster_id, e.x, e.y, e.timestamp) for e in got] == [(5, 100, 200, 123456),
                                                                    (31, 1023, 1023, 4294967295)]
    assert all(type(e) is events.ClusterEvent for e in got)
    assert cluster.read() == []
    cluster.start(4294967295, 0, 0, 0, 0, 1)
    cluster.send_event(1, 2)
    cluster.send_config(7, 65535)
    pairs = "".join(struct.pack("<HH", *pair).hex() for pair in
                    [(0, 65535), (1, 65535)] + [(r, 0) for r in range(2, 10)] + [(10, 1), (11, 0)])
    assert wait_until(lambda: len(hub.packets(CLUSTER)) == 4)
    assert hub.packets(CLUSTER) == ["2:0:4000", "3:0:" + pairs, "0:0:0100000002000000", "3:0:0700ffff"]
    with pytest.raises(TypeError):
        cluster.send_config(65536, 0)
    with pytest.raises(TypeError):
        cluster.start(-1, 0, 0, 0, 0, 0)
    with pytest.raises(TypeError):
        cluster.send_config(address=1, value=2)
    assert len(hub.packets(CLUSTER)) == 4, "refused arguments sent nothing"


def test_atis_events_reach_python_as_their_records(served):
    hub, store = served
    atis = store.board.get_atis_module()
    assert atis.read() == []
    hub.command(f"atis_events {1 | (5 << 1) | (6 << 10)} {0}")
    got = eventually(atis.read, 2)
    assert [(e.polarity, e.x, e.y) for e in got] == [(1, 5, 6), (0, 0, 0)]
    assert type(got[0]) is events.AtisEvent
    atis.send_config(1, 2)
    assert wait_until(lambda: len(hub.packets(ATIS)) == 2)
    assert hub.packets(ATIS)[1] == "3:0:01000200"
    with pytest.raises(TypeError):
        atis.send_config(0, 65536)


def test_adc_samples_and_sample_rate(served):
    hub, store = served
    adc = store.board.get_adc()
    assert adc.get_sample_rate() == 10000
    assert adc.set_sample_rate(3000) == 3000
    assert adc.set_sample_rate(1000) == 2901
    assert adc.set_sample_rate(1526) == 1526
    with pytest.raises(RuntimeError, match="ADC sample rate must be 1 to 100000000 per second."):
        adc.set_sample_rate(0)
    assert adc.get_sample_rate() == 1526, "a refused rate changes nothing"
    adc.update_sample_rate()
    hub.command("adc_inputs 10 20 30 40 50 60 70 65535")
    adc.start()
    adc.single_shot()
    adc.single_shot()
    samples = eventually(adc.get_samples, 2)
    assert [s.sample_number for s in samples] == [0, 1]
    assert samples[1].channel_values == [10, 20, 30, 40, 50, 60, 70, 65535]
    assert type(samples[0]) is talvo.plexa.modules.adc.AdcSample
    assert adc.get_samples() == []
    adc.stop()
    adc.reset()
    assert wait_until(lambda: len(hub.packets(ADC)) == 7)
    assert hub.packets(ADC)[0] == "3:0:" + struct.pack("<HH", 65530, 0x2001).hex()


def test_dac_values_reach_the_fpga_module(served):
    hub, store = served
    dac = store.board.get_dac()
    assert dac.get_channel_values() == [0.0] * 8
    dac.set_channel_value(2, 1.25)
    dac.set_channel_value(7, 2.5)
    dac.update_channel_values()
    assert wait_until(lambda: hub.numbers("dac")[:8] == [0, 0, 32767, 0, 0, 0, 0, 65535])
    with pytest.raises(RuntimeError, match="DAC channel index 8 is out of range"):
        dac.set_channel_value(8, 1.0)
    with pytest.raises(TypeError):
        dac.set_channel_value("a", 1.0)
    dac.set_channel_values([0.5, 1.0])
    assert dac.get_channel_values() == [0.5, 1.0]
    dac.reset()
    assert wait_until(lambda: hub.numbers("dac")[8] == 1)
    assert len(hub.packets(DAC)) == 2, "the refused index sent nothing"


def test_dac7678_writes_reach_the_chip_and_reads_come_back(served):
    hub, store = served
    dac = store.board.get_dac7678()
    assert dac.read() == []
    dac.set_internal_reference_enable(True)
    dac.write_single_channel_and_update(2, 0xABC)
    dac.write_channel(3, 0x1D4)
    dac.issue_read_register(3)
    got = eventually(dac.read)
    assert [(v.address, v.value) for v in got] == [(3, 0x1D40)]
    assert type(got[0]) is talvo.plexa.dac.dac7678.RegisterValue
    assert dac.read() == []
    chip = hub.numbers("dac7678")
    assert chip[0] == 1 and chip[2 + 2] == 0xABC and chip[2 + 3] == 0 and chip[10 + 3] == 0x1D4
    dac.update_all_channels()
    dac.reset()
    assert wait_until(lambda: hub.numbers("dac7678")[1] == 1)
    with pytest.raises(TypeError):
        dac.write_channel(256, 0)


def test_stop_watch_programs_the_timestamp_module(served):
    hub, store = served
    watch = store.board.get_stop_watch()
    watch.set_base_period(1e-6)
    watch.set_enable_value(True)
    watch.reset()
    assert wait_until(lambda: hub.numbers("stop_watch") == [1, 1, 49])
    assert hub.packets(STOP_WATCH) == ["3:0:000031000100" + "0000", "3:0:02000100", "3:0:03000100"]
    for period in (float("nan"), float("inf"), -1.0):
        with pytest.raises(RuntimeError, match="base period"):
            watch.set_base_period(period)
    watch.set_base_period(1.0)
    assert wait_until(lambda: hub.numbers("stop_watch")[2] == 49999999)
    assert len(hub.packets(STOP_WATCH)) == 4, "refused periods sent nothing"
    assert hub.printed == []
    watch.set_base_period(3e-8)
    assert wait_until(lambda: hub.numbers("stop_watch")[2] == 0)
    assert hub.printed == ["Look you want 30ns period but cannot give it to you, we program 20ns instead, "
                           "we can implement only multiple of 20ns"]


def test_power_readings_arrive_as_measurement_lists(served):
    hub, store = served
    board = store.board
    assert board.read_power() == []
    hub.command("power_inputs 1500 200 0 0 0 0 0 0")
    board.sample_power()
    got = eventually(board.read_power, 3)
    assert [type(m).__name__ for m in got] == ["VoltageMeasurement", "CurrentMeasurement", "PowerMeasurement"]
    assert [(m.channel, m.value) for m in got] == [(0, 1.5), (1, 0.2), (2, pytest.approx(0.3))]
    assert str(got[0]) == "VoltageMeasurement channel 0, value 1.500000"
    assert board.read_power() == []
    assert got[1].value == 0.2, "a later call leaves earlier lists alone"


def test_ads1119_driver_in_a_store(served):
    hub, store = served
    driver = store.ads1119
    assert driver.read() == []
    hub.command("ads1119_input 2 4660")
    pair = ads.ChannelPair()
    pair.p, pair.n = 1, 2
    driver.set_channel_configuration(pair)
    driver.start_conversion()
    driver.issue_read_data()
    driver.issue_read_register(0)
    got = eventually(driver.read, 2)
    assert [type(e).__name__ for e in got] == ["Sample", "RegisterValue"]
    assert (got[0].address.p, got[0].address.n, got[0].value) == (1, 2, 0x1234)
    assert (got[1].address, got[1].value) == (0, 2 << 5)
    config = driver.get_cur_config()
    assert type(config).__name__ == "__Remote__plexa::adc::ads1119::Configuration__"
    assert reference(config) == reference(driver)
    assert config.input_mux_sel == 2
    config.data_rate = 3
    assert config.data_rate == 3
    configuration = ads.Configuration()
    configuration.gain4 = True
    driver.configure(configuration)
    assert wait_until(lambda: hub.numbers("ads1119")[0] == 0x10)
    driver.power_down()
    assert wait_until(lambda: hub.numbers("ads1119")[2] == 1)
    for register in (256, -1):
        with pytest.raises(TypeError):
            driver.issue_read_register(register)


def test_ina226_driver_in_a_store(served):
    hub, store = served
    monitor = store.ina226
    assert monitor.read() == []
    assert monitor.get_current_measurement_accuracy() == 0.0
    assert monitor.get_power_measurement_accuracy() == 0.0
    assert monitor.calibrate_for_maximum_accuracy(0.002) == 2.560078127384259
    assert monitor.get_current_measurement_accuracy() == 7.812738425855283e-05
    assert monitor.get_power_measurement_accuracy() == 0.0019531846064638207
    monitor.configure(ina.Configuration())
    monitor.write_register(6, 0x1234)
    hub.command("ina226_register 2 12800")
    monitor.issue_read_bus_voltage()
    monitor.issue_read_register(6)
    got = eventually(monitor.read, 2)
    assert [type(e).__name__ for e in got] == ["BusVoltageValue", "RegisterValue"]
    assert got[0].value == 16.0
    assert (got[1].address, got[1].value) == (6, 0x1234)
    registers = hub.numbers("ina226")
    assert registers[0] == 0x127 and registers[5] == 0x7FFF
    monitor.calibrate(3.2768, 0.01)
    assert monitor.get_current_measurement_accuracy() == pytest.approx(1e-4, rel=1e-12)
    assert wait_until(lambda: hub.numbers("ina226")[5] == 5120)
    with pytest.raises(TypeError):
        monitor.issue_read_register(256)


def test_the_messages_the_driver_proxies_send(recorded):
    hub, store, recorder = recorded
    store.ina226.configure(ina.Configuration())
    store.ina226.write_register(5, 0x1234)
    store.ads1119.issue_read_register(1)
    config = store.ads1119.get_cur_config()
    config.input_mux_sel = 3
    assert wait_until(lambda: len(recorder.calls()) >= 4)
    calls = recorder.calls()
    assert calls[0] == (CALL, 3, bytes.fromhex("07040400"))
    assert calls[1] == (CALL, 6, bytes.fromhex("053412"))
    assert calls[2] == (CALL, 5, bytes.fromhex("01"))
    command, method, payload = calls[3]
    assert (command, method, len(payload)) == (INTERNAL, 8, 37)
    inner_command, inner_id = struct.unpack_from("<iQ", payload, 24)
    assert (inner_command, inner_id, payload[36]) == (SET, 4, 3)
    assert config.input_mux_sel == 3
    before = len(recorder.sent)
    with pytest.raises(TypeError):
        store.ina226.issue_read_register(256)
    assert len(recorder.sent) == before
