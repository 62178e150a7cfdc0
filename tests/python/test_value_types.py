import pytest

import talvo

tensor = talvo.util.tensor


def test_array_classes_sit_in_util_tensor():
    names = ["Array2Int8", "Array4Int8", "Array4Bool", "Array1Int16", "Array1Bool", "Array3Int16", "Array3Bool"]
    for name in names:
        assert getattr(tensor, name).__name__ == name


@pytest.mark.parametrize("args, dimensions, offsets, values", [
    ((), [0, 0], [0, 0], []),
    ((2, 3), [2, 3], [3, 1], [0] * 6),
    (([2, 3],), [2, 3], [3, 1], [0] * 6),
    ((-1, 2, 3), [2, 3], [3, 1], [-1] * 6),
])
def test_array_constructors(args, dimensions, offsets, values):
    array = tensor.Array2Int8(*args)
    assert (array.dimensions, array.offsets, array.values) == (dimensions, offsets, values)


@pytest.mark.parametrize("args", [(128, 2, 3), (2.0, 3), (-2, 3)])
def test_array_constructor_refuses_what_fits_no_signature(args):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        tensor.Array2Int8(*args)


def test_rank_one_and_bool_constructors():
    assert tensor.Array1Int16(5).values == [0] * 5
    assert tensor.Array1Int16([5]).values == [0] * 5
    assert tensor.Array1Int16(3, 5).values == [3] * 5
    assert tensor.Array3Bool(1, 2, 2, 2).values == [True] * 8


def test_array_properties_convert_strictly():
    array = tensor.Array2Int8(1, 3)
    failures = [
        ("values", [1, 2, 300], "(std::vector<signed char>)"),
        ("values", b"abc", "(std::vector<signed char>)"),
        ("dimensions", [2, 3, 4], "(std::array<unsigned long, 2>)"),
        ("dimensions", [-1, 2], "(std::array<unsigned long, 2>)"),
    ]
    for name, value, ending in failures:
        with pytest.raises(TypeError) as error:
            setattr(array, name, value)
        assert str(error.value).endswith(ending)
    assert array.values == [0, 0, 0] and array.dimensions == [1, 3]
    array.values = (1, 2, 3)
    assert array.values == [1, 2, 3]
    array.values[0] = 9
    assert array.values == [1, 2, 3], "the getter hands out a copy"
    flags = tensor.Array1Bool(4)
    flags.values = [1, 0, None, 2.5]
    assert flags.values == [True, False, False, True]
    with pytest.raises(TypeError) as error:
        flags.values = [True, "x"]
    assert str(error.value).endswith("(std::vector<bool>)")


def test_array_json_round_trip():
    array = tensor.Array2Int8(-3, 2, 2)
    copy = tensor.Array2Int8()
    copy.from_json(array.to_json())
    assert (copy.dimensions, copy.offsets, copy.values) == ([2, 2], [2, 1], [-3] * 4)


@pytest.mark.parametrize("cls, args, text", [
    (talvo.Vec2_unsigned_int, (), "(0,0)"),
    (talvo.Vec2_int, (-5, 3), "(-5,3)"),
    (talvo.Vec2_bool, (True, False), "(1,0)"),
    (talvo.Vec2_unsigned_char, (65, 10), "(65,10)"),
])
def test_vec2_text(cls, args, text):
    assert str(cls(*args)) == text


@pytest.mark.parametrize("cls, good, bad, bounds", [
    (talvo.Vec2_unsigned_char, 255, [256, -1, 3.0], "unsigned char), integer bounds [0,255]"),
    (talvo.Vec2_int, -2147483648, [2147483648], "int), integer bounds [-2147483648,2147483647]"),
    (talvo.Vec2_unsigned_int, 4294967295, [4294967296], "unsigned int), integer bounds [0,4294967295]"),
    (talvo.Vec2_bool, True, ["yes"], "bool), integer bounds [0,1]"),
])
def test_vec2_components_refuse_values_outside_their_type(cls, good, bad, bounds):
    vector = cls()
    vector.x = good
    assert vector.x == good
    for value in bad:
        with pytest.raises(TypeError) as error:
            vector.x = value
        assert str(error.value) == f"{type(value)} could not be casted to expected type ({bounds}"
    assert vector.x == good


def test_vec2_bool_truth_values_and_keywords():
    vector = talvo.Vec2_bool()
    vector.x = None
    assert vector.x is False
    vector.x = 2
    assert vector.x is True
    with pytest.raises(TypeError):
        talvo.Vec2_int(x=1, y=2)


def test_vec2_json():
    vector = talvo.Vec2_int(1, -2)
    assert vector.to_json() == '{\n    "value0": {\n        "x": 1,\n        "y": -2\n    }\n}'
    other = talvo.Vec2_int()
    other.from_json('{"other": {"y": 4, "x": 3, "z": 0}}')
    assert str(other) == "(3,4)"
    small = talvo.Vec2_unsigned_char(1, 1)
    with pytest.raises(RuntimeError, match='"x"'):
        small.from_json('{"value0": {"x": 300, "y": 1}}')
    assert str(small) == "(1,1)", "a refused text changes nothing"


KUINT = "rapidjson internal assertion failure: data_.f.flags & kUintFlag"
KINT = "rapidjson internal assertion failure: data_.f.flags & kIntFlag"


@pytest.mark.parametrize("cls, members, text", [
    (talvo.Vec2_unsigned_int, '"x": "7", "y": 1', KUINT),
    (talvo.Vec2_unsigned_int, '"x": 1.5, "y": 1', KUINT),
    (talvo.Vec2_unsigned_char, '"x": 1, "y": true', KUINT),
    (talvo.Vec2_int, '"x": "a", "y": 1', KINT),
    (talvo.Vec2_int, '"x": null, "y": 1', KINT),
    (talvo.Vec2_bool, '"x": 1, "y": true', "rapidjson internal assertion failure: IsBool()"),
    (talvo.Vec2_unsigned_int, '"x": -1, "y": 1', 'JSON value -1 of "x" is outside [0,4294967295]'),
    (talvo.Vec2_unsigned_char, '"x": 1, "y": -3', 'JSON value -3 of "y" is outside [0,255]'),
    (talvo.Vec2_unsigned_char, '"x": 300, "y": 1', 'JSON value 300 of "x" is outside [0,255]'),
    (talvo.Vec2_int, '"x": 2147483648, "y": 1', 'JSON value 2147483648 of "x" is outside [-2147483648,2147483647]'),
    (talvo.Vec2_int, '"x": 1', "JSON Parsing failed - provided NVP (y) not found"),
])
def test_vec2_from_json_texts(cls, members, text):
    vector = cls(True, True) if cls is talvo.Vec2_bool else cls(1, 1)
    before = str(vector)
    with pytest.raises(RuntimeError) as error:
        vector.from_json('{"value0": {' + members + '}}')
    assert str(error.value) == text
    assert str(vector) == before


@pytest.mark.parametrize("values, text", [
    ('[1, "2"]', KINT),
    ('[1, 2.5]', KINT),
    ('[1, 128]', 'JSON value 128 of "values[1]" is outside [-128,127]'),
    ('[-129, 1]', 'JSON value -129 of "values[0]" is outside [-128,127]'),
])
def test_array_from_json_texts(values, text):
    array = tensor.Array2Int8(3, 1, 2)
    with pytest.raises(RuntimeError) as error:
        array.from_json('{"value0": {"dimensions": [1, 2], "offsets": [2, 1], "values": ' + values + '}}')
    assert str(error.value) == text
    assert array.values == [3, 3]
