"""scripts/pytest_skips.py as its docstring runs it, in a folder of its own
outside the clone: a skip passes only when the list names its node id
exactly, case and all; a missing list and a name without its reason stop the
run before any test with one line, never pytest's INTERNALERROR."""

import os
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]

TESTS = """
import pytest

def test_runs():
    pass

def test_skips():
    pytest.skip("needs a board")
"""
SKIPPED = "test_stage.py::test_skips"


def run_plugin(folder, listed=None, env=None):
    """pytest with the plugin over a file of a test that runs and one that
    skips, in folder: with listed (lines) written to tests/python-skips.txt
    there, or no list at all when listed is None."""
    (folder / "test_stage.py").write_text(TESTS)
    if listed is not None:
        (folder / "tests").mkdir()
        (folder / "tests" / "python-skips.txt").write_text(
            "# tests that may skip\n" + "".join(line + "\n" for line in listed))
    environment = {name: value for name, value in os.environ.items()
                   if not name.startswith(("PYTEST_", "TALVO_")) and name != "PYTHONPATH"}
    environment.update(PYTHONPATH=str(ROOT / "scripts"), **(env or {}))
    return subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "pytest_skips", "-p", "no:cacheprovider",
                           "--rootdir", str(folder), "test_stage.py"], capture_output=True, text=True, cwd=folder,
                          env=environment, timeout=50)


@pytest.mark.parametrize("listed, status", [
    ([f"{SKIPPED} it needs a board"], 0),
    ([], 1),
    # A name allows the test of that very name, and no other.
    ([f"{SKIPPED[:-1]} it needs a board"], 1),
    ([f"{SKIPPED.upper()} it needs a board"], 1),
], ids=["listed", "unlisted", "listed-a-prefix-of-its-id", "listed-in-other-case"])
def test_a_skip_passes_only_when_the_list_names_its_id_exactly(tmp_path, listed, status):
    result = run_plugin(tmp_path, listed)
    assert result.returncode == status, result.stdout + result.stderr
    assert "1 passed, 1 skipped" in result.stdout
    listing = tmp_path / "tests" / "python-skips.txt"
    assert f"pytest-skips: 1 tests skipped, {1 - status} of them listed in {listing}" in result.stdout
    if status:
        assert f"pytest-skips: 1 tests skipped that {listing} does not list:\n  {SKIPPED}\n" in result.stdout


@pytest.mark.parametrize("named", [False, True], ids=["default-list", "named-list"])
def test_a_missing_list_is_refused_with_one_line_that_says_how_to_give_one(tmp_path, named):
    missing = tmp_path / "nowhere.txt" if named else tmp_path / "tests" / "python-skips.txt"
    result = run_plugin(tmp_path, env={"TALVO_PYTHON_SKIPS": str(missing)} if named else None)
    assert result.returncode == pytest.ExitCode.USAGE_ERROR, result.stdout + result.stderr
    output = (result.stdout + result.stderr).splitlines()
    assert [line for line in output if line.strip()] == [
        f"ERROR: pytest-skips: there is no list of the tests that may skip at {missing}: write one there (comment "
        "lines alone when none may) or name one in TALVO_PYTHON_SKIPS"]


def test_a_name_without_its_reason_is_refused_with_one_line(tmp_path):
    result = run_plugin(tmp_path, [SKIPPED])
    assert result.returncode == pytest.ExitCode.USAGE_ERROR, result.stdout + result.stderr
    output = (result.stdout + result.stderr).splitlines()
    assert [line for line in output if line.strip()] == [
        f"ERROR: pytest-skips: {tmp_path / 'tests' / 'python-skips.txt'}: {SKIPPED} stands without its reason"]
