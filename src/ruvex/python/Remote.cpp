/*
 * Keeps the binding rules by type name and gives proxy classes their Python attributes. Binding an
 * element looks up its rule, which creates the proxy class on first need and has defineRemoteClass
 * fill it in. A later property access finds the proxy's base through the RemoteTable, then reads
 * or writes through the member handle of that name.
 */
#include "ruvex/python/Remote.h"

namespace ruvex::python::Remote {

std::unordered_map<std::string, Rule>& rules() {
  // Built on first use, so a rule can be added whichever unit runs first.
  static std::unordered_map<std::string, Rule> table;
  return table;
}

void executeBindingRule(py::module_ module, const NodeLink& link, const ElementDescription& description) {
  if (description.name.empty()) throw std::runtime_error("Trying to bind element with empty name!");
  auto rule = rules().find(description.typeName);
  if (rule == rules().end()) {
    throw std::runtime_error("No remote binding rule has been provided for element type: " +
                             description.typeName);
  }
  rule->second(std::move(module), link, description);
}

}  // namespace ruvex::python::Remote

namespace ruvex::python::Remote::detail {

// Supplies the instantiations that Remote.h declares extern; without them the units using these
// kinds would not link.
#define RUVEX_INSTANTIATE_REMOTE_KIND(...) template struct RemoteKind<__VA_ARGS__>;
RUVEX_VALUE_KINDS(RUVEX_INSTANTIATE_REMOTE_KIND)
#undef RUVEX_INSTANTIATE_REMOTE_KIND

void defineRemoteClass(py::handle cls, const RemoteTable& table) {
  py::handle propertyType(reinterpret_cast<PyObject*>(&PyProperty_Type));
  // The functions below outlive this call and hold bare pointers into the table, so it must have
  // static lifetime, as remoteTable<T> does.
  const RemoteTable* owner = &table;
  for (const auto& entry : table.members) {
    const RemoteProperty* member = &entry;
    py::cpp_function getter(
        [member, owner](py::handle self) {
          const ProxyBase& proxy = owner->proxyOf(self);
          return member->get(proxy, proxy.object.members.at(member->name));
        },
        py::is_method(cls));
    py::cpp_function setter(
        [member, owner](py::handle self, py::handle value) {
          const ProxyBase& proxy = owner->proxyOf(self);
          member->set(proxy, proxy.object.members.at(member->name), value);
        },
        py::is_method(cls), py::arg("value"), py::pos_only());
    // Python sees the snake-case name, while the getter and setter look up the handle by the
    // declared one.
    py::setattr(cls, snakeCase(entry.name).c_str(), propertyType(getter, setter, py::none(), entry.doc));
  }
  addMethod(cls, "get_store_reference",
            py::cpp_function([owner](py::handle self) { return owner->proxyOf(self).object.getReference(); },
                             py::name("get_store_reference"), py::is_method(cls)));
  py::setattr(cls, "__ruvex_proxy_object__", py::bool_(true));
}

}  // namespace ruvex::python::Remote::detail
