#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian machine, builds and
# installs the `talvo` package for the python3 on PATH, and builds the
# simulated USB bus that examples/quickstart.py plugs a test board into. Safe
# to run again: what is already in place is skipped, and the builds are
# incremental.
set -euo pipefail
export PIP_ROOT_USER_ACTION=ignore
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${TALVO_JOBS:-$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)}

step() { echo "==> $*"; }

debian_packages=(
  clang-14 clang libclang-rt-14-dev clang-format-14 lld ninja-build ccache pkg-config
  libzmq3-dev cppzmq-dev libcereal-dev rapidjson-dev libconcurrentqueue-dev
  libusb-1.0-0-dev liblog4cpp5-dev
  libimgui-dev libglfw3-dev libglew-dev
  binutils xvfb libgl1-mesa-dri
  libgtest-dev libgmock-dev libbenchmark-dev
)

missing=()
for p in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  step "Debian packages: installing ${#missing[@]} missing (${missing[*]})"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
else
  step "Debian packages: all ${#debian_packages[@]} in place"
fi

step "Python packages of requirements-dev.txt"
python3 -m pip install -q --disable-pip-version-check -r "$here/requirements-dev.txt"

# The package is built without isolation so that the build reuses the tools
# installed above, and in build/dev, the tree that scripts/test.sh builds the
# tests in: the libraries are compiled once for both. The simulated USB bus
# and the simulated helvo1 boards and cameras (talvo_simcaer) for the
# examples are built in the same step.
# shellcheck source=scripts/dev-tree.sh
source "$here/scripts/dev-tree.sh"
step "The talvo package: building and installing it for $(command -v python3) (minutes on a fresh clone), with the simulated USB bus for the examples (build/dev)"
install_package "$here/build/dev" talvo_sim_usb_preload talvo_simcaer

step "Done: python3 examples/quickstart.py runs the first example"
