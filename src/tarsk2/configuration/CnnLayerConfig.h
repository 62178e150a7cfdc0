/*
 * Holds the settings of one layer as plain data and describes them to ruvex, so that generic code
 * can walk them by name. A layer combines its shape, up to two destinations, thresholds and
 * switches with the arrays of weights, biases and initial neuron values. Nothing ties the arrays
 * to the shape: assigning to dimensions resizes no array, so code that changes one has to set the
 * other. A new field needs an entry in the matching members tuple as well, or reflection will not
 * see it.
 */
#pragma once

// One convolutional layer of a tarsk2 chip: the records of its twin tarsk2b,
// reflected under snake-case names.

#include <array>
#include <cstdint>
#include <ostream>

#include "ruvex/Meta.h"
#include "util/Vec2.h"
#include "util/tensor/Array.h"

namespace tarsk2::configuration {

struct IOShape {
  std::uint16_t feature_count = 1;
  util::Vec2<std::uint8_t> size{1, 1};
  friend bool operator==(const IOShape&, const IOShape&) = default;
};

struct CnnLayerDimensions {
  util::Vec2<std::uint8_t> padding{0, 0};
  util::Vec2<std::uint8_t> stride{1, 1};
  std::uint8_t kernel_size = 1;
  IOShape input_shape;
  IOShape output_shape;

  // The results have four, one and three extents, the ranks of weights, biases and
  // neurons_initial_value. They are 64 bits wide because the field types allow large products:
  // 65535 features in and out with a 255 by 255 kernel give about 2.8e14.
  std::array<std::uint64_t, 4> getWeightsArrayDimensions() const;
  std::array<std::uint64_t, 1> getBiasesArrayDimensions() const;
  std::array<std::uint64_t, 3> getNeuronStatesArrayDimensions() const;

  friend bool operator==(const CnnLayerDimensions&, const CnnLayerDimensions&) = default;
};

// Layer 0 is a real layer number, so the number cannot mark an unused entry; enable does that.
// Positional initialization follows this order, with enable first, and not the reflected order.
struct CnnLayerDestination {
  bool enable = false;
  std::uint8_t layer = 0;
  std::uint16_t feature_shift = 0;
  std::uint8_t pooling = 1;
  friend bool operator==(const CnnLayerDestination&, const CnnLayerDestination&) = default;
};

// The members are laid out in another order than they are reflected; JSON and
// the binary form follow the reflection.
struct CnnLayerConfig {
  // Both entries start disabled through their own member defaults.
  std::array<CnnLayerDestination, 2> destinations;
  CnnLayerDimensions dimensions;
  bool return_to_zero = false;
  bool leak_enable = false;
  // Layers that differ only in this switch compare equal, so equality cannot be used to detect
  // that it changed.
  bool monitor_enable = false;
  std::int16_t threshold_high = 0;
  std::int16_t threshold_low = 0;
  // The arrays start with 1 in each dimension, in step with the default shape of one feature, a
  // kernel of 1 and a 1 by 1 map.
  util::tensor::Array<signed char, 4> weights{1, 1, 1, 1};
  util::tensor::Array<bool, 4> weights_kill_bit{1, 1, 1, 1};
  util::tensor::Array<short, 1> biases{1};
  util::tensor::Array<bool, 1> biases_kill_bit{1};
  util::tensor::Array<short, 3> neurons_initial_value{1, 1, 1};
  util::tensor::Array<bool, 3> neurons_value_kill_bit{1, 1, 1};
};

// The monitor switch and the kill masks take no part, as in the twin family.
bool operator==(const CnnLayerConfig& a, const CnnLayerConfig& b);

// The memory a layer's weights and neuron states need, and the one layer
// check over them.
std::int64_t computeWeightMemory(const CnnLayerConfig& config);
// Three extents at their type limits, 65535 * 255 * 255 = 4261413375, already exceed a signed
// 32-bit integer.
std::int64_t computeNeuronMemory(const CnnLayerConfig& config);
// The layer number is a parameter because the record does not hold its own position.
bool validate(const CnnLayerConfig& config, std::uint64_t layer, std::ostream& out);

}  // namespace tarsk2::configuration

// The specializations stand at global scope because a member template of ruvex cannot be
// specialized from inside tarsk2::configuration. They must also be seen before anything uses the
// holder for these types.
template <>
struct ruvex::MetaHolder<tarsk2::configuration::IOShape> {
  using T = tarsk2::configuration::IOShape;
  static constexpr auto members =
      std::make_tuple(member("feature_count", &T::feature_count), member("size", &T::size));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2::configuration::CnnLayerDimensions> {
  using T = tarsk2::configuration::CnnLayerDimensions;
  static constexpr auto members = std::make_tuple(
      member("padding", &T::padding), member("stride", &T::stride), member("kernel_size", &T::kernel_size),
      member("input_shape", &T::input_shape), member("output_shape", &T::output_shape));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaFunctionHolder<tarsk2::configuration::CnnLayerDimensions> {
  using T = tarsk2::configuration::CnnLayerDimensions;
  static constexpr auto memberFuncs =
      std::make_tuple(method("get_weights_array_dimensions", &T::getWeightsArrayDimensions),
                      method("get_biases_array_dimensions", &T::getBiasesArrayDimensions),
                      method("get_neuron_states_array_dimensions", &T::getNeuronStatesArrayDimensions));
};

template <>
struct ruvex::MetaHolder<tarsk2::configuration::CnnLayerDestination> {
  using T = tarsk2::configuration::CnnLayerDestination;
  // Here layer comes before enable, the reverse of the struct, so code that walks this tuple meets
  // the fields in a different order from positional initialization.
  static constexpr auto members =
      std::make_tuple(member("layer", &T::layer), member("enable", &T::enable),
                      member("feature_shift", &T::feature_shift), member("pooling", &T::pooling));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2::configuration::CnnLayerConfig> {
  using T = tarsk2::configuration::CnnLayerConfig;
  // The six arrays go through nestedListMember, which takes the member pointer as a template
  // argument; the other fields use member.
  static constexpr auto members = std::make_tuple(
      member("destinations", &T::destinations), member("return_to_zero", &T::return_to_zero),
      member("leak_enable", &T::leak_enable), member("threshold_high", &T::threshold_high),
      member("threshold_low", &T::threshold_low), member("monitor_enable", &T::monitor_enable),
      member("dimensions", &T::dimensions), util::tensor::nestedListMember<&T::weights>("weights"),
      util::tensor::nestedListMember<&T::weights_kill_bit>("weights_kill_bit"),
      util::tensor::nestedListMember<&T::biases>("biases"),
      util::tensor::nestedListMember<&T::biases_kill_bit>("biases_kill_bit"),
      util::tensor::nestedListMember<&T::neurons_initial_value>("neurons_initial_value"),
      util::tensor::nestedListMember<&T::neurons_value_kill_bit>("neurons_value_kill_bit"));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
