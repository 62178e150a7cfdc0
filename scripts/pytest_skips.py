"""A pytest plugin for the test stage: a test that skips fails the run unless
tests/python-skips.txt (or the list that TALVO_PYTHON_SKIPS names) lists its
node id with a reason, as a C++ test that skips fails the ctest runs
(scripts/ctest-skips.sh). pytest's own summary counts the skips but exits 0
for them. An expected failure (xfail) is not a skip. The summary ends with
the plugin's count of the skips and the name of every unlisted one. Without
a list to read, the run stops before any test with a line that says so.

  PYTHONPATH=scripts python3 -m pytest -p pytest_skips ..."""

import os

import pytest

import ci_skips

TOOL = "pytest-skips"
VARIABLE = "TALVO_PYTHON_SKIPS"


class SkipCheck:
    def __init__(self, config):
        self.listing = os.environ.get(VARIABLE) or os.path.join(str(config.rootpath), "tests", "python-skips.txt")
        try:
            self.allowed = ci_skips.allowed(self.listing, TOOL, VARIABLE)
        except ci_skips.BadList as error:
            # pytest's own refusal of its arguments: the line, and no run.
            raise pytest.UsageError(str(error)) from None
        self.skipped = []
        self.count, self.unlisted = None, []

    def note(self, report):
        if report.skipped and not hasattr(report, "wasxfail"):
            self.skipped.append(report.nodeid)

    def pytest_runtest_logreport(self, report):
        self.note(report)

    def pytest_collectreport(self, report):
        self.note(report)

    def pytest_sessionfinish(self, session):
        self.count, self.unlisted = ci_skips.verdict(TOOL, self.listing, self.skipped, self.allowed)
        if self.unlisted and session.exitstatus == pytest.ExitCode.OK:
            session.exitstatus = pytest.ExitCode.TESTS_FAILED

    def pytest_terminal_summary(self, terminalreporter):
        if self.count:
            terminalreporter.write_line(self.count)
        for line in self.unlisted:
            terminalreporter.write_line(line, red=True)


def pytest_configure(config):
    # Under pytest-xdist the workers' reports reach the controlling process,
    # which alone counts them.
    if not hasattr(config, "workerinput"):
        config.pluginmanager.register(SkipCheck(config), "talvo-skip-check")
