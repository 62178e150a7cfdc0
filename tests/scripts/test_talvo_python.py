"""The interpreter that scripts/python, scripts/test.sh and .ci/run run, and
the cmake and ninja beside it, on a machine of stand-in commands
(standin_machine.py) whose python3 is Debian's, externally managed: the
project's virtual environment .venv that scripts/setup.sh made there, for
every step, and a one-line refusal where .venv is not made yet or is half
made."""

import pytest

from standin_machine import Machine


@pytest.fixture
def made(tmp_path):
    """A machine on which the set-up has made .venv and installed into it."""
    machine = Machine(tmp_path)
    result = machine.run("scripts/setup.sh")
    assert result.returncode == 0, result.stderr
    return machine


def venv_tools(machine):
    venv = machine.venv / "bin"
    return f"python3={venv}/python3 cmake={venv}/cmake ninja={venv}/ninja"


def stage_lines(machine, since):
    """What each stand-in stage (sanitize.sh, fuzz.sh) found on PATH."""
    return [(program.rsplit("/", 1)[-1], arguments) for program, arguments in machine.noted(since)
            if program.endswith(".sh") and "python3=" in arguments]


@pytest.mark.timeout(60)
def test_scripts_python_runs_the_venvs_python3(made):
    since = len(made.noted())
    result = made.run("scripts/python", "examples/quickstart.py", "--flag")
    assert result.returncode == 0, result.stderr
    assert made.noted(since)[-1] == (str(made.venv / "bin" / "python3"), "examples/quickstart.py --flag")


@pytest.mark.timeout(60)
def test_test_sh_runs_every_step_with_the_venvs_tools(made):
    since = len(made.noted())
    result = made.run("scripts/test.sh")
    assert result.returncode == 0, result.stderr
    calls = made.work(since)
    assert stage_lines(made, since) == [("sanitize.sh", f"address {venv_tools(made)}")]
    venv = made.venv / "bin"
    # Every other program test.sh starts: cmake configuring build/dev, pip
    # installing the package, the module check and pytest.
    programs = [program for program, arguments in calls if not program.endswith(".sh")]
    assert programs == [f"{venv}/cmake"] + [f"{venv}/python3"] * 3
    assert [arguments.split(" ", 2)[:2] for program, arguments in calls if program == f"{venv}/python3"] == [
        ["-m", "pip"], [str(made.clone / "scripts" / "check-module-copies.py"), "--build"], ["-m", "pytest"]]


@pytest.mark.timeout(60)
def test_ci_runs_every_stage_after_the_set_up_with_the_venvs_tools(tmp_path):
    machine = Machine(tmp_path)
    result = machine.run(".ci/run")
    assert result.returncode == 0, result.stderr
    tools = venv_tools(machine)
    assert stage_lines(machine, 0) == [("sanitize.sh", f"address {tools}"), ("sanitize.sh", f"thread {tools}"),
                                       ("fuzz.sh", f"60 {tools}")]
    debian_tools = {str(machine.python), str(machine.debian / "cmake"), str(machine.debian / "ninja")}
    assert [call for call in machine.work() if call[0] in debian_tools] == [
        (str(machine.python), f"-m venv --clear {machine.venv}")]


def absent(machine):
    pass


def half_made(machine):
    machine.half_made_venv()


# How .venv is, and the end of the line that refuses it.
REFUSALS = {
    "not made yet": (absent, "and it is not made yet: run scripts/setup.sh"),
    "half made": (half_made, "and it is half made (it cannot run pip): run scripts/setup.sh, which makes it again"),
}


@pytest.mark.timeout(60)
@pytest.mark.parametrize("script", ["scripts/python", "scripts/test.sh"])
@pytest.mark.parametrize("arrange, refusal", REFUSALS.values(), ids=REFUSALS.keys())
def test_a_venv_that_is_not_made_is_refused_in_one_line(tmp_path, script, arrange, refusal):
    machine = Machine(tmp_path)
    arrange(machine)
    result = machine.run(script)
    assert (result.returncode, result.stdout) == (1, "")
    assert result.stderr == (f"{script}: talvo is installed in the project's virtual environment {machine.venv} "
                             f"for the externally managed {machine.python}, {refusal}\n")
    assert machine.work() == []
