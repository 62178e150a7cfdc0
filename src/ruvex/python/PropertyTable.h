#pragma once

// The members of a bound class as a table of plain function pointers, read by
// code that is compiled once for every class: the property getters and setters
// of local classes and the dictionary reading. What depends on a member's
// owner is only where the member lies and how it is stored (a few lines per
// member); the conversion between C++ and Python is shared by every member of
// the same value type, whatever its owner. This keeps the code generated per
// bound type small, which is what decides the build time of the module.

#include <pybind11/pybind11.h>

#include <memory>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

namespace cereal {
class JSONOutputArchive;
class JSONInputArchive;
}  // namespace cereal

namespace ruvex::python {

namespace py = pybind11;

struct ClassTable;

struct PropertyEntry {
  const char* name;  // the reflection name
  const char* doc;
  bool readWrite;
  const void* record;  // the member's reflection record

  // Where the member lies in its owner.
  void* (*address)(void* owner, const void* record);
  // Stores a value of the member's type, moved from `value`: through the
  // setter method when the record names one, else into the member.
  void (*store)(void* owner, const void* record, void* value);

  // The member as Python: a view into the owner for bound classes and
  // enumerations, a new Python value otherwise (through the free getter when
  // the record has converters). `self` is the owner's Python object, an
  // instance of `ownerType`, through which views find the member again.
  py::object (*get)(void* owner, py::handle self, const std::type_info& ownerType,
                    const PropertyEntry& entry);
  // The property setter's conversion: to the free setter's value type when the
  // record has converters, else to the member's type. False when it fails.
  bool (*assign)(py::handle value, void* owner, const PropertyEntry& entry);
  // The dictionary reading's conversion, always to the member's own type.
  bool (*assignOwn)(py::handle value, void* owner, const PropertyEntry& entry);
  // Stores a value of the free setter's type (members with converters only).
  void (*storeConverted)(void* owner, const void* record, void* value);

  // Binds the Python class of the member's type before the member is handed
  // out as a view (bound classes and enumerations only).
  void (*bindType)(py::module_& root);
  // The class table of the member's type when it is a reflected class.
  const ClassTable& (*nested)();
  py::type_error (*castError)(py::handle value);
  std::string (*typeName)();
  std::shared_ptr<void> (*snapshot)(const void* address);

  // The member's name-value pair in the JSON state.
  void (*saveJson)(cereal::JSONOutputArchive& archive, const char* name, const void* address);
  void (*loadJson)(cereal::JSONInputArchive& archive, const char* name, void* address);
};

struct ClassTable {
  const std::type_info* type = nullptr;
  std::span<const PropertyEntry> members;
  std::vector<std::string> pythonNames;  // the snake-case names of the members
};

ClassTable makeClassTable(const std::type_info& type, std::span<const PropertyEntry> members);

// The C++ object of `self`, which must be an instance of `type` or of a class
// derived from it; TypeError otherwise. A view by position looks its element
// up first: IndexError (KeyError) when it is gone.
void* instancePointer(py::handle self, const std::type_info& type);

// Adds a function to a class as pybind11's own `def` does, next to the
// overloads of the same name that the class already has.
void addMethod(py::handle cls, const char* name, const py::cpp_function& function);

// Defines a Python property for each read-write member of the table on `cls`.
void defineProperties(py::handle cls, const ClassTable& table);

// Fills an object from a dict keyed by its members' snake-case names; all or
// nothing at each level of nesting, with a failure line per level left.
void fillFromDictionary(void* object, const ClassTable& table, const py::dict& dictionary);

// The JSON state of a record whose form is its members in reflection order,
// written and read member by member through the table: the text is the one
// cereal writes for the record itself. Reading changes the object given, so
// callers read into a copy to keep the all-or-nothing rule.
std::string recordToJson(const void* object, std::span<const PropertyEntry> members);
void recordFromJson(void* object, const std::string& text, std::span<const PropertyEntry> members);
void saveRecordJson(cereal::JSONOutputArchive& archive, const char* name, const void* object,
                    std::span<const PropertyEntry> members);
void loadRecordJson(cereal::JSONInputArchive& archive, const char* name, void* object,
                    std::span<const PropertyEntry> members);

// "to_json" and "from_json" of a class, the JSON state read and written by the
// given functions.
void defineJsonMethods(py::handle cls, const std::type_info& type, std::string (*save)(const void*),
                       void (*load)(void*, const std::string&));

}  // namespace ruvex::python
