"""What scripts/setup.sh prints and does on a machine of stand-in commands
(standin_machine.py) whose python3 is Debian's, externally managed: its step
lines, each of its stops with its one line and the output it keeps in
build/setup.log, the project's virtual environment .venv that it makes, and
a .venv left half made, by a set-up stopped while venv ran or by a venv
whose pip failed, which the next set-up makes again."""

import os
import re
import select
import signal

import pytest

from standin_machine import NO_ENSUREPIP, Machine

# The project's Debian packages with Debian's python3 on PATH (python3-venv
# and python3-dev among them), and with no python3 answering (python3 too).
PACKAGES_WITH_PYTHON = 26
PACKAGES_WITHOUT_PYTHON = 27


@pytest.fixture
def machine(tmp_path):
    return Machine(tmp_path)


def steps_of_a_made_venv(machine, again=False):
    venv_python = machine.venv / "bin" / "python3"
    making = ("making the project's virtual environment .venv for talvo again, since the one there cannot run pip"
              if again else "making the project's virtual environment .venv for talvo")
    return [f"==> Debian packages: all {PACKAGES_WITH_PYTHON} in place",
            f"==> Python: {machine.python} is externally managed: {making} (scripts/python runs it)",
            f"==> Python packages of requirements-dev.txt for {venv_python}",
            f"==> The talvo package: building and installing it for {venv_python} (minutes on a fresh clone), "
            f"with the simulated USB bus for the examples (build/dev)",
            "==> Done: scripts/python examples/quickstart.py runs the first example"]


def pip_programs(machine, since=0):
    return [program for program, arguments in machine.noted(since) if arguments.startswith("-m pip install")]


@pytest.mark.timeout(60)
def test_a_fresh_clone_gets_its_venv_and_every_pip_install_goes_there(machine):
    result = machine.run("scripts/setup.sh")
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.splitlines() == steps_of_a_made_venv(machine)
    venv_python = str(machine.venv / "bin" / "python3")
    # The Python packages, then the package itself.
    assert pip_programs(machine) == [venv_python, venv_python]

    since = len(machine.noted())
    again = machine.run("scripts/setup.sh")
    assert again.returncode == 0, again.stderr
    assert again.stdout.splitlines()[1] == (f"==> Python: {machine.python} is externally managed: talvo goes into "
                                            f"the project's virtual environment .venv (scripts/python runs it)")
    assert not [call for call in machine.noted(since) if "-m venv" in call[1]]
    assert pip_programs(machine, since) == [venv_python, venv_python]


def stop_while_venv_runs(machine):
    """Starts the set-up, waits until venv has put the interpreter in place and
    not yet pip, and stops the set-up there as Ctrl-C or a kill would."""
    gate, gate_in = os.pipe()
    machine.knob("venv-gate", str(gate_in))
    setup = machine.start("scripts/setup.sh", pass_fds=[gate_in])
    os.close(gate_in)
    try:
        ready, _, _ = select.select([gate], [], [], 20)
        assert ready and os.read(gate, 16) == b"made\n"
        os.killpg(setup.pid, signal.SIGTERM)
        setup.communicate(timeout=20)
    finally:
        os.close(gate)
        if setup.poll() is None:
            os.killpg(setup.pid, signal.SIGKILL)
            setup.wait()
    machine.unset("venv-gate")
    assert setup.returncode != 0


def fail_ensurepip_then_install_python3_venv(machine):
    machine.knob("no-ensurepip", NO_ENSUREPIP)
    result = machine.run("scripts/setup.sh")
    assert result.returncode == 1, result.stdout
    # The stop line's advice, followed.
    assert machine.shell("apt-get install -y python3-venv").returncode == 0


HALF_MADE = {
    "stopped while venv ran": stop_while_venv_runs,
    "venv's pip failed": fail_ensurepip_then_install_python3_venv,
}


@pytest.mark.timeout(60)
@pytest.mark.parametrize("leave_half_made", HALF_MADE.values(), ids=HALF_MADE.keys())
def test_a_half_made_venv_is_made_again(machine, leave_half_made):
    leave_half_made(machine)
    assert (machine.venv / "bin" / "python3").exists()
    assert not (machine.venv / "lib" / "python3.11" / "site-packages" / "pip").exists()

    since = len(machine.noted())
    result = machine.run("scripts/setup.sh")
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.splitlines() == steps_of_a_made_venv(machine, again=True)
    venv_python = str(machine.venv / "bin" / "python3")
    assert pip_programs(machine, since) == [venv_python, venv_python]


def no_root_no_sudo(machine):
    machine.missing("python3-dev")
    machine.knob("uid", "1000\n")


def apt_get_fails(machine):
    machine.missing("python3-dev")
    machine.knob("apt-fails")


def apt_get_fails_under_sudo(machine):
    apt_get_fails(machine)
    machine.knob("uid", "1000\n")
    machine.add_sudo()


def venv_fails(machine):
    machine.knob("no-ensurepip", NO_ENSUREPIP)


def pip_fails(machine):
    machine.knob("pip-fails")


def python3_off_path(machine):
    machine.path.remove(machine.debian)


def python3_gone(machine):
    machine.python.unlink()


def python3_fails(machine):
    machine.command(machine.python, "#!{bash}\necho 'python3: error while loading shared libraries' >&2\nexit 127\n")


def archive_reachable(machine):
    machine.unset("apt-fails")


def index_reachable(machine):
    machine.unset("pip-fails")


def python3_that_runs(machine):
    machine.python.write_text((machine.state / "debian-python").read_text())


# The machine, then the step lines, the stop line (after "scripts/setup.sh: "),
# what build/setup.log holds of the failed command's output, and what changes
# on the machine beside the command that the line says to run (the archive
# that becomes reachable, a python3 put first on PATH). {python} is Debian's
# python3, {debian} its folder, {venv} the clone's .venv.
STOPS = {
    "no root and no sudo": (
        no_root_no_sudo,
        [f"==> Debian packages: 1 of {PACKAGES_WITH_PYTHON} missing (python3-dev)"],
        "the Debian packages python3-dev are missing, and this user is not root and has no sudo: run "
        "`apt-get update && apt-get install -y python3-dev` as root, then scripts/setup.sh again",
        None,
        None),
    "apt-get fails": (
        apt_get_fails,
        [f"==> Debian packages: 1 of {PACKAGES_WITH_PYTHON} missing (python3-dev)",
         "==> Debian packages: installing them with apt-get"],
        "apt-get could not install the Debian packages python3-dev (is the package archive reachable? apt-get's "
        "output is in build/setup.log): run `apt-get update && apt-get install -y python3-dev` once it is, "
        "then scripts/setup.sh again",
        "E: Failed to fetch",
        archive_reachable),
    "apt-get fails under sudo": (
        apt_get_fails_under_sudo,
        [f"==> Debian packages: 1 of {PACKAGES_WITH_PYTHON} missing (python3-dev)",
         "==> Debian packages: installing them with sudo apt-get"],
        "apt-get could not install the Debian packages python3-dev (is the package archive reachable? apt-get's "
        "output is in build/setup.log): run `sudo apt-get update && sudo apt-get install -y python3-dev` once it "
        "is, then scripts/setup.sh again",
        "E: Failed to fetch",
        archive_reachable),
    "venv fails": (
        venv_fails,
        [f"==> Debian packages: all {PACKAGES_WITH_PYTHON} in place",
         "==> Python: {python} is externally managed: making the project's virtual environment .venv for talvo "
         "(scripts/python runs it)"],
        "{python} could not make the virtual environment .venv (its output is in build/setup.log): run "
        "`apt-get install -y python3-venv` as root, then scripts/setup.sh again",
        "After installing the python3-venv\npackage, recreate your virtual environment.",
        None),
    "pip fails": (
        pip_fails,
        [f"==> Debian packages: all {PACKAGES_WITH_PYTHON} in place",
         "==> Python: {python} is externally managed: making the project's virtual environment .venv for talvo "
         "(scripts/python runs it)",
         "==> Python packages of requirements-dev.txt for {venv}/bin/python3"],
        "pip could not install the Python packages of requirements-dev.txt for {venv}/bin/python3 (is the "
        "package index reachable? pip's output is in build/setup.log): run `{venv}/bin/python3 -m pip install -r "
        "{clone}/requirements-dev.txt` once it is, then scripts/setup.sh again",
        "ERROR: Could not find a version",
        index_reachable),
    "python3 installed, not on PATH": (
        python3_off_path,
        [f"==> Debian packages: all {PACKAGES_WITHOUT_PYTHON} in place"],
        "Debian's python3 is installed as {python}, but {debian} is not on PATH: run `export PATH=$PATH:{debian}`, "
        "then scripts/setup.sh again",
        None,
        None),
    "no python3 at all": (
        python3_gone,
        [f"==> Debian packages: all {PACKAGES_WITHOUT_PYTHON} in place"],
        "there is no python3 on PATH, and Debian's, {python}, is missing although its package is installed: run "
        "`apt-get install --reinstall -y python3-minimal` as root, then scripts/setup.sh again",
        None,
        None),
    "the python3 on PATH fails": (
        python3_fails,
        [f"==> Debian packages: all {PACKAGES_WITHOUT_PYTHON} in place"],
        "the python3 on PATH, {python}, failed to run (its error is above): put one that runs first on PATH, "
        "then run scripts/setup.sh again",
        None,
        python3_that_runs),
}


def follow(machine, line):
    """Runs the command that a stop line says to run, as root where it says so,
    and the set-up again, as the user who ran it."""
    command = re.search(r"run `([^`]+)`", line)
    if command and " as root" in line:
        user = (machine.state / "uid").read_text()
        machine.knob("uid", "0\n")
        advised = machine.shell(command[1])
        assert advised.returncode == 0, advised.stderr
        machine.knob("uid", user)
        return machine.run("scripts/setup.sh")
    return machine.shell((command[1] + " && " if command else "") + "scripts/setup.sh")


@pytest.mark.timeout(60)
@pytest.mark.parametrize("arrange, steps, stop, logged, mend", STOPS.values(), ids=STOPS.keys())
def test_each_stop_says_what_is_missing_and_what_to_run(machine, arrange, steps, stop, logged, mend):
    arrange(machine)
    names = {"python": machine.python, "debian": machine.debian, "venv": machine.venv, "clone": machine.clone}
    result = machine.run("scripts/setup.sh")
    assert result.returncode == 1
    assert result.stdout.splitlines() == [step.format(**names) for step in steps]
    line = stop.format(**names)
    assert result.stderr.splitlines()[-1] == "scripts/setup.sh: " + line
    if logged is not None:
        assert logged in machine.log()
    # Nothing after the stop: no package is built or installed.
    assert not [call for call in machine.noted() if "--no-build-isolation" in call[1]]

    # The line's advice followed, once what it waits for has come, and the
    # set-up run again: it goes on from there.
    if mend is not None:
        mend(machine)
    again = follow(machine, line)
    assert (again.returncode, again.stderr) == (0, "")
    assert again.stdout.splitlines()[-1] == "==> Done: scripts/python examples/quickstart.py runs the first example"


# Who runs the set-up, its step line, and the commands it installs a missing
# package with.
INSTALLS = {
    "root": ("0\n", False, "installing them with apt-get",
             [("apt-get", "update -qq"), ("apt-get", "install -y -qq python3-dev")]),
    "a user with sudo": ("1000\n", True, "installing them with sudo apt-get",
                         [("sudo", "apt-get update -qq"), ("apt-get", "update -qq"),
                          ("sudo", "apt-get install -y -qq python3-dev"), ("apt-get", "install -y -qq python3-dev")]),
}


@pytest.mark.timeout(60)
@pytest.mark.parametrize("uid, sudo, step, commands", INSTALLS.values(), ids=INSTALLS.keys())
def test_a_missing_package_is_installed_and_the_set_up_goes_on(machine, uid, sudo, step, commands):
    machine.missing("python3-dev")
    machine.knob("uid", uid)
    if sudo:
        machine.add_sudo()
    result = machine.run("scripts/setup.sh")
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.splitlines()[:2] == [f"==> Debian packages: 1 of {PACKAGES_WITH_PYTHON} missing (python3-dev)",
                                              f"==> Debian packages: {step}"]
    assert result.stdout.splitlines()[-1] == "==> Done: scripts/python examples/quickstart.py runs the first example"
    apt = [(os.path.basename(program), arguments) for program, arguments in machine.noted()
           if os.path.basename(program) in ("apt-get", "sudo")]
    assert apt == commands
    # Installed now: the next set-up finds it in place.
    again = machine.run("scripts/setup.sh")
    assert again.stdout.splitlines()[0] == f"==> Debian packages: all {PACKAGES_WITH_PYTHON} in place"
