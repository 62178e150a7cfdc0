"""The usage lines of the bench's Python scripts, printed whether or not
talvo is installed: here a talvo that cannot be imported comes first on the
scripts' path, so that one that imports it before it reads its arguments
fails. A script whose result file is required refuses to run without one;
every script answers --help."""

import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BENCH = ROOT / "bench" / "python"
REQUIRE_A_RESULT = ["fork_while_logging.py", "graph_has_node.py", "graph_idle.py", "import_bench.py"]
ALL = sorted(path.name for path in BENCH.glob("*.py"))


@pytest.fixture
def no_talvo(tmp_path):
    package = tmp_path / "talvo"
    package.mkdir()
    (package / "__init__.py").write_text("raise ModuleNotFoundError(\"No module named 'talvo'\", name='talvo')\n")
    return {"PATH": "/usr/bin:/bin", "PYTHONPATH": str(tmp_path)}


def bench(script, arguments, env):
    return subprocess.run([sys.executable, BENCH / script, *arguments], env=env, cwd=BENCH, capture_output=True,
                          text=True, timeout=50)


@pytest.mark.timeout(60)
@pytest.mark.parametrize("script", REQUIRE_A_RESULT)
def test_a_script_without_its_result_file_prints_its_usage_line(script, no_talvo):
    result = bench(script, [], no_talvo)
    assert (result.returncode, result.stdout) == (2, "")
    assert result.stderr == (f"usage: {script} [-h] result\n"
                             f"{script}: error: the following arguments are required: result\n")


@pytest.mark.timeout(60)
@pytest.mark.parametrize("script", ALL)
def test_every_script_answers_help(script, no_talvo):
    result = bench(script, ["--help"], no_talvo)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.startswith(f"usage: {script} [-h]")
