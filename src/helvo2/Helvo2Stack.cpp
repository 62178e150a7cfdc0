/*
 * Drives the board through packets. Writes confirm that the board is still present, and that the
 * chip exists where one is named, before they pack and send. Incoming packets take two routes:
 * output events are queued for outputRead, while receiveRawEvents queues errors and unpacks rates
 * and samples into the per-chip arrays that the getters read. The chip count bounds the index
 * checks, the arrays and the packet handlers alike, so it has to be chosen before the stream runs
 * or the model is made.
 */
#include "helvo2/Helvo2Stack.h"

#include <algorithm>

#include "helvo2/IndexCheck.h"
#include "vessa/Logger.h"

namespace helvo2 {

namespace {

// A word goes in while the payload holds at most this many bytes.
constexpr std::uint64_t ConfigWordFill = 250;
// Keeps the low 20 bits, so the chip, core and quarter numbers in bits 22 to 31 of a first word
// stay out of the stored rate.
constexpr std::uint32_t RateWordMask = 0xFFFFF;
constexpr std::uint32_t SampleWordMask = 0x3FFFFFF;

const vessa::Logger& logger() {
  static constinit const vessa::Logger category{"helvo2::Helvo2Stack"};
  return category;
}

}  // namespace

Helvo2Stack::Helvo2Stack(const device::DeviceInfo& info)
    : OpalKellyBoard(info.getDescription(), std::make_unique<plexa::Plexa>(), openModule(info), FpgaBringUp),
      dispatcher(std::make_shared<plexa::PacketDispatcher>()) {
  sadcValues.push_back(std::make_unique<RateArray<NumSadcChannels>>());
  firingRates.push_back(std::make_unique<CoreRates>());
  // Raw packets (output events) reach the "Ev32" entry, 32-bit-event packets
  // (errors, rates, samples) the "Raw" entry.
  dispatcher->setDispatchEntryEv32(
      ChipModule, [this](auto packet) { packets->incomingQueue.enqueue(std::move(packet)); });
  dispatcher->setDispatchEntryRaw(ChipModule, [this](auto packet) { receiveRawEvents(std::move(packet)); });
  // Handed over only once both entries are set. Both callbacks capture this, so the stack must
  // outlive the stream.
  readerWriter.setPacketDispatcher(dispatcher);
}

Helvo2Stack::~Helvo2Stack() {
  // The model was given a pointer to this stack, so it goes first. The stream is closed here and
  // not left to the base class, because the members that the packet callbacks fill are destroyed
  // before the base destructor runs.
  model.reset();
  closeStream();
}

bool Helvo2Stack::setNumberOfChips(std::uint32_t count) {
  // The arrays are resized only while no reader/writer can fill them.
  if (count == 0 || chipCountFixed || readerWriter.isRunning()) return false;
  // A count above MaxChips is clamped, not refused, and still returns true. The loops only add to
  // the entry made by the constructor, which keeps every index below numberOfChips valid in both
  // arrays.
  numberOfChips = std::min(count, MaxChips);
  while (sadcValues.size() < numberOfChips)
    sadcValues.push_back(std::make_unique<RateArray<NumSadcChannels>>());
  while (firingRates.size() < numberOfChips) firingRates.push_back(std::make_unique<CoreRates>());
  sadcValues.shrink_to_fit();
  firingRates.shrink_to_fit();
  chipCountFixed = true;
  return true;
}

bool Helvo2Stack::configureOpalKelly(const std::string& bitfilePath) {
  return bringUpFpga(bitfilePath, true);
}

bool Helvo2Stack::resetFpga() { return pulseResetPausingStream(); }

Helvo2Model& Helvo2Stack::getModel() {
  if (!model) {
    model = std::make_unique<Helvo2Model>(this);
    chipCountFixed = true;
  }
  return *model;
}

void Helvo2Stack::setFpgaHelvo2ModuleConfig(Helvo2ModuleConfigGroup group, Helvo2ModuleConfigName name,
                                            std::uint16_t value) {
  assertPresent();
  if (group == Helvo2ModuleConfigGroup::SadcRateCalc) return;
  sendModuleConfigPacketCommon(*packets, group, name, value);
  // A mask written directly has to update the flags too, or the next enableOutput would rebuild
  // the mask from old values.
  if (group == Helvo2ModuleConfigGroup::Global && name == Helvo2ModuleConfigName::ENABLE_MASK) {
    gridBusOutputEnabled = (value >> static_cast<unsigned>(BusId::W)) & 1;
    sadcOutputEnabled = (value >> static_cast<unsigned>(BusId::sADC)) & 1;
  }
}

void Helvo2Stack::inputInterfaceWriteRaw(std::uint32_t chip, std::vector<std::uint64_t> words) {
  assertPresent();
  checkChip(chip, numberOfChips);
  const std::uint64_t chipByte = std::uint64_t{chip} << 40;
  // An empty list sends nothing. Each entry is 6 bytes, the chip number above a 40-bit word, and
  // the fill test precedes the push: a payload that starts empty takes 42 words and stops at 252
  // bytes.
  for (std::size_t i = 0; i < words.size();) {
    auto packet = chipPacket(plexa::PktFmt::Ev32, ConfigWordsExtension);
    for (; i < words.size() && packet->size <= ConfigWordFill; ++i) {
      packet->push_back(chipByte | (words[i] & 0xFFFFFFFFFFull), 6);
    }
    packets->sendPacket(std::move(packet));
  }
}

void Helvo2Stack::inputInterfaceWriteEvents(std::uint32_t chip, std::vector<std::uint32_t> events) {
  writeEvents(BusId::II, chip, events);
}

void Helvo2Stack::gridBusWriteEvents(std::vector<std::uint32_t> events) { writeEvents(BusId::W, 0, events); }

void Helvo2Stack::writeEvents(BusId bus, std::uint32_t chip, const std::vector<std::uint32_t>& events) {
  assertPresent();
  checkChip(chip, numberOfChips);
  // Bus in bits 29 to 31, chip in 23 to 28: chip 2 contributes 0x1000000. The event keeps its low
  // 23 bits, so stray high bits cannot change the destination.
  const std::uint32_t high = static_cast<std::uint32_t>(bus) << 29 | (chip & 63) << 23;
  writeEventPairs(*packets, events, [high](std::uint32_t word) { return high | (word & 0x7FFFFF); });
}

void Helvo2Stack::enableOutput(BusId bus, bool enable) {
  assertPresent();
  if (bus == BusId::W) {
    gridBusOutputEnabled = enable;
  } else if (bus == BusId::sADC) {
    sadcOutputEnabled = enable;
  } else {
    return;
  }
  // One value carries both outputs, so it is rebuilt from both flags: grid bus alone gives 0x04,
  // both give 0x84.
  const auto mask = static_cast<std::uint16_t>(static_cast<unsigned>(gridBusOutputEnabled) << 2 |
                                               static_cast<unsigned>(sadcOutputEnabled) << 7);
  sendModuleConfigPacketCommon(*packets, Helvo2ModuleConfigGroup::Global, Helvo2ModuleConfigName::ENABLE_MASK,
                               mask);
}

bool Helvo2Stack::getOutputEnableStatus(BusId bus) const {
  // Answers from the local flags without asking the board.
  if (bus == BusId::W) return gridBusOutputEnabled;
  if (bus == BusId::sADC) return sadcOutputEnabled;
  return false;
}

std::vector<std::uint32_t> Helvo2Stack::outputRead() {
  return outputReadCommon(*packets, [this] { assertPresent(); });
}

bool Helvo2Stack::sendReset(ResetType type, std::bitset<4> chipMask) {
  assertPresent();
  sendResetCommon(*packets, type, static_cast<std::uint8_t>(chipMask.to_ulong()));
  return true;
}

double Helvo2Stack::setSadcSamplePeriod_ms(double period_ms) {
  assertPresent();
  // Stores the period the helper returns, not the one asked for, so the getter agrees with this
  // result.
  sadcSamplePeriod_ms = setSadcSamplePeriodCommon_ms(*packets, period_ms);
  return sadcSamplePeriod_ms;
}

// The values last received; a board that has gone would leave them standing
// for ever.
std::array<std::uint32_t, NumSadcChannels> Helvo2Stack::getSadcValues(std::uint32_t chip) const {
  assertPresent();
  checkChip(chip, numberOfChips);
  return sadcValues[chip]->get();
}

std::uint32_t Helvo2Stack::getSadcValue(std::uint32_t chip, std::uint32_t channel) const {
  assertPresent();
  checkChip(chip, numberOfChips);
  return sadcChannelValue(*sadcValues[chip], channel);
}

std::array<std::uint32_t, NeuronsPerCore> Helvo2Stack::getFiringRates(std::uint32_t chip,
                                                                      std::uint32_t core) const {
  assertPresent();
  checkChip(chip, numberOfChips);
  checkCore(core);
  return (*firingRates[chip])[core].get();
}

std::uint32_t Helvo2Stack::getFiringRate(std::uint32_t chip, std::uint32_t core, std::uint32_t neuron) const {
  assertPresent();
  checkChip(chip, numberOfChips);
  checkCore(core);
  // All checks come before the unchecked [] accesses below.
  checkNeuron(neuron);
  return (*firingRates[chip])[core].at(neuron);
}

std::vector<std::uint64_t> Helvo2Stack::getErrorEvents() {
  return getErrorEventsCommon(errorQueue, [this] { assertPresent(); });
}

// The errors still queued came from the board; clearing them on a board that
// has gone would pass for a board without errors.
void Helvo2Stack::clearErrorQueue() {
  assertPresent();
  errorQueue.clear();
}

void Helvo2Stack::receiveRawEvents(std::unique_ptr<plexa::PacketBuffer> packet) {
  // An error packet moves into the queue, hence the return: the shared exit would hand back an
  // emptied pointer. Other packets are only read, and their buffers are given back, unknown kinds
  // included.
  switch (packet->header >> 24) {
    case ErrorPacketExtension:
      errorQueue.enqueue(std::move(packet));
      return;
    case FiringRatesExtension:
      handleRateData(*packet);
      break;
    case SadcSamplesExtension:
      handleAdcSampleData(*packet);
      break;
    default:
      break;
  }
  plexa::Plexa::putPacketBuffer(std::move(packet));
}

// First word: chip in bits 26-31, core in 24-25, quarter in 22-23, then the
// first rate; 64 rates of one quarter of the core's neurons.
void Helvo2Stack::handleRateData(const plexa::PacketBuffer& packet) {
  std::array<std::uint32_t, 64> rates{};
  // Read before readPayloadWords masks the upper bits away. 0x05800010 means chip 1, core 1,
  // quarter 2: the 64 rates go to neurons 128 to 191, the first being 16.
  const std::uint32_t first = packet.size >= 4
                                  ? packet.payload[0] | packet.payload[1] << 8 | packet.payload[2] << 16 |
                                        static_cast<std::uint32_t>(packet.payload[3]) << 24
                                  : 0;
  const std::uint32_t chip = first >> 26;
  // A chip number beyond the stack would index past firingRates, so the packet is dropped whole.
  // Core and quarter are two bits each and cannot leave the chip's arrays.
  if (!readPayloadWords(packet, rates, RateWordMask) || chip >= numberOfChips) {
    logger().debug("Rate packet of %u bytes for chip %u dropped", static_cast<unsigned>(packet.size), chip);
    return;
  }
  const std::uint32_t core = (first >> 24) & 3;
  const std::uint32_t quarter = (first >> 22) & 3;
  (*firingRates[chip])[core].setRange(quarter * rates.size(), rates.data(), rates.size());
}

// First word: chip in bits 26-31, then the first value; 64 values.
void Helvo2Stack::handleAdcSampleData(const plexa::PacketBuffer& packet) {
  std::array<std::uint32_t, NumSadcChannels> values{};
  // The chip number lies wholly in the fourth byte: 0x08 there means chip 2.
  const std::uint32_t first = packet.size >= 4 ? static_cast<std::uint32_t>(packet.payload[3]) << 24 : 0;
  const std::uint32_t chip = first >> 26;
  if (!readPayloadWords(packet, values, SampleWordMask) || chip >= numberOfChips) {
    logger().debug("SADC packet of %u bytes for chip %u dropped", static_cast<unsigned>(packet.size), chip);
    return;
  }
  sadcValues[chip]->set(values.data());
}

}  // namespace helvo2
