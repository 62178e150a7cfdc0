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

Before it compares, it establishes that the module is a link of these
objects: the module must define most of the functions and variables that the
objects the link takes whole define outside inline code (a module's entry is
one). Only those objects define them, whereas the inline functions they share
may be standard-library templates that any C++ library holds. Archives count
only when no object is named: a link takes an archive's member only when it
needs it. The verdict counts the shared functions it found, and so compared,
in the module: one inlined everywhere has no copy there.

Exit status 0: every shared function's copy in the module is an optimised
one; 1: some are not (listed, demangled); 2: the check could not run, or found
nothing it could compare: a module without a symbol table (stripped, as a
plain `pip install .` installs it), a module that is no link of these objects
(another program's library, or the simulated USB library), one that holds
none of the shared functions, or objects that share none.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import typing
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


# nm's types of a defined symbol that is neither weak nor local: code, data,
# read-only data, zero-filled data and their small-data kinds.
STRONG_TYPES = set("TDBRGS")


def is_archive(path):
    try:
        with open(path, "rb") as file:
            return file.read(8) == b"!<arch>\n"
    except OSError as error:
        raise CheckError(f"cannot read {path}: {error.strerror}") from error


def object_symbols(path):
    """What an object or archive defines: the inline functions, each with its
    sizes ({mangled name: {sizes}}: its weak text symbols, COMDAT copies of nm
    type W), and the names it defines outside inline code."""
    functions = defaultdict(set)
    strong = set()
    for line in run(["nm", "-P", "-S", "--defined-only", path]).splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[1] == "W":
            functions[fields[0]].add(int(fields[3], 16))
        elif len(fields) >= 2 and fields[1] in STRONG_TYPES:
            strong.add(fields[0])
    return functions, strong


def module_symbols(path):
    """The size of each function copy in a linked module ({name: {sizes}}),
    and every name it defines; a hidden name is a local one there."""
    functions = defaultdict(set)
    names = set()
    lines = run(["nm", "-P", "-S", "--defined-only", path]).splitlines()
    if not lines:
        # nm says "no symbols" on its error stream and succeeds.
        raise CheckError(f"{path} has no symbol table (it was stripped), so its copies cannot be "
                         "compared: check an unstripped link")
    for line in lines:
        fields = line.split()
        if len(fields) >= 2:
            names.add(fields[0])
        if len(fields) == 4 and fields[1] in "tTwW":
            functions[fields[0]].add(int(fields[3], 16))
    return functions, names


def symbols_of(paths):
    """object_symbols of each path, read in parallel: {path: (functions, strong)}."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        return dict(zip(paths, pool.map(object_symbols, paths)))


def sizes_by_function(symbols, paths):
    found = defaultdict(set)
    for path in paths:
        for name, sizes in symbols[path][0].items():
            found[name] |= sizes
    return found


def establish_link(module, names, symbols, whole):
    """Raises unless the module defines most of the names that the objects a
    link of them takes whole (whole) define outside inline code."""
    own = set().union(*(symbols[path][1] for path in whole))
    if not own:
        raise CheckError("the objects define no function or variable outside inline code, so nothing "
                         f"shows that {module} is a link of them")
    found = len(own & names)
    if 2 * found <= len(own):
        raise CheckError(f"{module} is no link of these objects: it defines {found} of the {len(own)} "
                         "functions and variables that only they define (outside inline code), so the "
                         "copies it kept say nothing about them")


def unoptimised_copies(module, in_module, symbols, optimised, unoptimised):
    """The mangled names of the functions whose copy in the module has the
    size of an unoptimised object's copy and of no optimised object's; and the
    number of functions that both kinds of object define and the module holds,
    each of which it compared."""
    optimised_sizes = sizes_by_function(symbols, optimised)
    unoptimised_sizes = sizes_by_function(symbols, unoptimised)
    shared = optimised_sizes.keys() & unoptimised_sizes.keys()
    if not shared:
        raise CheckError("the optimised and unoptimised objects define no inline function in common, "
                         "so there is nothing to compare")
    # A function inlined everywhere has no copy in the module.
    held = shared & in_module.keys()
    if not held:
        raise CheckError(f"{module} holds none of the {len(shared)} inline functions that the optimised "
                         "and unoptimised objects both define, so there is nothing to compare")
    kept = []
    for name in held:
        sizes = in_module[name]
        # A function whose copies are the same size either way cannot be
        # told apart and runs the same.
        if sizes & unoptimised_sizes[name] and not sizes & optimised_sizes[name]:
            kept.append(name)
    return sorted(kept), len(held)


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


class Link(typing.NamedTuple):
    module: str
    optimised: list  # objects and archives
    unoptimised: list
    whole: list  # the objects that show it is this link: those it takes whole
    listed_in: str = ""  # the CMakeLists.txt that orders the link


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

    optimised, unoptimised, system = [], [], []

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
            system.append(path)
    # A link of archives alone takes only the members it needs of each; the
    # tree's objects are still the ones that only this project defines.
    whole = (sorted({os.path.abspath(os.path.join(build, obj)) for obj in objects})
             or sorted(set(optimised + unoptimised) - set(system)))
    # A target's tree mirrors the source tree that defines it.
    listed_in = os.path.join(os.path.dirname(outputs[0]), "CMakeLists.txt")
    return Link(module, sorted(set(optimised)), sorted(set(unoptimised)), whole, listed_in)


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
            link = link_of_module(options.build, options.module_target)
            # Another link of the same objects, in another order, say.
            link = link._replace(module=options.module or link.module)
        elif options.module:
            named = options.optimised + options.unoptimised
            link = Link(options.module, options.optimised, options.unoptimised,
                        [path for path in named if not is_archive(path)] or named)
        else:
            parser.error("give --build or --module")
        module = link.module
        in_module, names = module_symbols(module)
        symbols = symbols_of(sorted(set(link.optimised) | set(link.unoptimised) | set(link.whole)))
        establish_link(module, names, symbols, link.whole)
        if not link.unoptimised:
            print(f"{module}: every object of its link is optimised")
            return 0
        kept, held = unoptimised_copies(module, in_module, symbols, link.optimised, link.unoptimised)
    except CheckError as error:
        print(f"check-module-copies: {error}", file=sys.stderr)
        return 2
    if not kept:
        print(f"{module}: all {held} of its inline functions that optimised and unoptimised objects "
              "both define run their optimised copy")
        return 0
    where = f" ({link.listed_in})" if link.listed_in else ""
    print(f"{module} runs the unoptimised copy of {len(kept)} of its {held} inline functions that "
          "optimised and unoptimised objects of its link both define. Link the optimised objects "
          f"first{where}. The functions:")
    for name in demangle(kept):
        print("  " + name)
    return 1


if __name__ == "__main__":
    sys.exit(main())
