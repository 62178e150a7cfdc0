#pragma once

// Views that find their object again at every access. The elements of a
// growable list or of a map move or go away when the container changes, so a
// view of one cannot keep an address: it keeps the Python object it was read
// from, the member and the positions (or keys) that lead to the element, and
// looks the element up anew whenever it is used. Once the position is past
// the end (or the key is gone) it raises IndexError (KeyError) instead of
// touching freed memory. Everything read through such a view is placed the
// same way, since it moves with the element.

#include <pybind11/pybind11.h>

#include <cstddef>
#include <memory>
#include <typeinfo>
#include <vector>

namespace ruvex::python {

namespace py = pybind11;

struct PropertyEntry;

// One step from a container to one of its elements: by position or by key.
// `locate` gives the element's address, or null when it is no longer there.
struct Subscript {
  void* (*locate)(void* container, const Subscript& step);
  std::size_t index = 0;
  std::shared_ptr<const void> key;  // the container's own key type
  py::object keyText;               // the key as Python shows it, for errors
};

// Where a placed view finds its object: a member of the object of `parent`
// (an instance of `parentType`), then subscripts into it, in order.
struct ViewPlace {
  py::object parent;
  const std::type_info* parentType = nullptr;
  const PropertyEntry* member = nullptr;
  std::vector<Subscript> subscripts;
};

// Whether `object` is a placed view.
bool isPlacedView(py::handle object);

// A new instance of the class bound for `type`, looking at `address` now and
// found again through `place` later; it keeps `place.parent` alive.
py::object makePlacedView(const std::type_info& type, void* address, ViewPlace place);

// Looks the object of a placed view up again, so that its instance holds the
// current address; IndexError or KeyError when it is gone. Does nothing for
// other objects.
void relocateView(py::handle object);

// Brings every placed view up to date after a change that may have moved or
// removed elements: the binding library reads an instance's address directly
// when it converts an argument, without asking the view. A view whose element
// is gone then holds no address, which the conversion refuses.
void relocateAllViews();

template <class Sequence>
void* locateElement(void* container, const Subscript& step) {
  auto& sequence = *static_cast<Sequence*>(container);
  return step.index < sequence.size() ? static_cast<void*>(&sequence[step.index]) : nullptr;
}

template <class Map>
void* locateEntry(void* container, const Subscript& step) {
  auto& map = *static_cast<Map*>(container);
  const auto found = map.find(*static_cast<const typename Map::key_type*>(step.key.get()));
  return found != map.end() ? static_cast<void*>(&found->second) : nullptr;
}

}  // namespace ruvex::python
