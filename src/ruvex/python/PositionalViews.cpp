#include "ruvex/python/PositionalViews.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "ruvex/Names.h"
#include "ruvex/python/PropertyTable.h"

namespace ruvex::python {

namespace {

struct PlacedView {
  ViewPlace place;
  py::object watcher;  // the weak reference whose callback forgets the view
};

// Never destroyed: it holds Python objects, which must not be let go after
// the interpreter has finished.
std::unordered_map<PyObject*, PlacedView>& placedViews() {
  static auto* views = new std::unordered_map<PyObject*, PlacedView>();
  return *views;
}

void forget(PyObject* view) {
  auto& views = placedViews();
  const auto found = views.find(view);
  if (found == views.end()) return;
  // Letting the parent go may end other views, whose callbacks erase from
  // the same table: that happens after this erase is complete.
  PlacedView gone = std::move(found->second);
  views.erase(found);
}

void*& valuePointer(py::handle object) {
  auto* wrapper = reinterpret_cast<py::detail::instance*>(object.ptr());
  return py::detail::values_and_holders(wrapper).begin()->value_ptr();
}

// "chips[3]", "cores[1]['SOIF_GAIN_N']": the member and the first `steps`
// subscripts, as Python would write them.
std::string placeText(const ViewPlace& place, std::size_t steps) {
  std::string text = snakeCase(place.member->name);
  for (std::size_t step = 0; step < steps; ++step) {
    const auto& subscript = place.subscripts[step];
    text +=
        "[" +
        (subscript.key ? py::repr(subscript.keyText).cast<std::string>() : std::to_string(subscript.index)) +
        "]";
  }
  return text;
}

void* locate(const ViewPlace& place) {
  void* owner = instancePointer(place.parent, *place.parentType);
  void* address = place.member->address(owner, place.member->record);
  for (std::size_t step = 0; step < place.subscripts.size(); ++step) {
    const auto& subscript = place.subscripts[step];
    address = subscript.locate(address, subscript);
    if (address != nullptr) continue;
    const std::string where = placeText(place, step + 1);
    if (subscript.key) throw py::key_error(where + " is no longer there: its entry was removed");
    throw py::index_error(where + " is past the end of the list: the list has become shorter");
  }
  return address;
}

// A view whose element is gone holds no address. The binding library, given
// an instance without one, would allocate an uninitialised object for it
// (meant for instances made by __new__ alone) and read that; this refuses
// instead, for every class that has placed views.
[[noreturn]] void* refuseGoneElement(std::size_t) {
  throw py::index_error(
      "The element this view refers to is gone (its list became shorter, or its entry was removed): read it "
      "from its list again.");
}

}  // namespace

bool isPlacedView(py::handle object) { return placedViews().count(object.ptr()) != 0; }

py::object makePlacedView(const std::type_info& type, void* address, ViewPlace place) {
  auto* info = py::detail::get_type_info(type, true);
  info->operator_new = &refuseGoneElement;
  auto view = py::reinterpret_steal<py::object>(py::detail::make_new_instance(info->type));
  reinterpret_cast<py::detail::instance*>(view.ptr())->owned = false;
  // Not registered with the binding library as the object at `address`: the
  // address changes, and another object may come to lie there.
  valuePointer(view) = address;
  PyObject* key = view.ptr();
  py::weakref watcher(view, py::cpp_function([key](py::handle) { forget(key); }));
  placedViews().emplace(key, PlacedView{std::move(place), std::move(watcher)});
  return view;
}

void relocateView(py::handle object) {
  auto& views = placedViews();
  const auto found = views.find(object.ptr());
  if (found == views.end()) return;
  void*& pointer = valuePointer(object);
  pointer = nullptr;  // stays so when the element is gone
  pointer = locate(found->second.place);
}

void relocateAllViews() {
  auto& views = placedViews();
  if (views.empty()) return;
  std::vector<PyObject*> all;
  all.reserve(views.size());
  for (const auto& [view, placed] : views) all.push_back(view);
  for (PyObject* view : all) {
    try {
      relocateView(view);
    } catch (const std::exception&) {
      // Gone for now: the view raises when it is next used.
    }
  }
}

}  // namespace ruvex::python
