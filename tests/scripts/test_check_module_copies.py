"""scripts/check-module-copies.py against a module linked here from two
objects that both define one inline function, one of them unoptimised: the
check must name the function when the linker kept the unoptimised copy, which
it does when that object comes first, and pass when the optimised one does;
and it must say that it could not check, never that it passed, when the
module or the objects give it nothing to compare."""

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

pytestmark = pytest.mark.skipif(COMPILER is None, reason="clang++-14 is not installed")


@pytest.fixture(scope="module")
def objects(tmp_path_factory):
    folder = tmp_path_factory.mktemp("copies")
    (folder / "shapes.h").write_text(HEADER)
    made = {}
    for name, level, text in (("optimised", "-O2", UNIT.format(name="optimised")),
                              ("unoptimised", "-O0", UNIT.format(name="unoptimised")),
                              ("other", "-O0", OTHER_UNIT)):
        source = folder / f"{name}.cpp"
        source.write_text(text)
        made[name] = folder / f"{name}.o"
        subprocess.run([COMPILER, "-std=c++20", "-fPIC", "-fvisibility=hidden", "-fvisibility-inlines-hidden",
                        level, "-c", str(source), "-o", str(made[name])], check=True)
    return folder, made


def link(folder, made, *names):
    module = folder / ("_".join(names) + ".so")
    subprocess.run([COMPILER, "-shared", "-fuse-ld=lld", *(str(made[name]) for name in names), "-o", str(module)],
                   check=True)
    return module


def check(module, optimised, unoptimised):
    return subprocess.run([sys.executable, str(CHECK), "--module", str(module), "--optimised", str(optimised),
                           "--unoptimised", str(unoptimised)], capture_output=True, text=True)


def link_and_check(folder, made, first, second):
    return check(link(folder, made, first, second), made["optimised"], made["unoptimised"])


def test_a_module_that_kept_the_unoptimised_copy_fails_and_names_it(objects):
    folder, made = objects
    result = link_and_check(folder, made, "unoptimised", "optimised")
    assert result.returncode == 1, result.stdout + result.stderr
    assert "runs the unoptimised copy of 1 of the 1 inline functions" in result.stdout
    assert "  shapes::weightedSum(long const*, int)" in result.stdout.splitlines()


def test_a_module_that_kept_the_optimised_copy_passes(objects):
    folder, made = objects
    result = link_and_check(folder, made, "optimised", "unoptimised")
    assert result.returncode == 0, result.stdout + result.stderr
    assert "all 1 inline functions" in result.stdout


def test_a_tree_without_the_module_is_an_error_not_a_pass(tmp_path):
    (tmp_path / "build.ninja").write_text("rule cc\n  command = true\n")
    (tmp_path / "compile_commands.json").write_text("[]")
    result = subprocess.run([sys.executable, str(CHECK), "--build", str(tmp_path)], capture_output=True, text=True)
    assert result.returncode == 2
    assert "has no single link of the target talvo" in result.stderr


def stripped(module):
    subprocess.run(["strip", str(module)], check=True)
    return module


# How the module or the objects leave nothing to compare, and the reason the
# check must give. Each is a module that a plain pass would wrongly vouch for.
NOTHING_TO_COMPARE = [
    pytest.param(lambda folder, made: stripped(link(folder, made, "optimised", "unoptimised")), "unoptimised",
                 "has no symbol table (it was stripped)", id="stripped module"),
    pytest.param(lambda folder, made: link(folder, made, "other"), "unoptimised",
                 "holds none of the 1 inline functions that the optimised and unoptimised objects both define",
                 id="module of other objects"),
    pytest.param(lambda folder, made: link(folder, made, "optimised", "other"), "other",
                 "define no inline function in common", id="objects that share nothing"),
]


@pytest.mark.skipif(shutil.which("strip") is None, reason="strip is not installed")
@pytest.mark.parametrize("make_module, unoptimised, reason", NOTHING_TO_COMPARE)
def test_a_module_it_cannot_compare_is_an_error_that_names_the_reason(objects, make_module, unoptimised, reason):
    folder, made = objects
    result = check(make_module(folder, made), made["optimised"], made[unoptimised])
    assert result.returncode == 2, result.stdout + result.stderr
    assert result.stdout == ""
    assert reason in result.stderr
