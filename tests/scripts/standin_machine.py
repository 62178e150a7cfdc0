"""A scratch clone of the project's set-up and test scripts on a machine of
stand-in commands, for the tests of what those scripts print and which
interpreter they choose. The clone holds the real scripts/setup.sh,
python-env.sh, dev-tree.sh, test.sh, scripts/python and .ci/run; the steps
that would build or test (scripts/sanitize.sh, scripts/fuzz.sh) are stand-ins
that note the python3, cmake and ninja they find on PATH. The machine's
commands are stand-ins in folders of their own, and PATH holds those and a
folder of the few system tools the scripts use, never /usr/bin: dpkg-query
answers from a list of missing packages, id from a user id, apt-get (and sudo,
when there is one) takes packages off that list, and Debian's python3 is
externally managed, refuses pip, and makes a virtual environment whose own
python3 runs pip once venv has installed it, as venv does last. So nothing of
the machine's packages, interpreters or .venv takes part. Every stand-in
notes each call in calls.log, as its program path and its arguments."""

import pathlib
import shutil
import subprocess

ROOT = pathlib.Path(__file__).resolve().parents[2]
BASH = shutil.which("bash")
REAL_SCRIPTS = ["scripts/setup.sh", "scripts/python-env.sh", "scripts/dev-tree.sh", "scripts/test.sh",
                "scripts/python", ".ci/run", "requirements-dev.txt"]
TOOLS = ["bash", "env", "dirname", "nproc", "grep", "mkdir", "rm", "mktemp", "awk", "cat", "chmod"]

# What Debian's venv prints when ensurepip is missing (python3-venv is not
# installed): it leaves the environment with its interpreter and no pip.
NO_ENSUREPIP = """The virtual environment was not created successfully because ensurepip is not
available.  On Debian/Ubuntu systems, you need to install the python3-venv
package using the following command.

    apt install python3.11-venv

You may need to use sudo with that command.  After installing the python3-venv
package, recreate your virtual environment.
"""

# One line per call, the newlines of a -c program's text made spaces.
NOTE = """printf '%s %s\\n' "$0" "${{*//$'\\n'/ }}" >>'{calls}'"""

# The python3 of a virtual environment made by the stand-in venv: it answers
# python_kind's questions as a venv of Debian's does, and runs pip only once
# lib/python3.11/site-packages/pip exists. pip's install of requirements-dev.txt
# puts cmake and ninja beside it.
VENV_PYTHON = """#!{bash}
{note}
venv=$(cd "$(dirname "$0")/.." && pwd)
if [[ $1 == -c ]]; then
  printf '%s\\n' True "$venv/lib/python3.11" /usr
  exit 0
fi
if [[ $1 == -m && $2 == pip ]]; then
  if [[ ! -d $venv/lib/python3.11/site-packages/pip ]]; then
    echo "$0: No module named pip" >&2
    exit 1
  fi
  if [[ $3 == install && -e "{state}/pip-fails" ]]; then
    echo "ERROR: Could not find a version that satisfies the requirement scikit-build-core>=0.10" >&2
    exit 1
  fi
  if [[ $3 == install && " $* " == *" -r "* ]]; then
    for tool in cmake ninja; do
      cat "{state}/tool" >"$venv/bin/$tool"
      chmod +x "$venv/bin/$tool"
    done
  fi
fi
exit 0
"""

# Debian's python3: externally managed, base prefix /usr.
DEBIAN_PYTHON = """#!{bash}
{note}
if [[ $1 == -c ]]; then
  printf '%s\\n' False "{stdlib}" /usr
  exit 0
fi
if [[ $1 == -m && $2 == pip ]]; then
  echo "error: externally-managed-environment" >&2
  exit 1
fi
if [[ $1 == -m && $2 == venv ]]; then
  shift 2
  [[ $1 == --clear ]] && shift && rm -rf "$1"
  mkdir -p "$1/bin" "$1/lib/python3.11/site-packages"
  cat >"$1/bin/python3" <"{state}/venv-python"
  chmod +x "$1/bin/python3"
  if [[ -e "{state}/venv-gate" ]]; then
    # The interpreter is in place and pip is not: the test stops the set-up here.
    echo made >&"$(cat "{state}/venv-gate")"
    read -r _
  fi
  if [[ -e "{state}/no-ensurepip" ]]; then
    cat "{state}/no-ensurepip" >&2
    echo "Failing command: $1/bin/python3" >&2
    exit 1
  fi
  mkdir "$1/lib/python3.11/site-packages/pip"
fi
exit 0
"""

DPKG_QUERY = """#!{bash}
{note}
package=${{@: -1}}
if [[ $1 == -L ]]; then
  [[ -e "{state}/files-$package" ]] && cat "{state}/files-$package" && exit 0
  echo "dpkg-query: package '$package' is not installed" >&2
  exit 1
fi
if grep -qx -- "$package" "{state}/missing"; then
  echo "dpkg-query: no packages found matching $package" >&2
  exit 1
fi
printf 'install ok installed'
"""

ID = """#!{bash}
{note}
cat "{state}/uid"
"""

APT_GET = """#!{bash}
{note}
if [[ -e "{state}/apt-fails" ]]; then
  echo "E: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease  Could not connect" >&2
  exit 100
fi
# An installed package is off the list of missing ones; python3-venv brings
# ensurepip, and python3-minimal puts Debian's python3 back.
if [[ $1 == install ]]; then
  for package in "$@"; do
    grep -vx -- "$package" "{state}/missing" >"{state}/missing.new" || true
    cat "{state}/missing.new" >"{state}/missing"
    case $package in
      python3-venv) rm -f "{state}/no-ensurepip" ;;
      python3-minimal) cat "{state}/debian-python" >"{python}" && chmod +x "{python}" ;;
    esac
  done
fi
"""

SUDO = """#!{bash}
{note}
exec "$@"
"""

# A cmake or ninja.
TOOL = "#!{bash}\n{note}\n"

# The steps of test.sh and .ci/run that build and run tests.
STAGE = """#!{bash}
echo "$0 $* python3=$(command -v python3) cmake=$(command -v cmake) ninja=$(command -v ninja)" >>"{calls}"
"""


class Machine:
    def __init__(self, folder):
        self.folder = folder
        self.clone = folder / "clone"
        self.state = folder / "state"
        self.calls = folder / "calls.log"
        self.tools = folder / "tools"
        self.bin = folder / "bin"
        self.debian = folder / "usr" / "bin"
        self.stdlib = folder / "usr" / "lib" / "python3.11"
        for path in (self.state, self.tools, self.bin, self.debian, self.stdlib):
            path.mkdir(parents=True)
        self.calls.write_text("")
        for name in REAL_SCRIPTS:
            (self.clone / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(ROOT / name, self.clone / name)
        for name in TOOLS:
            (self.tools / name).symlink_to(shutil.which(name))
        (self.stdlib / "EXTERNALLY-MANAGED").write_text("[externally-managed]\nError=use a virtual environment\n")
        self.fill = {"bash": BASH, "state": self.state, "calls": self.calls, "stdlib": self.stdlib,
                     "note": NOTE.format(calls=self.calls)}
        (self.state / "venv-python").write_text(VENV_PYTHON.format(**self.fill))
        (self.state / "tool").write_text(TOOL.format(**self.fill))
        (self.state / "missing").write_text("")
        (self.state / "uid").write_text("0\n")
        self.python = self.debian / "python3"
        self.fill["python"] = self.python
        (self.state / "debian-python").write_text(DEBIAN_PYTHON.format(**self.fill))
        self.command(self.python, DEBIAN_PYTHON)
        (self.state / "files-python3-minimal").write_text(f"/.\n{self.debian}\n{self.python}\n")
        self.command(self.bin / "dpkg-query", DPKG_QUERY)
        self.command(self.bin / "id", ID)
        self.command(self.bin / "apt-get", APT_GET)
        for stage in ("scripts/sanitize.sh", "scripts/fuzz.sh"):
            self.command(self.clone / stage, STAGE)
        # The system's own cmake and ninja, which a script that forgot .venv would find.
        for tool in ("cmake", "ninja"):
            self.command(self.debian / tool, TOOL)
        self.path = [self.bin, self.debian, self.tools]

    def command(self, path, text):
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text.format(**self.fill))
        path.chmod(0o755)
        return path

    def knob(self, name, text=""):
        (self.state / name).write_text(text)

    def unset(self, name):
        (self.state / name).unlink()

    def missing(self, *packages):
        (self.state / "missing").write_text("".join(p + "\n" for p in packages))

    def add_sudo(self):
        self.command(self.bin / "sudo", SUDO)

    def half_made_venv(self):
        """What venv leaves when it stops before pip: its interpreter."""
        python = self.venv / "bin" / "python3"
        python.parent.mkdir(parents=True)
        shutil.copy2(self.state / "venv-python", python)
        python.chmod(0o755)

    @property
    def venv(self):
        return self.clone / ".venv"

    def environment(self):
        return {"PATH": ":".join(map(str, self.path)), "HOME": str(self.folder), "TALVO_JOBS": "2"}

    def run(self, script, *args, timeout=30):
        return subprocess.run([self.clone / script, *args], env=self.environment(), cwd=self.clone,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=timeout)

    def shell(self, command, timeout=30):
        """Runs a command line in the clone as a user's shell would."""
        return subprocess.run([BASH, "-c", command], env=self.environment(), cwd=self.clone,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=timeout)

    def start(self, script, **options):
        return subprocess.Popen([self.clone / script], env=self.environment(), cwd=self.clone,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                start_new_session=True, **options)

    def noted(self, since=0):
        """The calls noted so far (from the given count on), as (program, arguments)."""
        lines = self.calls.read_text().splitlines()[since:]
        return [tuple(line.split(" ", 1)) if " " in line else (line, "") for line in lines]

    def work(self, since=0):
        """The noted calls other than the questions asked of an interpreter
        to choose it (python_kind's program, whether pip runs)."""
        return [call for call in self.noted(since) if not call[1].startswith(("-c ", "-m pip --version"))]

    def log(self):
        return (self.clone / "build" / "setup.log").read_text()
