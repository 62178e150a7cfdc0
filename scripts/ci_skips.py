"""The lists of the tests that may skip in CI: tests/ci-skips.txt for the C++
tests (ctest's names), tests/python-skips.txt for the Python tests (pytest's
node ids). One test a line: its name, a space, and why it cannot run there;
a line that starts with # is a comment. A name ends at its first space
outside brackets, so that a parametrised pytest id ("test_x[clear all-3]")
keeps the spaces of its parameters. Every stage that runs tests reads its list
here and fails on a skip that the list does not name: a name allows the one
test whose name is the same, letter for letter and case for case; the start
of a name allows none."""


class BadList(Exception):
    """A list that cannot be read as one: the message is the line to print."""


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


def allowed(listing, tool, variable):
    """The names that the list allows to skip. Raises BadList when there is
    no list to read (variable is the one that names another) or a name
    stands without its reason."""
    names = set()
    try:
        with open(listing, encoding="utf-8") as lines:
            text = lines.read()
    except FileNotFoundError:
        raise BadList(f"{tool}: there is no list of the tests that may skip at {listing}: write one there (comment "
                      f"lines alone when none may) or name one in {variable}") from None
    except (OSError, UnicodeDecodeError) as error:
        raise BadList(f"{tool}: the list of the tests that may skip, {listing}, cannot be read: {error}") from None
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        name, reason = split(line)
        if not reason:
            raise BadList(f"{tool}: {listing}: {name} stands without its reason")
        names.add(name)
    return names


def unlisted(skipped, allowed_names):
    """The skipped names that the list does not allow, in their order."""
    return [name for name in skipped if name not in allowed_names]


def verdict(tool, listing, skipped, allowed_names):
    """The report of a run's skips: the line with their count, and the lines
    that name every skip the list does not allow (none when the run passes)."""
    left = unlisted(skipped, allowed_names)
    count = f"{tool}: {len(skipped)} tests skipped, {len(skipped) - len(left)} of them listed in {listing}"
    if not left:
        return count, []
    return count, [f"{tool}: {len(left)} tests skipped that {listing} does not list:"] + [f"  {name}" for name in left]
