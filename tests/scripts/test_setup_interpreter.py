"""The interpreter that scripts/setup.sh, scripts/test.sh, scripts/python and
CI install talvo for and run (scripts/python-env.sh): the python3 on PATH
when it is a virtual environment's or one that pip installs into (pyenv's),
and the project's virtual environment .venv for an externally managed one
(Debian's), with the Debian packages each needs and the advice of
CMakeLists.txt's refusal of an old CMake. The interpreters are stand-ins that
answer what the script asks of them, with a standard library folder of their
own, holding an EXTERNALLY-MANAGED marker or not; the clone is a temporary
folder, so the machine's own interpreters and .venv play no part."""

import pathlib
import shutil
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "python-env.sh"
BASH = shutil.which("bash")
PYENV = "/root/.pyenv/versions/3.11.7"

# A python3 on PATH: whether it runs in a virtual environment, whether its
# standard library folder holds the marker, its base prefix; then the kind,
# the Debian packages the set-up adds for it, and whether talvo goes into the
# project's virtual environment.
CASES = {
    "a venv of Debian's": (True, True, "/usr", "venv", "python3-dev", False),
    "a venv of pyenv's": (True, False, PYENV, "venv", "", False),
    "pyenv's": (False, False, PYENV, "own", "", False),
    "externally managed, Debian's": (False, True, "/usr", "managed", "python3-venv python3-dev", True),
}
NO_PYTHON_PACKAGES = "python3 python3-venv python3-dev"

ADVICE = {
    "venv": "`python3 -m pip install -r requirements-dev.txt` installs one",
    "own": "`python3 -m pip install -r requirements-dev.txt` installs one",
    "managed": "`scripts/setup.sh` installs one (requirements-dev.txt) in the project's virtual environment .venv, "
               "since pip refuses to install for the python3 here; then run `source .venv/bin/activate` first",
    "none": "`scripts/setup.sh` installs one (requirements-dev.txt) in the project's virtual environment .venv, "
            "since pip refuses to install for the python3 here; then run `source .venv/bin/activate` first",
}
# A .venv's python3 whose pip runs, answering python_kind as a virtual
# environment of Debian's, and one that venv left before pip.
PIP_RUNS = f"#!{BASH}\n[[ $1 == -c ]] && printf '%s\\n' True \"${{0%/bin/python3}}/lib/python3.11\" /usr\nexit 0\n"
NO_PIP = f"#!{BASH}\necho 'No module named pip' >&2\nexit 1\n"
VENV_ADVICE = "the project's virtual environment has one: run `source .venv/bin/activate` first, or .venv/bin/cmake"


def run(clone, path, snippet):
    """Runs the snippet after sourcing the script with `here` the given clone
    and PATH the given folders only."""
    return subprocess.run([BASH, "-c", f'set -euo pipefail; here=$1; source "$2"; {snippet}', "bash",
                           str(clone), str(SCRIPT)],
                          env={"PATH": ":".join(map(str, path))}, capture_output=True, text=True, timeout=20)


def executable(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    path.chmod(0o755)
    return path


def fake_python(folder, in_venv, marker, base_prefix):
    """A python3 that gives the three answers python_kind asks for."""
    stdlib = folder / "lib" / "python3.11"
    stdlib.mkdir(parents=True)
    if marker:
        (stdlib / "EXTERNALLY-MANAGED").write_text("[externally-managed]\nError=use a virtual environment\n")
    return executable(folder / "bin" / "python3",
                      f"#!{BASH}\nprintf '%s\\n' {in_venv} '{stdlib}' '{base_prefix}'\n")


@pytest.fixture
def clone(tmp_path):
    return tmp_path / "clone"


@pytest.mark.timeout(60)
@pytest.mark.parametrize("in_venv, marker, base_prefix, kind, packages, project_venv",
                         CASES.values(), ids=CASES.keys())
def test_each_kind_of_python3_gets_its_interpreter(tmp_path, clone, in_venv, marker, base_prefix, kind, packages,
                                                   project_venv):
    python = fake_python(tmp_path / "python", in_venv, marker, base_prefix)
    path = [python.parent]
    result = run(clone, path, 'python_kind; echo "$kind"; echo "$(python_debian_packages)"; echo "$(cmake_advice)"')
    assert result.stdout.splitlines() == [kind, packages, ADVICE[kind]], result.stderr

    chosen = 'use_talvo_python scripts/test.sh; command -v python3'
    result = run(clone, path, chosen)
    if project_venv:
        # Not made yet: one line that says what to run.
        where = (f"scripts/test.sh: talvo is installed in the project's virtual environment {clone}/.venv for the "
                 f"externally managed {python}")
        assert result.returncode == 1 and result.stdout == ""
        assert result.stderr == f"{where}, and it is not made yet: run scripts/setup.sh\n"
        # Its interpreter alone, as venv leaves it before pip: half made.
        made = executable(clone / ".venv" / "bin" / "python3", NO_PIP)
        result = run(clone, path, chosen)
        assert result.returncode == 1 and result.stdout == ""
        assert result.stderr == (f"{where}, and it is half made (it cannot run pip): run scripts/setup.sh, which "
                                 f"makes it again\n")
        # With pip and before requirements-dev.txt's cmake (whose pip is the
        # virtual environment's, first on PATH now), then with it.
        executable(made, PIP_RUNS)
        result = run(clone, path, chosen + '; echo "$(cmake_advice)"')
        assert result.stdout.splitlines() == [str(made), ADVICE["venv"]], result.stderr
        executable(clone / ".venv" / "bin" / "cmake", f"#!{BASH}\n")
        result = run(clone, path, chosen + '; echo "$(cmake_advice)"')
        assert result.stdout.splitlines() == [str(made), VENV_ADVICE], result.stderr
    else:
        assert result.stdout.splitlines() == [str(python)], result.stderr


@pytest.mark.timeout(60)
def test_no_python3_gets_debians(tmp_path, clone):
    result = run(clone, [tmp_path / "empty"],
                 'python_kind; echo "$kind"; echo "$(python_debian_packages)"; echo "$(cmake_advice)"')
    assert result.stdout.splitlines() == ["none", NO_PYTHON_PACKAGES, ADVICE["none"]], result.stderr


@pytest.mark.timeout(60)
def test_a_real_virtual_environment_is_its_own(tmp_path, clone):
    """The questions asked of a real interpreter: a virtual environment made
    here counts as one, whatever its base is."""
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--without-pip", str(venv)], check=True, timeout=50)
    result = run(clone, [venv / "bin", "/usr/bin", "/bin"],
                 'python_kind; echo "$kind"; use_talvo_python scripts/python; command -v python3')
    assert result.stdout.splitlines() == ["venv", str(venv / "bin" / "python3")], result.stderr
