import os
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[3]
MODULE_DIR = os.environ.get("TALVO_SIMCHIP_MODULE", str(ROOT / "build" / "dev" / "tests" / "graph" / "module"))

# The test build goes before the installed module.
sys.path.insert(0, MODULE_DIR)

import talvo  # noqa: E402

assert pathlib.Path(talvo.__file__).parent == pathlib.Path(MODULE_DIR), (
    f"{talvo.__file__} is not the test build of the module in {MODULE_DIR}")
