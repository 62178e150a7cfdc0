#pragma once

// The registers of the tarsk chip design, as data: for each register its reset
// value and its bit fields in rising bit order. Registers are 8 bits wide in a
// 16-bit value; the valid bits of a register are the union of its fields.
//
// A Register holds one value. Field k of a register is the k-th field of its
// row: writing it replaces exactly its bits with the low bits of the source
// (the source is cut to the field's width) and leaves the others alone.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarsk::registers {

struct BitField {
  unsigned low;
  unsigned width;
  constexpr std::uint16_t mask() const { return static_cast<std::uint16_t>(((1u << width) - 1u) << low); }
};

template <std::size_t N>
struct RegisterLayout {
  std::uint16_t reset;
  std::array<BitField, N> fields;

  constexpr std::uint16_t validBits() const {
    std::uint16_t bits = 0;
    for (const BitField& f : fields) bits |= f.mask();
    return bits;
  }
};

template <const auto& Layout>
class Register {
 public:
  static constexpr const auto& layout = Layout;

  // The reset value.
  constexpr Register() : value_(Layout.reset) {}
  // Only the valid bits of the value are kept.
  constexpr explicit Register(std::uint16_t value) : value_(value & Layout.validBits()) {}

  constexpr std::uint16_t value() const { return value_; }

  constexpr std::uint16_t get(std::size_t field) const {
    const BitField& f = Layout.fields.at(field);
    return static_cast<std::uint16_t>((value_ & f.mask()) >> f.low);
  }

  constexpr Register& set(std::size_t field, std::uint64_t source) {
    const BitField& f = Layout.fields.at(field);
    const auto placed = static_cast<std::uint16_t>((source << f.low) & f.mask());
    value_ = static_cast<std::uint16_t>((value_ & ~f.mask()) | placed);
    return *this;
  }

 private:
  std::uint16_t value_;
};

template <std::size_t N>
constexpr RegisterLayout<N> layout(std::uint16_t reset, const BitField (&fields)[N]) {
  RegisterLayout<N> result{reset, {}};
  for (std::size_t k = 0; k < N; ++k) result.fields[k] = fields[k];
  return result;
}

#define TALVO_TARSK_REGISTER(number, reset, ...)                                           \
  inline constexpr auto layout##number = ::tarsk::registers::layout(reset, {__VA_ARGS__}); \
  using Register##number = ::tarsk::registers::Register<layout##number>;

// The layer core of each CNN layer (layer numbers 0 to 8).
namespace layercore {
TALVO_TARSK_REGISTER(00, 0x00, BitField{0, 3}, BitField{3, 3}, BitField{6, 2})
TALVO_TARSK_REGISTER(01, 0x00, BitField{0, 2}, BitField{2, 4})
TALVO_TARSK_REGISTER(02, 0x00, BitField{0, 8})
TALVO_TARSK_REGISTER(03, 0x00, BitField{0, 2}, BitField{2, 6})
TALVO_TARSK_REGISTER(04, 0x00, BitField{0, 6}, BitField{6, 2})
TALVO_TARSK_REGISTER(05, 0x00, BitField{0, 8})
TALVO_TARSK_REGISTER(06, 0x20, BitField{0, 1}, BitField{1, 7})
TALVO_TARSK_REGISTER(07, 0x50, BitField{0, 6}, BitField{6, 2})
TALVO_TARSK_REGISTER(08, 0x40, BitField{0, 3}, BitField{3, 2}, BitField{5, 1}, BitField{6, 2})
TALVO_TARSK_REGISTER(09, 0x00, BitField{0, 4}, BitField{4, 1})
TALVO_TARSK_REGISTER(16, 0x00, BitField{0, 6}, BitField{6, 1}, BitField{7, 1})
TALVO_TARSK_REGISTER(17, 0x00, BitField{0, 6}, BitField{6, 1})
TALVO_TARSK_REGISTER(18, 0x00, BitField{0, 8})
TALVO_TARSK_REGISTER(19, 0x40, BitField{0, 2}, BitField{2, 6})
TALVO_TARSK_REGISTER(20, 0x41, BitField{0, 2}, BitField{2, 6})
TALVO_TARSK_REGISTER(21, 0x04, BitField{0, 1}, BitField{1, 1}, BitField{2, 2}, BitField{4, 4})
TALVO_TARSK_REGISTER(32, 0x00, BitField{0, 2}, BitField{2, 2}, BitField{4, 4})
TALVO_TARSK_REGISTER(33, 0x00, BitField{0, 8})
TALVO_TARSK_REGISTER(34, 0x00, BitField{0, 2}, BitField{2, 6})
TALVO_TARSK_REGISTER(35, 0x00, BitField{0, 4}, BitField{4, 1}, BitField{5, 1}, BitField{6, 1})
TALVO_TARSK_REGISTER(36, 0x00, BitField{0, 4}, BitField{4, 4})
TALVO_TARSK_REGISTER(37, 0x00, BitField{0, 6}, BitField{6, 2})
TALVO_TARSK_REGISTER(38, 0x00, BitField{0, 8})
TALVO_TARSK_REGISTER(39, 0x00, BitField{0, 8})
TALVO_TARSK_REGISTER(40, 0x00, BitField{0, 8})
TALVO_TARSK_REGISTER(41, 0x00, BitField{0, 8})
TALVO_TARSK_REGISTER(42, 0x00, BitField{0, 8})
TALVO_TARSK_REGISTER(43, 0x40, BitField{0, 1}, BitField{1, 1}, BitField{2, 6})
TALVO_TARSK_REGISTER(44, 0x41, BitField{0, 2}, BitField{2, 6})
TALVO_TARSK_REGISTER(45, 0x40, BitField{0, 3}, BitField{3, 2}, BitField{5, 1}, BitField{6, 2})
TALVO_TARSK_REGISTER(46, 0x00, BitField{0, 1}, BitField{1, 4})
}  // namespace layercore

// The readout core (layer number 12). Registers 00-11 hold the sixteen
// readout neurons' delays as one 96-bit stream, 6 bits per neuron; every three
// registers hold four neurons, so the layout repeats.
namespace readoutcore {
#define TALVO_TARSK_READOUT_TIMING(first, second, third)                                             \
  TALVO_TARSK_REGISTER(first, 0x3C, BitField{0, 3}, BitField{3, 3}, BitField{6, 2})                  \
  TALVO_TARSK_REGISTER(second, 0xCF, BitField{0, 1}, BitField{1, 3}, BitField{4, 3}, BitField{7, 1}) \
  TALVO_TARSK_REGISTER(third, 0xF3, BitField{0, 2}, BitField{2, 3}, BitField{5, 3})
TALVO_TARSK_READOUT_TIMING(00, 01, 02)
TALVO_TARSK_READOUT_TIMING(03, 04, 05)
TALVO_TARSK_READOUT_TIMING(06, 07, 08)
TALVO_TARSK_READOUT_TIMING(09, 10, 11)
#undef TALVO_TARSK_READOUT_TIMING
TALVO_TARSK_REGISTER(12, 0x00, BitField{0, 8})
TALVO_TARSK_REGISTER(13, 0x00, BitField{0, 8})
TALVO_TARSK_REGISTER(14, 0x02, BitField{0, 1}, BitField{1, 1}, BitField{2, 2})
TALVO_TARSK_REGISTER(15, 0x00, BitField{0, 4})
}  // namespace readoutcore

// The input interface (layer number 13). Bit 2 of register 00 is not used.
namespace inputinterface {
TALVO_TARSK_REGISTER(00, 0x03, BitField{0, 1}, BitField{1, 1}, BitField{3, 5})
TALVO_TARSK_REGISTER(01, 0x00, BitField{0, 5}, BitField{5, 3})
TALVO_TARSK_REGISTER(02, 0x00, BitField{0, 2}, BitField{2, 5})
}  // namespace inputinterface

// The DVS core (layer number 14).
namespace dvscore {
TALVO_TARSK_REGISTER(00, 0x00, BitField{0, 1}, BitField{1, 1}, BitField{2, 1}, BitField{3, 1}, BitField{4, 1},
                     BitField{5, 1}, BitField{6, 1}, BitField{7, 1})
TALVO_TARSK_REGISTER(01, 0x00, BitField{0, 1}, BitField{1, 7})
TALVO_TARSK_REGISTER(02, 0x00, BitField{0, 1}, BitField{1, 7})
TALVO_TARSK_REGISTER(03, 0x00, BitField{0, 1}, BitField{1, 7})
TALVO_TARSK_REGISTER(04, 0x00, BitField{0, 1}, BitField{1, 7})
TALVO_TARSK_REGISTER(05, 0x00, BitField{0, 4}, BitField{4, 4})
TALVO_TARSK_REGISTER(06, 0x00, BitField{0, 4}, BitField{4, 4})
TALVO_TARSK_REGISTER(07, 0x40, BitField{0, 8})
TALVO_TARSK_REGISTER(08, 0x00, BitField{0, 4}, BitField{4, 4})
TALVO_TARSK_REGISTER(09, 0x10, BitField{0, 4}, BitField{4, 1}, BitField{5, 1}, BitField{6, 1})
TALVO_TARSK_REGISTER(10, 0x00, BitField{0, 4})
TALVO_TARSK_REGISTER(11, 0x00, BitField{0, 4}, BitField{4, 4})
}  // namespace dvscore

#undef TALVO_TARSK_REGISTER

}  // namespace tarsk::registers
