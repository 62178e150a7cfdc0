#pragma once

// Whether a value fits an unsigned field of a chip's word, and the one text
// with which every encoder and driver refuses one that does not:
//   "<record> <field> <value> does not fit in the <width> bits of <word>",
// where <word> says which word the field belongs to ("its input word",
// "register 5", "command", ...). A value wider than its field would spill
// into the neighbouring bits on the chip, or wrap when masked, so it is
// refused instead. Fields are unsigned: a negative value never fits and is
// shown as the negative number it is.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace util {

// The lowest `width` bits set (all 64 for a width of 64 or more).
constexpr std::uint64_t lowBits(unsigned width) {
  return width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
}

// Whether an integral value fits an unsigned field of `width` bits.
template <class T>
constexpr bool fits(T value, unsigned width) {
  static_assert(std::is_integral_v<T>, "a field holds an integer");
  if constexpr (std::is_signed_v<T>) {
    if (value < 0) return false;
  }
  return (static_cast<std::uint64_t>(value) & ~lowBits(width)) == 0;
}

namespace detail {

[[noreturn]] inline void refuseFieldText(std::string_view record, std::string_view field,
                                         const std::string& value, unsigned width, std::string_view word) {
  std::string message;
  message.append(record).append(" ").append(field).append(" ").append(value);
  message.append(" does not fit in the ").append(std::to_string(width)).append(" bits of ").append(word);
  throw std::invalid_argument(message);
}

}  // namespace detail

// Raises std::invalid_argument with the one text for a value that does not
// fit its field.
template <class T>
[[noreturn]] void refuseField(T value, unsigned width, std::string_view record, std::string_view field,
                              std::string_view word) {
  static_assert(std::is_integral_v<T>, "a field holds an integer");
  if constexpr (std::is_signed_v<T>) {
    detail::refuseFieldText(record, field, std::to_string(static_cast<long long>(value)), width, word);
  } else {
    detail::refuseFieldText(record, field, std::to_string(static_cast<unsigned long long>(value)), width,
                            word);
  }
}

// `value` as the content of a `width`-bit field, not yet shifted into place;
// refused unless it fits.
template <class T>
std::uint64_t checkedField(T value, unsigned width, std::string_view record, std::string_view field,
                           std::string_view word) {
  if (!fits(value, width)) refuseField(value, width, record, field, word);
  return static_cast<std::uint64_t>(value);
}

}  // namespace util
