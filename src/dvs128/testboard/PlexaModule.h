#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "chipkit/PlexaChipModule.h"
#include "dvs128/Dvs128DeviceAPIInterface.h"
#include "morvic/event/Events.h"
#include "plexa/PacketQueue.h"
#include "plexa/PacketView.h"
#include "ruvex/Meta.h"

namespace dvs128Testboard {

// How module 2 carries dvs128 events. Pixel and filter words travel in 6-byte
// slots (header extension 1), register writes in 4-byte slots (extension 3)
// and register reads in 2-byte slots (extension 4): register writes and
// reads share one word layout, and only their slot tells the chip which is
// which. The chip answers with filter values (extension 1, 6-byte words),
// register values (extension 8, 4-byte words) and sensor events (raw packets
// of 8-byte words).
struct Dvs128ModuleCodec {
  using InputEvent = dvs128::event::InputEvent;
  using OutputEvent = dvs128::event::OutputEvent;
  static constexpr const char* loggerName = "dvs128Testboard::PlexaModule";
  static constexpr std::uint16_t routeWord = 64;
  static constexpr chipkit::WordPacking pixelPacking{static_cast<plexa::HdrExtFmt>(1), plexa::PktFmt::Ev32,
                                                     6};
  static constexpr chipkit::WordPacking registerWritePacking{static_cast<plexa::HdrExtFmt>(3),
                                                             plexa::PktFmt::Ev32, 4};
  static constexpr chipkit::WordPacking registerReadPacking{static_cast<plexa::HdrExtFmt>(4),
                                                            plexa::PktFmt::Ev32, 2};

  // Pixel and filter words first, then register writes, then register reads,
  // each kind in the order given.
  static std::vector<chipkit::WordRun> encode(const std::vector<InputEvent>& events);
  static std::size_t eventCapacity(const plexa::PacketBuffer& packet);
  static void decode(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& events);
};

}  // namespace dvs128Testboard

extern template class chipkit::PlexaChipModule<dvs128Testboard::Dvs128ModuleCodec>;

namespace dvs128Testboard {

// Host side of module 2 of the test board's FPGA, the block that talks to the
// chip. It only queues packets for the reader/writer and decodes what the
// dispatcher hands it. For testing, it also carries morvic events: while the
// pass-through is on, the input-interface words the board sends back are set
// aside for readMorvic instead of being taken for the chip's filter values.
class PlexaModule : public chipkit::PlexaChipModule<Dvs128ModuleCodec> {
 public:
  static constexpr std::uint8_t ModuleId = 2;

  // Every packet the module queues, every read that finds nothing and every
  // switch of the pass-through first passes the link check; the board makes
  // it raise once the board has gone.
  explicit PlexaModule(plexa::PacketQueue& outgoingQueue, std::function<void()> linkCheck = {});

  // The tarsk design's seven kinds of morvic input word, each in packets of
  // its own kind. A batch holding an event whose field does not fit its word
  // is refused whole with std::invalid_argument, and nothing is sent.
  void writeMorvic(const std::vector<morvic::event::InputEvent>& events);
  // The input-interface words set aside while the pass-through was on.
  std::vector<morvic::event::InputEvent> readMorvic();
  // Affects the packets received from now on; those set aside, or queued
  // for read, stay where they are.
  void setTestingPassThrough(bool on);

  void writeDvs128(const std::vector<dvs128::event::InputEvent>& events) { write(events); }
  void writeConfig(std::uint16_t address, std::uint16_t value);
  void deassertLogicReset();
  void deassertDvsReset();

  // The board's batch handler (see Fx3Stream::routeChipModule): sets the
  // pass-through's packets aside, then hands the others to the chip's side.
  void receive(std::span<const plexa::PacketView> packets);

 private:
  std::atomic<bool> testingPassThrough{false};
  plexa::PacketQueue passThroughQueue;
};

}  // namespace dvs128Testboard

template <>
struct ruvex::MetaFunctionHolder<dvs128Testboard::PlexaModule> {
  using M = dvs128Testboard::PlexaModule;
  static constexpr auto memberFuncs =
      std::make_tuple(method("read", &M::read), method("readMorvic", &M::readMorvic),
                      method("writeDvs128", &M::writeDvs128, parameters("events")),
                      method("writeMorvic", &M::writeMorvic, parameters("events")),
                      method("setTestingPassThrough", &M::setTestingPassThrough, parameters("on")),
                      method("writeConfig", &M::writeConfig, parameters("address", "value")));
};
