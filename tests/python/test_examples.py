"""Every family's example under examples/ runs its flow end to end on a
simulated board, a copy of an example outside the clone finds the simulated
bus through TALVO_SIM_USB, and a program that puts itself on the simulated
bus runs again with its arguments and the interpreter's options. The
expected lines follow from the simulated chips' rules
(tests/sim/<family>/README.md) and the measurement formulas of the
boards."""

import json
import os
import pathlib
import shlex
import shutil
import subprocess
import sys

import pytest

import simbus
from conftest import ROOT, run_program

EXAMPLES = ROOT / "examples"
SIM_CAER = os.environ.get("TALVO_SIM_CAER_DIR", str(ROOT / "build" / "dev" / "tests" / "sim" / "helvo1"))

# example, the lines of its numbered steps
FLOWS = [
    ("tarsk_devkit", [
        "1. listed as [('MorvicDevKit', 'TK-EXAMPLE')]",
        "2. opened as talvo.hub.TarskDevKit",
        "3. valid? True",
        # The spike into layer 3 passes the chip but not the member select.
        "4. read Spike layer 4 feature 11 y 1 x 2 timestamp 104",
        "5. closed with the hub"]),
    ("morvic_devkit", [
        "1. found MorvicDevKit MV-EXAMPLE",
        "2. opened as talvo.hub.kit",
        "3. valid? True",
        "4. read Spike layer 2 feature 7 y 3 x 5 timestamp 9",
        # 2640 and 2000 counts of 1.25 mV; the I/O monitor reports channel 4.
        "5. VoltageMeasurement channel 0: 3.300 V",
        "5. VoltageMeasurement channel 4: 2.500 V",
        "6. closed; unopened again: ['MV-EXAMPLE']"]),
    ("tarsk2_devkit", [
        "1. found Tarsk2DevKit T2-EXAMPLE",
        "2. opened as talvo.hub.kit, daughter board 0",
        "3. valid? True",
        # The second router event taken.
        "4. read Spike layer 1 feature 5 y 6 x 7 timestamp 2",
        # Full scale: (3.3 - 2.5) / 1000 A, times the I/O rail's 2.5 V.
        "5. CurrentMeasurement channel 0: 0.0008",
        "5. PowerMeasurement channel 0: 0.0020",
        "6. closed"]),
    ("dvs128_testboard", [
        "1. found Dvs128Testboard DVS-EXAMPLE",
        "2. opened as talvo.hub.board",
        "3. valid? True",
        # The default destination, layer 13; the first sensor event sent.
        "4. read DvsEvent layer 13 p True y 4 x 9 timestamp 1",
        "5. closed"]),
    ("zephin_devkit", [
        "1. found ZephinDevKit ZEP-EXAMPLE",
        "2. opened as talvo.hub.kit, daughter board 0",
        "3. valid? True",
        "4. read Spike neuron 0 timestamp 10",
        "4. read Spike neuron 1 timestamp 20",
        "4. read Spike neuron 0 timestamp 30",
        "4. read Readout timestamp 30 spikes per readout neuron [2, 1]",
        "5. closed"]),
    ("helvo2_dev_board", [
        "1. opened HELVO2 DevBoard with 1 chip",
        "2. design loaded? True",
        "3. configuration applied? True",
        "4. read ['0x123', '0x456']",
        "5. closed with the hub"]),
    ("helvo1_devkit", [
        "1. found Helvo1DevKit H1-EXAMPLE",
        "2. opened as talvo.hub.kit",
        "3. configured neuron 9 of core 1 on chip 2, bias IF_DC_P of core 2 on chip 1",
        "4. read Spike chip 2 core 1 neuron 9",
        "5. closed"]),
    ("event_camera", [
        "1. found Davis 240 CAM-EXAMPLE",
        "2. opened as talvo.hub.camera",
        "3. a graph keeps columns 100 to 130 and rows 50 to 65 and halves x and y",
        # Pattern events 8 to 11 at (100 + 10k', 50 + 5k'), moved to the
        # corner, x and y halved.
        "4. read x 0 y 0 polarity False timestamp 900",
        "4. read x 5 y 2 polarity True timestamp 1000",
        "4. read x 10 y 5 polarity False timestamp 1100",
        # Event 11's timestamp word, 0x80000005, as a signed 32-bit value.
        "4. read x 15 y 7 polarity True timestamp -2147483643 (the word 0x80000005 read as a signed 32-bit value)",
        "5. closed"]),
]
CAER_EXAMPLES = {"helvo1_devkit", "event_camera"}


@pytest.fixture(autouse=True)
def preloaded_bus():
    if not simbus.preloaded():
        pytest.skip("the simulated USB bus is not preloaded (build build/dev with TALVO_BUILD_TESTS=ON)")


def steps(output):
    return [line for line in output.splitlines() if line[:1].isdigit() and line[1:3] == ". "]


def without_preload(*also):
    """The environment of a program started by hand, the simulated bus not
    preloaded yet (and without the variables named)."""
    return {name: value for name, value in os.environ.items() if name not in ("LD_PRELOAD", *also)}


@pytest.mark.timeout(150)
@pytest.mark.parametrize("example, expected", FLOWS, ids=[name for name, _ in FLOWS])
def test_an_example_runs_its_family_flow(example, expected):
    if example in CAER_EXAMPLES and not any(name.startswith("talvo_simcaer") for name in os.listdir(SIM_CAER)
                                            if os.path.isdir(SIM_CAER)):
        pytest.skip("talvo_simcaer is not built (build build/dev with TALVO_BUILD_TESTS=ON)")
    result = subprocess.run([sys.executable, str(EXAMPLES / f"{example}.py")], capture_output=True, text=True,
                            timeout=120, env=dict(without_preload(), TALVO_SIM_CAER_DIR=SIM_CAER))
    assert result.returncode == 0, result.stderr[-3000:]
    assert steps(result.stdout) == expected
    # The steps a reader follows are numbered 1, 2, 3, ... with none left out.
    numbers = [int(line.partition(".")[0]) for line in steps(result.stdout)]
    assert sorted(set(numbers)) == list(range(1, max(numbers) + 1)) and numbers == sorted(numbers)


@pytest.mark.timeout(60)
def test_waiting_for_a_board_that_open_device_did_not_open_ends_with_what_to_check():
    # A second open_device of an open board opens nothing under the new name.
    code = """
import simulated_board
import talvo
from local_hub import element, start_hub

hub = start_hub()
controller = talvo.hub.DeviceController
simulated_board.plug_tarsk2b_testboard("T2B-TWICE")
[info] = controller.get_unopened_devices()
controller.open_device(info, "board")
assert element("board") is not None
assert controller.open_device(info, "second").name == "board"
try:
    element("second", seconds=0.2)
    print("no error")
except TimeoutError as error:
    print(error)
controller.close_device("board")
talvo.close_remote_node("hub")
del hub
"""
    # The device controller's line comes from C++ and the rest from Python, in
    # one pipe: unbuffered (-u), Python's lines reach it in the order written,
    # as they reach a terminal.
    result = subprocess.run([sys.executable, "-u", "-c", code], cwd=EXAMPLES, capture_output=True, text=True,
                            timeout=50)
    assert result.returncode == 0, result.stderr[-3000:]
    assert result.stdout.splitlines()[-2:] == [
        "This device is already opened with name: board",
        "talvo.hub.second has not appeared within 0.2 s. Is the board open already under another name? Opening an "
        "open board opens nothing new. Open now: [('board', 'T2B-TWICE')]"]


# The examples' hub probes two free ports and then binds them; a port that
# another program takes in between costs that start, not the example. Each
# start probes two ports: the probes handed out first (TAKEN: a port that a
# socket holds), then free ones; what the start gave, and the starts it took.
@pytest.mark.timeout(60)
@pytest.mark.parametrize("probes, outcome", [
    ([], "served after 1 start"),
    (["TAKEN"] * 2, "served after 2 starts"),  # the first start's ports are taken: it starts on others
    (["TAKEN"] * 4, "served after 3 starts"),
    (["TAKEN"] * 6, "RuntimeError: Address already in use after 3 starts"),  # every start's are
    # Any other error is the caller's: no other ports would mend it.
    (["tcp://127.0.0.1:no-port"] * 6, "RuntimeError: Invalid argument after 1 start"),
], ids=["free", "first start taken", "two starts taken", "every start taken", "not a port"])
def test_the_examples_hub_starts_again_on_other_ports_only_when_one_it_found_free_is_taken(probes, outcome):
    code = f"""
import socket
import local_hub
import talvo

holder = socket.socket()
holder.bind(("127.0.0.1", 0))
holder.listen()
taken = f"tcp://127.0.0.1:{{holder.getsockname()[1]}}"
probes = iter([taken if probe == "TAKEN" else probe for probe in {probes!r}])
probed = []
probe = local_hub.free_endpoint
local_hub.free_endpoint = lambda: probed.append(1) or next(probes, None) or probe()
try:
    hub = local_hub.start_hub()
except RuntimeError as error:
    outcome = f"RuntimeError: {{error}}"
else:
    outcome = "served" if talvo.hub.DeviceController.get_opened_devices() == [] else "not served"
    talvo.close_remote_node("hub")
    del hub
starts = len(probed) // 2
print(outcome, "after", starts, "start" if starts == 1 else "starts")
"""
    result = subprocess.run([sys.executable, "-c", code], cwd=EXAMPLES, capture_output=True, text=True, timeout=50)
    assert result.returncode == 0, result.stderr[-3000:]
    assert result.stdout.splitlines()[-1] == outcome


# A fresh temporary folder, as a new machine or a cleaned one has: after one
# call the design file is there and whole, and nothing else is left there.
@pytest.mark.timeout(60)
def test_the_design_file_is_written_whole_into_a_fresh_temporary_folder(tmp_path):
    code = "import simulated_board\nprint(simulated_board.fpga_design_file())"
    result = subprocess.run([sys.executable, "-c", code], cwd=EXAMPLES, capture_output=True, text=True, timeout=50,
                            env=dict(os.environ, TMPDIR=str(tmp_path)))
    assert result.returncode == 0, result.stderr[-3000:]
    design = tmp_path / "talvo-simulated-design.bit"
    assert result.stdout == f"{design}\n"
    assert os.listdir(tmp_path) == [design.name]
    assert design.read_bytes() == bytes([0x41, 0xFF, 0x01, 0x02])


# Programs that run at once (the tests' workers, a user's two examples) share
# the design file: one that rewrites it must never let another's board read
# it half written, which that board refuses ("the file holds no bitstream").
@pytest.mark.timeout(120)
def test_the_design_file_reads_whole_while_other_programs_write_it():
    writers = [subprocess.Popen([sys.executable, "-c", "import simulated_board\nfor _ in range(3000): "
                                 "simulated_board.fpga_design_file()"], cwd=EXAMPLES) for _ in range(3)]
    sys.path.insert(0, str(EXAMPLES))
    import simulated_board
    design = pathlib.Path(simulated_board.fpga_design_file())
    seen = set()
    while any(writer.poll() is None for writer in writers):
        seen.add(design.read_bytes())
    assert [writer.wait() for writer in writers] == [0, 0, 0]
    assert seen == {bytes([0x41, 0xFF, 0x01, 0x02])}


@pytest.mark.timeout(150)
def test_a_copy_of_the_quickstart_outside_the_clone_finds_the_bus_through_the_environment(tmp_path):
    for name in ("quickstart.py", "simulated_board.py"):
        shutil.copy(EXAMPLES / name, tmp_path / name)
    result = run_program([sys.executable, "quickstart.py"], cwd=tmp_path, timeout=120, env=without_preload())
    assert result.returncode == 0, result.stderr[-3000:]
    assert "7. closed; unopened again: ['T2B-QUICK']" in steps(result.stdout)


def test_without_the_bus_an_example_says_how_to_point_at_it(tmp_path):
    for name in ("quickstart.py", "simulated_board.py"):
        shutil.copy(EXAMPLES / name, tmp_path / name)
    result = subprocess.run([sys.executable, "quickstart.py"], cwd=tmp_path, capture_output=True, text=True,
                            timeout=30, env=without_preload("TALVO_SIM_USB"))
    assert result.returncode == 1
    missing = tmp_path.parent / "build" / "dev" / "tests" / "sim" / "usb" / "libtalvo_sim_usb_preload.so"
    assert result.stderr == (
        f"The simulated USB bus is missing ({missing}): run scripts/setup.sh first, or set TALVO_SIM_USB to the "
        "path of libtalvo_sim_usb_preload.so in the build tree of a clone (build/dev/tests/sim/usb).\n")
    assert result.stdout == ""


# A program that calls use_simulated_bus() and reports what it ran with: its
# arguments, the interpreter's options, and the boards that a hub of its own
# lists, which only the simulated bus in place of libusb can list.
BUS_PROGRAM = f"""
import json
import sys

sys.path.insert(0, {str(EXAMPLES)!r})
import simulated_board

simulated_board.use_simulated_bus()
import talvo
from local_hub import start_hub

hub = start_hub()
simulated_board.plug_tarsk2b_testboard("T2B-AGAIN")
print("ran", json.dumps({{
    "argv": sys.argv,
    "dev mode": sys.flags.dev_mode,
    "warning options": sys.warnoptions,
    "unbuffered": sys.stdout.write_through,
    "listed": [device.serial_number for device in talvo.hub.DeviceController.get_unopened_devices()],
}}))
talvo.close_remote_node("hub")
del hub
"""
# The variables that set those options: the program takes its options from
# the command line alone.
OPTIONS_FROM_THE_ENVIRONMENT = ("PYTHONUNBUFFERED", "PYTHONDEVMODE", "PYTHONWARNINGS")
PLAIN = {"dev mode": False, "warning options": [], "unbuffered": False, "listed": ["T2B-AGAIN"]}

# How the program is started (SCRIPT: the program's file, DIRECTORY: a
# directory with the program as its __main__.py), and what it ran with on the
# simulated bus.
STARTS = [
    (["-c", BUS_PROGRAM, "one", "two words"], dict(PLAIN, argv=["-c", "one", "two words"])),
    # Development mode shows every warning once where it is raised: the
    # warning option "default".
    (["-X", "dev", "SCRIPT", "one"],
     dict(PLAIN, argv=["SCRIPT", "one"], **{"dev mode": True, "warning options": ["default"]})),
    (["-W", "error", "-u", "-c", BUS_PROGRAM, "-x"],
     dict(PLAIN, argv=["-c", "-x"], unbuffered=True, **{"warning options": ["error"]})),
    (["SCRIPT"], dict(PLAIN, argv=["SCRIPT"])),
    (["DIRECTORY", "one"], dict(PLAIN, argv=["DIRECTORY", "one"])),
]


@pytest.mark.timeout(60)
@pytest.mark.parametrize("start, ran", STARTS,
                         ids=["-c with arguments", "-X dev script", "-W error -u -c", "script", "directory"])
def test_a_program_on_the_simulated_bus_runs_again_as_it_was_started(tmp_path, start, ran):
    files = {"SCRIPT": tmp_path / "on_the_bus.py", "DIRECTORY": tmp_path / "on_the_bus"}
    files["SCRIPT"].write_text(BUS_PROGRAM)
    files["DIRECTORY"].mkdir()
    (files["DIRECTORY"] / "__main__.py").write_text(BUS_PROGRAM)
    command = [str(files.get(word, word)) for word in start]
    result = subprocess.run([sys.executable, *command], cwd=tmp_path, capture_output=True, text=True, timeout=50,
                            env=without_preload(*OPTIONS_FROM_THE_ENVIRONMENT))
    assert result.returncode == 0, result.stderr[-3000:]
    [report] = [line.partition(" ")[2] for line in result.stdout.splitlines() if line.startswith("ran ")]
    assert json.loads(report) == dict(ran, argv=[str(files.get(word, word)) for word in ran["argv"]])


# Programs whose file cannot be read a second time, as a shell starts them
# (PROGRAM: the program's file, PYTHON: the interpreter), and where the
# refusal says the program came from: run again, each would find its input
# used up and run nothing. Bash gives a process substitution the highest
# descriptor below 64.
READ_ONCE = {
    "python -": ("PYTHON - < PROGRAM", "standard input"),
    "python < file": ("PYTHON < PROGRAM", "standard input"),
    "a pipe to /dev/stdin": ("cat PROGRAM | PYTHON /dev/stdin", "/dev/stdin, a pipe,"),
    "a process substitution": ("PYTHON <(cat PROGRAM)", "/dev/fd/63, a pipe,"),
}


def in_a_shell(start, program):
    command = start.replace("PYTHON", shlex.quote(sys.executable)).replace("PROGRAM", shlex.quote(str(program)))
    return subprocess.run(["bash", "-c", command], cwd=program.parent, capture_output=True, text=True, timeout=50,
                          env=without_preload(*OPTIONS_FROM_THE_ENVIRONMENT))


@pytest.mark.timeout(60)
@pytest.mark.parametrize("start, source", READ_ONCE.values(), ids=READ_ONCE.keys())
def test_a_program_that_cannot_be_read_again_is_told_where_it_came_from_and_fails(tmp_path, start, source):
    program = tmp_path / "on_the_bus.py"
    program.write_text(BUS_PROGRAM)
    result = in_a_shell(start, program)
    assert (result.returncode, result.stdout) == (1, "")
    assert result.stderr == (f"use_simulated_bus() cannot run a program read from {source} again: save it to a file "
                             "and run that, or pass it with python -c.\n")


# An example read in those ways, from the clone's root: Python puts the
# current folder, /proc/self/fd or /dev/fd first on sys.path, none of which
# holds the examples' helpers. With the examples' folder on the path the
# refusal shows.
@pytest.mark.timeout(60)
@pytest.mark.parametrize("start, source", READ_ONCE.values(), ids=READ_ONCE.keys())
def test_an_example_read_once_finds_its_helpers_only_on_the_path(start, source):
    command = start.replace("PYTHON", shlex.quote(sys.executable)).replace("PROGRAM", "examples/helvo2_dev_board.py")
    env = without_preload(*OPTIONS_FROM_THE_ENVIRONMENT, "PYTHONPATH")
    alone = subprocess.run(["bash", "-c", command], cwd=ROOT, capture_output=True, text=True, timeout=50, env=env)
    assert (alone.returncode, alone.stdout) == (1, "")
    assert alone.stderr.splitlines()[-1] == "ModuleNotFoundError: No module named 'simulated_board'"
    helped = subprocess.run(["bash", "-c", command], cwd=ROOT, capture_output=True, text=True, timeout=50,
                            env=dict(env, PYTHONPATH="examples"))
    assert (helped.returncode, helped.stdout) == (1, "")
    assert helped.stderr == (f"use_simulated_bus() cannot run a program read from {source} again: save it to a file "
                             "and run that, or pass it with python -c.\n")


@pytest.mark.timeout(60)
def test_a_file_given_on_standard_input_as_the_program_runs_again(tmp_path):
    # /dev/stdin names the file itself here, which opens again from its start.
    program = tmp_path / "on_the_bus.py"
    program.write_text(BUS_PROGRAM)
    result = in_a_shell("PYTHON /dev/stdin < PROGRAM", program)
    assert result.returncode == 0, result.stderr[-3000:]
    [report] = [line.partition(" ")[2] for line in result.stdout.splitlines() if line.startswith("ran ")]
    assert json.loads(report) == dict(PLAIN, argv=["/dev/stdin"])
