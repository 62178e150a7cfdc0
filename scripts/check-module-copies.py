#!/usr/bin/env python3
"""Checks that an extension module kept the optimised copy of every inline
function that both an optimised and an unoptimised object of its link define.

The dev tree compiles the module's binding units without optimisation and its
libraries and a few units optimised (scripts/dev-tree.sh). An inline function
that both compile is emitted by both, and the linker keeps one copy: the first
it meets. Nothing in the toolchain says which, so a reordered link, a new unit
or a library linked as an archive instead of as objects can leave the module
running the unoptimised copy without a warning. This check compares, for every
such function, the size of the module's copy with the sizes of the copies in
the objects, and names each function whose copy is the unoptimised one.

  check-module-copies.py --build build/dev [--module-target talvo]
      reads the module's link from the tree's build.ninja and the
      optimisation of each object from its compile_commands.json
  check-module-copies.py --build build/dev --module M
      the same for M, another link of that tree's objects
  check-module-copies.py --module M --optimised A.o B.a ... --unoptimised C.o ...
      the same for objects and archives named by hand

Exit status 0: every shared function's copy is an optimised one; 1: some are
not (listed, demangled); 2: the check could not run, or found nothing it could
compare: a module without a symbol table (stripped, as a plain `pip install .`
installs it), one that holds none of the shared functions, or objects that
share none.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
from collections import defaultdict


class CheckError(Exception):
    pass


def run(command, **kwargs):
    try:
        return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout
    except FileNotFoundError as error:
        raise CheckError(f"{command[0]} is not installed: {error}") from error
    except subprocess.CalledProcessError as error:
        raise CheckError(f"{' '.join(command)} failed: {error.stderr.strip()}") from error


def weak_functions(path):
    """Inline functions an object or archive defines: {mangled name: {sizes}}.
    They are its weak text symbols (COMDAT copies, nm type W)."""
    functions = defaultdict(set)
    for line in run(["nm", "-P", "-S", "--defined-only", path]).splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[1] == "W":
            functions[fields[0]].add(int(fields[3], 16))
    return path, functions


def module_functions(path):
    """The size of each function copy in a linked module: {name: {sizes}}."""
    functions = defaultdict(set)
    lines = run(["nm", "-P", "-S", "--defined-only", path]).splitlines()
    if not lines:
        # nm says "no symbols" on its error stream and succeeds.
        raise CheckError(f"{path} has no symbol table (it was stripped), so its copies cannot be "
                         "compared: check an unstripped link")
    for line in lines:
        fields = line.split()
        if len(fields) == 4 and fields[1] in "tTwW":
            functions[fields[0]].add(int(fields[3], 16))
    return functions


def sizes_by_function(paths):
    found = defaultdict(set)
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for _, functions in pool.map(weak_functions, paths):
            for name, sizes in functions.items():
                found[name] |= sizes
    return found


def unoptimised_copies(module, optimised, unoptimised):
    """The mangled names of the functions whose copy in the module has the
    size of an unoptimised object's copy and of no optimised object's; and the
    number of functions that both kinds of object define."""
    optimised_sizes = sizes_by_function(optimised)
    unoptimised_sizes = sizes_by_function(unoptimised)
    in_module = module_functions(module)
    shared = optimised_sizes.keys() & unoptimised_sizes.keys()
    if not shared:
        raise CheckError("the optimised and unoptimised objects define no inline function in common, "
                         "so there is nothing to compare")
    # A function inlined everywhere has no copy in the module; one that no
    # shared function has means the module is not a link of these objects.
    if not shared & in_module.keys():
        raise CheckError(f"{module} holds none of the {len(shared)} inline functions that the optimised "
                         "and unoptimised objects both define: it is not a link of these objects, or "
                         "its symbols were stripped")
    kept = []
    for name in shared:
        sizes = in_module.get(name)
        # A function inlined everywhere, or one whose copies are the same size
        # either way, cannot be told apart and runs the same.
        if sizes and sizes & unoptimised_sizes[name] and not sizes & optimised_sizes[name]:
            kept.append(name)
    return sorted(kept), len(shared)


def demangle(names):
    if not names:
        return []
    return run(["c++filt"], input="\n".join(names) + "\n").splitlines()


# --- Reading a CMake/Ninja tree ---------------------------------------------


def ninja_statements(build_ninja):
    """The tree's build statements: [(outputs, rule, inputs, variables)]."""
    with open(build_ninja) as file:
        text = file.read().replace("$\n", " ")
    statements = []
    current = None
    for line in text.splitlines():
        if line.startswith("build "):
            head, _, rest = line[len("build "):].partition(": ")
            rule, *inputs = rest.split()
            explicit = []
            for token in inputs:
                if token in ("|", "||", "|@"):
                    break
                explicit.append(token)
            current = (head.split(), rule, explicit, {})
            statements.append(current)
        elif current and line.startswith("  ") and " = " in line:
            key, _, value = line.strip().partition(" = ")
            current[3][key] = value
        elif not line.startswith("  "):
            current = None
    return statements


def optimisation_levels(build):
    """The optimisation of each object of the tree: {path: level}, the last -O
    flag of its compile command (none: the compiler's -O0)."""
    with open(os.path.join(build, "compile_commands.json")) as file:
        commands = json.load(file)
    levels = {}
    for entry in commands:
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        output = arguments[arguments.index("-o") + 1]
        flags = [argument[2:] for argument in arguments if re.fullmatch(r"-O[0-9sgz]?", argument)]
        path = os.path.abspath(os.path.join(entry["directory"], output))
        levels[path] = flags[-1] if flags else "0"
    return levels


def link_of_module(build, target):
    """The module's objects and archives, each marked optimised or not."""
    statements = ninja_statements(os.path.join(build, "build.ninja"))
    rule = re.compile(r"CXX_(MODULE|SHARED)_LIBRARY_LINKER__" + re.escape(target) + r"_[A-Za-z]+")
    links = [s for s in statements if rule.fullmatch(s[1])]
    if len(links) != 1:
        raise CheckError(f"build.ninja of {build} has no single link of the target {target}")
    outputs, _, objects, variables = links[0]
    module = os.path.abspath(os.path.join(build, outputs[0]))
    levels = optimisation_levels(build)
    archives_built = {os.path.abspath(os.path.join(build, out)): inputs
                      for outs, rule, inputs, _ in statements if rule.startswith("CXX_STATIC_LIBRARY_LINKER")
                      for out in outs}

    optimised, unoptimised = [], []

    # An object that a custom command compiles (the binding units'
    # precompiled header's code) has its flags in that command.
    commands = {os.path.abspath(os.path.join(build, out)): variables.get("COMMAND", "")
                for outs, rule, _, variables in statements if rule == "CUSTOM_COMMAND" for out in outs}

    def add_object(path):
        level = levels.get(path)
        if level is None and " -c " in commands.get(path, ""):
            flags = re.findall(r"(?<= )-O([0-9sgz]?)(?= )", commands[path] + " ")
            level = (flags[-1] or "2") if flags else "0"
        if level is None:
            raise CheckError(f"no compile command in {build} makes {path}")
        (unoptimised if level == "0" else optimised).append(path)

    for obj in objects:
        add_object(os.path.abspath(os.path.join(build, obj)))
    for library in shlex.split(variables.get("LINK_LIBRARIES", "")):
        if not library.endswith(".a"):
            continue
        path = os.path.abspath(os.path.join(build, library))
        if path in archives_built:
            for obj in archives_built[path]:
                add_object(os.path.abspath(os.path.join(build, obj)))
        else:
            optimised.append(path)  # a system library, built optimised
    return module, sorted(set(optimised)), sorted(set(unoptimised))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", help="a CMake tree built with Ninja")
    parser.add_argument("--module-target", default="talvo", help="the module's CMake target (default: talvo)")
    parser.add_argument("--module", help="a linked module, with --optimised and --unoptimised")
    parser.add_argument("--optimised", nargs="*", default=[], help="optimised objects and archives")
    parser.add_argument("--unoptimised", nargs="*", default=[], help="unoptimised objects and archives")
    options = parser.parse_args()
    try:
        if options.build:
            module, optimised, unoptimised = link_of_module(options.build, options.module_target)
            # Another link of the same objects, in another order, say.
            module = options.module or module
        elif options.module:
            module, optimised, unoptimised = options.module, options.optimised, options.unoptimised
        else:
            parser.error("give --build or --module")
        if not unoptimised:
            print(f"{module}: every object of its link is optimised")
            return 0
        kept, shared = unoptimised_copies(module, optimised, unoptimised)
    except CheckError as error:
        print(f"check-module-copies: {error}", file=sys.stderr)
        return 2
    if not kept:
        print(f"{module}: all {shared} inline functions that optimised and unoptimised objects "
              "both define run their optimised copy")
        return 0
    print(f"{module} runs the unoptimised copy of {len(kept)} of the {shared} inline functions that "
          "optimised and unoptimised objects of its link both define. Link the optimised objects "
          "first (src/bindings/CMakeLists.txt). The functions:")
    for name in demangle(kept):
        print("  " + name)
    return 1


if __name__ == "__main__":
    sys.exit(main())
