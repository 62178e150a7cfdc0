#pragma once

// The FPGA module of the twin chip families (tarsk2b, tarsk2): the chip's
// events as input-interface words and read entries, its resets, power, three
// clocks and the timestamper. Each family names its codec (its events and
// word traits) and its module id; the packets and codes are the same.

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "chipkit/ModulePort.h"
#include "chipkit/PlexaChipModule.h"
#include "plexa/PacketBuffer.h"
#include "plexa/PacketQueue.h"
#include "plexa/PacketView.h"

namespace tarsk2bTestboard {

// How the module carries a twin family's events: input-interface words of 3
// bytes in 32-bit-event packets with header extension 15, output as raw
// packets of 8-byte read entries, register and memory reads answered by bare
// values. F is the family's event traits (tarsk2b/event/EventFamily.h).
template <class F>
struct TwinModuleCodec {
  using InputEvent = typename F::InputEvent;
  using OutputEvent = typename F::OutputEvent;
  using ContextSensitiveEvent = typename F::ContextSensitiveEvent;
  static constexpr std::uint16_t routeWord = 64;
  static constexpr chipkit::WordPacking inputPacking{static_cast<plexa::HdrExtFmt>(15), plexa::PktFmt::Ev32,
                                                     3};

  static std::vector<chipkit::WordRun> encode(const std::vector<InputEvent>& events);
  static std::size_t eventCapacity(const plexa::PacketBuffer& packet);
  static std::size_t eventCapacity(const plexa::PacketView& packet);
  static void decode(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& events);
  // Whether the events appended may hold an answer (a spike never is one).
  static bool decode(const plexa::PacketView& packet, std::vector<OutputEvent>& events);
  static bool expectAnswers(std::deque<InputEvent>& pending, bool readBack,
                            const std::vector<InputEvent>& batch);
  static OutputEvent resolveAnswer(const ContextSensitiveEvent& answer, std::deque<InputEvent>& pending);
};

// Host side of the module: it only queues packets for the reader/writer and
// decodes what the dispatcher puts into its incoming queue.
template <class Codec>
class TwinPlexaModule : public chipkit::PlexaChipModule<Codec> {
 public:
  static constexpr double BaseClockHz = 50'000'000.0;
  static constexpr std::size_t WordsPerPacket = Codec::inputPacking.wordsPerPacket();

  // Every packet the module queues, and every read that finds nothing, first
  // passes the link check; the board makes it raise once the board has gone.
  TwinPlexaModule(std::uint8_t moduleId, plexa::PacketQueue& outgoingQueue, std::function<void()> linkCheck);

  void writeConfig(std::uint16_t address, std::uint16_t value);
  void resetAll();
  void resetLogic();
  void disableDvs();
  void enableDvs();
  void resetRegisters();
  void powerOn();
  void setAverageClkRate(std::int64_t rateHz);
  void pulseAverageClk();
  void setAverageClk(bool run);
  void setBiasClkRate(std::int64_t rateHz);
  void pulseBiasClk();
  void setBiasClk(bool run);
  void setInOutInterfaceClkRate(std::int64_t rateHz);
  void pulseInOutInterfaceClk();
  void setInOutInterfaceClk(bool run);
  void setTimestamperTimeUnit(double seconds);
  void setTimestamperEnable(bool enable);

  // The register values of a clock divider and of a timestamper time unit;
  // values the hardware cannot take raise std::invalid_argument.
  static std::uint32_t clockDivider(std::int64_t rateHz);
  static std::uint32_t timeUnitCount(double seconds);
};

}  // namespace tarsk2bTestboard
