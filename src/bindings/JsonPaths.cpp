// Optimised copies of what runs per element when Python saves a chip
// configuration to JSON: every family's configuration, and the records it
// holds, written by cereal down to every name and number. `to_json` reaches
// cereal through one archive call per member of a record; the binding units
// that bind the records instantiate those calls and everything beneath them
// as inline templates, and compiled without optimisation there (the dev tree)
// a configuration of tens of megabytes ran through unoptimised calls. This
// unit is compiled optimised and linked before them, and its addresses make
// it emit a copy of each member's archive call, so the linker keeps these.
// Loading needs none: it runs through the checked loads, compiled in the
// binding layer.
//
// It needs only cereal and the records' own forms: no Python, so it stays
// quick to compile.

#include <array>
#include <cereal/archives/json.hpp>
#include <tuple>
#include <type_traits>
#include <vector>

#include "dvs128/configuration/Dvs128Configuration.h"
#include "helvo1/Helvo1Configuration.h"
#include "helvo2/Helvo2Configuration.h"
#include "ruvex/Serialization.h"
#include "ruvex/archive/Reflected.h"
#include "ruvex/json/JsonState.h"
#include "tarsk2/configuration/TarskConfiguration.h"
#include "tarsk2b/configuration/TarskConfiguration.h"
#include "zephin/configuration/ZephinConfiguration.h"

namespace {

namespace traits = ruvex::traits;
using Archive = cereal::OutputArchive<cereal::JSONOutputArchive>;

// Stores the address where it is never read, which makes the compiler emit
// the function here.
template <class Function>
void keep(Function function) {
  static volatile Function kept;
  kept = function;
}

template <class T>
struct ElementOf {
  using type = void;
};
template <class Element, std::size_t N>
struct ElementOf<std::array<Element, N>> {
  using type = Element;
};
template <class Element, class Allocator>
struct ElementOf<std::vector<Element, Allocator>> {
  using type = Element;
};

template <class T>
constexpr bool isRecord = std::is_class_v<T>&& traits::HasMembers<T>;

template <class T>
void keepMembers();

// What saves a member of this type: the record's members one by one for a
// record of the member-wise form, cereal's archive call for any other. The
// records an array or a vector holds are kept too, for their own `to_json`.
template <class Value>
void keepValue() {
  if constexpr (traits::MemberwiseForm<Value>) {
    keepMembers<Value>();
  } else {
    keep(&Archive::template operator()<cereal::NameValuePair<const Value&>>);
    using Element = typename ElementOf<Value>::type;
    using Inner = typename ElementOf<Element>::type;
    if constexpr (isRecord<Element>) {
      keepMembers<Element>();
    } else if constexpr (isRecord<Inner>) {
      keepMembers<Inner>();
    }
  }
}

template <class T>
void keepMembers() {
  std::apply(
      [](const auto&... member) { (keepValue<typename std::decay_t<decltype(member)>::value_type>(), ...); },
      ruvex::MetaHolder<T>::members);
}

// A configuration of its own form is saved whole by cereal.
template <class T>
void keepConfiguration() {
  if constexpr (traits::MemberwiseForm<T>) {
    keepMembers<T>();
  } else {
    keep(&ruvex::saveStateToJSON<T>);
  }
}

[[gnu::used]] void keepJsonPaths() {
  keepConfiguration<helvo1::Helvo1Configuration>();
  keepConfiguration<helvo2::Helvo2Configuration>();
  keepConfiguration<tarsk2b::configuration::TarskConfiguration>();
  keepConfiguration<tarsk2::configuration::TarskConfiguration>();
  keepConfiguration<zephin::configuration::ZephinConfiguration>();
  keepConfiguration<dvs128::configuration::Dvs128Configuration>();
}

}  // namespace
