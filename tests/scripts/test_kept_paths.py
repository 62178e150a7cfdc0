"""cmake/kept-paths.py, which writes the module's units of optimised copies
from what the binding units instantiate, against objects compiled here that
instantiate the binding layer's functions the way binding units do: the
written units must name every bound event type and every record whose JSON
state is saved, fully qualified whatever alias or namespace the unit used,
and include what the units include."""

import pathlib
import shutil
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "cmake" / "kept-paths.py"
COMPILER = shutil.which("clang++-14")

# Stand-ins with the binding layer's names and signatures.
LAYER = """
#pragma once
#include <string>
#include <variant>
namespace pybind11 { struct module_ {}; }
namespace ruvex::python::Local {
template <class T> void addType(pybind11::module_&) {}
namespace detail { template <class T> std::string saveState(const void*) { return {}; } }
}
namespace graph::nodes { template <class E> struct BufferSinkNode {}; }
"""
EVENTS_UNIT = """
#include "layer.h"
#include "family/Events.h"
namespace family {
namespace ev = family::event;
using OutputEvent = std::variant<ev::Spike, ev::Readout>;
// A node's binding binds its events first, under names local to the unit.
void bind(pybind11::module_& root) {
  ruvex::python::Local::addType<OutputEvent>(root);
  ruvex::python::Local::addType<graph::nodes::BufferSinkNode<ev::Spike>>(root);
  ruvex::python::Local::addType<ev::Spike>(root);
  ruvex::python::Local::detail::saveState<ev::Spike>(nullptr);
}
namespace { struct Own {}; }
void bindOwn(pybind11::module_& root) { ruvex::python::Local::addType<Own>(root); }
}
"""
RECORDS_UNIT = """
#include "layer.h"
#include "bindings/Twin.inc"
void bindRecords(pybind11::module_& root) {
  ruvex::python::Local::addType<family::configuration::Chip>(root);
  ruvex::python::Local::detail::saveState<family::configuration::Chip>(nullptr);
}
"""
HEADERS = {
    "family/Events.h": "#pragma once\nnamespace family::event { struct Spike {}; struct Readout {}; }\n",
    "family/Configuration.h": "#pragma once\nnamespace family::configuration { struct Chip {}; }\n",
    "bindings/Twin.inc": '#include "family/Configuration.h"\n',
}

pytestmark = pytest.mark.skipif(COMPILER is None, reason="clang++-14 is not installed")


@pytest.fixture(scope="module")
def written(tmp_path_factory):
    folder = tmp_path_factory.mktemp("kept")
    root = folder / "src"
    for name, text in HEADERS.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text)
    (folder / "layer.h").write_text(LAYER)
    objects, sources = [], []
    for name, text in (("FamilyEventBindings.cpp", EVENTS_UNIT), ("FamilyRecordBindings.cpp", RECORDS_UNIT)):
        source = folder / name
        source.write_text(text)
        objects.append(folder / f"{name}.o")
        sources.append(source)
        subprocess.run([COMPILER, "-std=c++20", "-O0", "-I", str(folder), "-I", str(root), "-c", str(source),
                        "-o", str(objects[-1])], check=True)
    events, json = folder / "KeptEventPaths.cpp", folder / "KeptJsonPaths.cpp"
    subprocess.run([sys.executable, str(SCRIPT), "--source-root", str(root), "--events", str(events), "--json",
                    str(json), "--objects", *map(str, objects), "--sources", *map(str, sources)], check=True)
    return events.read_text(), json.read_text()


def test_the_event_unit_names_the_bound_variants_and_sink_elements_in_full(written):
    events, _ = written
    assert "    graph::nodes::BufferSinkNode<family::event::Spike>,\n" in events
    assert "    std::variant<family::event::Spike, family::event::Readout>>\n" in events
    # A plain record is no event type of its own, and a unit's own type
    # cannot be named elsewhere.
    assert "    family::event::Spike,\n" not in events
    assert "Own" not in events
    # Only the units that bind event types give their includes.
    assert '#include "family/Events.h"\n' in events
    assert '#include "family/Configuration.h"' not in events


def test_the_json_unit_keeps_every_saved_state_with_the_includes_of_its_units(written):
    _, json = written
    kept = [line.strip() for line in json.splitlines() if "keepJsonState<" in line]
    assert kept == ["bindings::kept::keepJsonState<family::configuration::Chip>();",
                    "bindings::kept::keepJsonState<family::event::Spike>();"]
    # An included list of registrations gives its own includes.
    assert '#include "family/Configuration.h"\n' in json
    assert '#include "bindings/Twin.inc"' not in json
    assert json.rstrip().endswith("}")
