import pathlib

import talvo

from conftest import run_python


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
