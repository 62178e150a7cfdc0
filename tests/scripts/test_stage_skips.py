"""The test stages as CI runs them, over a copy of the scripts beside small
trees: scripts/sanitize.sh runs its ctest runs through the skip check and
then the whole-program step, whose programs of tests/vessa run once more on
one CPU each and whose programs that look for their threads at the end run
once more under a preloaded library, and scripts/test.sh's pytest stage fails on a
skip that its list does not name. What the scripts call that these cases do
not need (the sanitizer tree's configuration, the package's install, the
module check, the ctest runs before pytest) stands in as a stub."""

import os
import pathlib
import shutil
import subprocess

import pytest

import gtest_trees

ROOT = pathlib.Path(__file__).resolve().parents[2]

CONFIGURE_STUB = """# Configures the small ctest tree of the test in place of a sanitizer tree.
configure_sanitizer_tree() { cmake -S "$FIXTURE_SOURCE" -B "$2" >/dev/null; }
"""


def copy_of_scripts(root):
    shutil.copytree(ROOT / "scripts", root / "scripts")
    (root / "tests").mkdir()
    for listing in ("ci-skips.txt", "python-skips.txt"):
        shutil.copy(ROOT / "tests" / listing, root / "tests" / listing)
    return root


def clean_environment(**variables):
    env = {name: value for name, value in os.environ.items()
           if not name.startswith(("PYTEST_", "TALVO_")) and name != "PYTHONPATH"}
    return dict(env, **variables)


@pytest.mark.skipif(shutil.which("ctest") is None, reason="needs cmake's ctest")
@pytest.mark.timeout(120)
@pytest.mark.parametrize("program, status, told", [
    ("passes", 0, ["ctest-skips: 0 tests skipped, 0 of them listed in",
                   "1 programs run whole, 2 at a time", "; 2 tests ran, 0 skipped; 1 programs passed, 0 failed",
                   "1 programs under tests/vessa run whole on one CPU each, 1 at a time",
                   "1 programs of threads-at-the-end-targets.txt run whole with LD_PRELOAD=path_list_prepend:"]),
    ("skips", 1, ["ctest-skips: 1 tests skipped that", "  Skips.Skips\n"]),
    ("leftover", 1, ["Programs that failed run whole: leftover (failed)"]),
], ids=["passing", "skipping", "failing-whole"])
def test_the_sanitizer_stage_checks_skips_and_runs_the_programs_whole(built, tmp_path, program, status, told):
    root = copy_of_scripts(tmp_path / "root")
    (root / "scripts" / "sanitizer-tree.sh").write_text(CONFIGURE_STUB)
    # The program stands where the tree's own programs of tests/vessa are,
    # which the stage runs once more on one CPU each.
    vessa = root / "build" / "asan" / "tests" / "vessa"
    vessa.mkdir(parents=True)
    (vessa / program).symlink_to(built[program])
    source = gtest_trees.write_tree_source(tmp_path / "source", {program: vessa / program},
                                           threads_at_the_end=[program])
    result = subprocess.run(["bash", root / "scripts" / "sanitize.sh", "address"], capture_output=True, text=True,
                            env=clean_environment(TALVO_JOBS="1", FIXTURE_SOURCE=str(source)), timeout=100)
    output = result.stdout + result.stderr
    assert result.returncode == status, output
    for text in told:
        assert text in output


PYTHON_TESTS = """
import pytest

def test_runs():
    pass

@pytest.mark.parametrize("where", ["on a board"])
def test_skips(where):
    pytest.skip("needs " + where)

@pytest.mark.xfail(reason="an expected failure, not a skip")
def test_fails():
    assert False
"""
MODULE_SKIP = """
import pytest

pytest.skip("needs a board", allow_module_level=True)
"""


@pytest.mark.timeout(120)
@pytest.mark.parametrize("listed, status", [
    ([], 1),
    (["tests/python/test_stage.py::test_skips[on a board] it needs a board",
      "tests/python/test_skipped.py it needs a board"], 0),
], ids=["unlisted", "listed"])
def test_the_pytest_stage_fails_on_a_skip_that_the_list_does_not_name(tmp_path, listed, status):
    root = copy_of_scripts(tmp_path / "root")
    (root / "scripts" / "sanitize.sh").write_text("#!/usr/bin/env bash\n")
    (root / "scripts" / "dev-tree.sh").write_text("configure_dev_tree() { :; }\ninstall_package() { :; }\n")
    (root / "scripts" / "check-module-copies.py").write_text("")
    with open(root / "tests" / "python-skips.txt", "a") as listing:
        listing.writelines(line + "\n" for line in listed)
    for directory, name, text in (("python", "test_stage.py", PYTHON_TESTS),
                                  ("python", "test_skipped.py", MODULE_SKIP),
                                  ("scripts", "test_scripts.py", "def test_passes():\n    pass\n")):
        (root / "tests" / directory).mkdir(exist_ok=True)
        (root / "tests" / directory / name).write_text(text)
    result = subprocess.run(["bash", root / "scripts" / "test.sh"], capture_output=True, text=True,
                            env=clean_environment(TALVO_JOBS="1", TALVO_PYTEST_WORKERS="2"), timeout=100)
    assert result.returncode == status, result.stdout + result.stderr
    assert "2 passed, 2 skipped, 1 xfailed" in result.stdout
    assert f"pytest-skips: 2 tests skipped, {2 - 2 * status} of them listed in" in result.stdout
    if status:
        assert "pytest-skips: 2 tests skipped that" in result.stdout
        assert "  tests/python/test_stage.py::test_skips[on a board]\n" in result.stdout
        assert "  tests/python/test_skipped.py\n" in result.stdout
