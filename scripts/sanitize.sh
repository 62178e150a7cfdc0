#!/usr/bin/env bash
# Builds the C++ tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (build/asan, which also holds the fuzz targets of scripts/fuzz.sh) and runs
# every one of them under ctest, then builds and runs
# under ThreadSanitizer (build/tsan) those that run threads (the tests not
# marked SINGLE_THREADED). Neither tree compiles the extension module: the
# binding layer is tested on its own types. A sanitizer finding stops the test that made it and fails it.
#   scripts/sanitize.sh                  # both builds
#   scripts/sanitize.sh thread           # one of them
#   scripts/sanitize.sh address -R Node  # extra arguments go to ctest
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${TALVO_JOBS:-$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)}
# shellcheck source=scripts/sanitizer-tree.sh
source "$here/scripts/sanitizer-tree.sh"

kinds=(address thread)
if (($#)) && [[ $1 == address || $1 == thread ]]; then
  kinds=("$1")
  shift
fi

# Reports go to stderr with whole stacks; the first one ends the process.
# The programs of the output word tables' tests turn the check for stack use
# after return off again for themselves (WORD_TABLES, tests/CMakeLists.txt).
asan_options=strict_init_order=1:check_initialization_order=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# libzmq is not instrumented; its internal hand-overs are suppressed there.
export TSAN_OPTIONS=suppressions=$here/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1

# The tests whose program embeds the Python interpreter: libpython is not
# instrumented, and the interpreter and pybind11 keep their type and function
# records until the process ends without freeing them, so leak checking is
# left out for these programs (and only for them).
list_embedding_tests() {
  ctest --test-dir "$1" --show-only=json-v1 | python3 -c '
import json, subprocess, sys
embeds = {}
for test in json.load(sys.stdin)["tests"]:
    program = test["command"][0]
    if program not in embeds:
        dynamic = subprocess.run(["readelf", "-d", program], capture_output=True, text=True).stdout
        embeds[program] = "libpython" in dynamic
    if embeds[program]:
        print(test["name"])
'
}

# A test that skips fails the stage unless tests/ci-skips.txt lists it with
# its reason: every ctest run below goes through scripts/ctest-skips.sh, which
# counts the skips of the run's report.
ctest() { "$here/scripts/ctest-skips.sh" "$@"; }

for kind in "${kinds[@]}"; do
  build=$here/build/$([[ $kind == address ]] && echo asan || echo tsan)
  echo "== $kind: $build"
  configure_sanitizer_tree "$kind" "$build"
  # Instrumented tests run several times slower; the time-out only guards
  # against a hang.
  run_ctest=(ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900 "$@")
  if [[ $kind == thread ]]; then
    # Races need threads: tests of pure computation are left out of this run.
    mapfile -t targets < <(grep . "$build/threaded-test-targets.txt")
    # A test binary left unbuilt stands in ctest as "<name>_NOT_BUILT".
    unbuilt=$(grep . "$build/single-threaded-test-targets.txt" | paste -sd '|')
    run_ctest+=(-LE single-threaded -E "^($unbuilt)_NOT_BUILT\$")
  else
    mapfile -t targets < <(grep . "$build/test-targets.txt")
    targets+=(talvo_listed_after_join)
  fi
  cmake --build "$build" -j "$jobs" --target "${targets[@]}"
  if [[ $kind == address ]]; then
    embedding=$build/embedding-tests.txt
    list_embedding_tests "$build" >"$embedding"
    ASAN_OPTIONS=$asan_options:detect_leaks=1 "${run_ctest[@]}" --exclude-from-file "$embedding"
    if [[ -s $embedding ]]; then
      ASAN_OPTIONS=$asan_options:detect_leaks=0 "${run_ctest[@]}" --tests-from-file "$embedding"
    fi
    # Each test program again, whole, as GoogleTest runs it by default, with
    # its tests' environment: a test that leaves its process changed for the
    # next ones fails there, and a skip fails as under ctest.
    # Not when ctest was given a choice of tests. The programs wait on their
    # simulated boards most of the time (80 s of CPU in 120 s with two at a
    # time on two cores), so twice the jobs run at once.
    if ((!$#)); then
      ASAN_OPTIONS=$asan_options:detect_leaks=1 python3 "$here/scripts/run-whole-programs.py" --build "$build" \
        --jobs $((2 * jobs))
      # The programs of tests/vessa (threads, signals, forks, the process end
      # and the writer of standard error) once more, each on one CPU of its
      # own: a case that needs threads running at once on several CPUs fails
      # here, as it would on a machine with one core.
      ASAN_OPTIONS=$asan_options:detect_leaks=1 python3 "$here/scripts/run-whole-programs.py" --build "$build" \
        --directory tests/vessa --pinned --jobs "$jobs"
      # The programs that look for their threads at the process end
      # (tests/support/ThreadsAtTheEnd.h) once more, under a library that
      # lists every thread they join once more in their next listing of
      # /proc/self/task, as the kernel may for a moment after a join
      # (tests/support/ListedAfterJoin.cpp): a case that counts the threads
      # right after a join fails here every time instead of now and then.
      # The tree finds these programs by their includes as it is configured.
      ASAN_OPTIONS=$asan_options:detect_leaks=1 python3 "$here/scripts/run-whole-programs.py" --build "$build" \
        --targets "$build/threads-at-the-end-targets.txt" \
        --environment-change "LD_PRELOAD=path_list_prepend:$build/libtalvo_listed_after_join.so" --jobs $((2 * jobs))
    fi
  else
    "${run_ctest[@]}"
  fi
done
