# Sourced by sanitize.sh and fuzz.sh: configures a sanitizer tree. The
# AddressSanitizer tree holds the C++ tests and the fuzz targets alike, so
# that the instrumented libraries are compiled once for both runs. Line tables
# are all the reports' stacks need (see dev-tree.sh), and the trees compile
# without optimisation: under AddressSanitizer that takes a third of the time
# of -O2, and the sanitizers see every access as the source writes it.
# TALVO_SANITIZE_OPTIMIZATION=1 (or 2) in the environment optimises them. Each
# target's units compile in batches (TALVO_UNITY_BUILD, CMakeLists.txt): a
# third less compile time than one by one; TALVO_UNITY_BUILD=OFF compiles them
# apart.
#   configure_sanitizer_tree address|thread <build dir>
configure_sanitizer_tree() {
  local kind=$1 build=$2
  local fuzz=OFF
  [[ $kind == address ]] && fuzz=ON
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DTALVO_BUILD_TESTS=ON -DTALVO_BUILD_MODULE=OFF -DTALVO_SANITIZE="$kind" -DTALVO_BUILD_FUZZ=$fuzz \
    -DTALVO_DEBUG_INFO="${TALVO_DEBUG_INFO:-lines}" -DTALVO_OPTIMIZATION="${TALVO_SANITIZE_OPTIMIZATION:-0}" \
    -DTALVO_UNITY_BUILD="${TALVO_UNITY_BUILD:-ON}" >/dev/null
}
