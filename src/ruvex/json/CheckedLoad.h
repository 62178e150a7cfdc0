#pragma once

// Reading members from JSON with their values checked instead of truncated:
// a number that does not fit its member is refused with an error that names
// the path of the member's key from the top of the loaded record
// ("cnn_layers[2].dimensions.stride.x") and its valid values, where cereal's
// own reading would keep its low bits. An enumeration takes any number of its
// underlying type, named or not, as its Python class does: stored state keeps
// the number it was saved with, and the step that sends a value to a chip
// refuses a number that has no meaning there. A value of the wrong kind (a
// string, a bool, a fraction where an integer belongs) keeps the JSON
// reader's own assertion text, read at the member's own width: "...kUintFlag"
// for an unsigned member of up to 32 bits, "...kIntFlag" for a signed one,
// "...kUint64Flag" and "...kInt64Flag" for the 64-bit ones.

#include <array>
#include <cereal/archives/json.hpp>
#include <cereal/cereal.hpp>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace ruvex::json {

// A number refused by its member. The path grows as the error leaves each
// enclosing member and element, so that it reads from the top of the record.
class OutOfRangeValue : public cereal::Exception {
 public:
  OutOfRangeValue(std::string value, std::string validValues)
      : cereal::Exception(""), value_(std::move(value)), validValues_(std::move(validValues)) {
    compose();
  }

  // The member `key` of the enclosing record holds what was refused.
  void within(const std::string& key) {
    path_ = path_.empty() || path_.front() == '[' ? key + path_ : key + "." + path_;
    compose();
  }

  // Element `index` of the enclosing array holds what was refused.
  void atPosition(std::size_t index) {
    path_ = "[" + std::to_string(index) + "]" + (path_.empty() || path_.front() == '[' ? "" : ".") + path_;
    compose();
  }

 private:
  // The text is the base's own, so that a copy of the base says it too.
  void compose() {
    static_cast<std::runtime_error&>(*this) =
        std::runtime_error("JSON value " + value_ + " of \"" + path_ + "\" is outside " + validValues_);
  }

  std::string value_;
  std::string validValues_;
  std::string path_;
};

template <class Archive>
inline constexpr bool isJsonInput = std::is_base_of_v<cereal::JSONInputArchive, Archive>;

template <class T>
inline constexpr bool isCheckedInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

template <class T>
struct Checked : std::bool_constant<isCheckedInteger<T> || std::is_enum_v<T>> {};
template <class T, class A>
struct Checked<std::vector<T, A>> : Checked<T> {};
template <class T, std::size_t N>
struct Checked<std::array<T, N>> : Checked<T> {};
template <class T>
struct Checked<std::optional<T>> : Checked<T> {};

// Whether a member's JSON reading goes through the checks here.
template <class T>
inline constexpr bool isChecked = Checked<T>::value;

namespace detail {

// The width at which the JSON reader reads an integer of type T.
template <class T>
using JsonInteger = std::conditional_t<(sizeof(T) <= sizeof(std::int32_t)),
                                       std::conditional_t<std::is_signed_v<T>, std::int32_t, std::uint32_t>,
                                       std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>>;

template <class T>
std::string rangeText() {
  using Limits = std::numeric_limits<T>;
  return "[" + std::to_string(+Limits::min()) + "," + std::to_string(+Limits::max()) + "]";
}

// Wide has T's signedness and at least its width.
template <class T, class Wide>
bool fits(Wide wide) {
  using Limits = std::numeric_limits<T>;
  if constexpr (std::is_signed_v<T>) {
    return wide >= Limits::min() && wide <= Limits::max();
  } else {
    return wide <= Limits::max();
  }
}

template <class T>
OutOfRangeValue outOfRange(const std::string& value) {
  return OutOfRangeValue(value, rangeText<T>());
}

// Runs load; a value it refuses is placed at `key` when named, else at
// element `index` of the node being read when there is one.
template <class Load>
void placed(const char* key, bool named, std::optional<std::size_t> index, Load&& load) {
  try {
    load();
  } catch (OutOfRangeValue& error) {
    if (named) {
      error.within(key);
    } else if (index) {
      error.atPosition(*index);
    }
    throw;
  }
}

// Reads the current value (the member `key` when named) as V, or leaves it
// where it is when the JSON reader refuses it.
template <class V>
bool tryRead(cereal::JSONInputArchive& archive, const char* key, bool named, V& value) {
  try {
    if (named) archive.setNextName(key);
    archive.loadValue(value);
    return true;
  } catch (const cereal::RapidJSONException&) {
    return false;
  }
}

// A number the member's own read refused: the text of the value when it is a
// number outside T's range, nothing when it is not a number of that kind.
template <class T>
std::optional<std::string> outOfRangeNumber(cereal::JSONInputArchive& archive, const char* key, bool named) {
  if (std::int64_t wide = 0; tryRead(archive, key, named, wide)) return std::to_string(wide);
  if (std::uint64_t wide = 0; tryRead(archive, key, named, wide)) return std::to_string(wide);
  // A fraction within T's range is of the wrong kind; beyond it, a number
  // that fits no member of T's type.
  if (double number = 0;
      tryRead(archive, key, named, number) && (number < static_cast<double>(std::numeric_limits<T>::min()) ||
                                               number > static_cast<double>(std::numeric_limits<T>::max()))) {
    std::ostringstream text;
    text << number;
    return text.str();
  }
  return std::nullopt;
}

// The reader's own text for a node with nothing in it, which it gives for an
// empty root; asked for the first of N elements it would say it ran out of
// objects, the text of a node read past its end.
inline cereal::Exception emptyNodeError() {
  return cereal::Exception("JSONInputArchive internal error: null or empty iterator to object or array!");
}

// Whether the node just started holds no value. The reader tells an array's
// size; an object with members names its first one.
inline bool startedNodeIsEmpty(cereal::JSONInputArchive& archive) {
  try {
    cereal::size_type count = 0;
    archive.loadSize(count);
    return count == 0;
  } catch (const cereal::RapidJSONException&) {
    return archive.getNodeName() == nullptr;
  }
}

// Reads a fixed array of N elements from the first N values of its node,
// which must hold at least one; `element` reads the next one.
template <std::size_t N, class ReadElement>
void loadFixedArrayNode(cereal::JSONInputArchive& archive, const char* key, bool named,
                        ReadElement&& element) {
  if (named) archive.setNextName(key);
  archive.startNode();
  if (N > 0 && startedNodeIsEmpty(archive)) throw emptyNodeError();
  for (std::size_t index = 0; index < N; ++index) element(index);
  archive.finishNode();
}

template <class V>
inline constexpr bool isFixedArray = false;
template <class T, std::size_t N>
inline constexpr bool isFixedArray<std::array<T, N>> = true;

}  // namespace detail

// Reads one integer: the member `key` when named, else the next value of the
// node being read (an element of a container member). A refused value's path
// is left for the caller to place.
template <class T>
void loadCheckedInteger(cereal::JSONInputArchive& archive, const char* key, T& value, bool named) {
  using Wide = detail::JsonInteger<T>;
  Wide wide{};
  try {
    if (named) archive.setNextName(key);
    archive.loadValue(wide);
  } catch (const cereal::RapidJSONException&) {
    if (auto number = detail::outOfRangeNumber<T>(archive, key, named)) throw detail::outOfRange<T>(*number);
    throw;
  }
  if (!detail::fits<T>(wide)) throw detail::outOfRange<T>(std::to_string(wide));
  value = static_cast<T>(wide);
}

// Reads one value as loadCheckedInteger does; a refused value's path is
// placed at `key` when named, else at element `index` when given.
template <class V>
void loadChecked(cereal::JSONInputArchive& archive, const char* key, V& value, bool named,
                 std::optional<std::size_t> index = std::nullopt) {
  if constexpr (std::is_enum_v<V>) {
    std::underlying_type_t<V> number{};
    detail::placed(key, named, index, [&] { loadCheckedInteger(archive, key, number, named); });
    value = static_cast<V>(number);
  } else if constexpr (isCheckedInteger<V>) {
    detail::placed(key, named, index, [&] { loadCheckedInteger(archive, key, value, named); });
  } else if constexpr (requires { value.has_value(); }) {
    // cereal's form: {"nullopt": true} or {"nullopt": false, "data": value}.
    if (named) archive.setNextName(key);
    archive.startNode();
    bool empty = true;
    archive(cereal::make_nvp("nullopt", empty));
    V loaded;
    if (!empty) {
      loaded.emplace();
      archive.setNextName("data");
      // The value stands for the optional itself: its path is the optional's.
      detail::placed(key, named, index, [&] { loadChecked(archive, key, *loaded, false); });
    }
    archive.finishNode();
    value = std::move(loaded);
  } else if constexpr (detail::isFixedArray<V>) {
    V loaded{};
    detail::placed(key, named, index, [&] {
      detail::loadFixedArrayNode<std::tuple_size_v<V>>(archive, key, named, [&](std::size_t position) {
        loadChecked(archive, key, loaded[position], false, position);
      });
    });
    value = std::move(loaded);
  } else {
    // A vector takes the length of its JSON array.
    if (named) archive.setNextName(key);
    archive.startNode();
    V loaded{};
    cereal::size_type count = 0;
    archive.loadSize(count);
    loaded.resize(static_cast<std::size_t>(count));
    detail::placed(key, named, index, [&] {
      std::size_t position = 0;
      for (auto& element : loaded) loadChecked(archive, key, element, false, position++);
    });
    archive.finishNode();
    value = std::move(loaded);
  }
}

namespace detail {

template <class T>
struct RecordSequence : std::false_type {};
template <class T, class A>
struct RecordSequence<std::vector<T, A>> : std::is_class<T> {};
template <class T, std::size_t N>
struct RecordSequence<std::array<T, N>> : std::is_class<T> {};

// Reads a vector or array of records as cereal does (a vector takes the
// length of its JSON array), so that a value refused inside an element is
// placed at the element's position.
template <class V>
void loadRecordSequence(cereal::JSONInputArchive& archive, const char* key, V& value) {
  archive.setNextName(key);
  archive.startNode();
  if constexpr (requires { value.resize(0); }) {
    cereal::size_type count = 0;
    archive.loadSize(count);
    value.resize(static_cast<std::size_t>(count));
  } else {
    if (std::tuple_size_v < V >> 0 && startedNodeIsEmpty(archive)) throw emptyNodeError();
  }
  std::size_t position = 0;
  for (auto& element : value) placed(key, false, position++, [&] { archive(element); });
  archive.finishNode();
}

}  // namespace detail

// Reads one member by key: integers, enumerations and containers of them with
// a range check in JSON, everything else as cereal reads it; a value refused
// inside a nested record is placed at this member.
template <class Archive, class V>
void loadMember(Archive& archive, const char* key, V& value) {
  if constexpr (isJsonInput<Archive> && isChecked<V>) {
    loadChecked(archive, key, value, true);
  } else if constexpr (isJsonInput<Archive>) {
    detail::placed(key, true, std::nullopt, [&] {
      if constexpr (detail::RecordSequence<V>::value) {
        detail::loadRecordSequence(archive, key, value);
      } else if constexpr (detail::isFixedArray<V>) {
        // Read as cereal reads one, but an empty node is refused as the
        // reader refuses an empty root.
        detail::loadFixedArrayNode<std::tuple_size_v<V>>(
            archive, key, true, [&](std::size_t position) { archive(value[position]); });
      } else {
        archive(cereal::make_nvp(key, value));
      }
    });
  } else {
    archive(cereal::make_nvp(key, value));
  }
}

}  // namespace ruvex::json
