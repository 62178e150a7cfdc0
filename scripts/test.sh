#!/usr/bin/env bash
# Runs every test: builds the C++ tests and runs them under ctest, then brings
# the installed package up to date with the sources and runs the Python tests
# against it.
set -euo pipefail
export PIP_ROOT_USER_ACTION=ignore
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TALVO_BUILD_DIR:-$here/build/dev}
jobs=${TALVO_JOBS:-$(nproc)}

# shellcheck source=scripts/dev-tree.sh
source "$here/scripts/dev-tree.sh"

# One tree for the tests and the package's modules: the install below only
# installs what this build made.
configure_dev_tree "$build"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
install_package "$build"
cd "$here" && python3 -m pytest -q tests/python
