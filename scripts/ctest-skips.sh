#!/usr/bin/env bash
# Runs ctest with the given arguments and fails when a test skipped that
# tests/ci-skips.txt does not list: in CI a skip is a test that did not run,
# and only one whose reason is written down may do so. ctest counts a test
# whose output holds GoogleTest's "[  SKIPPED ]" as skipped (the
# SKIP_REGULAR_EXPRESSION that gtest_discover_tests gives every test) and
# exits 0 for it, and its summary counts it among the passed tests ("100%
# tests passed out of N"); its JUnit report names each one. The run's last
# line is this script's count of the skips. A listing (-N, --show-only) runs
# nothing and is passed on as it is. A list that is not there, or a name in
# it without its reason, stops the script before ctest runs, with one line.
#   scripts/ctest-skips.sh --test-dir build/asan -R Node
#   TALVO_CI_SKIPS=<file>   the list to check against (default tests/ci-skips.txt)
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
for argument in "$@"; do
  if [[ $argument == -N || $argument == --show-only* ]]; then exec ctest "$@"; fi
done
listing=${TALVO_CI_SKIPS:-$here/tests/ci-skips.txt}
# A list that cannot be read is refused before the run, not after it.
python3 - "$here/scripts" "$listing" <<'PY' || exit 1
import sys

sys.path.insert(0, sys.argv[1])
import ci_skips

try:
    ci_skips.allowed(sys.argv[2], "ctest-skips", "TALVO_CI_SKIPS")
except ci_skips.BadList as error:
    sys.exit(str(error))
PY
report=$(mktemp)
trap 'rm -f "$report"' EXIT
ctest "$@" --output-junit "$report"
status=$?
python3 - "$here/scripts" "$report" "$listing" <<'PY' || status=1
import sys
import xml.etree.ElementTree as ElementTree

scripts, report, listing = sys.argv[1:]
sys.path.insert(0, scripts)
import ci_skips

allowed = ci_skips.allowed(listing, "ctest-skips", "TALVO_CI_SKIPS")
try:
    cases = ElementTree.parse(report).getroot().iter("testcase")
except (OSError, ElementTree.ParseError) as error:
    sys.exit(f"ctest-skips: no report of the run to count its skips in ({error})")
skipped = [case.get("name") for case in cases if case.get("status") == "skipped" or case.find("skipped") is not None]
count, unlisted = ci_skips.verdict("ctest-skips", listing, skipped, allowed)
print(count)
if unlisted:
    print("\n".join(unlisted), file=sys.stderr)
    sys.exit(1)
PY
exit $status
