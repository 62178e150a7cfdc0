"""Compile cost of a bound type: generated bindings against a hand-written
pybind11 class of the same record.

Generates translation units of N synthetic record types, compiles each with
the exact command the module's binding units get (read from a build tree's
compile_commands.json), and reports seconds and peak memory per type, the
cost of the empty unit subtracted. Writes its rows in the benchmark JSON form
that bench/ratios.py reads, with the hand-written class as the reference.

  python3 bench/compile/compile_cost.py <build-dir> <out.json> [--sizes 30,100] [--jobs 2]
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

SMALL_MEMBERS = [
    ("std::uint8_t", "level", "1"),
    ("std::uint16_t", "rate", "2"),
    ("bool", "enabled", "true"),
    ("int", "offset", "-3"),
    ("util::Vec2<unsigned int>", "size", "4, 5"),
    ("std::vector<int>", "taps", "1, 2, 3"),
    ("std::string", "label", '"r"'),
]

PRELUDE = """\
#include <cstdint>
#include <string>
#include <vector>

#include "ruvex/Meta.h"
#include "ruvex/python/Binder.h"
#include "util/Vec2.h"
#include "util/tensor/Array.h"
"""

GENERATED_INCLUDES = '#include "ruvex/python/Local.h"\n#include "ruvex/python/Remote.h"\n'
HANDWRITTEN_INCLUDES = "#include <pybind11/pybind11.h>\n#include <pybind11/stl.h>\n"


def small_record(k):
    fields = "\n".join(f"  {t} {n}{{{v}}};" for t, n, v in SMALL_MEMBERS)
    return f"""namespace gen {{
struct Record{k} {{
{fields}
  int scaled(int by) const {{ return offset * by; }}
}};
}}  // namespace gen
"""


def small_reflection(k):
    members = ", ".join(f'member("{n}", &R::{n})' for _, n, _ in SMALL_MEMBERS)
    return f"""template <>
struct ruvex::MetaHolder<gen::Record{k}> {{
  using R = gen::Record{k};
  static constexpr auto members = std::make_tuple({members});
  static constexpr auto constructors = std::tuple<Constructor<>>{{}};
}};
template <>
struct ruvex::MetaFunctionHolder<gen::Record{k}> {{
  static constexpr auto memberFuncs = std::make_tuple(method("scaled", &gen::Record{k}::scaled));
}};
RUVEX_BIND_LOCAL_TYPE(gen::Record{k});
RUVEX_BIND_REMOTE_TYPE(gen::Record{k});
"""


def small_handwritten(k):
    members = "".join(f'.def_readwrite("{n}", &R::{n})' for _, n, _ in SMALL_MEMBERS)
    return f"""RUVEX_PYTHON_REGISTRATION("handwritten_{k}", [](pybind11::module_& root) {{
  using R = gen::Record{k};
  pybind11::class_<R>(root, "Record{k}").def(pybind11::init<>()){members}.def("scaled", &R::scaled);
}});
"""


# A record shaped like a chip layer's configuration: 39 members of every kind
# (24 scalars, a string and four lists, four Vec2s, three members of a nested
# record type of its own with 5 members, three tensors shown as nested lists).
LARGE_SCALARS = [("std::uint8_t", 6), ("std::uint16_t", 6), ("int", 4), ("bool", 8)]


def large_record(k):
    lines = [f"namespace gen {{", f"struct Part{k} {{"]
    lines += ["  std::uint16_t threshold = 1;", "  int leak = 0;", "  bool enabled = false;",
              "  std::vector<std::uint8_t> kernel;", "  util::Vec2<std::uint8_t> stride{1, 1};", "};"]
    lines += [f"struct Layer{k} {{"]
    for t, count in LARGE_SCALARS:
        for i in range(count):
            lines.append(f"  {t} {scalar_name(t, i)}{{}};")
    lines += ["  std::string name;", "  std::vector<int> taps;", "  std::vector<std::uint16_t> biases;",
              "  std::vector<bool> mask;", "  std::vector<std::string> labels;",
              "  util::Vec2<unsigned int> size{4, 5};", "  util::Vec2<int> origin;",
              "  util::Vec2<std::uint8_t> kernelSize{3, 3};", "  util::Vec2<bool> flip;",
              f"  Part{k} first;", f"  Part{k} second;", f"  Part{k} third;",
              "  util::tensor::Array<std::int8_t, 4> weights;", "  util::tensor::Array<std::int16_t, 1> offsets;",
              "  util::tensor::Array<bool, 3> enables;",
              "  int scaled(int by) const { return leak0 * by; }", "};", "}  // namespace gen"]
    return "\n".join(lines) + "\n"


def scalar_name(t, i):
    return {"std::uint8_t": "small", "std::uint16_t": "wide", "int": "leak", "bool": "flag"}[t] + str(i)


def large_member_names():
    names = [scalar_name(t, i) for t, count in LARGE_SCALARS for i in range(count)]
    return names + ["name", "taps", "biases", "mask", "labels", "size", "origin", "kernelSize", "flip", "first",
                    "second", "third"]


def large_reflection(k):
    plain = ", ".join(f'member("{n}", &L::{n})' for n in large_member_names())
    tensors = ", ".join(f'util::tensor::nestedListMember<&L::{n}>("{n}")' for n in ("weights", "offsets", "enables"))
    part = ", ".join(f'member("{n}", &P::{n})' for n in ("threshold", "leak", "enabled", "kernel", "stride"))
    return f"""template <>
struct ruvex::MetaHolder<gen::Part{k}> {{
  using P = gen::Part{k};
  static constexpr auto members = std::make_tuple({part});
  static constexpr auto constructors = std::tuple<Constructor<>>{{}};
}};
template <>
struct ruvex::MetaHolder<gen::Layer{k}> {{
  using L = gen::Layer{k};
  static constexpr auto members = std::make_tuple({plain}, {tensors});
  static constexpr auto constructors = std::tuple<Constructor<>>{{}};
}};
template <>
struct ruvex::MetaFunctionHolder<gen::Layer{k}> {{
  static constexpr auto memberFuncs = std::make_tuple(method("scaled", &gen::Layer{k}::scaled));
}};
RUVEX_BIND_LOCAL_TYPE(gen::Part{k});
RUVEX_BIND_REMOTE_TYPE(gen::Part{k});
RUVEX_BIND_LOCAL_TYPE(gen::Layer{k});
RUVEX_BIND_REMOTE_TYPE(gen::Layer{k});
"""


def unit(kind, n):
    if kind == "generated":
        parts = [PRELUDE, GENERATED_INCLUDES] + [small_record(k) + small_reflection(k) for k in range(n)]
    elif kind == "handwritten":
        parts = [PRELUDE, HANDWRITTEN_INCLUDES] + [small_record(k) + small_handwritten(k) for k in range(n)]
    else:
        parts = [PRELUDE, GENERATED_INCLUDES] + [large_record(k) + large_reflection(k) for k in range(n)]
    return "\n".join(parts)


def module_command(build):
    """The compile command of a binding unit of the module, with its flags."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    for entry in entries:
        if entry["file"].endswith("src/bindings/UtilBindings.cpp"):
            return entry["directory"], shlex.split(entry["command"])
    sys.exit("no binding unit of the module in " + build + "/compile_commands.json")


def compile_unit(directory, command, source, out):
    args = []
    skip = False
    for a in command:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a.endswith("UtilBindings.cpp"):
            continue
        if "ccache" in a:
            continue
        args.append(a)
    args = args[:-1] if args[-1] == "-c" else args
    timed = ["/usr/bin/time", "-f", "%U %S %M"] + args + ["-c", source, "-o", out]
    done = subprocess.run(timed, cwd=directory, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"compiling {source} failed:\n{done.stderr[-4000:]}")
    # CPU time rather than wall time: other work on the machine changes it less.
    user, system, kilobytes = done.stderr.strip().splitlines()[-1].split()
    return float(user) + float(system), int(kilobytes) / 1024.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("out")
    parser.add_argument("--sizes", default="30,100")
    parser.add_argument("--large", type=int, default=10)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--keep", help="directory to keep the generated units in")
    options = parser.parse_args()
    directory, command = module_command(options.build)
    sizes = [int(s) for s in options.sizes.split(",")]
    work = options.keep or tempfile.mkdtemp(prefix="compile-cost-")
    os.makedirs(work, exist_ok=True)

    jobs = [("generated", 0), ("handwritten", 0)]
    jobs += [(kind, n) for n in sizes for kind in ("generated", "handwritten")]
    if options.large:
        jobs.append(("large", options.large))
    results = {}

    def run(job):
        kind, n = job
        source = os.path.join(work, f"{kind}_{n}.cpp")
        with open(source, "w") as f:
            f.write(unit(kind, n))
        return job, compile_unit(directory, command, source, source + ".o")

    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        for job, measured in pool.map(run, jobs):
            results[job] = measured
            print(f"  {job[0]:>11} N={job[1]:<4} {measured[0]:7.1f} s {measured[1]:8.0f} MB", file=sys.stderr)

    def per_type(kind, n, base_kind):
        seconds, megabytes = results[(kind, n)]
        base_seconds, base_megabytes = results[(base_kind, 0)]
        return (seconds - base_seconds) / n, (megabytes - base_megabytes) / n

    rows = []
    small = {}
    for n in sizes:
        generated = per_type("generated", n, "generated")
        handwritten = per_type("handwritten", n, "handwritten")
        small[n] = generated
        rows.append(row(f"compile_seconds_per_type_N{n}", "reference", handwritten[0], "hand-written class"))
        rows.append(row(f"compile_seconds_per_type_N{n}", "generated", generated[0], "goal<=1"))
        rows.append(row(f"compile_megabytes_per_type_N{n}", "reference", 25.0, "budget"))
        rows.append(row(f"compile_megabytes_per_type_N{n}", "generated", generated[1], "goal<=1"))
    if options.large:
        large = per_type("large", options.large, "generated")
        reference = small[max(sizes)]
        rows.append(row("compile_seconds_large_record", "reference", reference[0], "small generated record"))
        # The goal's basis: a large record costs what its contents cost at the
        # small record's own rates. A bound type costs a part F of its own (class,
        # proxy, constructor, method, JSON methods) and m per member; records of
        # one and of seven members put F/m at 15 to 21, at -O0 and at -Os. A large
        # record brings two bound types (its own and its nested record's) and 44
        # members, so (2F + 44m) / (F + 7m) = 3.1 to 3.4: at most 3.5. What it
        # costs beyond that, and why: docs/performance.md, "A large record".
        rows.append(row("compile_seconds_large_record", "generated", large[0], "goal<=3.5"))
    with open(options.out, "w") as f:
        json.dump({"benchmarks": rows}, f, indent=1)


def row(group, subject, value, label):
    seconds = "seconds" in group
    return {"name": f"{group}/{subject}", "run_name": f"{group}/{subject}", "run_type": "iteration",
            "real_time": value * 1000 if seconds else value, "time_unit": "ms" if seconds else "MB", "label": label}


if __name__ == "__main__":
    main()
