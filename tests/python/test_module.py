import subprocess
import sys


def test_import_prints_finished_bindings():
    result = subprocess.run([sys.executable, "-c", "import talvo"], capture_output=True, text=True, check=True)
    assert result.stdout.splitlines() == ["finished bindings"]
