"""Shared pieces of the configuration class tables of the tarsk2b and tarsk2
tests: scalar kinds, the JSON state of a new object and the texts of a
refused value, each computed from a test's own table of classes.

A table maps a class name to its members in reflection order, each
(Python property, JSON key, kind, default). A kind is a scalar (below),
"Vec2_unsigned_char", "Vec2_bool", the name of a class of the table,
("array", class, count) or ("tensor", type text, ...)."""

U8 = ("unsigned char", 0, 255)
U16 = ("unsigned short", 0, 65535)
I16 = ("short", -32768, 32767)
BOOL = ("bool", 0, 1)
SCALARS = (U8, U16, I16, BOOL)


def vec(x, y):
    return {"x": x, "y": y}


def fixed(items):
    """A fixed-size array in the JSON state: an object keyed value0, value1 and so on."""
    return {f"value{i}": item for i, item in enumerate(items)}


def tensor(rank, value):
    return {"dimensions": fixed([1] * rank), "offsets": fixed([1] * rank), "values": [value]}


def default_state(classes, name):
    """The JSON state of a new object of the class, from the table."""
    state = {}
    for _, key, kind, default in classes[name]:
        if isinstance(kind, tuple) and kind[0] == "array":
            state[key] = fixed([default_state(classes, kind[1])] * kind[2])
        elif isinstance(kind, str) and kind in classes:
            state[key] = default if default is not None else default_state(classes, kind)
        else:
            state[key] = default
    return state


def type_text(kind, namespace):
    if kind in SCALARS:
        return f"{kind[0]}), integer bounds [{kind[1]},{kind[2]}]"
    if isinstance(kind, tuple) and kind[0] == "array":
        return f"std::array<{namespace}{kind[1]}, {kind[2]}>)"
    if isinstance(kind, tuple):
        return f"{kind[1]})"
    return f"{kind})" if kind.startswith("Vec2") else f"{namespace}{kind})"


def cast_error(value, kind, namespace):
    return f"{type(value)} could not be casted to expected type ({type_text(kind, namespace)}"


def failure_line(key, type_name):
    return (f"Failed reading dictionary member ' {key} ' Value could not be casted to the expected type "
            f"( {type_name} )  nor to a sub-dictionary.\n")
