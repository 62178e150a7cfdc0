#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "chipkit/PlexaChipModule.h"
#include "plexa/PacketQueue.h"
#include "ruvex/Meta.h"
#include "tarsk2b/Tarsk2bDeviceAPIInterface.h"

namespace tarsk2bTestboard {

// How module 2 carries tarsk2b events: input-interface words of 3 bytes in
// 32-bit-event packets with header extension 15, output as raw packets of
// 8-byte read entries, register and memory reads answered by bare values.
struct Tarsk2bModuleCodec {
  using InputEvent = tarsk2b::event::InputEvent;
  using OutputEvent = tarsk2b::event::OutputEvent;
  using ContextSensitiveEvent = tarsk2b::event::ContextSensitiveEvent;
  static constexpr const char* loggerName = "tarsk2bTestboard::PlexaModule";
  static constexpr std::uint16_t routeWord = 64;
  static constexpr chipkit::WordPacking inputPacking{static_cast<plexa::HdrExtFmt>(15), plexa::PktFmt::Ev32,
                                                     3};

  static std::vector<chipkit::WordRun> encode(const std::vector<InputEvent>& events);
  static std::size_t eventCapacity(const plexa::PacketBuffer& packet);
  static void decode(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& events);
  static bool expectAnswers(std::deque<InputEvent>& pending, bool readBack,
                            const std::vector<InputEvent>& batch);
  static OutputEvent resolveAnswer(const ContextSensitiveEvent& answer, std::deque<InputEvent>& pending);
};

}  // namespace tarsk2bTestboard

extern template class chipkit::PlexaChipModule<tarsk2bTestboard::Tarsk2bModuleCodec>;

namespace tarsk2bTestboard {

// Host side of module 2 of the test board's FPGA: the chip's input and output
// interfaces, its clocks and the timestamper. It only queues packets for the
// reader/writer and decodes what the dispatcher puts into its incoming queue.
class PlexaModule : public chipkit::PlexaChipModule<Tarsk2bModuleCodec> {
 public:
  static constexpr std::uint8_t ModuleId = 2;
  static constexpr double BaseClockHz = 50'000'000.0;
  static constexpr std::size_t WordsPerPacket = Tarsk2bModuleCodec::inputPacking.wordsPerPacket();

  // Every packet the module queues, and every read that finds nothing, first
  // passes the link check; the board makes it raise once the board has gone.
  explicit PlexaModule(plexa::PacketQueue& outgoingQueue, std::function<void()> linkCheck = {});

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

template <>
struct ruvex::MetaFunctionHolder<tarsk2bTestboard::PlexaModule> {
  using M = tarsk2bTestboard::PlexaModule;
  static constexpr auto memberFuncs = std::make_tuple(
      method("read", &M::read), method("write", &M::write), method("writeConfig", &M::writeConfig),
      method("resetAll", &M::resetAll), method("resetLogic", &M::resetLogic),
      method("disableDvs", &M::disableDvs), method("enableDvs", &M::enableDvs),
      method("resetRegisters", &M::resetRegisters), method("powerOn", &M::powerOn),
      method("setAverageClkRate", &M::setAverageClkRate), method("pulseAverageClk", &M::pulseAverageClk),
      method("setAverageClk", &M::setAverageClk), method("setBiasClkRate", &M::setBiasClkRate),
      method("pulseBiasClk", &M::pulseBiasClk), method("setBiasClk", &M::setBiasClk),
      method("setInOutInterfaceClkRate", &M::setInOutInterfaceClkRate),
      method("pulseInOutInterfaceClk", &M::pulseInOutInterfaceClk),
      method("setInOutInterfaceClk", &M::setInOutInterfaceClk),
      method("setTimestamperTimeUnit", &M::setTimestamperTimeUnit),
      method("setTimestamperEnable", &M::setTimestamperEnable));
};
