# Sourced by setup.sh and test.sh: build/dev is the one tree of the libraries,
# the extension modules and the programs the Python tests start, and the
# package install builds in it too, so that a fresh clone compiles the
# libraries once for the installed package and those programs alike (the
# sanitizer trees, where the C++ tests run, aside).
#   configure_dev_tree <build dir>
#   install_package <build dir> [target...]   # the package's modules from it
# The tree keeps line tables only: full debug information would double the
# compile time of this template-heavy code, and file and line are what the
# tests' stacks need. TALVO_DEBUG_INFO=full in the environment keeps it all.
# This tree's module is the one scripts/setup.sh installs for the user. Its
# binding units (the glue that registers each type's class and its Python
# conversions) compile without optimisation here: optimised, they take more
# than twice as long, and they are the largest part of the build. What runs
# per call and per element does not run in them: the units that serve a
# hub's boards and filter nodes keep the package's -Os, and the optimised
# objects of the binding layer and of the libraries come first in the
# module's link, so that the module keeps their copies of the archive code (src/bindings/CMakeLists.txt;
# bench/python/module_speed.py compares the installed module with the
# Release one). TALVO_MODULE_OPTIMIZATION=s builds every unit with the
# package's -Os; `pip install .` always does. The hubs and simulated boards
# that the Python tests start compile without optimisation too
# (TALVO_TEST_OPTIMIZATION). The libraries and those programs compile their
# units in batches (TALVO_UNITY_BUILD, see sanitizer-tree.sh); the module's
# units stay apart.
dev_tree_options=(
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14
  -DTALVO_BUILD_TESTS=ON -DTALVO_BUILD_MODULE=ON -DTALVO_DEBUG_INFO="${TALVO_DEBUG_INFO:-lines}"
  -DTALVO_MODULE_OPTIMIZATION="${TALVO_MODULE_OPTIMIZATION:-0}" -DTALVO_TEST_OPTIMIZATION="${TALVO_TEST_OPTIMIZATION:-0}"
  -DTALVO_UNITY_BUILD="${TALVO_UNITY_BUILD:-ON}"
)

configure_dev_tree() {
  cmake -S "$here" -B "$1" -G Ninja "${dev_tree_options[@]}" >/dev/null
}

# Builds the package's modules in <build dir> (with the given targets first,
# if any, in the same build) and installs the package for the python3 on
# PATH, talvo's interpreter (setup.sh and test.sh put it first there,
# scripts/python-env.sh). The tree's configuration is the one above, whoever configures it
# first; a plain `pip install .` builds in its own Release tree instead.
# The settings take pip's long option: the pip that a virtual environment of
# Debian's python3 starts with (23.0) has no -C.
install_package() {
  local build=$1 option
  shift
  local targets=(talvo talvogui "$@")
  local settings=(--config-settings "build-dir=$build" --config-settings cmake.build-type=RelWithDebInfo
    --config-settings "build.targets=$(IFS=';' && echo "${targets[*]}")")
  for option in "${dev_tree_options[@]}"; do
    [[ $option == -DCMAKE_BUILD_TYPE=* ]] || settings+=(--config-settings "cmake.define.${option#-D}")
  done
  CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs} \
    python3 -m pip install -q --disable-pip-version-check --no-build-isolation "${settings[@]}" "$here"
}
