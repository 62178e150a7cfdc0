"""scripts/ctest-skips.sh over a small ctest project whose tests pass, skip
(they print GoogleTest's skip line, which ctest counts as a skip, as it does
for the discovered GoogleTest tests) or fail: a skip that the list does not
name fails the run and is named; a listed one passes, and only under its own
name, case and all; a failure stays one; a listed name without its reason
and a missing list are refused."""

import os
import pathlib
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "ctest-skips.sh"

PROJECT = """
cmake_minimum_required(VERSION 3.20)
project(skips NONE)
enable_testing()
add_test(NAME Suite.Passes COMMAND sh -c "echo '[       OK ] Suite.Passes'")
add_test(NAME Suite.Skips COMMAND sh -c "echo '[  SKIPPED ] Suite.Skips'")
add_test(NAME Suite.Fails COMMAND sh -c "exit 1")
set_tests_properties(Suite.Passes Suite.Skips Suite.Fails PROPERTIES SKIP_REGULAR_EXPRESSION "\\\\[  SKIPPED \\\\]")
"""

pytestmark = pytest.mark.skipif(shutil.which("ctest") is None, reason="needs cmake's ctest")


@pytest.fixture(scope="module")
def build(tmp_path_factory):
    source = tmp_path_factory.mktemp("source")
    (source / "CMakeLists.txt").write_text(PROJECT)
    tree = tmp_path_factory.mktemp("build")
    subprocess.run(["cmake", "-S", source, "-B", tree], check=True, capture_output=True)
    return tree


def run(build, tmp_path, tests, listed, listing=None):
    if listing is None:
        listing = tmp_path / "ci-skips.txt"
        listing.write_text("# tests that may skip\n" + "".join(line + "\n" for line in listed))
    return subprocess.run(
        [SCRIPT, "--test-dir", build, "-R", tests],
        capture_output=True,
        text=True,
        env={"PATH": os.environ["PATH"], "TALVO_CI_SKIPS": str(listing)},
    )


@pytest.mark.parametrize(
    "tests, listed, status, told",
    [
        ("Passes", [], 0, None),
        ("Passes|Skips", [], 1, "1 tests skipped that"),
        ("Passes|Skips", ["Suite.Skips it needs a board"], 0, None),
        ("Passes|Skips", ["Suite.Skip it needs a board"], 1, "1 tests skipped that"),
        ("Passes|Skips", ["suite.skips it needs a board"], 1, "1 tests skipped that"),
        ("Fails", ["Suite.Skips it needs a board"], 8, None),
        ("Passes", ["Suite.Skips"], 1, "Suite.Skips stands without its reason"),
    ],
    ids=["passing", "unlisted-skip", "listed-skip", "listed-a-prefix-of-its-name", "listed-in-other-case", "failure",
         "listed-without-reason"],
)
def test_a_run_fails_on_every_skip_the_list_does_not_name(build, tmp_path, tests, listed, status, told):
    result = run(build, tmp_path, tests, listed)
    assert result.returncode == status, result.stdout + result.stderr
    if told:
        assert told in result.stderr
    if status == 1 and "skipped" in (told or ""):
        assert "  Suite.Skips\n" in result.stderr


def test_a_missing_list_is_refused_with_one_line_that_says_how_to_give_one(build, tmp_path):
    missing = tmp_path / "nowhere" / "ci-skips.txt"
    result = run(build, tmp_path, "Passes", [], listing=missing)
    assert result.returncode == 1, result.stdout + result.stderr
    # Refused before ctest runs.
    assert result.stdout == ""
    [line] = result.stderr.splitlines()
    assert line.startswith(f"ctest-skips: there is no list of the tests that may skip at {missing}: ")
    assert line.endswith(" or name one in TALVO_CI_SKIPS")
