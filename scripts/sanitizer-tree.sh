# Sourced by sanitize.sh and fuzz.sh: configures a sanitizer tree. The
# AddressSanitizer tree holds the C++ tests and the fuzz targets alike, so
# that the instrumented libraries are compiled once for both runs.
#   configure_sanitizer_tree address|thread <build dir>
configure_sanitizer_tree() {
  local kind=$1 build=$2
  local fuzz=OFF
  [[ $kind == address ]] && fuzz=ON
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DTALVO_BUILD_TESTS=ON -DTALVO_BUILD_MODULE=OFF -DTALVO_SANITIZE="$kind" -DTALVO_BUILD_FUZZ=$fuzz >/dev/null
}
