#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "plexa/PacketQueue.h"
#include "ruvex/Meta.h"
#include "tarsk2b/Tarsk2bDeviceAPIInterface.h"

namespace tarsk2bTestboard {

// Host side of module 2 of the test board's FPGA: the chip's input and output
// interfaces, its clocks and the timestamper. It only queues packets for the
// reader/writer and decodes what the dispatcher puts into its incoming queue.
class PlexaModule : public tarsk2b::Tarsk2bDeviceAPIInterface {
 public:
  static constexpr std::uint8_t ModuleId = 2;
  static constexpr double BaseClockHz = 50'000'000.0;
  // Input-interface words per packet: 3 bytes each within 255 payload bytes.
  static constexpr std::size_t WordsPerPacket = 85;

  explicit PlexaModule(plexa::PacketQueue& outgoingQueue);
  PlexaModule(const PlexaModule&) = delete;
  PlexaModule& operator=(const PlexaModule&) = delete;
  ~PlexaModule() override;

  std::vector<tarsk2b::event::OutputEvent> read() override;
  void write(const std::vector<tarsk2b::event::InputEvent>& events) override;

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

  // Forgets the read-back mode and the pending read requests; sends nothing.
  void resetContextSensitiveEventState();

  // Every packet this module queues first passes this check; the board makes
  // it raise once the board has gone, so that callers learn of it.
  void setLinkCheck(std::function<void()> check);

  plexa::PacketQueue& getIncomingQueue() { return incomingQueue; }

  // The register values of a clock divider and of a timestamper time unit;
  // values the hardware cannot take raise std::invalid_argument.
  static std::uint32_t clockDivider(std::int64_t rateHz);
  static std::uint32_t timeUnitCount(double seconds);

 private:
  // Pairs the context-sensitive answers among events[first...] with the
  // pending requests.
  void resolveAnswers(std::vector<tarsk2b::event::OutputEvent>& events, std::size_t first);
  void sendConfig(std::uint16_t address, std::uint16_t value);
  void sendConfigPair(std::uint16_t highAddress, std::uint32_t value);
  void sendAction(std::uint16_t action);
  void checkLink() const;

  // Read-back mode and pending requests are reached from the model thread and
  // from callers' threads; one lock keeps them in step with the packets sent.
  std::mutex contextMutex;
  bool readBack = false;
  plexa::PacketQueue incomingQueue;
  plexa::PacketQueue& outgoingQueue;
  std::deque<tarsk2b::event::InputEvent> pendingRequests;
  std::function<void()> linkCheck;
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
