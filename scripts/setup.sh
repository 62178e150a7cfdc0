#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian machine, builds and
# installs the `talvo` package for talvo's interpreter (scripts/python-env.sh:
# the python3 on PATH, or the project's virtual environment .venv, made here,
# when that python3 is externally managed), and builds the simulated USB bus
# that examples/quickstart.py plugs a test board into. Safe to run again: what
# is already in place is skipped, and the builds are incremental. Where it
# cannot go on (no root and no sudo, no package archive or index to reach), it
# stops with one line that says what is missing and what to run; the output of
# the failed apt-get, venv or pip is in build/setup.log. A .venv that cannot
# run pip (a set-up stopped while it was made, or a venv whose pip failed) is
# made again.
set -euo pipefail
export PIP_ROOT_USER_ACTION=ignore
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${TALVO_JOBS:-$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)}

step() { echo "==> $*"; }
log=$here/build/setup.log
stop() {
  echo "scripts/setup.sh: $*" >&2
  exit 1
}

# shellcheck source=scripts/python-env.sh
source "$here/scripts/python-env.sh"
python_kind

debian_packages=(
  clang-14 clang libclang-rt-14-dev clang-format-14 lld ninja-build ccache pkg-config
  libzmq3-dev cppzmq-dev libcereal-dev rapidjson-dev libconcurrentqueue-dev
  libusb-1.0-0-dev liblog4cpp5-dev
  libimgui-dev libglfw3-dev libglew-dev
  binutils xvfb libgl1-mesa-dri
  libgtest-dev libgmock-dev libbenchmark-dev
)
read -r -a python_packages <<<"$(python_debian_packages)"
debian_packages+=("${python_packages[@]}")

missing=()
for p in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  step "Debian packages: ${#missing[@]} of ${#debian_packages[@]} missing (${missing[*]})"
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null ||
      stop "the Debian packages ${missing[*]} are missing, and this user is not root and has no sudo: run \`apt-get update && apt-get install -y ${missing[*]}\` as root, then scripts/setup.sh again"
    sudo_cmd="sudo"
  fi
  step "Debian packages: installing them with ${sudo_cmd:+sudo }apt-get"
  mkdir -p "$here/build"
  { $sudo_cmd apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"; } >"$log" 2>&1 ||
    stop "apt-get could not install the Debian packages ${missing[*]} (is the package archive reachable? apt-get's output is in build/setup.log): run \`${sudo_cmd:+sudo }apt-get update && ${sudo_cmd:+sudo }apt-get install -y ${missing[*]}\` once it is, then scripts/setup.sh again"
else
  step "Debian packages: all ${#debian_packages[@]} in place"
fi

# Where no python3 answered, the step above has put Debian's in place, so
# what is left is a python3 on PATH that fails, Debian's one off PATH, or
# Debian's package without its program.
no_python3() {
  local on_path debians
  on_path=$(command -v python3) &&
    stop "the python3 on PATH, $on_path, failed to run (its error is above): put one that runs first on PATH, then run scripts/setup.sh again"
  debians=$(dpkg-query -L python3-minimal 2>/dev/null | grep -m1 '/bin/python3$') || true
  [[ -n $debians && -x $debians ]] &&
    stop "Debian's python3 is installed as $debians, but ${debians%/*} is not on PATH: run \`export PATH=\$PATH:${debians%/*}\`, then scripts/setup.sh again"
  stop "there is no python3 on PATH, and Debian's, ${debians:-/usr/bin/python3}, is missing although its package is installed: run \`apt-get install --reinstall -y python3-minimal\` as root, then scripts/setup.sh again"
}

# --clear: nothing that a stopped or failed venv left in .venv (a pip half
# written among it) is kept in the one made now.
make_project_venv() {
  mkdir -p "$here/build"
  { python3 -m venv --clear "$project_venv" && project_venv_state && [[ $venv_state == made ]]; } >"$log" 2>&1 ||
    stop "$(command -v python3) could not make the virtual environment .venv (its output is in build/setup.log): run \`apt-get install -y python3-venv\` as root, then scripts/setup.sh again"
}

[[ $kind == none ]] && python_kind
[[ $kind == none ]] && no_python3
if [[ $kind == managed ]]; then
  managed="Python: $(command -v python3) is externally managed"
  project_venv_state
  case $venv_state in
    made) step "$managed: talvo goes into the project's virtual environment .venv (scripts/python runs it)" ;;
    half)
      step "$managed: making the project's virtual environment .venv for talvo again, since the one there cannot run pip (scripts/python runs it)"
      make_project_venv
      ;;
    absent)
      step "$managed: making the project's virtual environment .venv for talvo (scripts/python runs it)"
      make_project_venv
      ;;
  esac
  use_talvo_python scripts/setup.sh
fi

step "Python packages of requirements-dev.txt for $(command -v python3)"
mkdir -p "$here/build"
python3 -m pip install -q --disable-pip-version-check -r "$here/requirements-dev.txt" >"$log" 2>&1 ||
  stop "pip could not install the Python packages of requirements-dev.txt for $(command -v python3) (is the package index reachable? pip's output is in build/setup.log): run \`$(command -v python3) -m pip install -r $here/requirements-dev.txt\` once it is, then scripts/setup.sh again"

# The package is built without isolation so that the build reuses the tools
# installed above, and in build/dev, the tree that scripts/test.sh builds the
# tests in: the libraries are compiled once for both. The simulated USB bus
# and the simulated helvo1 boards and cameras (talvo_simcaer) for the
# examples are built in the same step.
# shellcheck source=scripts/dev-tree.sh
source "$here/scripts/dev-tree.sh"
step "The talvo package: building and installing it for $(command -v python3) (minutes on a fresh clone), with the simulated USB bus for the examples (build/dev)"
install_package "$here/build/dev" talvo_sim_usb_preload talvo_simcaer

step "Done: scripts/python examples/quickstart.py runs the first example"
