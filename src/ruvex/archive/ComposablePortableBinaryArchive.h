#pragma once

// The binary encoding of every value that crosses a node boundary.
//
// Composable: constructing an archive writes or reads nothing, and no state is
// carried from one value to the next, so any number of archives can work one
// after another on the same stream (a header with one archive, the payload
// behind it with another). Little-endian on the hosts the system runs on,
// nothing aligned or padded, 64-bit counts, no preamble, no type tags.

#include <cereal/cereal.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ruvex/Meta.h"

namespace cereal {

class ComposablePortableBinaryOutputArchive
    : public OutputArchive<ComposablePortableBinaryOutputArchive, AllowEmptyClassElision> {
 public:
  explicit ComposablePortableBinaryOutputArchive(std::ostream& stream)
      : OutputArchive<ComposablePortableBinaryOutputArchive, AllowEmptyClassElision>(this), stream_(stream) {}

  // Writes a block of elements of width DataSize. Every write of the archive,
  // from a single integer to a whole vector of doubles, is one call here.
  template <std::streamsize DataSize>
  void saveBinary(const void* data, std::streamsize size) {
    std::streamsize written = 0;
    if (hostOrder_) {
      written = stream_.rdbuf()->sputn(static_cast<const char*>(data), size);
    } else {
      const auto* bytes = static_cast<const char*>(data);
      for (std::streamsize element = 0; element < size; element += DataSize) {
        for (std::streamsize j = DataSize - 1; j >= 0; --j) {
          written += stream_.rdbuf()->sputn(bytes + element + j, 1);
        }
      }
    }
    if (written != size) {
      throw Exception("Failed to write " + std::to_string(size) + " bytes to output stream! Wrote " +
                      std::to_string(written));
    }
  }

 private:
  std::ostream& stream_;
  bool hostOrder_ = true;
};

class ComposablePortableBinaryInputArchive
    : public InputArchive<ComposablePortableBinaryInputArchive, AllowEmptyClassElision> {
 public:
  explicit ComposablePortableBinaryInputArchive(std::istream& stream)
      : InputArchive<ComposablePortableBinaryInputArchive, AllowEmptyClassElision>(this), stream_(stream) {}

  template <std::streamsize DataSize>
  void loadBinary(void* data, std::streamsize size) {
    const std::streamsize read = stream_.rdbuf()->sgetn(static_cast<char*>(data), size);
    if (read != size) throw shortRead(size, read);
    if (!hostOrder_ && DataSize > 1) {
      auto* bytes = static_cast<char*>(data);
      for (std::streamsize element = 0; element < size; element += DataSize) {
        std::reverse(bytes + element, bytes + element + DataSize);
      }
    }
  }

  // A count read from the stream is never trusted: every element takes at
  // least elementSize bytes, so a count above what the bytes left can hold is
  // refused before a container is sized for it. Streams that cannot tell their
  // length (non-seekable ones) are not bounded here.
  void checkCount(std::uint64_t count, std::uint64_t elementSize = 1) {
    const std::streamsize left = remaining();
    if (left >= 0 && count > static_cast<std::uint64_t>(left) / elementSize) {
      const bool fits = count <= std::numeric_limits<std::uint64_t>::max() / elementSize;
      throw shortRead(fits ? std::to_string(count * elementSize)
                           : std::to_string(count) + " elements of " + std::to_string(elementSize),
                      left);
    }
  }

  // Reads count elements of type T into a container. When the stream lies in
  // memory and the bytes are aligned for T, fromMemory takes them straight
  // from there (no zero-filling of the container first); otherwise fromStream
  // sizes the container and reads the block. A stream too short for the count
  // fails before anything is allocated.
  template <class T, class FromMemory, class FromStream>
  void loadBlock(std::uint64_t count, FromMemory&& fromMemory, FromStream&& fromStream) {
    checkCount(count, sizeof(T));
    const auto size = static_cast<std::streamsize>(count * sizeof(T));
    if (auto* memory = dynamic_cast<std::stringbuf*>(stream_.rdbuf()); memory != nullptr && hostOrder_) {
      const auto here = memory->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
      const std::string_view bytes = memory->view();
      if (here != std::streampos(-1) && static_cast<std::size_t>(here) + size <= bytes.size()) {
        const char* first = bytes.data() + static_cast<std::size_t>(here);
        if (reinterpret_cast<std::uintptr_t>(first) % alignof(T) == 0) {
          fromMemory(reinterpret_cast<const T*>(first), static_cast<std::size_t>(count));
          memory->pubseekoff(size, std::ios_base::cur, std::ios_base::in);
          return;
        }
      }
    }
    fromStream(static_cast<std::size_t>(count));
  }

  static Exception shortRead(std::streamsize wanted, std::streamsize got) {
    return shortRead(std::to_string(wanted), got);
  }
  static Exception shortRead(const std::string& wanted, std::streamsize got) {
    return Exception("Failed to read " + wanted + " bytes from input stream! Read " + std::to_string(got));
  }

  std::istream& stream() { return stream_; }

  // Bytes left behind the read position, or -1 when the stream cannot say.
  std::streamsize remaining() {
    std::streambuf& buffer = *stream_.rdbuf();
    const auto here = buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (here == std::streampos(-1)) return -1;
    const auto end = buffer.pubseekoff(0, std::ios_base::end, std::ios_base::in);
    buffer.pubseekpos(here, std::ios_base::in);
    if (end == std::streampos(-1)) return -1;
    return static_cast<std::streamsize>(end - here);
  }

 private:
  std::istream& stream_;
  bool hostOrder_ = true;
};

// Arithmetic values are blocks of one element.
template <class T>
  requires std::is_arithmetic_v<T>
inline void CEREAL_SAVE_FUNCTION_NAME(ComposablePortableBinaryOutputArchive& ar, const T& value) {
  ar.template saveBinary<sizeof(T)>(std::addressof(value), sizeof(T));
}

template <class T>
  requires std::is_arithmetic_v<T>
inline void CEREAL_LOAD_FUNCTION_NAME(ComposablePortableBinaryInputArchive& ar, T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    // Any non-zero byte reads as true; a bool must never hold another pattern.
    unsigned char byte = 0;
    ar.template loadBinary<1>(&byte, 1);
    value = byte != 0;
  } else {
    ar.template loadBinary<sizeof(T)>(std::addressof(value), sizeof(T));
  }
}

// Names travel only in text archives.
template <class Archive, class T>
inline CEREAL_ARCHIVE_RESTRICT(ComposablePortableBinaryInputArchive, ComposablePortableBinaryOutputArchive)
    CEREAL_SERIALIZE_FUNCTION_NAME(Archive& ar, NameValuePair<T>& pair) {
  ar(pair.value);
}

template <class T>
inline void CEREAL_SAVE_FUNCTION_NAME(ComposablePortableBinaryOutputArchive& ar, const SizeTag<T>& tag) {
  ar(static_cast<std::uint64_t>(tag.size));
}

template <class T>
inline void CEREAL_LOAD_FUNCTION_NAME(ComposablePortableBinaryInputArchive& ar, SizeTag<T>& tag) {
  std::uint64_t count = 0;
  ar(count);
  ar.checkCount(count);
  tag.size = static_cast<std::remove_reference_t<T>>(count);
}

namespace detail {

template <class T>
struct MinimumEncodedSize {
  // Containers start with their count, optionals with their flag.
  static constexpr std::size_t value = std::is_arithmetic_v<T> || std::is_enum_v<T> ? sizeof(T) : 1;
};
template <class T>
constexpr std::size_t minimumEncodedSize() {
  if constexpr (ruvex::traits::HasMembers<T>) {
    return std::apply(
        [](const auto&... member) {
          return (std::size_t{0} + ... +
                  minimumEncodedSize<typename std::remove_cvref_t<decltype(member)>::value_type>());
        },
        ruvex::MetaHolder<T>::members);
  } else {
    return MinimumEncodedSize<T>::value;
  }
}
template <class C, class Traits, class A>
struct MinimumEncodedSize<std::basic_string<C, Traits, A>> : std::integral_constant<std::size_t, 8> {};
template <class T, class A>
struct MinimumEncodedSize<std::vector<T, A>> : std::integral_constant<std::size_t, 8> {};
template <class T, std::size_t N>
struct MinimumEncodedSize<std::array<T, N>> : std::integral_constant<std::size_t, N * minimumEncodedSize<T>()> {};
template <class A, class B>
struct MinimumEncodedSize<std::pair<A, B>>
    : std::integral_constant<std::size_t, minimumEncodedSize<A>() + minimumEncodedSize<B>()> {};
template <class... Ts>
struct MinimumEncodedSize<std::tuple<Ts...>>
    : std::integral_constant<std::size_t, (std::size_t{0} + ... + minimumEncodedSize<Ts>())> {};
template <class... Ts>
struct MinimumEncodedSize<std::variant<Ts...>> : std::integral_constant<std::size_t, 4> {};

}  // namespace detail

// Vectors of other elements: every element takes at least its minimum encoded
// size, so a count that the bytes left cannot hold is refused before the
// vector is sized for it.
template <class T, class A>
  requires(!std::is_arithmetic_v<T>)
inline void CEREAL_LOAD_FUNCTION_NAME(ComposablePortableBinaryInputArchive& ar, std::vector<T, A>& values) {
  std::uint64_t count = 0;
  ar(count);
  ar.checkCount(count, std::max<std::size_t>(detail::minimumEncodedSize<T>(), 1));
  values.resize(static_cast<std::size_t>(count));
  for (auto& value : values) ar(value);
}

// Vectors of arithmetic elements and strings are read as one block.
template <class T, class A>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
inline void CEREAL_LOAD_FUNCTION_NAME(ComposablePortableBinaryInputArchive& ar, std::vector<T, A>& values) {
  std::uint64_t count = 0;
  ar(count);
  ar.template loadBlock<T>(
      count, [&](const T* first, std::size_t n) { values.assign(first, first + n); },
      [&](std::size_t n) {
        values.resize(n);
        ar.template loadBinary<sizeof(T)>(values.data(), static_cast<std::streamsize>(n * sizeof(T)));
      });
}

template <class Traits, class Alloc>
inline void CEREAL_LOAD_FUNCTION_NAME(ComposablePortableBinaryInputArchive& ar,
                                      std::basic_string<char, Traits, Alloc>& text) {
  std::uint64_t count = 0;
  ar(count);
  ar.template loadBlock<char>(
      count, [&](const char* first, std::size_t n) { text.assign(first, n); },
      [&](std::size_t n) {
        text.resize(n);
        ar.template loadBinary<1>(text.data(), static_cast<std::streamsize>(n));
      });
}

// Strings and vectors or arrays of arithmetic elements move as one block.
template <class T>
inline void CEREAL_SAVE_FUNCTION_NAME(ComposablePortableBinaryOutputArchive& ar, const BinaryData<T>& block) {
  using Element = std::remove_pointer_t<T>;
  ar.template saveBinary<sizeof(Element)>(block.data, static_cast<std::streamsize>(block.size));
}

template <class T>
inline void CEREAL_LOAD_FUNCTION_NAME(ComposablePortableBinaryInputArchive& ar, BinaryData<T>& block) {
  using Element = std::remove_pointer_t<T>;
  ar.template loadBinary<sizeof(Element)>(block.data, static_cast<std::streamsize>(block.size));
}

}  // namespace cereal

CEREAL_REGISTER_ARCHIVE(cereal::ComposablePortableBinaryOutputArchive)
CEREAL_REGISTER_ARCHIVE(cereal::ComposablePortableBinaryInputArchive)
CEREAL_SETUP_ARCHIVE_TRAITS(cereal::ComposablePortableBinaryInputArchive, cereal::ComposablePortableBinaryOutputArchive)
