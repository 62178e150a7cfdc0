#!/usr/bin/env bash
# Runs every test: the C++ tests under ctest, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (build/asan, scripts/sanitize.sh), then the
# Python tests against the installed package, brought up to date with the
# sources in build/dev together with the hubs and simulated boards they start,
# after checking that the module kept the optimised copy of every function that
# its optimised and unoptimised objects both define. Every step runs with
# talvo's interpreter, the one scripts/setup.sh installed the package for
# (scripts/python-env.sh), and the cmake and ninja installed beside it.
# The C++ tests are compiled once, instrumented: an uninstrumented copy of
# them would take longer to build than the instrumented run saves.
#   TALVO_JOBS=<n>         parallel compile and ctest jobs (default: the cores this process may use;
#                          nproc alone would follow OMP_NUM_THREADS and OMP_THREAD_LIMIT)
#   TALVO_PYTEST_WORKERS=<n>  pytest processes (default: twice the jobs; most
#                          Python tests wait on hubs and simulated boards)
#   TALVO_PYTHON_SKIPS=<file>  the Python tests that may skip (default tests/python-skips.txt)
set -euo pipefail
export PIP_ROOT_USER_ACTION=ignore
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TALVO_BUILD_DIR:-$here/build/dev}
jobs=${TALVO_JOBS:-$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)}
workers=${TALVO_PYTEST_WORKERS:-$((2 * jobs))}

# shellcheck source=scripts/python-env.sh
source "$here/scripts/python-env.sh"
use_talvo_python scripts/test.sh

"$here/scripts/sanitize.sh" address

# shellcheck source=scripts/dev-tree.sh
source "$here/scripts/dev-tree.sh"
configure_dev_tree "$build"
install_package "$build" talvo_python_test_programs
# The installed module runs its libraries' and optimised units' copies of the
# code that its unoptimised binding units share with them.
python3 "$here/scripts/check-module-copies.py" --build "$build"
# A test that skips fails the stage unless tests/python-skips.txt lists it
# with its reason (scripts/pytest_skips.py), as under ctest.
cd "$here" && PYTHONPATH="$here/scripts${PYTHONPATH:+:$PYTHONPATH}" \
  python3 -m pytest -q -n "$workers" -p pytest_skips tests/python tests/scripts
