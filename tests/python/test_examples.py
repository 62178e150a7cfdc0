"""Every family's example under examples/ runs its flow end to end on a
simulated board, and a copy of an example outside the clone finds the
simulated bus through TALVO_SIM_USB. The expected lines follow from the
simulated chips' rules (tests/sim/<family>/README.md) and the measurement
formulas of the boards."""

import os
import shutil
import subprocess
import sys

import pytest

import simbus
from conftest import ROOT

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
    result = subprocess.run([sys.executable, "-c", code], cwd=EXAMPLES, capture_output=True, text=True, timeout=50)
    assert result.returncode == 0, result.stderr[-3000:]
    assert result.stdout.splitlines()[-2:] == [
        "This device is already opened with name: board",
        "talvo.hub.second has not appeared within 0.2 s. Is the board open already under another name? Opening an "
        "open board opens nothing new. Open now: [('board', 'T2B-TWICE')]"]


@pytest.mark.timeout(150)
def test_a_copy_of_the_quickstart_outside_the_clone_finds_the_bus_through_the_environment(tmp_path):
    for name in ("quickstart.py", "simulated_board.py"):
        shutil.copy(EXAMPLES / name, tmp_path / name)
    result = subprocess.run([sys.executable, "quickstart.py"], cwd=tmp_path, capture_output=True, text=True,
                            timeout=120, env=without_preload())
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
