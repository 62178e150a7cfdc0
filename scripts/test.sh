#!/usr/bin/env bash
# Runs every test: builds the C++ tests and runs them under ctest, then runs
# the Python tests against the installed package.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TALVO_BUILD_DIR:-$here/build/dev}
jobs=$(nproc)

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DTALVO_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
cd "$here" && python3 -m pytest -q tests/python
