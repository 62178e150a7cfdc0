#pragma once

// What a family's model header is made of besides its traits: the event and
// configuration types taken from its device, the names its model's methods
// are reflected under, and the declaration of the model class itself.

#include <ostream>
#include <tuple>
#include <vector>

#include "chipkit/ChipModel.h"
#include "ruvex/Meta.h"

namespace chipkit {

// The event types of a family's device and its configuration record, as a
// model family names them.
template <class Device, class Config>
struct ModelTypes {
  using InputEvent = typename Device::InputEvent;
  using OutputEvent = typename Device::OutputEvent;
  using Configuration = Config;
};

// The reflection names of a model's methods: the families spell them in
// different cases, which their peers rely on.
struct ModelMethodNames {
  const char* read;
  const char* write;
  const char* applyConfiguration;
  const char* getSourceNode;
  const char* getSinkNode;
};

inline constexpr ModelMethodNames SnakeCaseModelMethods{"read", "write", "apply_configuration",
                                                        "get_source_node", "get_sink_node"};
inline constexpr ModelMethodNames CamelCaseModelMethods{"read", "write", "applyConfiguration",
                                                        "getSourceNode", "getSinkNode"};

// The reflected methods of a model, in the order every family serves them.
template <class Model, const ModelMethodNames& names>
struct ModelMethods {
  static constexpr auto memberFuncs = std::make_tuple(
      ruvex::method(names.read, &Model::read),
      ruvex::method(names.write, &Model::write, ruvex::parameters("events")),
      ruvex::method(names.applyConfiguration, &Model::applyConfiguration, ruvex::parameters("config")),
      ruvex::method(names.getSourceNode, &Model::getSourceNode),
      ruvex::method(names.getSinkNode, &Model::getSinkNode));
};

}  // namespace chipkit

// Declares a family's model at global scope, from what makes it different:
// its namespace `ns`, its model's name `Model`, its `Device` (a
// chipkit::DeviceAPIInterface) and its `Configuration` record, and the names
// its methods are reflected under.
//   - `ns::Model##Family`, the traits (a chipkit::ModelFamily) whose validate
//     and translate the family defines in its Model.cpp, and whose log
//     category is "ns::Model";
//   - `ns::Model`, a chipkit::ChipModel over them under the family's own name
//     (registered names and the Python API are the family's), instantiated once
//     in that Model.cpp and declared extern here;
//   - its reflected methods.
#define CHIPKIT_DECLARE_MODEL(ns, Model, Device, Configuration, names)       \
  namespace ns {                                                             \
  struct Model##Family : chipkit::ModelTypes<Device, Configuration> {        \
    static constexpr const char* loggerName = #ns "::" #Model;               \
    static bool validate(const Configuration& config, std::ostream& report); \
    static std::vector<InputEvent> translate(const Configuration& config);   \
  };                                                                         \
  }                                                                          \
  extern template class chipkit::ChipModel<ns::Model##Family>;               \
  namespace ns {                                                             \
  class Model : public chipkit::ChipModel<Model##Family> {                   \
   public:                                                                   \
    using ChipModel::ChipModel;                                              \
  };                                                                         \
  }                                                                          \
  template <>                                                                \
  struct ruvex::MetaFunctionHolder<ns::Model> : chipkit::ModelMethods<ns::Model, names> {}
