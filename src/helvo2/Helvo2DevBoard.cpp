#include "helvo2/Helvo2DevBoard.h"

#include "vessa/Logger.h"

namespace helvo2 {

namespace {

// A word goes in while the payload holds at most this many bytes.
constexpr std::uint64_t ConfigWordFill = 251;

const vessa::Logger& logger() {
  static constinit const vessa::Logger category{"helvo2::Helvo2DevBoard"};
  return category;
}

}  // namespace

Helvo2DevBoard::Helvo2DevBoard(const device::DeviceInfo& info)
    : OpalKellyBoard(info.getDescription(), std::make_unique<plexa::Plexa>(), openModule(info), FpgaBringUp),
      dispatcher(std::make_shared<plexa::PacketDispatcher>()) {
  // The dispatcher hands a module's raw packets to its "Ev32" entry and its
  // 32-bit-event packets to its "Raw" entry: output events arrive raw, the
  // SADC, error and rate packets as 32-bit events.
  dispatcher->setDispatchEntryEv32(
      ChipModule, [this](auto packet) { packets->incomingQueue.enqueue(std::move(packet)); });
  dispatcher->setDispatchEntryRaw(ChipModule, [this](auto packet) { receiveRawEvents(std::move(packet)); });
  readerWriter.setPacketDispatcher(dispatcher);
}

Helvo2DevBoard::~Helvo2DevBoard() {
  model.reset();
  closeStream();
}

bool Helvo2DevBoard::configureOpalKelly(const std::string& bitfilePath) {
  return bringUpFpga(bitfilePath, true);
}

bool Helvo2DevBoard::resetFpga() { return pulseResetPausingStream(); }

Helvo2Model& Helvo2DevBoard::getModel() {
  if (!model) model = std::make_unique<Helvo2Model>(this);
  return *model;
}

void Helvo2DevBoard::setFpgaHelvo2ModuleConfig(Helvo2ModuleConfigGroup group, Helvo2ModuleConfigName name,
                                               std::uint16_t value) {
  assertPresent();
  // The sample period is set only through setSadcSamplePeriod_ms.
  if (group == Helvo2ModuleConfigGroup::SadcRateCalc) return;
  sendModuleConfigPacketCommon(*packets, group, name, value);
  if (group == Helvo2ModuleConfigGroup::Global && name == Helvo2ModuleConfigName::ENABLE_MASK) {
    outputEnableMask = std::bitset<8>(value & 0xFF);
  }
}

// The board's words carry no chip number: whatever chip is given, they reach
// its one chip.
void Helvo2DevBoard::inputInterfaceWriteRaw(std::uint32_t, std::vector<std::uint64_t> words) {
  assertPresent();
  for (std::size_t i = 0; i < words.size();) {
    auto packet = chipPacket(plexa::PktFmt::Ev32, ConfigWordsExtension);
    for (; i < words.size() && packet->size <= ConfigWordFill; ++i) packet->push_back(words[i], 5);
    packets->sendPacket(std::move(packet));
  }
}

void Helvo2DevBoard::inputInterfaceWriteEvents(std::uint32_t, std::vector<std::uint32_t> events) {
  otherInterfaceWriteEvents(BusId::II, std::move(events));
}

void Helvo2DevBoard::otherInterfaceWriteEvents(BusId bus, std::vector<std::uint32_t> events) {
  assertPresent();
  const std::uint32_t busBits = static_cast<std::uint32_t>(bus) << 29;
  writeEventPairs(*packets, events, [busBits](std::uint32_t word) { return busBits | (word & 0x1FFFFFFF); });
}

void Helvo2DevBoard::enableOutput(BusId bus, bool enable) {
  assertPresent();
  outputEnableMask.set(static_cast<std::size_t>(bus), enable);
  sendModuleConfigPacketCommon(*packets, Helvo2ModuleConfigGroup::Global, Helvo2ModuleConfigName::ENABLE_MASK,
                               static_cast<std::uint16_t>(outputEnableMask.to_ulong()));
}

bool Helvo2DevBoard::getOutputEnableStatus(BusId bus) const {
  return outputEnableMask.test(static_cast<std::size_t>(bus));
}

std::vector<std::uint32_t> Helvo2DevBoard::outputRead() {
  return outputReadCommon(*packets, [this] { assertPresent(); });
}

void Helvo2DevBoard::calibrationDacWrite(std::uint16_t code) {
  assertPresent();
  auto packet = chipPacket(plexa::PktFmt::Ev32, CalibrationDacExtension, CalibrationDacModule);
  packet->push_back(0x00, 1);
  packet->push_back(code >> 8, 1);
  packet->push_back(0x01, 1);
  packet->push_back(code & 0xFF, 1);
  packets->sendPacket(std::move(packet));
}

bool Helvo2DevBoard::sendReset(ResetType type, std::bitset<4> chipMask) {
  assertPresent();
  if (chipMask != std::bitset<4>(1)) return false;
  // The board's only reset that wipes the configuration is the power cycle.
  sendResetCommon(*packets, type == ResetType::ConfigReset ? ResetType::PowerCycle : type, 0);
  return true;
}

double Helvo2DevBoard::setSadcSamplePeriod_ms(double period_ms) {
  assertPresent();
  sadcSamplePeriod_ms = setSadcSamplePeriodCommon_ms(*packets, period_ms);
  return sadcSamplePeriod_ms;
}

// The values last received; a board that has gone would leave them standing
// for ever.
std::array<std::uint32_t, NumSadcChannels> Helvo2DevBoard::getSadcValues(std::uint32_t) const {
  assertPresent();
  return sadcValues.get();
}

std::uint32_t Helvo2DevBoard::getSadcValue(std::uint32_t, std::uint32_t channel) const {
  assertPresent();
  return sadcChannelValue(sadcValues, channel);
}

std::array<std::uint32_t, NeuronsPerCore> Helvo2DevBoard::getFiringRates(std::uint32_t, std::uint32_t) const {
  assertPresent();
  return {};
}

std::uint32_t Helvo2DevBoard::getFiringRate(std::uint32_t, std::uint32_t, std::uint32_t) const {
  assertPresent();
  return 0;
}

std::vector<std::uint64_t> Helvo2DevBoard::getErrorEvents() {
  return getErrorEventsCommon(errorQueue, [this] { assertPresent(); });
}

// The errors still queued came from the board; clearing them on a board that
// has gone would pass for a board without errors.
void Helvo2DevBoard::clearErrorQueue() {
  assertPresent();
  errorQueue.clear();
}

void Helvo2DevBoard::receiveRawEvents(std::unique_ptr<plexa::PacketBuffer> packet) {
  switch (packet->header >> 24) {
    case SadcSamplesExtension: {
      std::array<std::uint32_t, NumSadcChannels> values{};
      if (readPayloadWords(*packet, values, 0xFFFFFFFF)) {
        sadcValues.set(values.data());
      } else {
        logger().debug("SADC packet of %u bytes dropped", static_cast<unsigned>(packet->size));
      }
      break;
    }
    case ErrorPacketExtension:
      errorQueue.enqueue(std::move(packet));
      return;
    default:
      break;
  }
  plexa::Plexa::putPacketBuffer(std::move(packet));
}

}  // namespace helvo2
