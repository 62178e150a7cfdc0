"""The lists of the tests that may skip in CI: tests/ci-skips.txt for the C++
tests (ctest's names), tests/python-skips.txt for the Python tests (pytest's
node ids). One test a line: its name, a space, and why it cannot run there;
a line that starts with # is a comment. A name ends at its first space
outside brackets, so that a parametrised pytest id ("test_x[clear all-3]")
keeps the spaces of its parameters. Every stage that runs tests reads its list
here and fails on a skip that the list does not name."""


def split(line):
    """(name, reason) of a line of a list."""
    depth = 0
    for at, character in enumerate(line):
        if character == "[":
            depth += 1
        elif character == "]":
            depth = max(depth - 1, 0)
        elif character.isspace() and depth == 0:
            return line[:at], line[at:].strip()
    return line, ""


def allowed(listing, tool):
    """The names that the list allows to skip. Exits, saying so, when a name
    stands without its reason."""
    names = set()
    with open(listing, encoding="utf-8") as lines:
        for line in lines:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, reason = split(line)
            if not reason:
                raise SystemExit(f"{tool}: {listing}: {name} stands without its reason")
            names.add(name)
    return names


def verdict(tool, listing, skipped, allowed_names):
    """The report of a run's skips: the line with their count, and the lines
    that name every skip the list does not allow (none when the run passes)."""
    unlisted = [name for name in skipped if name not in allowed_names]
    count = f"{tool}: {len(skipped)} tests skipped, {len(skipped) - len(unlisted)} of them listed in {listing}"
    if not unlisted:
        return count, []
    return count, [f"{tool}: {len(unlisted)} tests skipped that {listing} does not list:"] + [
        f"  {name}" for name in unlisted]
