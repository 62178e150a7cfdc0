#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian machine, then builds
# and installs the `talvo` package for the python3 on PATH. Safe to run again:
# what is already in place is skipped, and the package build is incremental.
set -euo pipefail
export PIP_ROOT_USER_ACTION=ignore
here=$(cd "$(dirname "$0")/.." && pwd)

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
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi

python3 -m pip install -q --disable-pip-version-check -r "$here/requirements-dev.txt"

# The package is built without isolation so that the build reuses the tools
# installed above and its build directory (and ccache) between runs.
python3 -m pip install -q --disable-pip-version-check --no-build-isolation "$here"
