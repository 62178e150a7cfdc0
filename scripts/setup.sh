#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian machine, builds and
# installs the `talvo` package for the python3 on PATH, and builds the
# simulated USB bus that examples/quickstart.py plugs a test board into. Safe
# to run again: what is already in place is skipped, and the builds are
# incremental.
set -euo pipefail
export PIP_ROOT_USER_ACTION=ignore
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${TALVO_JOBS:-$(nproc)}

step() { echo "==> $*"; }

debian_packages=(
  clang-14 clang libclang-rt-14-dev clang-format-14 lld ninja-build ccache pkg-config
  libzmq3-dev cppzmq-dev libcereal-dev rapidjson-dev libconcurrentqueue-dev
  libusb-1.0-0-dev liblog4cpp5-dev
  libimgui-dev libglfw3-dev libglew-dev
  xvfb libgl1-mesa-dri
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
# installed above and its build directory (and ccache) between runs.
step "The talvo package: building and installing it for $(command -v python3) (minutes on a fresh clone)"
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs} \
  python3 -m pip install -q --disable-pip-version-check --no-build-isolation "$here"

# The same build tree and options as scripts/test.sh, which then reuses it;
# only the simulated bus's library is built here.
step "The simulated USB bus for the examples (build/dev)"
cmake -S "$here" -B "$here/build/dev" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DTALVO_BUILD_TESTS=ON -DTALVO_BUILD_MODULE=OFF >/dev/null
cmake --build "$here/build/dev" -j "$jobs" --target talvo_sim_usb_preload

step "Done: python3 examples/quickstart.py runs the first example"
