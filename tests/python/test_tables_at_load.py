"""Every one-time static of the extension modules (a table, a registry, a
pool) is built as the module is imported, at its load or in its entry, which
runs under the interpreter lock, before any thread of talvo's runs. A child
forked while a thread of its parent was inside such a static's first build
would wait for that thread for good. A static's guard variable has its first
byte set once the static is built, so right after the import every guard of
each module's symbol table must be set, but those of other libraries' code and
those that tests/TablesAfterLoad.txt lists with the reason they may wait
(tests/TablesAtLoadTest.cpp holds the libraries' objects to the same rule)."""

import importlib.util
import json
import os
import pathlib
import subprocess

from conftest import run_python

MODULES = ("talvo", "talvogui")
ALLOWED = pathlib.Path(__file__).resolve().parents[1] / "TablesAfterLoad.txt"
PREFIX = "guard variable for "

# Run in a fresh interpreter: imports the modules, then reads the first byte
# of every guard given (per module, its offsets from the module's load
# address).
READ_GUARDS = """
import ctypes, json, os
import talvo, talvogui
guards = json.loads(os.environ["TALVO_GUARDS"])
bases = {}
with open("/proc/self/maps") as maps:
    for line in maps:
        fields = line.split()
        if len(fields) >= 6 and int(fields[2], 16) == 0:
            bases.setdefault(fields[5], int(fields[0].split("-")[0], 16))
print(json.dumps({path: [ctypes.string_at(bases[path] + offset, 1) != b"\\0" for offset in offsets]
                  for path, offsets in guards.items()}))
"""


def allowed_entries():
    entries = []
    for number, line in enumerate(ALLOWED.read_text().splitlines(), 1):
        if not line or line.startswith("#"):
            continue
        name, bar, reason = line.partition(" | ")
        assert bar and name and reason, f"{ALLOWED}:{number}: an entry is a static, ' | ' and the reason it may wait"
        entries.append(name)
    return entries


def may_wait(name, entries):
    return any(name.startswith(entry) if entry.endswith("::") else name == entry for entry in entries)


def guards_of(path):
    """(offset, demangled static) of every guard variable in the module's
    symbol table (not its dynamic one, which lists the exported few)."""
    lines = subprocess.run(["readelf", "-sW", "-C", path], check=True, capture_output=True, text=True).stdout
    guards, in_symbol_table, found_table = set(), False, False
    for line in lines.splitlines():
        if line.startswith("Symbol table "):
            in_symbol_table = "'.symtab'" in line
            found_table = found_table or in_symbol_table
            continue
        fields = line.split(None, 7)
        # Num: Value Size Type Bind Vis Ndx Name; thread-local statics (TLS)
        # have a guard per thread, none of the process.
        if in_symbol_table and len(fields) == 8 and fields[3] == "OBJECT" and fields[6] != "UND":
            if fields[7].startswith(PREFIX):
                guards.add((int(fields[1], 16), fields[7][len(PREFIX):]))
    assert found_table, f"{path} has no symbol table (it was stripped): check an unstripped install"
    return sorted(guards)


def test_every_one_time_static_of_the_modules_is_built_as_they_are_imported():
    entries = allowed_entries()
    checked = {}
    for module in MODULES:
        path = os.path.realpath(importlib.util.find_spec(module).origin)
        checked[path] = [(offset, name) for offset, name in guards_of(path) if not may_wait(name, entries)]
        assert checked[path], f"{path} holds no static of talvo's code: the scan reads nothing"
    offsets = {path: [offset for offset, _ in guards] for path, guards in checked.items()}
    built = json.loads(run_python(READ_GUARDS, env={"TALVO_GUARDS": json.dumps(offsets)}).splitlines()[-1])
    late = [f"{pathlib.Path(path).name}: {name}" for path, guards in checked.items()
            for (_, name), set_ in zip(guards, built[path]) if not set_]
    assert late == [], ("not built as the module is imported (build each where its library loads, or list it "
                        "with its reason in tests/TablesAfterLoad.txt)")
