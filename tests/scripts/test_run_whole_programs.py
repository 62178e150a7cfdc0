"""scripts/run-whole-programs.py over small ctest trees of real GoogleTest
programs: each program runs with its tests' environment as ctest gives it,
a test that skips fails the step unless the list names it (exactly), the
time limit holds for the program and every process it made, the jobs'
default is the cores the process may use, and a failing program, one that
writes no report and one that is not built fail the step with status 1, the
summary counting each where it belongs. --directory takes the programs under
one directory of the tree alone, --pinned runs each on one CPU of its own,
with skips and failures counted as in the whole run. --targets takes the
programs of the targets a file names alone, and --environment-change
changes every program's environment after its tests' own changes."""

import os
import pathlib
import shutil
import subprocess
import sys
import time

import pytest

import gtest_trees

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "run-whole-programs.py"

pytestmark = pytest.mark.skipif(shutil.which("ctest") is None, reason="needs cmake's ctest")


def tree(tmp_path, built, names, properties=None):
    return gtest_trees.ctest_tree(tmp_path / "tree", {name: built[name] for name in names}, properties)


def run_step(build, tmp_path, *arguments, listed=(), env=None, **options):
    listing = tmp_path / "ci-skips.txt"
    listing.write_text("# tests that may skip\n" + "".join(line + "\n" for line in listed))
    environment = dict(os.environ, TALVO_CI_SKIPS=str(listing))
    environment.update(env or {})
    return subprocess.run([sys.executable, SCRIPT, "--build", build, *arguments], capture_output=True, text=True,
                          env=environment, **options)


def how(pinning):
    """The step's word for its run in its summary and failure lines."""
    return "run whole on one CPU" if pinning else "run whole"


PINNING = pytest.mark.parametrize("pinning", [[], ["--pinned"]], ids=["whole", "pinned"])
# CI's runs have two.
TWO_CPUS = pytest.mark.skipif(len(os.sched_getaffinity(0)) < 2, reason="needs two CPUs to use")


def program_line(output, name):
    """The fields of the program's line in the step's table."""
    [fields] = [line.split() for line in output.splitlines()
                if line.split() and os.path.basename(line.split()[0]) == name and "run whole" not in line]
    return fields


@pytest.mark.timeout(120)
def test_a_program_gets_the_appended_option_and_the_set_value(built, tmp_path):
    build = tree(tmp_path, built, ["env_check"], {"env_check": {"ENVIRONMENT_MODIFICATION": [
        "FIXTURE_OPTIONS=string_append::second=0", "FIXTURE_VALUE=set:42"]}})
    result = run_step(build, tmp_path, env={"FIXTURE_OPTIONS": "first=1", "FIXTURE_VALUE": "7"})
    assert result.returncode == 0, result.stdout + result.stderr
    assert program_line(result.stdout, "env_check")[1:5] == ["passed", "2", "ran", "0"]


# Each case: the environment of the step, the test's ENVIRONMENT and
# ENVIRONMENT_MODIFICATION, and the T_ variables the program must see, as
# CMake's documentation of the operations gives them.
ENVIRONMENT_CASES = {
    "set and unset": ({"T_GONE": "there"}, [], ["T_NEW=set:a=b:c", "T_GONE=unset:"],
                      {"T_NEW": "a=b:c"}),
    "string append and prepend": ({"T_S": "mid"}, [], ["T_S=string_append:>", "T_S=string_prepend:<"],
                                  {"T_S": "<mid>"}),
    "path lists": ({"T_P": "/b"}, [], ["T_P=path_list_append:/c", "T_P=path_list_prepend:/a",
                                        "T_E=path_list_append:/only"],
                   {"T_P": "/a:/b:/c", "T_E": "/only"}),
    "cmake lists": ({"T_L": "b"}, [], ["T_L=cmake_list_append:c", "T_L=cmake_list_prepend:a",
                                        "T_E=cmake_list_prepend:only"],
                    {"T_L": "a;b;c", "T_E": "only"}),
    "reset to ENVIRONMENT's value": ({"T_R": "outer"}, ["T_R=inner"], ["T_R=string_append:x", "T_R=reset:",
                                                                        "T_R=string_append:y"],
                                     {"T_R": "innery"}),
    "reset to the step's value": ({"T_R": "outer"}, [], ["T_R=set:x", "T_R=reset:"], {"T_R": "outer"}),
    "append after unset starts empty": ({"T_U": "old"}, [], ["T_U=unset:", "T_U=string_append:new"],
                                        {"T_U": "new"}),
    "ENVIRONMENT sets and unsets": ({"T_X": "old"}, ["T_A=1=2", "T_X"], [], {"T_A": "1=2"}),
}


@pytest.mark.timeout(120)
@pytest.mark.parametrize("outer, settings, changes, expected", ENVIRONMENT_CASES.values(),
                         ids=ENVIRONMENT_CASES.keys())
def test_every_environment_change_applies_as_ctest_applies_it(built, tmp_path, outer, settings, changes, expected):
    properties = {"ENVIRONMENT_MODIFICATION": changes}
    if settings:
        properties["ENVIRONMENT"] = settings
    build = tree(tmp_path, built, ["env_dump"], {"env_dump": properties})
    outer_env = {name: value for name, value in os.environ.items() if not name.startswith("T_")}
    outer_env.update(outer)
    dumps = {}
    for runner in ("ctest", "whole"):
        dump = tmp_path / f"{runner}.txt"
        env = dict(outer_env, DUMP_TO=str(dump))
        if runner == "ctest":
            result = subprocess.run(["ctest", "--test-dir", build, "--output-on-failure"], capture_output=True,
                                    text=True, env=env)
        else:
            result = run_step(build, tmp_path, env=env)
        assert result.returncode == 0, result.stdout + result.stderr
        dumps[runner] = dict(line.split("=", 1) for line in dump.read_text().splitlines())
    assert dumps == {"ctest": expected, "whole": expected}


@pytest.mark.timeout(60)
@pytest.mark.parametrize("change, told", [
    ("T_A=append:x", "unknown operation 'append'"),
    ("T_A=string_append", "is not of the form NAME=OPERATION:VALUE"),
    ("T_A:string_append:x", "is not of the form NAME=OPERATION:VALUE"),
])
def test_a_change_that_ctest_refuses_fails_the_step_and_names_it(built, tmp_path, change, told):
    build = tree(tmp_path, built, ["passes"], {"passes": {"ENVIRONMENT_MODIFICATION": [change]}})
    result = run_step(build, tmp_path)
    assert result.returncode == 1
    assert told in result.stderr and repr(change) in result.stderr
    assert "Traceback" not in result.stderr


@pytest.mark.timeout(60)
@PINNING
@pytest.mark.parametrize("listed, status", [
    ([], 1),
    (["Skips.Skips it needs a board"], 0),
    # A name allows the test of that very name, and no other.
    (["Skips.Skip it needs a board"], 1),
    (["skips.skips it needs a board"], 1),
], ids=["unlisted", "listed", "listed-a-prefix-of-its-name", "listed-in-other-case"])
def test_a_skipped_test_fails_the_step_unless_the_list_names_it(built, tmp_path, listed, status, pinning):
    build = tree(tmp_path, built, ["skips", "passes"])
    result = run_step(build, tmp_path, *pinning, listed=listed)
    assert result.returncode == status, result.stdout + result.stderr
    assert program_line(result.stdout, "skips")[1:5] == (["skipped", "1", "ran", "1"] if status else
                                                          ["passed", "1", "ran", "1"])
    assert program_line(result.stdout, "passes")[1:5] == ["passed", "2", "ran", "0"]
    assert "; 3 tests ran, 1 skipped; " in result.stdout
    if status:
        assert "tests skipped that" in result.stdout and "  Skips.Skips\n" in result.stdout
        assert f"Programs that failed {how(pinning)}: skips (skipped)" in result.stdout


@pytest.mark.timeout(60)
def test_a_listed_name_without_its_reason_is_refused(built, tmp_path):
    result = run_step(tree(tmp_path, built, ["passes"]), tmp_path, listed=["Skips.Skips"])
    assert result.returncode == 1
    assert "Skips.Skips stands without its reason" in result.stderr


def gone(pid, within=5.0):
    """Whether the process is gone (or only waits to be reaped) within the
    given seconds: a killed process ends a moment after its signal."""
    until = time.monotonic() + within
    while True:
        try:
            state = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
        except FileNotFoundError:
            return True
        if state in ("Z", "X"):
            return True
        if time.monotonic() > until:
            return False
        time.sleep(0.05)


@pytest.mark.timeout(60)
@pytest.mark.parametrize("program, killed", [("lingers", True), ("escapes", False)],
                         ids=["in-its-session", "outside-its-session"])
def test_a_child_that_keeps_the_output_open_holds_the_step_no_longer_than_the_limit(built, tmp_path, program,
                                                                                   killed):
    build = tree(tmp_path, built, [program, "passes"])
    pid_file = tmp_path / "child.pid"
    started = time.monotonic()
    result = run_step(build, tmp_path, "--limit", "2", env={"PID_TO": str(pid_file)})
    took = time.monotonic() - started
    child = int(pid_file.read_text())
    was_gone = gone(child, within=5.0 if killed else 0.5)
    if not was_gone:
        os.kill(child, 9)
    assert result.returncode == 1, result.stdout + result.stderr
    # The limit and the 5 s of grace, with room for a loaded machine; the
    # child would hold the output forever.
    assert took < 2 + 5 + 10, result.stdout
    assert program_line(result.stdout, program)[1:3] == ["timed", "out"]
    assert program_line(result.stdout, "passes")[1] == "passed"
    assert f"Programs that failed run whole: {program} (timed out)" in result.stdout
    # A process that left the session is beyond the step's signals.
    assert was_gone == killed


@pytest.mark.timeout(60)
def test_a_program_past_its_limit_gets_sigusr1_then_is_killed(built, tmp_path):
    build = tree(tmp_path, built, ["hangs"])
    started = time.monotonic()
    result = run_step(build, tmp_path, "--limit", "2")
    assert time.monotonic() - started < 2 + 5 + 10, result.stdout
    assert result.returncode == 1
    assert program_line(result.stdout, "hangs")[1:3] == ["timed", "out"]
    assert "hangs run whole failed (its time limit of 2 s ended it)" in result.stdout
    assert "SIGUSR1 came" in result.stdout


@pytest.mark.timeout(60)
def test_past_the_limit_every_process_of_the_session_is_killed(built, tmp_path):
    build = tree(tmp_path, built, ["abandons"])
    pid_file = tmp_path / "child.pid"
    result = run_step(build, tmp_path, "--limit", "2", env={"PID_TO": str(pid_file)})
    child = int(pid_file.read_text())
    was_gone = gone(child)
    if not was_gone:
        os.kill(child, 9)
    assert result.returncode == 1, result.stdout + result.stderr
    assert program_line(result.stdout, "abandons")[1:3] == ["timed", "out"]
    assert was_gone, "the program's child outlived the step"


@pytest.mark.timeout(60)
@pytest.mark.parametrize("arguments", [[], ["--pinned", "--jobs", "4"]], ids=["whole", "pinned-with-more-jobs"])
def test_on_one_core_the_programs_run_one_at_a_time(built, tmp_path, arguments):
    build = tree(tmp_path, built, ["alone_a", "alone_b", "alone_c"])
    markers = tmp_path / "markers"
    markers.mkdir()
    core = min(os.sched_getaffinity(0))
    result = run_step(build, tmp_path, *arguments, env={"MARKERS": str(markers)},
                      preexec_fn=lambda: os.sched_setaffinity(0, {core}))
    assert result.returncode == 0, result.stdout
    assert f"3 programs {how(arguments)}{' each' if arguments else ''}, 1 at a time" in result.stdout


def one_cpu_run(built, tmp_path, names, *arguments, meet):
    build = tree(tmp_path, built, names)
    markers = tmp_path / "markers"
    markers.mkdir()
    return run_step(build, tmp_path, *arguments, env={"MARKERS": str(markers), "MEET": str(meet)})


@pytest.mark.timeout(60)
@TWO_CPUS
@pytest.mark.parametrize("pinning, verdict, status", [([], "failed", 1), (["--pinned"], "passed", 0)],
                         ids=["whole", "pinned"])
def test_a_program_finds_one_cpu_in_its_mask_only_when_pinned(built, tmp_path, pinning, verdict, status):
    result = one_cpu_run(built, tmp_path, ["one_cpu_a"], *pinning, meet=1)
    assert result.returncode == status, result.stdout + result.stderr
    assert program_line(result.stdout, "one_cpu_a")[1] == verdict
    if status:
        assert "the affinity mask holds more than one CPU" in result.stdout


@pytest.mark.timeout(60)
@TWO_CPUS
def test_pinned_programs_run_at_once_each_on_a_cpu_of_its_own(built, tmp_path):
    names = ["one_cpu_a", "one_cpu_b"]
    result = one_cpu_run(built, tmp_path, names, "--pinned", "--jobs", "2", meet=2)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "2 programs run whole on one CPU each, 2 at a time, " in result.stdout
    places = [program_line(result.stdout, name)[-3:] for name in names]
    assert [place[:2] for place in places] == [["on", "CPU"]] * 2
    cpus = {int(place[2]) for place in places}
    assert len(cpus) == 2 and cpus <= os.sched_getaffinity(0)


def chosen_tree(tmp_path, built, chosen, elsewhere, unbuilt):
    """A tree whose chosen programs stand in its directory tests/chosen, the
    others where they were built."""
    directory = tmp_path / "tree" / "build" / "tests" / "chosen"
    directory.mkdir(parents=True)
    for name in chosen:
        (directory / name).symlink_to(built[name])
    programs = {name: directory / name for name in chosen}
    programs.update({name: built[name] for name in elsewhere})
    return gtest_trees.ctest_tree(tmp_path / "tree", programs, unbuilt=unbuilt)


# Each case: the programs in tests/chosen and elsewhere, those not built (by
# their place in the tree), then the step's status and its summary's counts.
DIRECTORY_CASES = {
    "built ones": (["passes", "skips"], ["fails"], ["absent_tests"], 0,
                   "2 programs under tests/chosen run whole, ",
                   "; 3 tests ran, 1 skipped; 2 programs passed, 0 failed, 0 not built"),
    "one not built there": (["passes"], ["fails"], ["tests/chosen/absent_tests", "gone_tests"], 1,
                            "1 programs under tests/chosen run whole, ",
                            "; 1 programs passed, 0 failed, 1 not built"),
    "not built alone": ([], ["passes"], ["tests/chosen/absent_tests"], 1,
                        "0 programs under tests/chosen run whole, ",
                        "; 0 programs passed, 0 failed, 1 not built"),
}


@pytest.mark.timeout(60)
@pytest.mark.parametrize("chosen, elsewhere, unbuilt, status, counted, summed", DIRECTORY_CASES.values(),
                         ids=DIRECTORY_CASES.keys())
def test_a_directory_takes_the_programs_under_it_alone(built, tmp_path, chosen, elsewhere, unbuilt, status, counted,
                                                         summed):
    build = chosen_tree(tmp_path, built, chosen, elsewhere, unbuilt)
    result = run_step(build, tmp_path, "--directory", "tests/chosen", listed=["Skips.Skips it needs a board"])
    assert result.returncode == status, result.stdout + result.stderr
    assert counted in result.stdout and summed + "\n" in result.stdout
    for name in chosen:
        assert program_line(result.stdout, name)[0] == f"tests/chosen/{name}"
    for name in elsewhere:
        assert name not in result.stdout
    if status:
        assert program_line(result.stdout, "absent_tests")[1:] == ["not", "built"]
        assert f"Build them with: cmake --build {build} --target absent_tests " in result.stdout
        assert "gone_tests" not in result.stdout


@pytest.mark.timeout(60)
def test_a_directory_without_programs_fails_the_step_with_one_line(built, tmp_path):
    build = chosen_tree(tmp_path, built, [], ["passes"], ["absent_tests"])
    result = run_step(build, tmp_path, "--directory", "tests/other")
    assert result.returncode == 1
    assert result.stderr == f"run-whole-programs: no test program of {build} lies under {build}/tests/other\n"
    assert "passes" not in result.stdout


# Each case: the targets the file names, those of them not built, then the
# step's status and its summary's counts.
TARGETS_CASES = {
    "built ones": (["passes", "skips"], [], 0, "; 3 tests ran, 1 skipped; 2 programs passed, 0 failed, 0 not built"),
    "one not built": (["passes", "absent_tests"], ["absent_tests"], 1,
                      "; 2 tests ran, 0 skipped; 1 programs passed, 0 failed, 1 not built"),
}


@pytest.mark.timeout(60)
@pytest.mark.parametrize("named, unbuilt, status, summed", TARGETS_CASES.values(), ids=TARGETS_CASES.keys())
def test_a_targets_file_takes_the_programs_it_names_alone(built, tmp_path, named, unbuilt, status, summed):
    build = gtest_trees.ctest_tree(tmp_path / "tree", {name: built[name] for name in ["passes", "skips", "fails"]},
                                   unbuilt=["absent_tests", "gone_tests"])
    targets = tmp_path / "chosen-targets.txt"
    targets.write_text("".join(name + "\n" for name in named))
    result = run_step(build, tmp_path, "--targets", str(targets), listed=["Skips.Skips it needs a board"])
    assert result.returncode == status, result.stdout + result.stderr
    built_named = [name for name in named if name not in unbuilt]
    assert f"{len(built_named)} programs of {targets} run whole, " in result.stdout
    assert summed + "\n" in result.stdout
    for name in built_named:
        assert program_line(result.stdout, name)[1] == "passed"
    for name in ["fails", "gone_tests"]:
        assert name not in result.stdout
    if unbuilt:
        assert program_line(result.stdout, "absent_tests")[1:] == ["not", "built"]
        assert f"Build them with: cmake --build {build} --target absent_tests " in result.stdout


@pytest.mark.timeout(60)
def test_a_targets_file_in_the_tree_is_named_from_it(built, tmp_path):
    build = tree(tmp_path, built, ["passes", "fails"])
    targets = build / "chosen-targets.txt"
    targets.write_text("passes\n")
    result = run_step(build, tmp_path, "--targets", str(targets))
    assert result.returncode == 0, result.stdout + result.stderr
    assert "1 programs of chosen-targets.txt run whole, " in result.stdout


@pytest.mark.timeout(60)
@pytest.mark.parametrize("named", [[], ["nothing_of_the_tree"]], ids=["empty", "unknown-target"])
def test_a_targets_file_that_names_no_program_fails_the_step_with_one_line(built, tmp_path, named):
    build = tree(tmp_path, built, ["passes"])
    targets = tmp_path / "chosen-targets.txt"
    targets.write_text("".join(name + "\n" for name in named))
    result = run_step(build, tmp_path, "--targets", str(targets))
    assert result.returncode == 1
    assert result.stderr == f"run-whole-programs: {targets} names no test program of {build}\n"
    assert "passes" not in result.stdout


@pytest.mark.timeout(60)
def test_a_missing_targets_file_fails_the_step_with_one_line(built, tmp_path):
    build = tree(tmp_path, built, ["passes"])
    missing = tmp_path / "nowhere" / "chosen-targets.txt"
    result = run_step(build, tmp_path, "--targets", str(missing))
    assert result.returncode == 1
    assert result.stderr == f"run-whole-programs: cannot read the targets of {missing}: No such file or directory\n"


@pytest.mark.timeout(120)
def test_the_steps_changes_apply_after_the_tests_own(built, tmp_path):
    build = tree(tmp_path, built, ["env_dump"], {"env_dump": {"ENVIRONMENT_MODIFICATION": [
        "T_P=path_list_append:/b", "T_S=set:test"]}})
    dump = tmp_path / "dump.txt"
    outer = {name: value for name, value in os.environ.items() if not name.startswith("T_")}
    outer.update(T_P="/mid", DUMP_TO=str(dump))
    result = run_step(build, tmp_path, "--environment-change", "T_P=path_list_prepend:/a",
                      "--environment-change", "T_S=string_append:+step", env=outer)
    assert result.returncode == 0, result.stdout + result.stderr
    assert dict(line.split("=", 1) for line in dump.read_text().splitlines()) == {"T_P": "/a:/mid:/b",
                                                                                   "T_S": "test+step"}
    assert (f"1 programs run whole with T_P=path_list_prepend:/a and T_S=string_append:+step, "
            f"{len(os.sched_getaffinity(0))} at a time, ") in result.stdout


@pytest.mark.timeout(60)
@pytest.mark.parametrize("change, told", [
    ("T_A=append:x", "has an unknown operation 'append'"),
    ("T_A", "is not of the form NAME=OPERATION:VALUE"),
])
def test_a_step_change_that_ctest_would_refuse_fails_the_step_before_any_program(built, tmp_path, change, told):
    build = tree(tmp_path, built, ["passes"])
    result = run_step(build, tmp_path, "--environment-change", change)
    assert result.returncode == 1
    assert result.stderr == f"run-whole-programs: the environment change '{change}' {told}\n"
    assert "passes" not in result.stdout


@pytest.mark.timeout(60)
@PINNING
@pytest.mark.parametrize("programs, passed", [(["fails"], 0), (["fails", "passes"], 1), (["leftover"], 0)],
                         ids=["fails", "fails-beside-one-that-passes", "leftover"])
def test_a_failing_program_fails_the_step_with_status_1(built, tmp_path, programs, passed, pinning):
    build = tree(tmp_path, built, programs)
    result = run_step(build, tmp_path, *pinning)
    assert result.returncode == 1, result.stdout + result.stderr
    assert program_line(result.stdout, programs[0])[1] == "failed"
    assert f"{programs[0]} {how(pinning)} failed (exit status 1)" in result.stdout
    assert f"Programs that failed {how(pinning)}: {programs[0]} (failed)" in result.stdout
    assert f"{len(programs)} programs {how(pinning)}{' each' if pinning else ''}, " in result.stdout
    assert f"; {passed} programs passed, 1 failed, 0 not built\n" in result.stdout
    if "passes" in programs:
        assert program_line(result.stdout, "passes")[1] == "passed"


@pytest.mark.timeout(60)
def test_a_program_that_exits_0_without_its_report_fails_the_step(built, tmp_path):
    result = run_step(tree(tmp_path, built, ["quits", "passes"]), tmp_path)
    assert result.returncode == 1, result.stdout + result.stderr
    assert program_line(result.stdout, "quits")[1:4] == ["no", "report", "?"]
    assert "quits run whole failed (it wrote no report of its tests)" in result.stdout
    assert "; 2 tests ran, 0 skipped; 1 programs passed, 1 failed, 0 not built\n" in result.stdout
    assert "Programs that failed run whole: quits (no report)" in result.stdout


@pytest.mark.timeout(60)
def test_a_program_that_is_not_built_fails_the_step_named_with_how_to_build_it(built, tmp_path):
    build = gtest_trees.ctest_tree(tmp_path / "tree", {"passes": built["passes"]}, unbuilt=["absent_tests"])
    result = run_step(build, tmp_path)
    assert result.returncode == 1, result.stdout + result.stderr
    # The programs that are built run all the same.
    assert program_line(result.stdout, "passes")[1:5] == ["passed", "2", "ran", "0"]
    assert program_line(result.stdout, "absent_tests")[1:] == ["not", "built"]
    assert "1 programs run whole, " in result.stdout
    assert "; 2 tests ran, 0 skipped; 1 programs passed, 0 failed, 1 not built\n" in result.stdout
    assert f"Build them with: cmake --build {build} --target absent_tests " in result.stdout
    assert "Programs that failed run whole: absent_tests (not built)" in result.stdout


@pytest.mark.timeout(60)
def test_a_missing_list_is_refused_with_one_line_that_says_how_to_give_one(built, tmp_path):
    missing = tmp_path / "nowhere" / "ci-skips.txt"
    result = run_step(tree(tmp_path, built, ["passes"]), tmp_path, env={"TALVO_CI_SKIPS": str(missing)})
    assert result.returncode == 1
    [line] = result.stderr.splitlines()
    assert line.startswith(f"run-whole-programs: there is no list of the tests that may skip at {missing}: ")
    assert line.endswith(" or name one in TALVO_CI_SKIPS")
    assert "passes" not in result.stdout
