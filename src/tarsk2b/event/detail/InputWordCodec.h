/*
 * Turns lists of host events into input-interface words and back. encode splits the list into runs
 * and visits every event with one Encoder, whose first, last and next tell it which opening,
 * framing and closing words to write. decode walks the words with a single position that it lends
 * to the group parsers; each consumes its group and appends events through the inserter. Neuron,
 * weight, bias and filter groups go through decodePairs, groups with lock words through
 * LockedGroup and a small grammar type, register and memory runs through decodeSync. A malformed
 * group raises std::runtime_error.
 */
#pragma once

// The input-interface word codec, written once for the families of this chip
// design (event/EventFamily.h). Included only by the units that instantiate
// it.
//
// Words are 20 bits in 64-bit entries; bits 17-19 give the kind. Asynchronous
// events travel in groups opened by a command word: router and sensor events
// as pointer and data words closed by lock-control words, memory accesses as
// pointer and data pairs whose last pointer carries bit 16. Register and memory
// accesses travel as synchronous runs of select, address and data words closed
// by the family's run-end word.

#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "chipkit/BitField.h"

namespace tarsk2b::event::detail {

enum class WordKind : unsigned {
  data = 0,
  pointer = 1,
  command = 2,
  reserved = 3,
  syncData = 4,
  memoryAddress = 5,
  select = 6,
  control = 7
};

// The mask drops bits above 19, so whatever an entry holds beyond its word does not change its
// kind. 0xE5800 >> 17 is 7, a control word.
constexpr WordKind kindOf(std::uint64_t word) { return static_cast<WordKind>((word >> 17) & 7); }
constexpr std::uint64_t base(WordKind kind) { return static_cast<std::uint64_t>(kind) << 17; }
constexpr unsigned field(std::uint64_t word, unsigned low, unsigned count) {
  return static_cast<unsigned>(chipkit::bits(word, low, count));
}

// The bits of an entry that belong to its word.
inline constexpr std::uint64_t wordBits = 0xFFFFF;
// Bit 16 has two uses: in a pointer word of a memory group it marks the last pair, and in a select
// word it tells a memory access from a register access.
inline constexpr std::uint64_t lastInRunFlag = 0x10000;
inline constexpr unsigned filterCode = 10;
inline constexpr unsigned routerCode = 12;
inline constexpr unsigned sensorCode = 14;
// The code sits in bits 6-9, the same bits that hold the layer in neuron, weight and bias
// commands. Here 0x40000 | 12 << 6 gives 0x40300.
inline constexpr std::uint64_t routerCommandWord = base(WordKind::command) | (routerCode << 6);
inline constexpr std::uint64_t sensorCommandWord = base(WordKind::command) | (sensorCode << 6);
inline constexpr std::uint64_t filterReadCommandWord = base(WordKind::command) | (filterCode << 6);
// In a filter command 1 in bits 3-5 is the write and 0 the read, the reverse of the neuron
// operations, so MemoryOperation must not be used for it.
inline constexpr std::uint64_t filterWriteCommandWord = filterReadCommandWord | (1 << 3);
// Sensor events are addressed to layer 13, feature 0.
inline constexpr std::uint64_t dvsPointerWord = base(WordKind::pointer) | 0x3400;

// The operation of a neuron, weight or bias command (bits 3-5).
enum class MemoryOperation : unsigned {
  neuronWrite = 0,
  neuronRead = 1,
  weightWrite = 4,
  weightRead = 5,
  biasWrite = 6,
  biasRead = 7
};

// Parsing errors leave through here as std::runtime_error with a line break appended to the
// message; being noreturn, it can end a branch that has no value to give.
[[noreturn]] inline void fail(const std::string& message) { throw std::runtime_error(message + "\n"); }

// The result has to fit in width bits, because callers shift and OR it beside other fields without
// masking it again.
template <class T>
std::uint64_t checkedField(T value, unsigned width, const char* record, const char* name) {
  return chipkit::checkedField(value, width, record, name, "its input word");
}

// Signed values travel as their two's complement in the given width.
template <class T>
std::uint64_t twosComplement(T value, unsigned width) {
  // Going through the unsigned type of the same size keeps the sign from spreading into the upper
  // bits: an 8-bit -5 gives 0xFB, which leaves the kill flag in bit 8 untouched.
  return static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>(value)) & chipkit::lowBits(width);
}

// F supplies the record types and the control words, as Tarsk2bEventFamily does. All functions are
// static, so nothing is remembered from one call to the next.
template <class F>
class InputWordCodec {
 public:
  using InputEvent = typename F::InputEvent;
  using Words = std::vector<std::uint64_t>;
  using Events = std::vector<InputEvent>;
  using Position = Words::const_iterator;
  using Inserter = std::back_insert_iterator<Events>;

  // One Encoder serves the whole list, because the words and pointerChangedBefore must carry over
  // from event to event. An empty list gives no words.
  static Words encode(const Events& events) {
    Encoder encoder;
    for (std::size_t k = 0; k < events.size(); ++k) {
      // The k == 0 test has to come first, since it keeps events[k - 1] from reaching before the
      // list.
      encoder.first = k == 0 || !sameRun(events[k - 1], events[k]);
      encoder.last = k + 1 == events.size() || !sameRun(events[k], events[k + 1]);
      // next is null exactly when last is set, so a visitor may follow it only after testing last.
      encoder.next = encoder.last ? nullptr : &events[k + 1];
      std::visit(encoder, events[k]);
    }
    // words is a member of a local object, not a local itself, so without the move the whole
    // vector would be copied.
    return std::move(encoder.words);
  }

  // The words of one event as the batch encoder writes them: the group's
  // opening words when writeCommand, the spike's pointer word unless compress
  // (always after opening words), the group's closing words when closeRun.
  static void encodeOne(const InputEvent& event, bool writeCommand, bool compress, bool closeRun,
                        Words& out) {
    Encoder encoder;
    encoder.first = writeCommand;
    encoder.last = closeRun;
    // The next spike is taken as sharing the pointer, so nothing is framed.
    encoder.next = &event;
    // Asking for no compression is expressed as a pointer change before this event, which makes
    // the router visitor write the pointer word again.
    encoder.pointerChangedBefore = !compress;
    std::visit(encoder, event);
    // The words are collected apart and appended only after the visit succeeds, so a rejected
    // layer leaves out as it was.
    out.insert(out.end(), encoder.words.begin(), encoder.words.end());
  }

  // Every pass through the loop moves the position by at least one word or throws, so it ends.
  // Events gathered before a failure are lost with the local vector.
  static Events decode(const Words& words) {
    Events events;
    // A back inserter refers to its vector, so the parsers can take it by value and still append
    // to the same list.
    Inserter out(events);
    Position position = words.begin();
    const Position end = words.end();
    while (position != end) {
      switch (kindOf(*position)) {
        case WordKind::command:
          decodeCommand(position, end, out);
          break;
        // Reserved and control words found between groups hold no event and are stepped over.
        // Data, pointer, syncData and memoryAddress words make sense only inside a group, so at
        // this level they are errors.
        case WordKind::reserved:
        case WordKind::control:
          ++position;
          break;
        case WordKind::select:
          decodeSync(position, end, out);
          break;
        default:
          fail("Expected top level command in raw event stream");
      }
    }
    return events;
  }

  // Group parsers. The router and sensor-event parsers start at the word after
  // the command word, the synchronous parser at the select word, all others at
  // the command word.
  static void decodeRouter(Position& position, Position end, Inserter out) {
    LockedGroup<RouterGrammar>::parse(position, end, out);
  }
  static void decodeDvs(Position& position, Position end, Inserter out) {
    LockedGroup<DvsGrammar>::parse(position, end, out);
  }
  // The word under the position is skipped unseen, so the caller must have recognised it as the
  // sensor command.
  static void decodeSensor(Position& position, Position end, Inserter out) {
    ++position;
    LockedGroup<SensorGrammar>::parse(position, end, out);
  }
  static void decodeNeuronWrite(Position& position, Position end, Inserter out) {
    // Bit 16 of the data word is the kill flag and bits 0-15 the state. Casting to the unsigned
    // 16-bit type and then to the signed one restores the sign: 0xFFFE becomes -2.
    decodePairs(position, end, out, "neuron write",
                [](std::uint64_t command, std::uint64_t pointer, std::uint64_t data) {
                  return typename F::WriteNeuronValue{
                      layerOf(command), field(pointer, 0, 16), field(data, 16, 1) != 0,
                      static_cast<std::int16_t>(static_cast<std::uint16_t>(field(data, 0, 16)))};
                });
  }
  static void decodeNeuronRead(Position& position, Position end, Inserter out) {
    decodePairs(position, end, out, "neuron read",
                [](std::uint64_t command, std::uint64_t pointer, std::uint64_t data) {
                  return typename F::ReadNeuronValue{layerOf(command), field(pointer, 0, 16),
                                                     static_cast<std::uint8_t>(field(data, 0, 5))};
                });
  }
  static void decodeWeightWrite(Position& position, Position end, Inserter out) {
    // A weight is 8 bits wide, so its kill flag sits in bit 8 rather than bit 16: data 0x1FB gives
    // kill set and weight -5.
    decodePairs(position, end, out, "weight write",
                [](std::uint64_t command, std::uint64_t pointer, std::uint64_t data) {
                  return typename F::WriteWeightValue{
                      layerOf(command), field(pointer, 0, 16), field(data, 8, 1) != 0,
                      static_cast<std::int8_t>(static_cast<std::uint8_t>(field(data, 0, 8)))};
                });
  }
  static void decodeWeightRead(Position& position, Position end, Inserter out) {
    // The tag takes 8 bits here, whereas neuron and bias reads carry 5.
    decodePairs(position, end, out, "weight read",
                [](std::uint64_t command, std::uint64_t pointer, std::uint64_t data) {
                  return typename F::ReadWeightValue{layerOf(command), field(pointer, 0, 16),
                                                     static_cast<std::uint8_t>(field(data, 0, 8))};
                });
  }
  static void decodeBiasWrite(Position& position, Position end, Inserter out) {
    decodePairs(position, end, out, "bias write",
                [](std::uint64_t command, std::uint64_t pointer, std::uint64_t data) {
                  return typename F::WriteBiasValue{
                      layerOf(command), field(pointer, 0, 10), field(data, 16, 1) != 0,
                      static_cast<std::int16_t>(static_cast<std::uint16_t>(field(data, 0, 16)))};
                });
  }
  static void decodeBiasRead(Position& position, Position end, Inserter out) {
    // The address width comes from the family, while the Encoder admits 10 bits for a bias address
    // whatever the family.
    decodePairs(position, end, out, "bias read",
                [](std::uint64_t command, std::uint64_t pointer, std::uint64_t data) {
                  return
                      typename F::ReadBiasValue{layerOf(command), field(pointer, 0, F::biasReadAddressBits),
                                                static_cast<std::uint8_t>(field(data, 0, 5))};
                });
  }
  static void decodeFilter(Position& position, Position end, Inserter out) {
    // The direction must be read before decodePairs moves the position past the command word; the
    // lambda keeps its own copy. An operation other than 1 is taken as a read.
    const bool write = field(*position, 3, 3) == 1;
    // The explicit InputEvent return type is needed because the two branches build different
    // records. For a read, the data word must be present but its content is ignored.
    decodePairs(position, end, out, write ? "filter write" : "filter read",
                [write](std::uint64_t, std::uint64_t pointer, std::uint64_t data) -> InputEvent {
                  const auto x = static_cast<std::uint8_t>(field(pointer, 0, 7));
                  const auto y = static_cast<std::uint8_t>(field(pointer, 7, 7));
                  if (write)
                    return typename F::WriteFilterValue{x, y, static_cast<std::uint16_t>(field(data, 0, 16))};
                  return typename F::ReadFilterValue{x, y};
                });
  }

  // Register and memory accesses up to the run-end word, which is consumed.
  static void decodeSync(Position& position, Position end, Inserter out) {
    // The message follows the kind of access parsed last, so a run cut off after a memory access
    // is reported as a memory error; the register text applies at the start.
    const char* registerEnd = "Unexpected end of events stream when parsing sync register event";
    const char* memoryEnd = "Unexpected end of events stream when parsing sync memory event";
    const char* endMessage = registerEnd;
    for (;;) {
      if (position == end) fail(endMessage);
      const std::uint64_t select = *position;
      // This test must precede the field tests: 0xE6000 has bits 15 and 16 clear, so it would
      // otherwise pass for a read of register 0, type 0, layer 0.
      if (F::isSyncRunEnd(select)) {
        ++position;
        return;
      }
      const bool bit15 = field(select, 15, 1) != 0;
      const bool bit16 = field(select, 16, 1) != 0;
      const auto layer = static_cast<std::uint8_t>(field(select, 6, 4));
      const auto type = static_cast<std::uint8_t>(field(select, 4, 2));
      ++position;
      if (!bit15 && !bit16) {
        endMessage = registerEnd;
        const auto index = static_cast<std::uint8_t>(field(select, 0, 4));
        // Register selects have no read bit; only a following data word makes the access a write.
        // For example 0xC030E, 0x80040 writes 0x40 to layer 12, type 0, index 14, while 0xC030E
        // followed by another select or the run end is a read.
        if (position != end && kindOf(*position) == WordKind::syncData) {
          *out++ = typename F::WriteRegisterValue{layer, type, index,
                                                  static_cast<std::uint16_t>(field(*position, 0, 8))};
          ++position;
        } else {
          *out++ = typename F::ReadRegisterValue{layer, type, index};
        }
        continue;
      }
      // Bit 15 is the upper dataSel bit of a memory select and has to be clear in a register
      // select, so bit 15 without bit 16 fits neither form.
      if (!bit16)
        fail(
            "Expected a synchronous readwrite event or a clear mem_en reg_en event when parsing synchronous "
            "events");
      endMessage = memoryEnd;
      const auto dataSel = static_cast<std::uint8_t>(field(select, 14, 2));
      const auto id = static_cast<std::uint8_t>(field(select, 11, 2));
      // Unlike registers, memory accesses state their direction in the select word, so a write
      // that lacks its data word is an error instead of turning into a read.
      const bool read = field(select, 10, 1) != 0;
      if (position == end) fail(memoryEnd);
      if (kindOf(*position) != WordKind::memoryAddress) {
        fail(read ? "Expected memory read address event when parsing synchronous memory read sequence"
                  : "Expected memory write address event when parsing synchronous memory write sequence");
      }
      const auto address = static_cast<std::uint16_t>(field(*position, 0, 13));
      ++position;
      if (read) {
        *out++ = typename F::ReadMemoryValue{dataSel, id, layer, type, address};
        continue;
      }
      if (position == end) fail(memoryEnd);
      if (kindOf(*position) != WordKind::syncData) {
        fail("Expected memory write data event when parsing synchronous memory write sequence");
      }
      *out++ = typename F::WriteMemoryValue{
          dataSel, id, layer, type, address, static_cast<std::uint16_t>(field(*position, 0, 9))};
      ++position;
    }
  }

 private:
  // A run is a maximal sequence of events of one alternative; neuron, weight
  // and bias accesses also keep one layer, because the layer travels only in
  // the run's command word and a later access would otherwise reach the first
  // access's layer.
  static bool sameRun(const InputEvent& a, const InputEvent& b) {
    // Equal indices are what allow std::get<R>(b) below to succeed, so this test must come first.
    if (a.index() != b.index()) return false;
    return std::visit(
        [&b](const auto& first) {
          using R = std::remove_cvref_t<decltype(first)>;
          if constexpr (isMemoryAccess<R>) {
            return first.layer == std::get<R>(b).layer;
          } else {
            return true;
          }
        },
        a);
  }

  // Only these six records put a layer into the command word. Register and memory accesses repeat
  // theirs in every select word, and router events theirs in the pointer word, so those runs may
  // mix layers.
  template <class R>
  static constexpr bool isMemoryAccess =
      std::is_same_v<R, typename F::WriteNeuronValue> || std::is_same_v<R, typename F::ReadNeuronValue> ||
      std::is_same_v<R, typename F::WriteWeightValue> || std::is_same_v<R, typename F::ReadWeightValue> ||
      std::is_same_v<R, typename F::WriteBiasValue> || std::is_same_v<R, typename F::ReadBiasValue>;

  static std::uint8_t layerOf(std::uint64_t command) {
    return static_cast<std::uint8_t>(field(command, 6, 4));
  }

  // Visitor that appends the words of one event. The caller sets first, last and next before each
  // visit; pointerChangedBefore is left by the previous router event.
  struct Encoder {
    Words words;
    bool first = false;
    bool last = false;
    const InputEvent* next = nullptr;
    bool pointerChangedBefore = false;

    void put(std::uint64_t word) { words.push_back(word); }

    // Two events with y 3, x 4 on layer 2, features 5 and 6, give 0x40300, 0x20805, 0xE4800,
    // 0x184, 0xE4000 for the first when the family frames pointer changes, then 0x20806, 0xE5800,
    // 0x184, 0xE4000 for the second.
    void operator()(const typename F::RouterEvent& e) {
      const std::uint64_t layer = checkedField(e.layer, 4, "RouterEvent", "layer");
      const std::uint64_t feature = checkedField(e.feature, 10, "RouterEvent", "feature");
      const std::uint64_t data =
          checkedField(e.y, 7, "RouterEvent", "y") << 7 | checkedField(e.x, 7, "RouterEvent", "x");
      bool pointerChangesNext = false;
      if (!last) {
        // The run holds one alternative only, so the next event is known to be a RouterEvent.
        const auto& following = std::get<typename F::RouterEvent>(*next);
        pointerChangesNext = following.layer != e.layer || following.feature != e.feature;
      }
      const bool framed = F::framesPointerChange && pointerChangesNext;
      // pointerNeeded must be worked out from the old flag before the next line overwrites it. The
      // last event of a run stores false, so no stale pointer change reaches a later run.
      const bool pointerNeeded = first || pointerChangedBefore;
      pointerChangedBefore = pointerChangesNext;
      if (first) put(routerCommandWord);
      if (pointerNeeded) put(base(WordKind::pointer) | layer << 10 | feature);
      if (last) put(F::clearBothLocksWord);
      if (framed) put(F::clearPointerLockWord);
      put(data);
      if (framed || last) put(F::keepLocksWord);
    }

    // The pointer is the same for all sensor events, so it is written once per run. Polarity goes
    // to bit 16, y to bits 8-15 and x to bits 0-7: p 1, y 3, x 4 gives 0x10304.
    void operator()(const typename F::DvsEvent& e) {
      if (first) {
        put(routerCommandWord);
        put(dvsPointerWord);
      }
      closeBefore();
      put(std::uint64_t{e.p} << 16 | std::uint64_t{e.y} << 8 | e.x);
      closeAfter();
    }

    void operator()(const typename F::KillSensorPixel& e) { sensorPixel(e, 0, "KillSensorPixel"); }
    void operator()(const typename F::ResetSensorPixel& e) { sensorPixel(e, 1, "ResetSensorPixel"); }

    void operator()(const typename F::WriteNeuronValue& e) {
      const char* name = "WriteNeuronValue";
      pair(command(e.layer, MemoryOperation::neuronWrite, name), checkedField(e.address, 16, name, "address"),
           std::uint64_t{e.kill} << 16 | twosComplement(e.neuron_state, 16));
    }
    void operator()(const typename F::ReadNeuronValue& e) {
      const char* name = "ReadNeuronValue";
      pair(command(e.layer, MemoryOperation::neuronRead, name), checkedField(e.address, 16, name, "address"),
           checkedField(e.monitor_tag, 5, name, "monitor_tag"));
    }
    void operator()(const typename F::WriteWeightValue& e) {
      const char* name = "WriteWeightValue";
      pair(command(e.layer, MemoryOperation::weightWrite, name), checkedField(e.address, 16, name, "address"),
           std::uint64_t{e.kill} << 8 | twosComplement(e.weight, 8));
    }
    void operator()(const typename F::ReadWeightValue& e) {
      const char* name = "ReadWeightValue";
      pair(command(e.layer, MemoryOperation::weightRead, name), checkedField(e.address, 16, name, "address"),
           e.monitor_tag);
    }
    void operator()(const typename F::WriteBiasValue& e) {
      const char* name = "WriteBiasValue";
      pair(command(e.layer, MemoryOperation::biasWrite, name), checkedField(e.address, 10, name, "address"),
           std::uint64_t{e.kill} << 16 | twosComplement(e.bias, 16));
    }
    void operator()(const typename F::ReadBiasValue& e) {
      const char* name = "ReadBiasValue";
      pair(command(e.layer, MemoryOperation::biasRead, name), checkedField(e.address, 10, name, "address"),
           checkedField(e.monitor_tag, 5, name, "monitor_tag"));
    }

    // The data word after the select is what marks a write for decodeSync, so the two must stay
    // adjacent.
    void operator()(const typename F::WriteRegisterValue& e) {
      put(registerSelect(e, "WriteRegisterValue"));
      put(base(WordKind::syncData) | checkedField(e.data, 8, "WriteRegisterValue", "data"));
      endSyncRun();
    }
    void operator()(const typename F::ReadRegisterValue& e) {
      put(registerSelect(e, "ReadRegisterValue"));
      endSyncRun();
    }
    void operator()(const typename F::WriteMemoryValue& e) {
      const char* name = "WriteMemoryValue";
      put(memorySelect(e, false, name));
      put(base(WordKind::memoryAddress) | checkedField(e.address, 13, name, "address"));
      put(base(WordKind::syncData) | checkedField(e.data, 9, name, "data"));
      endSyncRun();
    }
    void operator()(const typename F::ReadMemoryValue& e) {
      const char* name = "ReadMemoryValue";
      put(memorySelect(e, true, name));
      put(base(WordKind::memoryAddress) | checkedField(e.address, 13, name, "address"));
      endSyncRun();
    }

    // Only for a family with the pixel filter: its requests name types that
    // the other families lack, so they are reached through R alone.
    template <class R>
    requires(F::hasPixelFilter&& R::isFilterRequest) void operator()(const R& e) {
      // write is a compile-time constant, and if constexpr below drops the use of e.data for
      // ReadFilterValue, which has no such member. A read still sends a data word, with value 0,
      // because pairs are fixed in form.
      constexpr bool write = R::isFilterWrite;
      const char* name = write ? "WriteFilterValue" : "ReadFilterValue";
      const std::uint64_t pointer = checkedField(e.y, 7, name, "y") << 7 | checkedField(e.x, 7, name, "x");
      std::uint64_t data = 0;
      if constexpr (write) data = e.data;
      pair(write ? filterWriteCommandWord : filterReadCommandWord, pointer, data);
    }

   private:
    void closeBefore() {
      if (last) put(F::clearBothLocksWord);
    }
    void closeAfter() {
      if (last) put(F::keepLocksWord);
    }

    template <class R>
    void sensorPixel(const R& e, std::uint64_t reset, const char* name) {
      // No pointer word follows this command: each data word names its own pixel and has the reset
      // choice in bit 14. Resetting y 3, x 4 gives 0x4184.
      if (first) put(sensorCommandWord);
      closeBefore();
      put(reset << 14 | checkedField(e.y, 7, name, "y") << 7 | checkedField(e.x, 7, name, "x"));
      closeAfter();
    }

    // The layer takes the code field of the command word, so a layer that
    // equals the code of another command would reach the chip as that command.
    static std::uint64_t command(std::uint8_t layer, MemoryOperation operation, const char* name) {
      const std::uint64_t code = checkedField(layer, 4, name, "layer");
      // Code 10 is refused only where the family has the pixel filter; otherwise it is an ordinary
      // layer. A bias write to layer 12 would give 0x40330, whose code field decodeCommand reads
      // as the router's.
      if (code == routerCode || code == sensorCode || (F::hasPixelFilter && code == filterCode)) {
        throw std::invalid_argument(std::string(name) + " layer " + std::to_string(code) +
                                    " is the code of another command in its input word");
      }
      return base(WordKind::command) | code << 6 | static_cast<std::uint64_t>(operation) << 3;
    }

    // The pointer must stay below 0x10000, as bit 16 is added here for the last pair. A lone
    // neuron read of layer 2, address 0x10, tag 3 gives 0x40088, 0x30010, 0x3.
    void pair(std::uint64_t commandWord, std::uint64_t pointer, std::uint64_t data) {
      if (first) put(commandWord);
      put(base(WordKind::pointer) | (last ? lastInRunFlag : 0) | pointer);
      put(base(WordKind::data) | data);
    }

    template <class R>
    static std::uint64_t registerSelect(const R& e, const char* name) {
      // Bits 15 and 16 stay clear, and decodeSync relies on that to recognise a register access.
      return base(WordKind::select) | checkedField(e.layer, 4, name, "layer") << 6 |
             checkedField(e.type, 2, name, "type") << 4 | checkedField(e.index, 4, name, "index");
    }

    template <class R>
    static std::uint64_t memorySelect(const R& e, bool read, const char* name) {
      // For dataSel 1, id 2, a read, layer 3 and type 1 this gives 0xD54D0. The address does not
      // fit here and follows in its own word.
      return base(WordKind::select) | lastInRunFlag | checkedField(e.dataSel, 2, name, "dataSel") << 14 |
             checkedField(e.id, 2, name, "id") << 11 | std::uint64_t{read} << 10 |
             checkedField(e.layer, 4, name, "layer") << 6 | checkedField(e.type, 2, name, "type") << 4;
    }

    void endSyncRun() {
      if (last) put(F::syncRunEndWord);
    }
  };

  static void decodeCommand(Position& position, Position end, Inserter out) {
    const std::uint64_t command = *position;
    const unsigned code = field(command, 6, 4);
    if constexpr (F::hasPixelFilter) {
      // The special codes are tested before the operation field is looked at, because that field
      // means a memory operation only when the code is a layer.
      if (code == filterCode) return decodeFilter(position, end, out);
    }
    if (code == sensorCode) return decodeSensor(position, end, out);
    if (code == routerCode) {
      // The command is consumed here, since both parsers below start at the next word. That word
      // is only peeked at, and the chosen parser reads it again as its first pointer.
      ++position;
      if (position == end) fail(RouterGrammar::unexpectedEnd);
      if (F::isSensorPointer(*position)) return decodeDvs(position, end, out);
      return decodeRouter(position, end, out);
    }
    switch (static_cast<MemoryOperation>(field(command, 3, 3))) {
      case MemoryOperation::neuronWrite:
        return decodeNeuronWrite(position, end, out);
      case MemoryOperation::neuronRead:
        return decodeNeuronRead(position, end, out);
      case MemoryOperation::weightWrite:
        return decodeWeightWrite(position, end, out);
      case MemoryOperation::weightRead:
        return decodeWeightRead(position, end, out);
      case MemoryOperation::biasWrite:
        return decodeBiasWrite(position, end, out);
      case MemoryOperation::biasRead:
        return decodeBiasRead(position, end, out);
    }
    // Operations 2 and 3 name no command.
    fail("Expected top level command in raw event stream");
  }

  // Pointer and data pairs after the command word; the pointer with bit 16
  // closes the group.
  template <class Make>
  static void decodePairs(Position& position, Position end, Inserter out, const std::string& what,
                          Make make) {
    // The command is copied before the position moves on, because make takes the layer from it for
    // every pair of the group. The caller must ensure that the position is not at the end.
    const std::uint64_t command = *position;
    ++position;
    for (;;) {
      if (position == end) fail("Unexpected end of events stream when parsing " + what + " event");
      const std::uint64_t pointer = *position;
      if (kindOf(pointer) != WordKind::pointer) fail("Expected pointer word when parsing " + what + " event");
      ++position;
      if (position == end) fail("Unexpected end of events stream when parsing " + what + " event");
      const std::uint64_t data = *position;
      if (kindOf(data) != WordKind::data) fail("Expected data word when parsing " + what + " event");
      ++position;
      *out++ = make(command, pointer, data);
      // The flag is tested after the pair has been stored, so the marked pair counts too, and a
      // group holds at least one pair.
      if ((pointer & lastInRunFlag) != 0) return;
    }
  }

  // A grammar type gives LockedGroup its switches, its error texts, takePointer and event. This
  // one remembers layer and feature, since one pointer word serves all data words up to the next
  // pointer.
  struct RouterGrammar {
    static constexpr bool hasPointers = true;
    static constexpr bool startsWithData = false;
    static constexpr bool allowsPointerChange = F::framesPointerChange;
    static constexpr const char* unexpectedEnd = "Unexpected end of events stream when parsing router event";
    static constexpr const char* expectedPointer = "Expected pointer word when parsing RouterEvent";
    static constexpr const char* closingData = "Expected data word when parsing RouterEvent";
    static constexpr const char* closingLocks =
        "Expected clear pointer lock and clear command lock both = 0 word when parsing RouterEvent";
    static constexpr const char* groupLocks =
        "Expected clear pointer lock and clear command lock both = 1 word when parsing RouterEvent";
    static constexpr const char* groupData = "Expected data word";

    unsigned layer = 0;
    unsigned feature = 0;
    void takePointer(std::uint64_t word) {
      layer = field(word, 10, 4);
      feature = field(word, 0, 10);
    }
    InputEvent event(std::uint64_t data) const {
      return typename F::RouterEvent{static_cast<std::uint8_t>(layer), static_cast<std::uint16_t>(feature),
                                     static_cast<std::uint8_t>(field(data, 7, 7)),
                                     static_cast<std::uint8_t>(field(data, 0, 7))};
    }
  };

  struct DvsGrammar {
    static constexpr bool hasPointers = true;
    static constexpr bool startsWithData = false;
    static constexpr bool allowsPointerChange = false;
    static constexpr const char* unexpectedEnd = "Unexpected end of events stream when parsing DVS event";
    static constexpr const char* expectedPointer = "Expected pointer word when parsing DVS event";
    static constexpr const char* closingData = "Expected data word when parsing DvsEvent";
    static constexpr const char* closingLocks =
        "Expected clear pointer lock and clear command lock both = 0 word when parsing DvsEvent";
    static constexpr const char* groupLocks =
        "Expected clear pointer lock and clear command lock both = 1 word when parsing DVS event";
    static constexpr const char* groupData = "Expected data word when parsing DVS event";

    void takePointer(std::uint64_t word) const {
      // The peek in decodeCommand covers only the first pointer; this check also rejects a later
      // one in the same group that leaves layer 13. The feature bits are not examined.
      if (field(word, 10, 4) != 13) fail("Expected pointer word to DVS layer when parsing DVS event");
    }
    InputEvent event(std::uint64_t data) const {
      // The word has no room for the fourth member, so it is set to 0.
      return typename F::DvsEvent{field(data, 16, 1) != 0, static_cast<std::uint8_t>(field(data, 8, 8)),
                                  static_cast<std::uint8_t>(field(data, 0, 8)), 0};
    }
  };

  struct SensorGrammar {
    static constexpr bool hasPointers = false;
    static constexpr bool startsWithData = true;
    static constexpr bool allowsPointerChange = false;
    static constexpr const char* unexpectedEnd =
        "Unexpected end of events stream when parsing sensor config event";
    static constexpr const char* expectedPointer = "Expected data word when parsing sensor config event";
    static constexpr const char* closingData = "Expected data word when parsing sensor config event";
    static constexpr const char* closingLocks =
        "Expected clear pointer lock and clear command lock both = 0 word when parsing sensor config event";
    static constexpr const char* groupLocks =
        "Expected clear pointer lock and clear command lock both = 1 word when parsing sensor config event";
    static constexpr const char* groupData = "Expected data word when parsing sensor config event";

    // Not reached for this grammar, as expectingPointer starts false and nothing sets it, but
    // parse names it in a plain if, so it has to exist for the template to compile.
    void takePointer(std::uint64_t) const {}
    InputEvent event(std::uint64_t data) const {
      const auto y = static_cast<std::uint8_t>(field(data, 7, 7));
      const auto x = static_cast<std::uint8_t>(field(data, 0, 7));
      // Bit 14 is read from every data word, so one group may mix kills and resets even though the
      // Encoder opens a new group when the alternative changes.
      if (field(data, 14, 1) != 0) return typename F::ResetSensorPixel{y, x};
      return typename F::KillSensorPixel{y, x};
    }
  };

  // Router, sensor-event and pixel groups share one grammar. Expecting a
  // pointer (A): a pointer word starts data, a control word starts the closing
  // sequence. Inside data (B): data words give events, a pointer word starts
  // the next pointer, the control word that clears both locks starts the
  // closing sequence and, where the family frames pointer changes, the word
  // that clears only the pointer lock frames the last data word before a new
  // pointer. The closing sequence is the control word, one data word and a
  // control word with both locks kept.
  template <class Grammar>
  struct LockedGroup {
    static void parse(Position& position, Position end, Inserter out) {
      Grammar grammar;
      bool expectingPointer = !Grammar::startsWithData;
      for (;;) {
        if (position == end) fail(Grammar::unexpectedEnd);
        const std::uint64_t word = *position;
        const WordKind kind = kindOf(word);
        if (expectingPointer) {
          if (kind == WordKind::pointer && Grammar::hasPointers) {
            grammar.takePointer(word);
            ++position;
            expectingPointer = false;
          } else if (kind == WordKind::control) {
            closeGroup(position, end, out, grammar);
            return;
          } else {
            fail(Grammar::expectedPointer);
          }
          continue;
        }
        if (kind == WordKind::data) {
          *out++ = grammar.event(word);
          ++position;
        } else if (kind == WordKind::pointer && Grammar::hasPointers) {
          // The position stays on the pointer word, and the next pass takes it through the pointer
          // branch.
          expectingPointer = true;
        } else if (kind == WordKind::control && (word & F::lockFlags) == F::lockFlags) {
          closeGroup(position, end, out, grammar);
          return;
        } else if (kind == WordKind::control && Grammar::allowsPointerChange &&
                   (word & wordBits) == F::clearPointerLockWord) {
          takeFramedData(position, end, out, grammar);
          // A framed word ends the use of the current pointer, so a further data word is an error
          // until a new pointer arrives.
          expectingPointer = true;
        } else if (kind == WordKind::control) {
          fail(Grammar::groupLocks);
        } else {
          fail(Grammar::groupData);
        }
      }
    }

    // The control word under the position, one data word, and a control word
    // that keeps both locks.
    static void takeFramedData(Position& position, Position end, Inserter out, const Grammar& grammar) {
      ++position;
      if (position == end) fail(Grammar::unexpectedEnd);
      if (kindOf(*position) != WordKind::data) fail(Grammar::closingData);
      *out++ = grammar.event(*position);
      // The event is already stored when the trailing control word is checked, so a caller passing
      // its own list keeps that event even if the check throws.
      ++position;
      if (position == end) fail(Grammar::unexpectedEnd);
      if (kindOf(*position) != WordKind::control || (*position & F::lockFlags) != 0)
        fail(Grammar::closingLocks);
      ++position;
    }

    // The closing sequence has the same three-word shape as a pointer change; it ends the group
    // only because parse returns after it.
    static void closeGroup(Position& position, Position end, Inserter out, const Grammar& grammar) {
      takeFramedData(position, end, out, grammar);
    }
  };
};

}  // namespace tarsk2b::event::detail
