"""Small GoogleTest programs, built once for the run (conftest.py), and ctest
trees over them, for the
tests of the scripts that run the C++ tests: each tree lists its programs'
tests one by one, as gtest_discover_tests does (command, --gtest_filter,
GoogleTest's skip line as the skip expression), with the environment
properties a test gives, and writes test-targets.txt as the project's trees
do. A tree's targets build nothing: the programs are built beforehand. A
tree can also list programs that are not built, as gtest_discover_tests
gives ctest such a program: one test, "<target>_NOT_BUILT", whose command
does not exist, run in the directory where the program would be."""

import pathlib
import shutil
import subprocess

PROGRAMS = {
    "passes": r"""
TEST(Passes, One) {}
TEST(Passes, Two) {}
""",
    # Passes only with the option appended to FIXTURE_OPTIONS and the value
    # set in FIXTURE_VALUE.
    "env_check": r"""
#include <cstdlib>
#include <string>
namespace {
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "<unset>";
}
}  // namespace
TEST(Environment, HasTheAppendedOption) { EXPECT_EQ(variable("FIXTURE_OPTIONS"), "first=1:second=0"); }
TEST(Environment, HasTheSetValue) { EXPECT_EQ(variable("FIXTURE_VALUE"), "42"); }
""",
    # Writes every variable whose name starts with T_ to the file $DUMP_TO.
    "env_dump": r"""
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>
TEST(Environment, Dumps) {
  std::ofstream out(std::getenv("DUMP_TO"));
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "T_", 2) == 0) out << *entry << '\n';
  }
}
""",
    "skips": r"""
TEST(Skips, Runs) {}
TEST(Skips, Skips) { GTEST_SKIP() << "not here"; }
""",
    "fails": r"""
TEST(Fails, Passes) {}
TEST(Fails, Fails) { FAIL() << "as it must"; }
""",
    # Ends its process with status 0 in its first test: under ctest each test
    # passes; run whole, the program writes no report, and its second test
    # never runs.
    "quits": r"""
#include <cstdlib>
TEST(Quits, EndsTheProcess) { std::_Exit(0); }
TEST(Quits, NeverRuns) {}
""",
    # Passes test by test, fails whole: the first test leaves the process
    # changed for the second.
    "leftover": r"""
namespace { bool touched = false; }
TEST(Leftover, Touches) { touched = true; }
TEST(Leftover, FindsItUntouched) { EXPECT_FALSE(touched); }
""",
    # Never ends, and leaves a child that is deaf to SIGUSR1 and holds no
    # output of the program; the child's pid goes to $PID_TO. SIGUSR1 ends
    # the program itself.
    "abandons": r"""
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>
TEST(Abandons, WaitsAfterLeavingAChild) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, STDOUT_FILENO);
    dup2(nowhere, STDERR_FILENO);
    std::signal(SIGUSR1, SIG_IGN);
    for (;;) pause();
  }
  std::ofstream(std::getenv("PID_TO")) << child << '\n';
  for (;;) pause();
}
""",
    # Never ends; answers SIGUSR1 with a line and waits on.
    "hangs": r"""
#include <csignal>
#include <unistd.h>
namespace {
void answer(int) {
  static const char line[] = "SIGUSR1 came\n";
  const ssize_t ignored = write(STDOUT_FILENO, line, sizeof line - 1);
  (void)ignored;
}
}  // namespace
TEST(Hangs, Waits) {
  std::signal(SIGUSR1, answer);
  for (;;) pause();
}
""",
}
# Fails when another program of its kind runs beside it: each marks itself in
# the directory $MARKERS while it runs and watches for 2 s for another mark.
# Built three times, its suite named after the copy.
ALONE = r"""
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
TEST(SUITE, RunsAlone) {
  const std::filesystem::path markers = std::getenv("MARKERS");
  const auto mine = markers / std::to_string(getpid());
  std::ofstream(mine).close();
  int others = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (others == 0 && std::chrono::steady_clock::now() < until) {
    others = -1;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(markers)) ++others;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::filesystem::remove(mine);
  EXPECT_EQ(others, 0) << "another program ran beside this one";
}
"""
COPIES = {"alone_a": "AloneA", "alone_b": "AloneB", "alone_c": "AloneC"}

# Passes at once, leaving a child that holds the program's output, deaf to
# SIGUSR1; the child's pid goes to $PID_TO. Built as lingers, whose child stays
# in the program's session, and as escapes, whose child leaves it first, so
# that no signal to the session reaches it.
LINGERS = r"""
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
TEST(SUITE, LeavesAChild) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (LEAVES_SESSION) setsid();
    std::signal(SIGUSR1, SIG_IGN);
    for (;;) pause();
  }
  std::ofstream(std::getenv("PID_TO")) << child << '\n';
}
"""
LINGERING = {"lingers": "#define SUITE Lingers\n#define LEAVES_SESSION false\n",
             "escapes": "#define SUITE Escapes\n#define LEAVES_SESSION true\n"}

# Fails when its affinity mask holds more than one CPU, or when another
# program of its kind holds its CPU: each claims its CPU with a file of that
# name in the directory $MARKERS, then waits until $MEET programs have claimed
# theirs, so that as many can only pass all running at once. Built twice,
# its suite named after the copy.
ON_ONE_CPU = r"""
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
TEST(SUITE, RunsOnACpuOfItsOwn) {
  cpu_set_t mask;
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  ASSERT_EQ(CPU_COUNT(&mask), 1) << "the affinity mask holds more than one CPU";
  int cpu = 0;
  while (!CPU_ISSET(cpu, &mask)) ++cpu;
  const std::filesystem::path markers = std::getenv("MARKERS");
  const int claim = open((markers / std::to_string(cpu)).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
  ASSERT_GE(claim, 0) << "another program holds CPU " << cpu;
  close(claim);
  const auto meet = std::stol(std::getenv("MEET"));
  for (;;) {
    long claimed = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(markers)) ++claimed;
    if (claimed >= meet) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
"""
ON_ONE_CPU_COPIES = {"one_cpu_a": "OneCpuA", "one_cpu_b": "OneCpuB"}

BUILD_LISTS = """
cmake_minimum_required(VERSION 3.20)
project(fixtures CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(GTest REQUIRED)
foreach(name {names})
  add_executable(${{name}} ${{name}}.cpp)
  target_link_libraries(${{name}} PRIVATE GTest::gtest GTest::gtest_main)
endforeach()
"""


def build_programs(directory):
    """{name: path} of every program, built in directory."""
    directory = pathlib.Path(directory)
    source = directory / "source"
    source.mkdir()
    sources = dict(PROGRAMS, **{copy: f"#define SUITE {suite}\n" + ALONE for copy, suite in COPIES.items()},
                   **{name: defines + LINGERS for name, defines in LINGERING.items()},
                   **{copy: f"#define SUITE {suite}\n" + ON_ONE_CPU for copy, suite in ON_ONE_CPU_COPIES.items()})
    for name, text in sources.items():
        (source / f"{name}.cpp").write_text("#include <gtest/gtest.h>\n" + text)
    (source / "CMakeLists.txt").write_text(BUILD_LISTS.format(names=" ".join(sources)))
    build = directory / "build"
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    subprocess.run(["cmake", "-S", source, "-B", build, *generator], check=True, capture_output=True)
    subprocess.run(["cmake", "--build", build, "-j", "4"], check=True, capture_output=True)
    return {name: build / name for name in sources}


def listed_tests(program):
    """The full names of a program's tests, as --gtest_list_tests gives them."""
    listing = subprocess.run([program, "--gtest_list_tests"], capture_output=True, text=True, check=True).stdout
    names, suite = [], ""
    for line in listing.splitlines():
        if not line.startswith(" "):
            suite = line.split()[0]
        else:
            names.append(suite + line.split()[0])
    return names


def cmake_list(values):
    return '"' + ";".join(values) + '"'


def write_tree_source(directory, programs, properties=None, unbuilt=(), threads_at_the_end=None):
    """A ctest project in directory over the built programs ({name: path}),
    each test of them with the properties ({name: {PROPERTY: [values]}})
    of its program, and over the named programs that are not built, each
    named by its path in the tree's build directory ("absent_tests",
    "tests/x/absent_tests"). Where threads_at_the_end names programs, the
    tree lists them as the sanitizer tree lists those that look for their
    threads at the end, and builds a library that stands in for the one
    that stage preloads into them (it wraps nothing). Returns directory."""
    directory = pathlib.Path(directory)
    directory.mkdir(parents=True, exist_ok=True)
    unbuilt = {pathlib.PurePosixPath(path).name: pathlib.PurePosixPath(path).parent for path in unbuilt}
    targets = [*programs, *unbuilt]
    languages = "NONE" if threads_at_the_end is None else "C"
    lines = ["cmake_minimum_required(VERSION 3.20)", f"project(tree {languages})", "enable_testing()",
             'file(WRITE ${CMAKE_BINARY_DIR}/test-targets.txt "' + "\\n".join(targets) + '\\n")']
    if threads_at_the_end is not None:
        (directory / "stand-in.c").write_text("int talvo_stand_in;\n")
        lines += ['file(WRITE ${CMAKE_BINARY_DIR}/threads-at-the-end-targets.txt "'
                  + "\\n".join(threads_at_the_end) + '\\n")',
                  "add_library(talvo_listed_after_join SHARED stand-in.c)"]
    for name, where in unbuilt.items():
        lines += [f"add_custom_target({name})", f"add_test(NAME {name}_NOT_BUILT COMMAND {name}_NOT_BUILT)",
                  f"set_tests_properties({name}_NOT_BUILT PROPERTIES WORKING_DIRECTORY ${{CMAKE_BINARY_DIR}}/{where})"]
    for name, path in programs.items():
        lines.append(f"add_custom_target({name})")
        for test in listed_tests(path):
            lines.append(f"add_test(NAME {test} COMMAND {path} --gtest_filter={test} --gtest_also_run_disabled_tests)")
            lines.append(f'set_tests_properties({test} PROPERTIES SKIP_REGULAR_EXPRESSION "\\\\[  SKIPPED \\\\]")')
            for prop, values in (properties or {}).get(name, {}).items():
                lines.append(f"set_tests_properties({test} PROPERTIES {prop} {cmake_list(values)})")
    (directory / "CMakeLists.txt").write_text("\n".join(lines) + "\n")
    return directory


def ctest_tree(directory, programs, properties=None, unbuilt=()):
    """A configured ctest tree (directory/build) over the built programs and
    the named ones that are not built."""
    directory = pathlib.Path(directory)
    source = write_tree_source(directory / "source", programs, properties, unbuilt)
    subprocess.run(["cmake", "-S", source, "-B", directory / "build"], check=True, capture_output=True)
    return directory / "build"
