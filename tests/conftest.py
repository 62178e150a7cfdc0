"""Builds the small GoogleTest programs of gtest_trees (tests/scripts) once
for the whole run, before any test starts: tests take them from the `built`
fixture.

It lies above tests/scripts and tests/python, not in tests/scripts: pytest
imports each folder's conftest.py as the module `conftest`, the later one in
place of the earlier, and the Python tests import their helpers from theirs
(`from conftest import ...`), which must be the last one imported.

pytest-timeout's limit of a test covers the set-up of its fixtures, a
session's included, and every xdist worker sets up its own session: each
worker's first test that needed the programs built them again within its
limit, and under load the limit ended the build and the worker with it. So
the build happens once collection is over, outside every test's limit, in
the first process of the run that collected a test which needs it; the
others wait for it behind a lock and take its programs. They share the run's
base temporary directory, where pytest keeps the last few runs' (a worker's
own is inside the one of the process that started it)."""

import fcntl
import json
import pathlib
import shutil
import subprocess

import pytest

BUILT = pytest.StashKey[dict]()
FAILED = pytest.StashKey[str]()


def shared_directory(config):
    # The temporary path factory is pytest's own; xdist gives each worker a
    # directory inside the one of the process that started it.
    base = config._tmp_path_factory.getbasetemp()
    return base.parent if hasattr(config, "workerinput") else base


def build_once(directory):
    """{name: path} of the programs built under directory by the first
    process to get there; raises RuntimeError with the build's output when
    that build failed."""
    # Imported once collection has put tests/scripts on the path.
    import gtest_trees

    programs = directory / "gtest-programs"
    built, failed = programs.with_suffix(".json"), programs.with_suffix(".failed")
    with open(directory / "gtest-programs.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not built.exists() and not failed.exists():
            shutil.rmtree(programs, ignore_errors=True)
            programs.mkdir()
            try:
                paths = gtest_trees.build_programs(programs)
            except subprocess.CalledProcessError as error:
                failed.write_text(f"{error}\n{error.stdout or ''}{error.stderr or ''}")
            else:
                built.write_text(json.dumps({name: str(path) for name, path in paths.items()}))
    if failed.exists():
        raise RuntimeError("the small GoogleTest programs did not build: " + failed.read_text())
    return {name: pathlib.Path(path) for name, path in json.loads(built.read_text()).items()}


def pytest_collection_finish(session):
    if not any("built" in getattr(item, "fixturenames", ()) for item in session.items):
        return
    try:
        session.config.stash[BUILT] = build_once(shared_directory(session.config))
    except RuntimeError as error:
        session.config.stash[FAILED] = str(error)


@pytest.fixture(scope="session")
def built(request):
    """{name: path} of every program of gtest_trees."""
    if FAILED in request.config.stash:
        pytest.fail(request.config.stash[FAILED], pytrace=False)
    return request.config.stash[BUILT]
