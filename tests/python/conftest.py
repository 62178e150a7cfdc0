import os
import pathlib
import random
import re
import socket
import subprocess
import sys
import threading
import time

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = ROOT / "build" / "dev"
TEST_HUB = os.environ.get("TALVO_TEST_HUB", str(BUILD / "tests" / "ruvex" / "ruvex_test_hub"))
# The simulated USB bus, preloaded in place of libusb, and the directory of
# talvo_simdevice, the extension module that adds the test device kind to the
# talvo module imported before it.
SIM_USB = os.environ.get("TALVO_SIM_USB", str(BUILD / "tests" / "sim" / "usb" / "libtalvo_sim_usb_preload.so"))
SIM_DEVICE_DIR = os.environ.get("TALVO_SIM_DEVICE_DIR", str(BUILD / "tests" / "sim" / "device"))


def pytest_configure(config):
    """Runs the session again with the simulated bus preloaded, once: the
    library has to be in place before the process starts. The hubs that
    tests start inherit it, and find the test device kind on their path."""
    if "TALVO_SIM_USB_SESSION" in os.environ or not os.path.exists(SIM_USB):
        return
    env = dict(os.environ, TALVO_SIM_USB_SESSION="1", TALVO_SIM_USB=SIM_USB,
               LD_PRELOAD=":".join(filter(None, [SIM_USB, os.environ.get("LD_PRELOAD")])),
               PYTHONPATH=os.pathsep.join(filter(None, [SIM_DEVICE_DIR, os.environ.get("PYTHONPATH")])))
    capture = config.pluginmanager.getplugin("capturemanager")
    if capture is not None:
        capture.stop_global_capturing()
    sys.stdout.flush()
    sys.stderr.flush()
    os.execve(sys.executable, sys.orig_argv, env)


def load_test_device_kind():
    """Adds the test device kind to the talvo module of this process; False
    where talvo_simdevice is not built."""
    import talvo  # noqa: F401  (talvo_simdevice registers into it)
    if SIM_DEVICE_DIR not in sys.path:
        sys.path.append(SIM_DEVICE_DIR)
    try:
        import talvo_simdevice  # noqa: F401
    except ModuleNotFoundError:
        return False
    return True


def ports_below_the_ephemeral_range():
    """The ports that free_endpoint() hands out: those below the kernel's
    ephemeral range, from which every connection of the tests takes its local
    port (a port probed free inside it can become a connection's before the
    test binds it). None where that range leaves too few below it."""
    try:
        low = int(pathlib.Path("/proc/sys/net/ipv4/ip_local_port_range").read_text().split()[0])
    except (OSError, ValueError, IndexError):
        return None
    return range(10000, low) if low > 11000 else None


PROBED_PORTS = ports_below_the_ephemeral_range()


def free_endpoint():
    while True:
        port = random.choice(PROBED_PORTS) if PROBED_PORTS else 0
        with socket.socket() as probe:
            try:
                probe.bind(("127.0.0.1", port))
            except OSError:
                if not port:
                    raise  # no port is free at all
                continue  # that one is in use: another
            return f"tcp://127.0.0.1:{probe.getsockname()[1]}"


def on_free_endpoints(make, attempts=3):
    """`make(publish, pull)` on two free endpoints; started again on others when
    a port found free was taken before it was bound (see HubProcess)."""
    for attempt in range(attempts):
        try:
            return make(free_endpoint(), free_endpoint())
        except RuntimeError as error:
            if "Address already in use" not in str(error) or attempt + 1 == attempts:
                raise


# The last line of a program that ended on a port it found free but could not
# bind: another test's socket took the port in between.
PORT_TAKEN = "RuntimeError: Address already in use"
# The same of a hub in C++, which the error ends.
PORT_TAKEN_IN_CPP = "  what():  Address already in use"


class HubErrors:
    """Where a hub's standard error goes: the caller's file or pipe, or else
    where this process's goes as the hub starts, copied there as it comes
    through a pipe of our own. Once the hub has ended, `last_line()` reads back
    its last line."""

    def __init__(self, destination):
        self.destination = destination
        self.tail = b""
        if destination is None:
            self.sink = os.dup(2)
            self.read_end, self.target = os.pipe()
        else:
            self.target = destination
            if destination is not subprocess.PIPE:
                self.since = os.lseek(destination.fileno(), 0, os.SEEK_CUR)

    def started(self):
        """Called once the hub has started, or failed to."""
        if self.destination is None:
            os.close(self.target)
            self.copier = threading.Thread(target=self.copy, daemon=True)
            self.copier.start()

    def copy(self):
        with open(self.read_end, "rb", buffering=0) as errors, open(self.sink, "wb", buffering=0) as sink:
            while chunk := errors.read(65536):
                sink.write(chunk)
                self.tail = (self.tail + chunk)[-4096:]

    def last_line(self, process):
        if self.destination is None:
            self.copier.join(timeout=20)
            written = self.tail
        elif self.destination is subprocess.PIPE:
            written = process.stderr.read().encode()
        else:
            with open(f"/proc/self/fd/{self.destination.fileno()}", "rb") as errors:
                errors.seek(self.since)
                written = errors.read()
        lines = written.decode(errors="replace").rstrip().splitlines()
        return lines[-1] if lines else ""


class HubProcess:
    """A hub node in another process, started as `program publish pull id
    [extra...]` and driven line by line on its standard input: it prints
    "ready" once it serves, then "answer <words>" or "done" for each command.
    Anything else it prints (what served calls write) is kept in `printed`;
    its standard error goes to `stderr` (a file or subprocess.PIPE) when one is
    given, else to this process's."""

    # A port found free can be taken before the hub binds it (by another
    # test's connection, whose local port comes from the same range): a hub
    # that ends on that error before it serves is started again on other
    # ports. Any other end is the hub's own fault, and fails the test.
    START_ATTEMPTS = 3

    def __init__(self, program, node_id, *extra, stderr=None):
        self.node_id = node_id
        self.printed = []
        for attempt in range(self.START_ATTEMPTS):
            self.publish = free_endpoint()
            self.pull = free_endpoint()
            errors = HubErrors(stderr)
            try:
                self.process = subprocess.Popen(
                    [*program, self.publish, self.pull, str(node_id), *extra],
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=errors.target, text=True,
                    cwd=os.path.dirname(__file__))
            finally:
                errors.started()
            lines = iter(self.process.stdout.readline, "")
            if "ready" in (line.strip() for line in lines):
                return
            status = self.process.wait()
            last = errors.last_line(self.process)
            if last not in (PORT_TAKEN, PORT_TAKEN_IN_CPP) or attempt + 1 == self.START_ATTEMPTS:
                raise AssertionError(f"the hub ended with status {status} before it served: {last!r}")

    def ask(self, *words):
        """The text of the hub's answer; empty for a command that only acts."""
        self.process.stdin.write(" ".join(str(w) for w in words) + "\n")
        self.process.stdin.flush()
        for line in iter(self.process.stdout.readline, ""):
            head, _, rest = line.strip().partition(" ")
            if head in ("answer", "done"):
                return rest
            self.printed.append(line.rstrip("\n"))
        raise AssertionError("the hub ended")

    def stop(self, timeout=20):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(timeout=timeout)
        return self.process.returncode


class Hub(HubProcess):
    """Serves boxed pointers "box" (object 0) and "other" (object 1); see
    tests/ruvex/TestHubMain.cpp."""

    def __init__(self, node_id):
        super().__init__([TEST_HUB], node_id, "--boxes")

    def command(self, line):
        self.ask(line)


@pytest.fixture
def hub():
    started = Hub(node_id=1)
    yield started
    started.stop()


RECORD_HUB = os.environ.get("TALVO_RECORD_HUB", str(BUILD / "tests" / "sim" / "record_hub"))


@pytest.fixture
def record_store(request):
    """The store of a hub holding default configuration records of the dvs128
    and zephin families and the dvs128 event variants
    (tests/sim/RecordHubMain.cpp), opened in this process."""
    if not os.path.exists(RECORD_HUB):
        pytest.skip("the record hub is built with the C++ tests in build/dev")
    import talvo
    started = HubProcess([RECORD_HUB], node_id=41)
    talvo.setup_local_node(started.pull, started.publish, 42)
    name = "records_" + request.node.name
    yield open_remote_store(started.node_id, name)
    if hasattr(talvo, name):
        delattr(talvo, name)
    assert started.stop() == 0


def write_bitfile(tmp_path):
    """A bitfile of a few bytes in tmp_path, which the simulated boards' FPGAs
    load; its path, as the boards' configure calls take it."""
    path = tmp_path / "design.bit"
    path.write_bytes(bytes([0x41, 0xFF, 0x01, 0x02]))
    return str(path)


def wait_until(predicate, timeout=5.0):
    """Waits for a condition that another thread or process brings about."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.01)
    return False


def properties(cls):
    """The names of a class's properties in the order it defines them."""
    return [name for name, value in vars(cls).items() if isinstance(value, property)]


def open_remote_store(node_id, name, patience=20.0):
    """Opens the store of another node as talvo.<name> and returns it. The
    content request has a time limit of one second; a hub that has just
    started on a loaded machine can take longer to answer the first time, so
    an opening that timed out is tried again within `patience` seconds."""
    import talvo
    deadline = time.monotonic() + patience
    while True:
        try:
            talvo.open_remote_node(node_id, name)
            return getattr(talvo, name)
        except RuntimeError as error:
            if "timed out on content request" not in str(error) or time.monotonic() > deadline:
                raise


def run_program(argv, attempts=3, **options):
    """subprocess.run(argv, capture_output=True, text=True, **options), run
    again (up to `attempts` times in all) while the program ends on a port
    that another test took between its probe and its bind. A program that
    catches that error, or fails on anything else, runs once."""
    for attempt in range(attempts):
        result = subprocess.run(argv, capture_output=True, text=True, **options)
        lines = result.stderr.rstrip().splitlines()
        if result.returncode == 0 or not lines or lines[-1] != PORT_TAKEN or attempt + 1 == attempts:
            return result


def run_python(code, env=None):
    """Runs code in a fresh interpreter (with `env` added to the environment);
    returns its standard output."""
    result = run_program([sys.executable, "-c", code], timeout=45, env=dict(os.environ, **(env or {})))
    assert result.returncode == 0, result.stderr
    return result.stdout


@pytest.fixture
def sim_bus():
    """The simulated bus of this process, empty at the start and end of the test."""
    import simbus
    if not simbus.preloaded():
        pytest.skip("the simulated USB bus is not preloaded (build build/dev with TALVO_BUILD_TESTS=ON)")
    bus = simbus.SimBus()
    bus.unplug_all()
    yield bus
    bus.unplug_all()


# The graph tests need the test build of the module with the simulated chip's
# event family; test_graph_suite.py runs them in an interpreter of their own.
collect_ignore = ["graph"]


class SimulatedBoardHub(HubProcess):
    """A hub process of a family's hub script (tests/python/<family>_hub.py)
    with simulated boards, and the store it serves opened in this process."""

    def __init__(self, script, node_id, store_name):
        super().__init__([sys.executable, os.path.join(os.path.dirname(__file__), script)], node_id)
        import talvo
        talvo.setup_local_node(self.pull, self.publish, node_id + 1)
        self.store_name = store_name
        self.store = open_remote_store(node_id, store_name)

    def plug(self, serial):
        bus, address = self.ask("plug", serial).split()
        return int(bus), int(address)

    def count(self, what, bus, address):
        return int(self.ask(what, bus, address))

    def open_device(self, serial, device_type, name):
        """Plugs a board, finds it listed as the device type and opens it;
        returns its proxy, bus and address."""
        bus, address = self.plug(serial)
        controller = self.store.DeviceController
        [listed] = controller.get_unopened_devices()
        assert (listed.serial_number, listed.usb_bus_number, listed.usb_device_address, listed.device_type_name,
                listed.daughter_board_num) == (serial, bus, address, device_type, 1)
        assert controller.open_device(listed, name).name == name
        assert wait_until(lambda: hasattr(self.store, name)), "the content update adds the device"
        return getattr(self.store, name), bus, address

    def close(self):
        import talvo
        if hasattr(talvo, self.store_name):
            delattr(talvo, self.store_name)
        return self.stop()


@pytest.fixture
def tarsk_hub(sim_bus, request):
    """A hub process with simulated tarsk and morvic dev kits and tarsk test
    boards (tests/python/tarsk_hub.py), its store opened in this process."""
    hub = SimulatedBoardHub("tarsk_hub.py", 41, "tarsk_" + re.sub(r"\W", "_", request.node.name))
    yield hub
    assert hub.close() == 0
