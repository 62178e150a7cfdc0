// Local Python classes generated from reflection declarations, exercised in an
// embedded interpreter on small test types.

#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include <array>
#include <map>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "PythonSnippets.h"
#include "ruvex/json/JsonState.h"
#include "ruvex/python/Local.h"
#include "util/Vec2.h"
#include "util/Vec2Archive.h"
#include "util/tensor/Array.h"
#include "util/tensor/ArrayArchive.h"

namespace py = pybind11;

namespace localtypes {

enum class Mode : std::uint8_t { off = 0, fast = 3 };

// The innermost record of the tests. Level 1 and tag t are what a test expects to find again after
// a refused or rolled-back assignment; the eight-bit level gives the bounds 0 to 255 that the
// error texts quote.
struct Inner {
  std::uint8_t level = 1;
  std::string tag = "t";
  bool operator==(const Inner&) const = default;
};

// A record whose value constructor names its parameters.
struct Span {
  int first = 0;
  int last = 0;
  Span() = default;
  Span(int first, int last) : first(first), last(last) {}
};

struct Outer {
  Inner inner;
  std::uint16_t count = 0;
  std::vector<int> values;
  Mode mode = Mode::off;
  double gain = 0.5;

  Outer() = default;
  explicit Outer(std::uint16_t c) : count(c) {}
  std::string toString() const { return "Outer(" + std::to_string(count) + ")"; }
  bool operator==(const Outer&) const = default;
  // Sums the vector on the C++ side, which lets a snippet prove that an assigned list arrived: 1,
  // 2 and 3 give 6.
  int total() const { return std::accumulate(values.begin(), values.end(), 0); }
};

struct Holder {
  Outer outer;
};

// A tensor shown to Python as nested lists.
struct Layer {
  util::tensor::Array<std::int8_t, 2> weights{std::array<std::uint64_t, 2>{2, 2}};
};

// An event-like variant of reflected records.
using Either = std::variant<Inner, Layer>;

// A new Box holds an Inner, because a default-constructed variant takes its first alternative.
struct Box {
  Either content;
};

// Shared value types held whole: Python sees an array object and a vector
// object that refer into the owner.
struct Placed {
  util::tensor::Array<std::int8_t, 2> weights{std::array<std::uint64_t, 2>{2, 2}};
  util::Vec2<unsigned char> position{1, 2};
};

struct Site {
  Placed placed;
};

// A fixed-size array of records: its items read as views of the elements.
struct Row {
  std::array<Inner, 3> cells;
};

// Maps of records, alone and in an array: their values read as views of
// the entries.
struct Table {
  std::map<std::string, Inner> named{{"a", Inner{}}, {"b", Inner{}}};
  std::array<std::unordered_map<std::string, Inner>, 2> groups{};
};

// Reflected, but offers Python no constructor.
struct Sealed {
  int secret = 7;
};

}  // namespace localtypes

template <>
struct enumnames::EnumNames<localtypes::Mode> {
  static constexpr std::array entries{entry(localtypes::Mode::off, "off"), entry(localtypes::Mode::fast, "fast")};
};

template <>
struct ruvex::MetaHolder<localtypes::Inner> {
  using I = localtypes::Inner;
  // The names given here are those of the Python properties, of dictionary keys and of JSON
  // fields. The JSON text follows this order, level before tag; reading goes by name, so text with
  // tag first is accepted too.
  static constexpr auto members = std::make_tuple(member("level", &I::level), member("tag", &I::tag));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};
template <>
struct ruvex::MetaFunctionHolder<localtypes::Inner> {
  static constexpr auto memberFuncs = std::make_tuple(method("__eq__", &localtypes::Inner::operator==));
};

template <>
struct ruvex::MetaHolder<localtypes::Outer> {
  using O = localtypes::Outer;
  static constexpr auto members = std::make_tuple(member("inner", &O::inner), member("count", &O::count),
                                                  member("values", &O::values), member("mode", &O::mode),
                                                  member("gain", &O::gain));
  // The order here is the order of the overloads in Python's docstring. Only types are given for
  // the second one, so its parameter shows as arg0.
  static constexpr auto constructors = std::tuple<Constructor<>, Constructor<std::uint16_t>>{};
};
template <>
struct ruvex::MetaFunctionHolder<localtypes::Outer> {
  using O = localtypes::Outer;
  // The double-underscore names plug into Python: __str__ serves str(), and __eq__ serves ==. A
  // Python class that defines equality without a hash is unhashable, which is why a test finds
  // __hash__ to be None.
  static constexpr auto memberFuncs = std::make_tuple(method("__str__", &O::toString),
                                                      method("__eq__", &O::operator==), method("total", &O::total));
};

template <>
struct ruvex::MetaHolder<localtypes::Holder> {
  static constexpr auto members = std::make_tuple(member("outer", &localtypes::Holder::outer));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};

template <>
struct ruvex::MetaHolder<localtypes::Layer> {
  // Wrapped so that Python reads and assigns a list of rows; a plain member, as Placed uses, gives
  // an array object instead.
  static constexpr auto members =
      std::make_tuple(util::tensor::nestedListMember<&localtypes::Layer::weights>("weights"));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};

template <>
struct ruvex::RegisterImplementation<localtypes::Either> {
  // An alias of std::variant has no name of its own to go by; this text supplies both the class
  // name Either and the namespace, hence the submodule, it sits in.
  static std::string registerName() { return "localtypes::Either"; }
};

template <>
struct ruvex::MetaHolder<localtypes::Box> {
  static constexpr auto members = std::make_tuple(member("content", &localtypes::Box::content));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};

template <>
struct ruvex::MetaHolder<localtypes::Placed> {
  using P = localtypes::Placed;
  static constexpr auto members = std::make_tuple(member("weights", &P::weights), member("position", &P::position));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};

template <>
struct ruvex::MetaHolder<localtypes::Site> {
  static constexpr auto members = std::make_tuple(member("placed", &localtypes::Site::placed));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};

template <>
struct ruvex::MetaHolder<localtypes::Row> {
  static constexpr auto members = std::make_tuple(member("cells", &localtypes::Row::cells));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};

template <>
struct ruvex::MetaHolder<localtypes::Table> {
  static constexpr auto members = std::make_tuple(member("named", &localtypes::Table::named),
                                                  member("groups", &localtypes::Table::groups));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};

template <>
struct ruvex::MetaHolder<localtypes::Span> {
  using S = localtypes::Span;
  static constexpr auto members = std::make_tuple(member("first", &S::first), member("last", &S::last));
  // The second constructor carries its parameter names as a value, so the tuple is made from
  // objects here, where the other records need only list constructor types.
  static constexpr auto constructors =
      std::make_tuple(Constructor<>{}, constructor<int, int>(parameters("first", "last")));
};

template <>
struct ruvex::MetaHolder<localtypes::Sealed> {
  // No constructors entry: the class is still bound, but calling it from Python raises a TypeError
  // that ends in 'No constructor defined!'.
  static constexpr auto members = std::make_tuple(member("secret", &localtypes::Sealed::secret));
};

namespace {

class LocalClassTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the tests share one module. Outer, Inner, Mode and Placed
  // are not added by name: the snippets rely on their coming along with Holder and Site, which
  // contain them.
  static void SetUpTestSuite() {
    py::module_ root = py::module_::import("types").attr("ModuleType")("testroot");
    py::module_::import("sys").attr("modules")["testroot"] = root;
    ruvex::python::Local::addType<localtypes::Holder>(root);
    ruvex::python::Local::addType<localtypes::Sealed>(root);
    ruvex::python::Local::addType<localtypes::Layer>(root);
    ruvex::python::Local::addType<localtypes::Either>(root);
    ruvex::python::Local::addType<localtypes::Box>(root);
    ruvex::python::Local::addType<localtypes::Site>(root);
    ruvex::python::Local::addType<localtypes::Row>(root);
    ruvex::python::Local::addType<localtypes::Table>(root);
    ruvex::python::Local::addType<localtypes::Span>(root);
  }
  // Runs Python code with `lt` bound to the test types' submodule and `root`
  // to the root module.
  static std::string run(const std::string& code) {
    // The result is what the snippet printed, which some tests compare with the messages of
    // refused dictionaries. Snippets use gc without importing it, so they count on runPython for
    // that name.
    return testsupport::runPython("import testroot\nroot = testroot\nlt = testroot.localtypes\n", code);
  }
};

// In the snippets, assert False after a call that must fail raises AssertionError, which except
// TypeError does not catch, so a call that wrongly succeeds still fails the test.
TEST_F(LocalClassTest, ClassesSitInTheSubmoduleOfTheirNamespace) {
  run("assert lt.Outer.__module__ is not None\n"
      "assert lt.Mode.fast.value == 3 and lt.Mode.off.value == 0\n"
      "assert lt.Outer(7).count == 7 and lt.Outer().count == 0\n"
      "assert str(lt.Outer(3)) == 'Outer(3)'\n"
      "assert lt.Outer.__hash__ is None\n"
      "o = lt.Outer(); o.misspelt = 1\n"
      "assert not hasattr(lt.Outer(), 'misspelt')\n"
      "try:\n    lt.Sealed()\n    assert False\nexcept TypeError as e:\n    assert str(e).endswith('No constructor defined!')\n"
      "try:\n    lt.Outer() == 1\n    assert False\nexcept TypeError:\n    pass\n");
}

// Constructor parameters show their declared names, or generic ones where the
// declaration gives only types; either way they are taken by position only.
TEST_F(LocalClassTest, ConstructorsNameTheirParametersAndTakeThemByPositionOnly) {
  // The helper strips each numbered docstring line down to names: it cuts the return type, then
  // whatever follows a colon up to the next comma, slash or bracket, so a parameter shown as
  // first: int becomes first.
  run("import re\n"
      "def overloads(cls):\n"
      "    return [re.sub(r': [^,/)]+', '', line.split(' -> ')[0]) for line in "
      "cls.__init__.__doc__.splitlines()\n"
      "            if re.match(r'\\d+\\. __init__', line)]\n"
      "assert overloads(lt.Span) == ['1. __init__(self)', '2. __init__(self, first, last, /)'], "
      "overloads(lt.Span)\n"
      "assert overloads(lt.Outer) == ['1. __init__(self)', '2. __init__(self, arg0, /)'], "
      "overloads(lt.Outer)\n"
      "s = lt.Span(3, 9)\n"
      "assert (s.first, s.last) == (3, 9)\n"
      "for make in (lambda: lt.Span(first=3, last=9), lambda: lt.Outer(arg0=1)):\n"
      "    try:\n"
      "        make()\n"
      "        assert False\n"
      "    except TypeError as e:\n"
      "        assert 'incompatible constructor arguments' in str(e), str(e)\n");
}

TEST_F(LocalClassTest, PropertiesRefuseValuesOutsideTheirTypeWithTheirTexts) {
  // 256 and -1 lie just outside the eight-bit range, and 1.5 is refused rather than cut to 1.
  // After the refusals the members still have their defaults; then the limits themselves, 255 and
  // 65535, go in, and the int 2 is accepted for a double.
  run("o = lt.Outer()\n"
      "cases = [\n"
      "  (lambda: setattr(o.inner, 'level', 256), \"<class 'int'> could not be casted to expected type (unsigned char), integer bounds [0,255]\"),\n"
      "  (lambda: setattr(o.inner, 'level', -1), \"<class 'int'> could not be casted to expected type (unsigned char), integer bounds [0,255]\"),\n"
      "  (lambda: setattr(o, 'count', 1.5), \"<class 'float'> could not be casted to expected type (unsigned short), integer bounds [0,65535]\"),\n"
      "  (lambda: setattr(o.inner, 'tag', 3), \"<class 'int'> could not be casted to expected type (std::basic_string<char>)\"),\n"
      "  (lambda: setattr(o, 'gain', 'x'), \"<class 'str'> could not be casted to expected type (double)\"),\n"
      "  (lambda: setattr(o, 'count', {'a': 1}), \"<class 'dict'> could not be casted to expected type (unsigned short), integer bounds [0,65535]\"),\n"
      "]\n"
      "for assign, text in cases:\n"
      "    try:\n"
      "        assign()\n"
      "        assert False, text\n"
      "    except TypeError as e:\n"
      "        assert str(e) == text, str(e)\n"
      "assert o.inner.level == 1 and o.count == 0 and o.inner.tag == 't'\n"
      "o.inner.level = 255; o.count = 65535; o.mode = lt.Mode.fast; o.gain = 2\n"
      "assert (o.inner.level, o.count, o.mode, o.gain) == (255, 65535, lt.Mode.fast, 2.0)\n");
}

// A view refers to the member's storage in its owner. Assigning o.inner copies into that same
// place, which is why a view taken earlier drops from 9 to 1 instead of keeping the old record.
TEST_F(LocalClassTest, ViewsReachIntoTheirOwnerAndKeepItAlive) {
  // The view must stay usable after del o and a collection, so it holds on to the owner. A list
  // read from values is separate: the append is lost, and a change only arrives by assigning the
  // whole list.
  run("o = lt.Outer()\n"
      "view = o.inner\n"
      "view.level = 9\n"
      "assert o.inner.level == 9\n"
      "o.inner = lt.Inner()\n"
      "assert view.level == 1, 'the view sees the replaced member'\n"
      "del o; gc.collect()\n"
      "view.tag = 'still here'\n"
      "assert view.tag == 'still here'\n"
      "o = lt.Outer(); copied = o.values; copied.append(4)\n"
      "assert o.values == [], 'containers are copies'\n"
      "o.values = [1, 2, 3]\n"
      "assert o.total() == 6\n");
}

// In the first dictionary only the tag two levels down is bad, yet count stays 1 and level stays
// 1: one failure undoes the whole assignment. A dictionary that succeeds changes just the members
// it names, so level survives the new tag. Names must match exactly: unknown and Count are skipped
// without an error.
TEST_F(LocalClassTest, DictionaryAssignmentRollsBackEveryLevel) {
  const std::string printed = run(
      "h = lt.Holder()\n"
      "h.outer.count = 1\n"
      "try:\n"
      "    h.outer = {'count': 7, 'inner': {'level': 9, 'tag': 3}}\n"
      "    assert False\n"
      "except TypeError:\n"
      "    pass\n"
      "assert h.outer.count == 1 and h.outer.inner.level == 1 and h.outer.inner.tag == 't'\n"
      "h.outer = {'count': 5, 'inner': {'tag': 'new'}, 'unknown': 1, 'Count': 9}\n"
      "assert h.outer.count == 5 and h.outer.inner.tag == 'new' and h.outer.inner.level == 1\n"
      "h.outer = {}\n"
      "assert h.outer.count == 5\n"
      "h.outer = {'inner': [('level', 4)]}\n"
      "assert h.outer.inner.level == 4, 'pairs read as a sub-dictionary'\n");
  // Messages come from the inside out: the bad tag first, then the inner that contained it. The
  // outermost member prints nothing, since its failure is the TypeError the snippet catches.
  EXPECT_EQ(printed,
            "Failed reading dictionary member ' tag ' Value could not be casted to the expected type ( "
            "std::basic_string<char> )  nor to a sub-dictionary.\n"
            "Failed reading dictionary member ' inner ' Value could not be casted to the expected type ( "
            "localtypes::Inner )  nor to a sub-dictionary.\n");
}

// Reading cells builds a new list whose items are views: editing an item reaches the element,
// while putting another object in the list does not. Writing copies, so setting source to 5
// afterwards leaves the elements at 4.
TEST_F(LocalClassTest, ArrayOfRecordsReadsAsViewsAndTakesExactlyItsCount) {
  // Lists of two and four items are refused for an array of three, and dictionaries do not stand
  // in for records here. A None inside the list gives the text for a list, as the list is the
  // value being assigned; None assigned directly is named as NoneType.
  run("row = lt.Row()\n"
      "cells = row.cells\n"
      "assert len(cells) == 3 and all(type(c) is lt.Inner for c in cells)\n"
      "cells[2].level = 9\n"
      "assert [c.level for c in row.cells] == [1, 1, 9], 'an item edits its element'\n"
      "cells[2] = lt.Inner()\n"
      "assert row.cells[2].level == 9, 'replacing an item changes only the list'\n"
      "source = lt.Inner(); source.level = 4\n"
      "row.cells = (source, source, source)\n"
      "source.level = 5\n"
      "assert [c.level for c in row.cells] == [4, 4, 4], 'the items are copied in'\n"
      "kept = row.cells[0]\n"
      "del row; gc.collect()\n"
      "assert kept.level == 4, 'an item keeps its owner alive'\n"
      "row = lt.Row()\n"
      "text = \"<class 'list'> could not be casted to expected type (std::array<localtypes::Inner, 3>)\"\n"
      "for bad in ([lt.Inner()] * 2, [lt.Inner()] * 4, [{}] * 3, [lt.Outer()] * 3):\n"
      "    try:\n"
      "        row.cells = bad\n"
      "        assert False\n"
      "    except TypeError as e:\n"
      "        assert str(e) == text, str(e)\n"
      "for missing, expected in ((lambda: setattr(row, 'cells', [lt.Inner(), None, lt.Inner()]), text),\n"
      "                          (lambda: setattr(lt.Holder(), 'outer', None),\n"
      "                           \"<class 'NoneType'> could not be casted to expected type (localtypes::Outer)\")):\n"
      "    try:\n"
      "        missing()\n"
      "        assert False\n"
      "    except TypeError as e:\n"
      "        assert str(e) == expected, str(e)\n"
      "assert [c.level for c in row.cells] == [1, 1, 1]\n");
}

// The object is wrapped under one name, value0 when written; when read, that name may differ, as
// other shows, and members may come in any order.
TEST_F(LocalClassTest, JsonStateRoundTripsAndRefusesBadTextWithoutChangingTheObject) {
  // The first failing text gives a valid level of 3 but no tag; level still being 2 shows that a
  // half-read record does not reach the object. Messages are compared by their beginning, as the
  // last one listed is only a prefix.
  run("i = lt.Inner()\n"
      "assert i.to_json() == '{\\n    \"value0\": {\\n        \"level\": 1,\\n        \"tag\": \"t\"\\n    }\\n}'\n"
      "o = lt.Outer(3); o.values = [1, 2]; o.mode = lt.Mode.fast; o.inner.tag = 'x'\n"
      "back = lt.Outer(); back.from_json(o.to_json())\n"
      "assert back == o\n"
      "i.from_json('{\"other\": {\"tag\": \"k\", \"level\": 2}}')\n"
      "assert (i.level, i.tag) == (2, 'k')\n"
      "failures = [\n"
      "  ('{\"value0\": {\"level\": 3}}', 'JSON Parsing failed - provided NVP (tag) not found'),\n"
      "  ('{\"value0\": {\"level\": 300, \"tag\": \"z\"}}', 'JSON value 300 of \"level\" is outside [0,255]'),\n"
      "  ('[1, 2', 'rapidjson internal assertion failure: '),\n"
      "]\n"
      "for text, message in failures:\n"
      "    try:\n"
      "        i.from_json(text)\n"
      "        assert False, text\n"
      "    except RuntimeError as e:\n"
      "        assert str(e).startswith(message), str(e)\n"
      "    assert (i.level, i.tag) == (2, 'k'), 'unchanged after a failed read'\n");
}

// Reading content gives the held record itself, and assigning a Layer switches the alternative.
// The JSON text stores the alternative's position, and Layer is 1 because positions count from 0.
TEST_F(LocalClassTest, VariantsCrossAsTheirHeldAlternative) {
  run("assert lt.Either.__name__ == 'Either'\n"
      "lt.Either()\n"
      "box = lt.Box()\n"
      "assert isinstance(box.content, lt.Inner)\n"
      "box.content = lt.Layer()\n"
      "assert isinstance(box.content, lt.Layer)\n"
      "assert '\"index\": 1' in box.to_json()\n");
}

// The shape follows the assigned list, so a two-by-two tensor becomes two by three. Rows of
// unequal length raise ValueError, whereas 200, above the 127 an int8 can hold, raises TypeError.
TEST_F(LocalClassTest, TensorMembersAreNestedListsAndRaggedListsAreRefused) {
  run("layer = lt.Layer()\n"
      "assert layer.weights == [[0, 0], [0, 0]]\n"
      "layer.weights = [[1, 2, 3], [4, 5, 6]]\n"
      "assert layer.weights == [[1, 2, 3], [4, 5, 6]]\n"
      "try:\n"
      "    layer.weights = [[1, 2], [3]]\n"
      "    assert False\n"
      "except ValueError as e:\n"
      "    assert str(e) == 'Input vector dimensions are not consistent.', str(e)\n"
      "assert layer.weights == [[1, 2, 3], [4, 5, 6]], 'the old value stays'\n"
      "try:\n"
      "    layer.weights = [[1, 200]]\n"
      "    assert False\n"
      "except TypeError:\n"
      "    pass\n");
}

// Giving only values keeps the shape of two by two. In Array2Int8(5, 1, 2) the first argument is
// the fill and the others the shape: one row of two fives, with offsets 2 and 1, as a step to the
// next row passes two entries.
TEST_F(LocalClassTest, DictionaryReachesATensorMemberThroughItsOwnerAllOrNothing) {
  // 300 does not fit an int8, so the dimensions and offsets given in the same dictionary must not
  // stay either: a shape of 1 by 3 would not match the two values kept.
  const std::string printed = run(
      "p = lt.Placed()\n"
      "assert type(p.weights).__name__ == 'Array2Int8'\n"
      "p.weights = {'values': [1, 2, 3, 4], 'unknown': 0}\n"
      "assert (p.weights.dimensions, p.weights.values) == ([2, 2], [1, 2, 3, 4])\n"
      "p.weights = root.util.tensor.Array2Int8(5, 1, 2)\n"
      "assert (p.weights.dimensions, p.weights.offsets, p.weights.values) == ([1, 2], [2, 1], [5, 5])\n"
      "try:\n"
      "    p.weights = {'dimensions': [1, 3], 'offsets': [3, 1], 'values': [1, 2, 300]}\n"
      "    assert False\n"
      "except TypeError:\n"
      "    pass\n"
      "assert (p.weights.dimensions, p.weights.offsets, p.weights.values) == ([1, 2], [2, 1], [5, 5])\n"
      "try:\n"
      "    p.weights = 7\n"
      "    assert False\n"
      "except TypeError as e:\n"
      "    assert str(e) == \"<class 'int'> could not be casted to expected type (util::tensor::Array2Int8)\", str(e)\n"
      "s = lt.Site()\n"
      "s.placed = {'weights': {'values': [0, 0, 0, 9]}}\n"
      "assert s.placed.weights.values == [0, 0, 0, 9]\n"
      "s.placed = {'weights': root.util.tensor.Array2Int8(-1, 1, 1)}\n"
      "assert s.placed.weights.values == [-1], 'an array object is tried first'\n");
  EXPECT_EQ(printed,
            "Failed reading dictionary member ' values ' Value could not be casted to the expected type ( "
            "std::vector<signed char> )  nor to a sub-dictionary.\n");
}

// The dictionary edits the vector in place, so y alone turns (1,2) into (1,9), and the view taken
// earlier shows it.
TEST_F(LocalClassTest, DictionaryReachesAVectorMemberThroughItsOwnerAllOrNothing) {
  // The kind of error depends on the value: the text 'a' for y raises ValueError, while 256 and a
  // list raise TypeError. Where y fails beside a good x, x must be back at its earlier number, 4
  // or 7.
  const std::string printed = run(
      "p = lt.Placed()\n"
      "view = p.position\n"
      "assert type(view).__name__ == 'Vec2_unsigned_char'\n"
      "p.position = {'y': 9}\n"
      "assert str(p.position) == '(1,9)' and str(view) == '(1,9)'\n"
      "p.position = root.Vec2_unsigned_char(4, 5)\n"
      "assert str(p.position) == '(4,5)'\n"
      "try:\n"
      "    p.position = {'x': 1, 'y': 'a'}\n"
      "    assert False\n"
      "except ValueError:\n"
      "    pass\n"
      "assert str(p.position) == '(4,5)', 'x is restored'\n"
      "try:\n"
      "    p.position = {'x': 256}\n"
      "    assert False\n"
      "except TypeError:\n"
      "    pass\n"
      "for bad in (5, lt.Inner()):\n"
      "    try:\n"
      "        p.position = bad\n"
      "        assert False\n"
      "    except TypeError as e:\n"
      "        assert str(e) == f'{type(bad)} could not be casted to expected type (Vec2_unsigned_char)', str(e)\n"
      "assert str(p.position) == '(4,5)'\n"
      "s = lt.Site()\n"
      "s.placed = {'position': {'x': 7}}\n"
      "assert str(s.placed.position) == '(7,2)'\n"
      "try:\n"
      "    s.placed = {'position': {'x': 1, 'y': [1]}}\n"
      "    assert False\n"
      "except TypeError:\n"
      "    pass\n"
      "assert str(s.placed.position) == '(7,2)'\n");
  // Three refused dictionaries give four lines: the one assigned through Site reports y and then
  // the position around it. The values 5 and Inner add none.
  EXPECT_EQ(printed,
            "Failed reading dictionary member ' y ' Value could not be casted to the expected type ( "
            "unsigned char )  nor to a sub-dictionary.\n"
            "Failed reading dictionary member ' x ' Value could not be casted to the expected type ( "
            "unsigned char )  nor to a sub-dictionary.\n"
            "Failed reading dictionary member ' y ' Value could not be casted to the expected type ( "
            "unsigned char )  nor to a sub-dictionary.\n"
            "Failed reading dictionary member ' position ' Value could not be casted to the expected type ( "
            "Vec2_unsigned_char )  nor to a sub-dictionary.\n");
}

// Local classes read and write the JSON state through their member tables; the
// text must be the one cereal writes for the record itself, nested records,
// variants, tensors and enumerations included.
static_assert(ruvex::traits::MemberwiseForm<localtypes::Outer>);
// Tensors, vectors and enumerations must not be taken for records walked member by member, even
// though they occur as members of records; a change of the trait that breaks this stops the build.
static_assert(!ruvex::traits::MemberwiseForm<util::tensor::Array<std::int8_t, 2>>);
static_assert(!ruvex::traits::MemberwiseForm<util::Vec2<int>>);
static_assert(!ruvex::traits::MemberwiseForm<localtypes::Mode>);

TEST(RecordJson, TableDrivenTextEqualsCerealsOwn) {
  localtypes::Holder holder;
  holder.outer.count = 9;
  holder.outer.values = {1, -2};
  holder.outer.mode = localtypes::Mode::fast;
  holder.outer.inner.tag = "quoted \"tag\"";
  localtypes::Box box;
  box.content = localtypes::Layer{};
  std::get<localtypes::Layer>(box.content).weights.at({1, 0}) = -5;

  // Each table must belong to the type of the object it is passed with, since it says which
  // members to visit.
  const auto& holderTable = ruvex::python::propertyEntries<localtypes::Holder>;
  const auto& boxTable = ruvex::python::propertyEntries<localtypes::Box>;
  EXPECT_EQ(ruvex::python::recordToJson(&holder, holderTable), ruvex::saveStateToJSON(holder));
  EXPECT_EQ(ruvex::python::recordToJson(&box, boxTable), ruvex::saveStateToJSON(box));

  // Read from cereal's text rather than from the text just produced, so the reader is checked by
  // itself. readBack starts with defaults, which differ from holder in count, values, mode and
  // tag.
  localtypes::Holder readBack;
  ruvex::python::recordFromJson(&readBack, ruvex::saveStateToJSON(holder), holderTable);
  EXPECT_EQ(readBack.outer, holder.outer);
  // Starts out holding an Inner, so reading has to switch to the Layer before it can fill in the
  // weights.
  localtypes::Box boxBack;
  ruvex::python::recordFromJson(&boxBack, ruvex::saveStateToJSON(box), boxTable);
  EXPECT_EQ(std::get<localtypes::Layer>(boxBack.content).weights.at({1, 0}), -5);
}

// Each read builds a new dict, so deleting b or adding c does not touch the map, but the values
// are views: level 6 shows up in the table. The same holds for maps inside an array.
TEST_F(LocalClassTest, MapsOfRecordsReadAsNewDictsOfViews) {
  run("table = lt.Table()\n"
      "named = table.named\n"
      "assert sorted(named) == ['a', 'b'] and type(named['a']) is lt.Inner\n"
      "named['a'].level = 6\n"
      "assert table.named['a'].level == 6, 'a value edits its entry'\n"
      "del named['b']\n"
      "named['c'] = lt.Inner()\n"
      "assert sorted(table.named) == ['a', 'b'], 'the dict is new'\n"
      "table.groups = [{'x': lt.Inner()}, {}]\n"
      "groups = table.groups\n"
      "assert len(groups) == 2 and list(groups[0]) == ['x'] and groups[1] == {}\n"
      "groups[0]['x'].tag = 'g'\n"
      "assert table.groups[0]['x'].tag == 'g', 'a value of a map in an array edits its entry'\n"
      "kept = table.named['a']\n"
      "del table, named, groups; gc.collect()\n"
      "assert kept.level == 6, 'a value keeps its owner alive'\n");
}

}  // namespace
