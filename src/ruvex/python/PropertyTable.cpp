/*
 * Turns a class's table of function pointers into Python properties, dictionary reading and JSON
 * methods. The getters, setters and JSON methods look the C++ object up through instancePointer at
 * every call, so they hold no object address between calls. A dict given to a property whose
 * member has a nested table goes to fillFromDictionary, which recurses through readDictionaryItem
 * and undoes its own level when an exception passes.
 */
#include "ruvex/python/PropertyTable.h"

#include <utility>

#include "ruvex/Names.h"
#include "ruvex/python/PositionalViews.h"

namespace ruvex::python {

void* instancePointer(py::handle self, const std::type_info& type) {
  // Must come before the load, which reads the address stored in the instance.
  relocateView(self);
  py::detail::type_caster_generic caster(type);
  // Without implicit conversion, the result is the object that `self` itself holds, not a
  // temporary; None is refused too and ends in the TypeError.
  if (!caster.load(self, false)) {
    throw py::type_error(py::str(py::type::of(self)).cast<std::string>() + " is not an instance of " +
                         py::detail::clean_type_id(type.name()));
  }
  return caster.value;
}

// The names run parallel to `members`, so one index serves both. The table only refers to the
// entries: their array must outlive it.
ClassTable makeClassTable(const std::type_info& type, std::span<const PropertyEntry> members) {
  ClassTable table{&type, members, {}};
  for (const auto& entry : members) table.pythonNames.push_back(snakeCase(entry.name));
  return table;
}

namespace {

void printFailureLine(const PropertyEntry& entry) {
  try {
    py::print("Failed reading dictionary member '", entry.name, "'",
              "Value could not be casted to the expected type", "(", entry.typeName(), ")",
              " nor to a sub-dictionary.");
  } catch (...) {
    // The line is a courtesy; the failure itself is on its way to the caller.
  }
}

// One member of a dictionary reading: convert the item to the member's type,
// or read it as a sub-dictionary when the member is a reflected record.
void readDictionaryItem(void* object, const PropertyEntry& entry, py::handle item) {
  if (entry.assignOwn(item, object, entry)) return;
  // A list of pairs also passes: [("gain", 2)] becomes {"gain": 2}.
  py::dict nested = py::dict(py::reinterpret_borrow<py::object>(item));  // raises for what no dict takes
  if (entry.nested == nullptr) throw entry.castError(item);
  fillFromDictionary(entry.address(object, entry.record), entry.nested(), nested);
}

}  // namespace

// Walks the table, not the dict: keys that match no member are ignored, and members without a key
// keep their value.
void fillFromDictionary(void* object, const ClassTable& table, const py::dict& dictionary) {
  struct Saved {
    const PropertyEntry* entry;
    std::shared_ptr<void> value;
  };
  std::vector<Saved> rollback;
  try {
    for (std::size_t index = 0; index < table.members.size(); ++index) {
      const auto& entry = table.members[index];
      if (entry.assignOwn == nullptr) continue;
      py::str key(table.pythonNames[index]);
      if (!dictionary.contains(key)) continue;
      try {
        // Saved before the read, so that a nested record left half filled is restored as well. If
        // A is stored and B then fails, the list holds A and B, and B is put back first.
        rollback.push_back({&entry, entry.snapshot(entry.address(object, entry.record))});
        readDictionaryItem(object, entry, dictionary[key]);
      } catch (...) {
        printFailureLine(entry);
        throw;
      }
    }
  } catch (...) {
    // Newest first: a field declared under two entries was saved twice, the
    // second time with the value the first entry stored.
    for (auto saved = rollback.rbegin(); saved != rollback.rend(); ++saved)
      saved->entry->store(object, saved->entry->record, saved->value.get());
    throw;
  }
}

// As with `def`, adding __eq__ to a class without its own __hash__ makes its instances unhashable.
void addMethod(py::handle cls, const char* name, const py::cpp_function& function) {
  auto owner = py::reinterpret_borrow<py::object>(cls);
  py::detail::add_class_method(owner, name, function);
}

void defineProperties(py::handle cls, const ClassTable& table) {
  py::handle propertyType(reinterpret_cast<PyObject*>(&PyProperty_Type));
  const std::type_info* type = table.type;
  for (std::size_t index = 0; index < table.members.size(); ++index) {
    // The getter and setter keep this pointer into the array behind the span. The array must live
    // as long as the class, while the ClassTable itself may go.
    const PropertyEntry* member = &table.members[index];
    if (!member->readWrite || member->get == nullptr) continue;
    py::cpp_function getter(
        [member, type](py::handle self) {
          return member->get(instancePointer(self, *type), self, *type, *member);
        },
        py::is_method(cls));
    py::cpp_function setter(
        [member, type](py::handle self, py::handle value) {
          void* owner = instancePointer(self, *type);
          // The member's own conversion comes first, so a dict is read as a record only when that
          // conversion refuses it.
          if (member->assign(value, owner, *member)) return;
          if (member->nested != nullptr && py::isinstance<py::dict>(value)) {
            fillFromDictionary(member->address(owner, member->record), member->nested(),
                               py::reinterpret_borrow<py::dict>(value));
            return;
          }
          throw member->castError(value);
        },
        py::is_method(cls), py::arg("value"), py::pos_only());
    py::setattr(cls, table.pythonNames[index].c_str(), propertyType(getter, setter, py::none(), member->doc));
  }
}

void defineJsonMethods(py::handle cls, const std::type_info& type, std::string (*save)(const void*),
                       void (*load)(void*, const std::string&)) {
  const std::type_info* owner = &type;
  // Set as a plain attribute, replacing a to_json already on the class instead of joining it as an
  // overload.
  py::setattr(cls, "to_json",
              py::cpp_function([save, owner](py::handle self) { return save(instancePointer(self, *owner)); },
                               py::name("to_json"), py::is_method(cls)));
  py::setattr(
      cls, "from_json",
      py::cpp_function([load, owner](py::handle self,
                                     const std::string& text) { load(instancePointer(self, *owner), text); },
                       py::name("from_json"), py::is_method(cls), py::arg("text"), py::pos_only()));
}

}  // namespace ruvex::python
