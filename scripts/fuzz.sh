#!/usr/bin/env bash
# Builds the libFuzzer targets in build/asan (the tree of the
# AddressSanitizer tests, whose instrumented libraries they share) and runs all of them within the
# given number of seconds of wall time (default 120; CI runs a 60-second pass),
# shared out evenly: the targets run side by side, one per core, so each gets
# the total divided by the number of rounds they need.
#   scripts/fuzz.sh              # the whole pass in about two minutes
#   scripts/fuzz.sh 3600         # a long local run: the same, for longer
#   scripts/fuzz.sh 60 json_state tensor_read   # only these targets
# Each target starts from its seeds in fuzz/corpus/<target>/ and from what
# earlier runs found (build/asan/corpus/<target>/). An input that breaks an
# invariant, crashes, leaks, hangs or allocates too much is kept in
# build/asan/artifacts/<target>/ and makes the script fail.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TALVO_FUZZ_BUILD_DIR:-$here/build/asan}
total=${1:-120}
shift || true
jobs=${TALVO_JOBS:-$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)}

all_targets=()
for seeds in "$here"/fuzz/corpus/*/; do all_targets+=("$(basename "$seeds")"); done
targets=("${@:-${all_targets[@]}}")
rounds=$(((${#targets[@]} + jobs - 1) / jobs))
seconds=$((total / rounds))
((seconds >= 5)) || seconds=5
echo "fuzzing ${#targets[@]} targets for $seconds s each, $jobs at a time"

# shellcheck source=scripts/sanitizer-tree.sh
source "$here/scripts/sanitizer-tree.sh"
configure_sanitizer_tree address "$build"
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

# No single input may take more than a few seconds or a large share of the
# machine; the targets' own bound on one allocation is much tighter.
run_target() {
  local target=$1
  mkdir -p "$build/corpus/$target" "$build/artifacts/$target"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=256 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target/" \
    "$build/corpus/$target" "$here/fuzz/corpus/$target" >"$build/artifacts/$target.log" 2>&1
}

# The targets run side by side, one per core; each is single-threaded.
declare -A pids
failed=0
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  run_target "$target" &
  pids[$target]=$!
done
for target in "${targets[@]}"; do
  status=0
  wait "${pids[$target]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/artifacts/$target.log")
  if ((status == 0)); then
    printf '%-18s %10s executions, no finding\n' "$target" "${runs:-?}"
  else
    failed=1
    printf '%-18s FINDING after %s executions (exit %d), see %s\n' "$target" "${runs:-?}" "$status" \
      "$build/artifacts/$target.log"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|invariant broken|allocation of)' "$build/artifacts/$target.log" | head -5 || true
  fi
done
exit "$failed"
