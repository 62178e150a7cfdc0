"""The usage lines of the bench's Python scripts, printed whether or not
talvo is installed: here a talvo that cannot be imported comes first on the
scripts' path, so that one that imports it before it reads its arguments
fails. A script whose result file is required refuses to run without one,
and bench/ratios.py without any of the results it compares; every script
answers --help."""

import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BENCH = ROOT / "bench" / "python"
REQUIRE_A_RESULT = ["fork_while_logging.py", "graph_has_node.py", "graph_idle.py", "import_bench.py"]
RATIOS = ROOT / "bench" / "ratios.py"
ALL = sorted(BENCH.glob("*.py")) + [RATIOS]
# Each script's path, its usage line's arguments after [-h] and the name of
# the argument that argparse says is required.
USAGE_CASES = {**{script: (BENCH / script, "result", "result") for script in REQUIRE_A_RESULT},
               "ratios.py": (RATIOS, "results [results ...]", "results")}


@pytest.fixture
def no_talvo(tmp_path):
    package = tmp_path / "talvo"
    package.mkdir()
    (package / "__init__.py").write_text("raise ModuleNotFoundError(\"No module named 'talvo'\", name='talvo')\n")
    return {"PATH": "/usr/bin:/bin", "PYTHONPATH": str(tmp_path)}


def bench(path, arguments, env):
    return subprocess.run([sys.executable, path, *arguments], env=env, cwd=path.parent, capture_output=True,
                          text=True, timeout=50)


@pytest.mark.timeout(60)
@pytest.mark.parametrize("path, arguments, required", USAGE_CASES.values(), ids=USAGE_CASES.keys())
def test_a_script_without_its_results_prints_its_usage_line(path, arguments, required, no_talvo):
    result = bench(path, [], no_talvo)
    assert (result.returncode, result.stdout) == (2, "")
    assert result.stderr == (f"usage: {path.name} [-h] {arguments}\n"
                             f"{path.name}: error: the following arguments are required: {required}\n")


@pytest.mark.timeout(60)
@pytest.mark.parametrize("path", ALL, ids=[path.name for path in ALL])
def test_every_script_answers_help(path, no_talvo):
    result = bench(path, ["--help"], no_talvo)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.startswith(f"usage: {path.name} [-h]")
