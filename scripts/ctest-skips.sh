#!/usr/bin/env bash
# Runs ctest with the given arguments and fails when a test skipped that
# tests/ci-skips.txt does not list: in CI a skip is a test that did not run,
# and only one whose reason is written down may do so. ctest counts a test
# whose output holds GoogleTest's "[  SKIPPED ]" as skipped (the
# SKIP_REGULAR_EXPRESSION that gtest_discover_tests gives every test) and
# exits 0 for it; its JUnit report names each one. A listing (-N,
# --show-only) runs nothing and is passed on as it is.
#   scripts/ctest-skips.sh --test-dir build/asan -R Node
#   TALVO_CI_SKIPS=<file>   the list to check against (default tests/ci-skips.txt)
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
for argument in "$@"; do
  if [[ $argument == -N || $argument == --show-only* ]]; then exec ctest "$@"; fi
done
report=$(mktemp)
trap 'rm -f "$report"' EXIT
ctest "$@" --output-junit "$report"
status=$?
python3 - "$report" "${TALVO_CI_SKIPS:-$here/tests/ci-skips.txt}" <<'PY' || status=1
import sys
import xml.etree.ElementTree as ElementTree

report, listing = sys.argv[1:]
allowed = set()
for line in open(listing, encoding="utf-8"):
    line = line.strip()
    if line and not line.startswith("#"):
        name, _, reason = line.partition(" ")
        if not reason.strip():
            sys.exit(f"ctest-skips: {listing}: {name} stands without its reason")
        allowed.add(name)
try:
    cases = ElementTree.parse(report).getroot().iter("testcase")
except (OSError, ElementTree.ParseError) as error:
    sys.exit(f"ctest-skips: no report of the run to count its skips in ({error})")
skipped = [case.get("name") for case in cases if case.get("status") == "skipped" or case.find("skipped") is not None]
unlisted = [name for name in skipped if name not in allowed]
if unlisted:
    print(f"ctest-skips: {len(unlisted)} tests skipped that {listing} does not list:", file=sys.stderr)
    for name in unlisted:
        print(f"  {name}", file=sys.stderr)
    sys.exit(1)
PY
exit $status
