"""An example run by an interpreter that cannot import talvo (the python3 of a
new shell, where the set-up installed talvo into .venv or for another
python3) ends with one line that says which interpreter runs it, and status
1, before it starts anything. A program that is not an example keeps the
ImportError of its own import of talvo, and so does an example whose talvo is
there and fails to load: that error says what is wrong. The interpreter here
is a virtual environment of the tests' own, which has none of the packages
installed for the tests' interpreter."""

import os
import shutil
import subprocess
import sys
import venv

import pytest

from conftest import ROOT, SIM_USB

EXAMPLES = ROOT / "examples"
# The examples that a user runs; the other two files are their helpers.
RUN = sorted(path.name for path in EXAMPLES.glob("*.py") if path.name not in ("simulated_board.py", "local_hub.py"))


@pytest.fixture(scope="module")
def bare_python(tmp_path_factory):
    """The python3 of a virtual environment without talvo."""
    place = tmp_path_factory.mktemp("bare")
    venv.create(place, with_pip=False, symlinks=True)
    return str(place / "bin" / "python3")


def run(python, argv, cwd, **env):
    """The program's status and output, with nothing of the tests' own
    environment that would find talvo or preload the bus."""
    base = {name: value for name, value in os.environ.items() if name not in ("PYTHONPATH", "LD_PRELOAD")}
    return subprocess.run([python, *argv], cwd=cwd, capture_output=True, text=True, timeout=50,
                          env=dict(base, **env))


def refusal(python, example):
    return (f"The interpreter {python} cannot import talvo: run the example with talvo's interpreter, "
            f"`scripts/python examples/{example}` in the clone, or `source .venv/bin/activate` there first "
            "where scripts/setup.sh made .venv (README).\n")


@pytest.mark.timeout(60)
@pytest.mark.parametrize("example", RUN)
def test_an_example_without_talvo_says_which_interpreter_runs_it(bare_python, example):
    result = run(bare_python, [f"examples/{example}"], ROOT)
    assert (result.returncode, result.stdout, result.stderr) == (1, "", refusal(bare_python, example))


@pytest.mark.timeout(60)
def test_a_copy_of_an_example_outside_the_clone_says_the_same(bare_python, tmp_path):
    for name in ("quickstart.py", "simulated_board.py"):
        shutil.copy(EXAMPLES / name, tmp_path / name)
    result = run(bare_python, ["quickstart.py"], tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (1, "", refusal(bare_python, "quickstart.py"))


# Programs of the user's own that use the examples' helpers (run again on the
# simulated bus first where they put themselves on it).
OWN_PROGRAMS = {
    "puts itself on the bus": "import simulated_board\nsimulated_board.use_simulated_bus()\nimport talvo\n",
    "starts the examples' hub": "from local_hub import start_hub\n",
}


@pytest.mark.timeout(60)
@pytest.mark.parametrize("code", OWN_PROGRAMS.values(), ids=OWN_PROGRAMS.keys())
def test_a_program_that_is_not_an_example_keeps_its_import_error(bare_python, tmp_path, code):
    if not os.path.exists(SIM_USB):
        pytest.skip("the simulated USB bus is not built (build build/dev with TALVO_BUILD_TESTS=ON)")
    program = tmp_path / "own.py"
    program.write_text(f"import sys\nsys.path.insert(0, {str(EXAMPLES)!r})\n{code}")
    result = run(bare_python, [str(program)], tmp_path, TALVO_SIM_USB=SIM_USB)
    assert result.returncode == 1 and result.stdout == ""
    assert result.stderr.splitlines()[-1] == "ModuleNotFoundError: No module named 'talvo'"
    assert "Traceback (most recent call last):" in result.stderr


# A talvo that is found and fails to load (built for another interpreter, a
# library missing) says so itself.
@pytest.mark.timeout(60)
@pytest.mark.parametrize("example", ["quickstart.py", "viewer_demo.py"])
def test_an_example_whose_talvo_fails_to_load_keeps_that_error(bare_python, tmp_path, example):
    if not os.path.exists(SIM_USB):
        pytest.skip("the simulated USB bus is not built (build build/dev with TALVO_BUILD_TESTS=ON)")
    (tmp_path / "talvo.py").write_text("raise ImportError('this talvo does not load here')\n")
    result = run(bare_python, [f"examples/{example}"], ROOT, PYTHONPATH=str(tmp_path), TALVO_SIM_USB=SIM_USB)
    assert result.returncode == 1 and result.stdout == ""
    assert result.stderr.splitlines()[-1] == "ImportError: this talvo does not load here"
