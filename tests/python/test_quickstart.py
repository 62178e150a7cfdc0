"""The README's first command ends with examples/quickstart.py: it must show
the board flow end to end on the simulated board."""

import sys

import pytest

import simbus
from conftest import ROOT, run_program


def test_the_quickstart_runs_the_board_flow_end_to_end():
    if not simbus.preloaded():
        pytest.skip("the simulated USB bus is not preloaded (build build/dev with TALVO_BUILD_TESTS=ON)")
    result = run_program([sys.executable, str(ROOT / "examples" / "quickstart.py")], timeout=120)
    assert result.returncode == 0, result.stderr[-3000:]
    steps = [line for line in result.stdout.splitlines() if line[:2] in ("1.", "2.", "3.", "6.", "7.")]
    assert steps == [
        "1. found Tarsk2bTestboard serial T2B-QUICK at bus 1, address 2",
        "2. opened it as talvo.hub.board",
        "3. stride 3 valid? False - Stride x must be in {1, 2, 4, 8}. Actual: 3 / Layer[0] is configured incorrectly",
        "6. read Spike layer 1 feature 11 y 1 x 2 timestamp 2",
        "6. read Spike layer 2 feature 12 y 1 x 2 timestamp 3",
        "7. closed; unopened again: ['T2B-QUICK']",
    ]
