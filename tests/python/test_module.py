import os
import pathlib
import sys

import pytest

import talvo

from conftest import free_endpoint, run_program, run_python


def test_import_prints_finished_bindings_once():
    assert run_python("import talvo").splitlines() == ["finished bindings"]


def test_the_installed_module_loads_nothing_named_in_the_environment(tmp_path):
    # The registry refuses keys other than ruvex_bind_local_type_<type>,
    # ruvex_bind_remote_type_<type> and ruvex_bind_free_function_<name>, so an
    # import that succeeds had only those.
    missing = str(tmp_path / "missing.so")
    assert run_python("import talvo", env={"TALVO_DEVICE_PLUGINS": missing}).splitlines() == ["finished bindings"]
    binary = pathlib.Path(talvo.__file__).read_bytes()
    assert b"TALVO_DEVICE_PLUGINS" not in binary
    assert b"talvo_load_device_plugins" not in binary


def test_node_functions_and_their_docstrings():
    lengths = {"setup_local_node": 457, "open_remote_node": 636, "close_remote_node": 435}
    for name, length in lengths.items():
        doc = getattr(talvo, name).__doc__
        text = doc.split("\n\n", 1)[1][:-1]  # pybind11 adds the signature line and a line feed
        assert len(text) == length, name
    assert "Creates the ruvex node associated to the python interpreter." in talvo.setup_local_node.__doc__


def test_framework_classes_sit_in_their_namespace_submodules():
    assert talvo.ruvex.BoxedPtr.__name__ == "BoxedPtr"
    assert talvo.vessa.NodeInterface.__name__ == "NodeInterface"
    assert talvo.ruvex.StoreRef.__name__ == "StoreRef"
    import importlib
    assert importlib.import_module("talvo.ruvex") is talvo.ruvex, "submodules are importable by dotted name"
    assert "is_valid" in dir(talvo.ruvex.BoxedPtr)
    assert "address" not in dir(talvo.ruvex.BoxedPtr), "members of access 0 make no property"


def test_node_functions_need_a_local_node():
    out = run_python(
        "import talvo\n"
        "for call in (lambda: talvo.open_remote_node(1, 'x'), lambda: talvo.close_remote_node('x')):\n"
        "    try:\n"
        "        call()\n"
        "    except RuntimeError as error:\n"
        "        print(error)\n")
    assert out.splitlines()[1:] == ["Local node not initialized! Please setup_local_node(...) first!"] * 2


# A program that takes talvo's entries out of sys.modules, as a module
# reloader or a test fixture does, and imports talvo again; its local node is
# set up, and its store opened, before that or after. Each line says what the
# program held and which object it went through.
IMPORTED_AGAIN = """
import importlib, sys
import talvo
from conftest import open_remote_store

publish, pull, setup, opened = sys.argv[1:5]
first = talvo
hub = talvo.TalvoNode(publish, pull, 1)
if setup == "before":
    talvo.setup_local_node(pull, publish, 2)
if opened == "before":
    open_remote_store(1, "hub")
for name in [name for name in sys.modules if name == "talvo" or name.startswith("talvo.")]:
    del sys.modules[name]
import talvo
if setup == "after":
    talvo.setup_local_node(pull, publish, 2)
if opened == "after":
    talvo.open_remote_node(1, "hub")


def attempt(call):
    try:
        return call()
    except Exception as error:
        return f"{type(error).__name__}: {error}"


print("calls", attempt(lambda: talvo.hub.DeviceController.get_opened_devices()),
      attempt(lambda: first.hub.is_open()))
print("taken", attempt(lambda: talvo.open_remote_node(1, "hub")), attempt(lambda: first.open_remote_node(1, "hub")))
print("closed", attempt(lambda: talvo.close_remote_node("hub")), hasattr(talvo, "hub"), hasattr(first, "hub"))
print("closed again", attempt(lambda: first.close_remote_node("hub")))
print("reopened", attempt(lambda: talvo.open_remote_node(1, "hub")), attempt(lambda: talvo.hub.is_open()),
      attempt(lambda: first.hub.is_open()), "hub" in dir(talvo), "hub" in dir(first))
import talvo.hub
print("imported", talvo.hub is sys.modules["talvo.hub"] is first.hub)
print("reloaded", importlib.reload(talvo) is first, attempt(lambda: talvo.hub.is_open()))
print("closed through the first", attempt(lambda: first.close_remote_node("hub")), hasattr(talvo, "hub"),
      hasattr(first, "hub"))
"""


@pytest.mark.timeout(120)
@pytest.mark.parametrize("setup, opened", [("before", "before"), ("before", "after"), ("after", "after")],
                         ids=["node and store before", "node before, store after", "node and store after"])
def test_a_program_that_imports_talvo_again_reaches_the_same_stores_through_either_module(setup, opened):
    result = run_program([sys.executable, "-c", IMPORTED_AGAIN, free_endpoint(), free_endpoint(), setup, opened],
                         timeout=90, cwd=os.path.dirname(__file__))
    assert result.returncode == 0, result.stderr[-3000:]
    assert result.stdout.splitlines() == [
        "finished bindings",
        "calls [] True",
        "taken RuntimeError: Trying to use an already taken remote store name! "
        "RuntimeError: Trying to use an already taken remote store name!",
        "closed None False False",
        "closed again RuntimeError: Specified name doesen't exists!",
        "reopened None True True True True",
        "imported True",
        "reloaded True True",
        "closed through the first None False False",
    ], result.stderr[-3000:]


# Each import again hands its importer a reference of its own to the module
# that the interpreter keeps for talvo: a program that imports talvo again
# many times, drops every name of it and imports once more still gets that
# module, whole. In a program of its own, so that a crash fails the test.
# The same holds for the viewer's module, talvogui.
IMPORTED_MANY_TIMES = """
import gc, sys
import MODULE
first = id(MODULE)


def drop():
    for name in [name for name in sys.modules if name == "MODULE" or name.startswith("MODULE.")]:
        del sys.modules[name]


for _ in range(25):
    drop()
    import MODULE
del MODULE
drop()
gc.collect()
import MODULE
print("imported", id(MODULE) == first, CHECK)
"""


@pytest.mark.timeout(60)
@pytest.mark.parametrize("module, check, lines", [
    ("talvo", "talvo.ruvex.BoxedPtr.__name__, callable(talvo.setup_local_node)",
     ["finished bindings", "imported True BoxedPtr True"]),
    ("talvogui", "talvogui.__name__, callable(talvogui.runVisualizer)", ["imported True talvogui True"]),
], ids=["talvo", "talvogui"])
def test_a_program_that_imports_a_module_again_many_times_and_drops_its_names_imports_it_once_more(
        module, check, lines):
    program = IMPORTED_MANY_TIMES.replace("MODULE", module).replace("CHECK", check)
    assert run_python(program).splitlines() == lines

SUBINTERPRETER = """
import sys
import talvo
try:
    import _interpreters as interpreters
except ImportError:
    import _xxsubinterpreters as interpreters
# The configuration that lets a subinterpreter import a module like talvo:
# the default one of 3.11, the one that is not isolated on 3.12, "legacy" from
# 3.13 on (an isolated one is refused by Python itself).
if sys.version_info < (3, 12):
    created = interpreters.create()
elif sys.version_info < (3, 13):
    created = interpreters.create(isolated=False)
else:
    created = interpreters.create("legacy")
interpreters.run_string(created, '''
try:
    import talvo
except ImportError as error:
    print(error)
else:
    print("imported", talvo)
''')
"""


def test_a_subinterpreter_is_refused_the_module_with_a_clear_error():
    assert run_python(SUBINTERPRETER).splitlines()[1:] == [
        "talvo can be imported in the main interpreter of a process only: its nodes, boards and stores belong to the "
        "process, and a subinterpreter cannot share them."]
