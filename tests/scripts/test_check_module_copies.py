"""scripts/check-module-copies.py against a module linked here from two
objects that both define one inline function, one of them unoptimised: the
check must name the function when the linker kept the unoptimised copy, which
it does when that object comes first, and pass when the optimised one does,
counting the functions it found in the module; and it must say that it could
not check, never that it passed or failed, when the module is no link of the
objects or the objects give it nothing to compare."""

import pathlib
import shutil
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECK = ROOT / "scripts" / "check-module-copies.py"
COMPILER = shutil.which("clang++-14")

HEADER = """
#pragma once
namespace shapes {
// A loop the optimiser turns into far less code than -O0 emits.
inline long weightedSum(const long* values, int count) {
  long sum = 0;
  for (int i = 0; i < count; ++i) sum += values[i] * (i + 3);
  return sum;
}
inline long clamped(long value) { return value < 0 ? 0 : value > 255 ? 255 : value; }
}  // namespace shapes
"""
# Each unit takes the function's address, so that each emits a copy of it.
UNIT = """
#include "shapes.h"
long (*{name})(const long*, int) = &shapes::weightedSum;
"""
# A unit with an inline function of its own and none of the one above.
OTHER_UNIT = """
namespace other {
inline int tripled(int value) { return value * 3; }
}  // namespace other
int (*other_unit)(int) = &other::tripled;
"""
# Another program's unit that shares the header, as any C++ library shares the
# standard library's templates with these objects, and nothing of their own.
FOREIGN_UNIT = """
#include "shapes.h"
long foreign_sum(const long* values, int count) { return shapes::weightedSum(values, count); }
long (*foreign)(const long*, int) = &shapes::weightedSum;
"""
# A unit that an archive holds and that a link of the units above never needs.
SPARE_UNIT = """
#include "shapes.h"
long (*{name})(long) = &shapes::clamped;
"""

pytestmark = pytest.mark.skipif(COMPILER is None, reason="clang++-14 is not installed")


@pytest.fixture(scope="module")
def objects(tmp_path_factory):
    folder = tmp_path_factory.mktemp("copies")
    (folder / "shapes.h").write_text(HEADER)
    made = {}
    for name, level, text in (("optimised", "-O2", UNIT.format(name="optimised")),
                              ("unoptimised", "-O0", UNIT.format(name="unoptimised")),
                              ("other", "-O0", OTHER_UNIT),
                              ("foreign_unoptimised", "-O0", FOREIGN_UNIT),
                              ("foreign_optimised", "-O2", FOREIGN_UNIT),
                              ("spare_optimised", "-O2", SPARE_UNIT.format(name="spare_optimised")),
                              ("spare_unoptimised", "-O0", SPARE_UNIT.format(name="spare_unoptimised"))):
        source = folder / f"{name}.cpp"
        source.write_text(text)
        made[name] = folder / f"{name}.o"
        subprocess.run([COMPILER, "-std=c++20", "-fPIC", "-fvisibility=hidden", "-fvisibility-inlines-hidden",
                        level, "-c", str(source), "-o", str(made[name])], check=True)
    for name in ("spare_optimised", "spare_unoptimised"):
        archive = folder / f"lib{name}.a"
        subprocess.run(["ar", "rcs", str(archive), str(made[name])], check=True)
        made[name + ".a"] = archive
    return folder, made


def link(folder, made, *names):
    module = folder / ("_".join(name.replace(".", "_") for name in names) + ".so")
    subprocess.run([COMPILER, "-shared", "-fuse-ld=lld", *(str(made[name]) for name in names), "-o", str(module)],
                   check=True)
    return module


def check(module, optimised, unoptimised):
    """optimised and unoptimised: lists of objects and archives."""
    return subprocess.run([sys.executable, str(CHECK), "--module", str(module),
                           "--optimised", *map(str, optimised), "--unoptimised", *map(str, unoptimised)],
                          capture_output=True, text=True)


def link_and_check(folder, made, first, second):
    return check(link(folder, made, first, second), [made["optimised"]], [made["unoptimised"]])


def test_a_module_that_kept_the_unoptimised_copy_fails_and_names_it(objects):
    folder, made = objects
    result = link_and_check(folder, made, "unoptimised", "optimised")
    assert result.returncode == 1, result.stdout + result.stderr
    assert "runs the unoptimised copy of 1 of its 1 inline functions" in result.stdout
    assert "  shapes::weightedSum(long const*, int)" in result.stdout.splitlines()


def test_a_module_that_kept_the_optimised_copy_passes(objects):
    folder, made = objects
    result = link_and_check(folder, made, "optimised", "unoptimised")
    assert result.returncode == 0, result.stdout + result.stderr
    assert "all 1 of its inline functions" in result.stdout


def test_the_verdict_counts_the_functions_the_module_holds_not_all_the_objects_share(objects):
    # The archives' units define a second shared function; the link needs
    # neither of them, so the module holds no copy of it to compare.
    folder, made = objects
    module = link(folder, made, "optimised", "unoptimised", "spare_optimised.a", "spare_unoptimised.a")
    result = check(module, [made["optimised"], made["spare_optimised.a"]],
                   [made["unoptimised"], made["spare_unoptimised.a"]])
    assert result.returncode == 0, result.stdout + result.stderr
    assert "all 1 of its inline functions that optimised and unoptimised objects both define" in result.stdout


def test_a_tree_without_the_module_is_an_error_not_a_pass(tmp_path):
    (tmp_path / "build.ninja").write_text("rule cc\n  command = true\n")
    (tmp_path / "compile_commands.json").write_text("[]")
    result = subprocess.run([sys.executable, str(CHECK), "--build", str(tmp_path)], capture_output=True, text=True)
    assert result.returncode == 2
    assert "has no single link of the target talvo" in result.stderr


def stripped(module):
    subprocess.run(["strip", str(module)], check=True)
    return module


NO_LINK = "is no link of these objects: it defines 0 of the 2 functions and variables that only they define"

# How the module or the objects leave nothing to compare, and the reason the
# check must give. Each is a module that a plain pass or failure would wrongly
# speak for: how it is made, and the optimised and unoptimised objects the
# check is given.
NOTHING_TO_COMPARE = [
    pytest.param(lambda folder, made: stripped(link(folder, made, "optimised", "unoptimised")),
                 ["optimised"], ["unoptimised"], "has no symbol table (it was stripped)", id="stripped module"),
    pytest.param(lambda folder, made: link(folder, made, "other"), ["optimised"], ["unoptimised"], NO_LINK,
                 id="module of other objects"),
    # As the simulated USB library: a link of the shared function's
    # unoptimised copy, which a comparison takes for a wrongly ordered link.
    pytest.param(lambda folder, made: link(folder, made, "foreign_unoptimised"), ["optimised"], ["unoptimised"],
                 NO_LINK, id="another program's library with the unoptimised copy"),
    # As a small library of another program: it holds the optimised copy of
    # what it shares with the objects, and a comparison passes it.
    pytest.param(lambda folder, made: link(folder, made, "foreign_optimised"), ["optimised"], ["unoptimised"],
                 NO_LINK, id="another program's library with the optimised copy"),
    pytest.param(lambda folder, made: link(folder, made, "optimised", "other", "spare_optimised.a",
                                           "spare_unoptimised.a"),
                 ["optimised", "spare_optimised.a"], ["other", "spare_unoptimised.a"],
                 "holds none of the 1 inline functions that the optimised and unoptimised objects both define",
                 id="link without a copy of the shared function"),
    pytest.param(lambda folder, made: link(folder, made, "optimised", "other"), ["optimised"], ["other"],
                 "define no inline function in common", id="objects that share nothing"),
]


@pytest.mark.skipif(shutil.which("strip") is None, reason="strip is not installed")
@pytest.mark.parametrize("make_module, optimised, unoptimised, reason", NOTHING_TO_COMPARE)
def test_a_module_it_cannot_compare_is_an_error_that_names_the_reason(objects, make_module, optimised, unoptimised,
                                                                      reason):
    folder, made = objects
    result = check(make_module(folder, made), [made[name] for name in optimised],
                   [made[name] for name in unoptimised])
    assert result.returncode == 2, result.stdout + result.stderr
    assert result.stdout == ""
    assert reason in result.stderr
