#!/usr/bin/env bash
# Runs every test: builds the C++ tests and runs them under ctest, then brings
# the installed package up to date with the sources and runs the Python tests
# against it.
set -euo pipefail
export PIP_ROOT_USER_ACTION=ignore
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TALVO_BUILD_DIR:-$here/build/dev}
jobs=${TALVO_JOBS:-$(nproc)}

# The module is built by the package install below, not a second time here.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DTALVO_BUILD_TESTS=ON -DTALVO_BUILD_MODULE=OFF >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
# Quick when the package is already current: its build tree is kept.
CMAKE_BUILD_PARALLEL_LEVEL=$jobs python3 -m pip install -q --disable-pip-version-check --no-build-isolation "$here"
cd "$here" && python3 -m pytest -q tests/python
