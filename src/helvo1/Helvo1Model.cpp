/*
 * Opens a board, keeps the last applied configuration and turns incoming packets into events.
 * Configuration calls share one order: check ranges, let the board write what differs from the
 * stored state, then store. A throw on the way therefore leaves the stored state as it was, and
 * the next diff still starts from it. Events take a separate path: the library calls
 * callbackDispatcher, which leads to dataCallback and on to the source node. The checks at the top
 * build the path of a bad field as they descend from chip to core to neuron.
 */
#include "helvo1/Helvo1Model.h"

#include <array>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "helvo1/BoardAddressing.h"
#include "helvo1/Helvo1Wrapper.h"
#include "helvo1/PrintLine.h"
#include "libcaer/DeviceClasses.h"

namespace helvo1 {

namespace {

// Serves both the 6-bit wrap test and the 2-bit chip id in dataCallback.
constexpr std::uint32_t chipFieldShift = 6;
constexpr std::uint32_t timestampWrapChipField = 14;

// The bias address offset of each core.
constexpr std::array<std::uint8_t, 4> coreOffsets{0, 1, 64, 65};

std::uint8_t biasId(const std::string& name) {
  // Uses find rather than operator[], so an unknown name throws instead of yielding some id.
  const auto found = ParamNameToIdMap.find(name);
  if (found == ParamNameToIdMap.end())
    throw std::invalid_argument("there is no parameter name called " + name);
  return found->second;
}

void checkChipAndCore(std::uint8_t chipId, std::uint8_t coreId) {
  // The result is dropped: the call is made for its check alone, before the ids index any array.
  getCmdChipId(chipId);
  checkCoreId(coreId);
}

// Values wider than their place in the board's CAM, SRAM and bias words would
// reach another neuron, core or range; they are refused, naming the record,
// the field and where it sits, before anything is written or stored.
[[noreturn]] void refuse(const char* record, const std::string& field, unsigned value, unsigned largest,
                         const std::string& where) {
  // A bad synapse reads, for example, "Helvo1Synapse listenCoreId 5 at
  // chips[0].cores[1].neurons[2].synapses[3] is outside 0 to 3". An empty place drops the "at"
  // part, as for a single parameter.
  throw std::invalid_argument(std::string(record) + " " + field + " " + std::to_string(value) +
                              (where.empty() ? "" : " at " + where) + " is outside 0 to " +
                              std::to_string(largest));
}

constexpr unsigned largestCoarseValue = 7;

void checkParameter(const Helvo1Parameter& parameter, const std::string& where) {
  // Only the coarse value needs a test; 7 passes and 8 is refused.
  if (parameter.coarseValue > largestCoarseValue) {
    refuse("Helvo1Parameter", parameter.paramName + " coarseValue", parameter.coarseValue, largestCoarseValue,
           where);
  }
}

void checkParameterGroup(const Helvo1ParameterGroup& group, const std::string& where) {
  for (const auto& [name, parameter] : group.paramMap) checkParameter(parameter, where);
}

// Pairs a field's name with a pointer to the member, so one loop in checkNeuron can test all the
// routing fields. A new byte-wide field needs only a row in the table.
struct DestinationField {
  const char* name;
  std::uint8_t Helvo1Destination::*member;
  unsigned largest;
};

// The routing fields of an SRAM word; targetChipId and inUse do not enter it
// and sx and sy are flags.
constexpr std::array<DestinationField, 4> destinationFields{{
    {"virtualCoreId", &Helvo1Destination::virtualCoreId, 3},
    {"coreMask", &Helvo1Destination::coreMask, 15},
    {"dx", &Helvo1Destination::dx, 3},
    {"dy", &Helvo1Destination::dy, 3},
}};

constexpr unsigned largestCoreId = 3;
constexpr unsigned largestNeuronId = 255;
constexpr unsigned largestSynType = 3;

void checkNeuron(const Helvo1Neuron& neuron, const std::string& where) {
  if (neuron.coreId > largestCoreId) refuse("Helvo1Neuron", "coreId", neuron.coreId, largestCoreId, where);
  if (neuron.neuronId > largestNeuronId)
    refuse("Helvo1Neuron", "neuronId", neuron.neuronId, largestNeuronId, where);
  for (std::size_t i = 0; i < neuron.synapses.size(); ++i) {
    const auto& synapse = neuron.synapses[i];
    // A lambda, so that the text for a synapse is put together only when one is refused.
    const auto at = [&] { return where + ".synapses[" + std::to_string(i) + "]"; };
    // An enum can hold a value outside its named ones, hence the test on the number behind it.
    const auto type = static_cast<unsigned>(synapse.synType);
    if (type > largestSynType) refuse("Helvo1Synapse", "synType", type, largestSynType, at());
    if (synapse.listenNeuronId > largestNeuronId)
      refuse("Helvo1Synapse", "listenNeuronId", synapse.listenNeuronId, largestNeuronId, at());
    if (synapse.listenCoreId > largestCoreId)
      refuse("Helvo1Synapse", "listenCoreId", synapse.listenCoreId, largestCoreId, at());
  }
  for (std::size_t j = 0; j < neuron.destinations.size(); ++j) {
    for (const auto& field : destinationFields) {
      // Reads the member the table row points to: for the coreMask row, 15 passes and 16 is
      // refused.
      const unsigned value = neuron.destinations[j].*field.member;
      if (value > field.largest) {
        refuse("Helvo1Destination", field.name, value, field.largest,
               where + ".destinations[" + std::to_string(j) + "]");
      }
    }
  }
}

void checkCore(const Helvo1Core& core, std::size_t chip, std::size_t coreIndex) {
  // The start of every path reported from this core, such as "chips[0].cores[1]".
  const std::string where = "chips[" + std::to_string(chip) + "].cores[" + std::to_string(coreIndex) + "]";
  for (std::size_t n = 0; n < core.neurons.size(); ++n)
    checkNeuron(core.neurons[n], where + ".neurons[" + std::to_string(n) + "]");
  checkParameterGroup(core.parameterGroup, where + ".parameterGroup");
}

void checkChip(const Helvo1Chip& chip, std::size_t index) {
  for (std::size_t c = 0; c < chip.cores.size(); ++c) checkCore(chip.cores[c], index, c);
}

}  // namespace

std::uint8_t Helvo1Model::deviceId = 0;

// A name with id 5 gives 10, the address that updateSingleParameter computes for core 0, whose
// offset is 0.
std::uint8_t paramNameToId(std::string name) { return static_cast<std::uint8_t>(2 * biasId(name)); }

// Each model opened this way takes the next device id. The board is declared before the generators
// in the class, so it exists when they receive it.
Helvo1Model::Helvo1Model(const device::DeviceInfo& /*info*/)
    : board(std::make_unique<Helvo1Wrapper>(deviceId++)), poissonGen(*board), spikeGen(*board) {
  // The description's place on the bus is not used: the library opens the
  // first helvo1 board it can claim.
  open();
}

// A null board throws inside the initializer, before the generators would dereference it.
Helvo1Model::Helvo1Model(std::unique_ptr<Helvo1Interface> givenBoard)
    : board(givenBoard ? std::move(givenBoard)
                       : throw std::invalid_argument("Helvo1Model needs a board interface")),
      poissonGen(*board),
      spikeGen(*board) {
  open();
}

// Called from the constructor bodies, when all members exist, because the callback can fire as
// soon as dataStart has been given this object.
void Helvo1Model::open() {
  board->sendDefaultConfig();
  // The library keeps the raw address of the model, which must therefore stay in place; the class
  // cannot be copied or moved.
  board->dataStart(&Helvo1Model::callbackDispatcher, nullptr, this, nullptr, nullptr);
  std::this_thread::sleep_for(std::chrono::seconds(1));  // continues after a signal
  // Later diffs start from a default-constructed configuration, which knows nothing of what the
  // chips held before, so synapses and destinations are cleared on all four.
  for (std::uint8_t chip = 0; chip < 4; ++chip) {
    detail::printStart("Clearing chip " + std::to_string(chip) + "... ");
    board->clearSynapse(chip);
    board->clearDestination(chip);
    detail::printLine("DONE.");
  }
  board->resetTimestamp();
  detail::printLine("HELVO1 timestamp reset.");
}

// A static function fits the plain function pointer the library takes; the pointer must be the
// model passed to dataStart.
void Helvo1Model::callbackDispatcher(void* model) { static_cast<Helvo1Model*>(model)->dataCallback(); }

void Helvo1Model::dataCallback() {
  auto container = board->dataGet();
  // A notification may find no data waiting; nothing is written then. A container without spike
  // packets, by contrast, still leads to a write of an empty batch.
  if (!container) return;
  std::vector<Helvo1Event> batch;
  for (const auto& packet : *container) {
    if (!packet || packet->getEventType() != SPIKE_EVENT) continue;
    // The cast to 32 bits before widening keeps a signed counter from spreading its sign bit.
    const std::uint64_t overflow = static_cast<std::uint32_t>(packet->getEventTSOverflow());
    for (const auto& event : *packet) {
      const std::uint32_t word = event.data;
      // The overflow count sits above the 31 timestamp bits: overflow 1 with timestamp 5 gives
      // 2147483653. The event keeps the low 32 bits, so overflow 2 with timestamp 5 prints as
      // 4294967301 but is stored as 5.
      const std::uint64_t extended = (overflow << 31) | static_cast<std::uint32_t>(event.timestamp);
      const auto timestamp = static_cast<std::uint32_t>(extended);
      // This test has to come first: the low two bits of 14 are 2, so a wrap would otherwise pass
      // for a spike of chip 2.
      if (((word >> chipFieldShift) & 0x3FU) == timestampWrapChipField) {
        detail::printLine("TimestampWrapEvent at t " + std::to_string(extended));
        batch.emplace_back(TimestampWrapEvent{timestamp});
      } else {
        // Word 20614 decodes to chip 2 (bits 6 and 7), core 3 (bits 1 to 5) and neuron 5 (bits 12
        // to 27).
        batch.emplace_back(Spike{static_cast<std::uint8_t>((word >> chipFieldShift) & 0x3U),
                                 static_cast<std::uint8_t>((word >> 1) & 0x1FU),
                                 static_cast<std::uint16_t>((word >> 12) & 0xFFFFU), timestamp});
      }
    }
  }
  sourceNode.write(std::move(batch));
}

void Helvo1Model::applyConfiguration(const Helvo1Configuration& config) {
  // Every chip is checked before the first write, so a bad field in the last one leaves the board
  // untouched.
  for (std::size_t chip = 0; chip < config.chips.size(); ++chip) checkChip(config.chips[chip], chip);
  board->applyDiffStateByConfig(configuration, config);
  // Stored after the board call, since the next diff is taken against this copy.
  configuration = config;
  detail::printLine("New configuration applied to HELVO1!");
}

void Helvo1Model::applyConfigurationByChip(const Helvo1Configuration& config, std::uint8_t chipId) {
  getCmdChipId(chipId);
  if (chipId < config.chips.size()) checkChip(config.chips[chipId], chipId);
  board->applyDiffStateByChip(configuration, config, chipId);
  // Only this chip is taken over; the others in config were neither checked nor written.
  configuration.chips[chipId] = config.chips[chipId];
  detail::printLine("New configuration applied to HELVO1, chip " + std::to_string(chipId) + "!");
}

void Helvo1Model::applyConfigurationByCore(const Helvo1Configuration& config, std::uint8_t chipId,
                                           std::uint8_t coreId) {
  checkChipAndCore(chipId, coreId);
  // Checks just the core to be written, so bad values elsewhere in config do not block it.
  if (chipId < config.chips.size()) checkCore(config.chips[chipId].cores[coreId], chipId, coreId);
  board->applyDiffStateByCore(configuration, config, chipId, coreId);
  configuration.chips[chipId].cores[coreId] = config.chips[chipId].cores[coreId];
  detail::printLine("New configuration applied to HELVO1, chip " + std::to_string(chipId) + ", core " +
                    std::to_string(coreId) + "!");
}

void Helvo1Model::updateSingleParameter(Helvo1Parameter& parameter, std::uint8_t chipId,
                                        std::uint8_t coreId) {
  checkChipAndCore(chipId, coreId);
  auto& group = configuration.chips[chipId].cores[coreId].parameterGroup;
  // The name must exist in this core's stored group as well as in the bias table below.
  const auto found = group.paramMap.find(parameter.paramName);
  if (found == group.paramMap.end()) {
    throw std::invalid_argument("there is no parameter name called " + parameter.paramName);
  }
  // A name outside the bias table has no bias address.
  const std::uint8_t id = biasId(parameter.paramName);
  checkParameter(parameter, "");
  Helvo1Parameter& stored = found->second;
  // An unchanged bias costs no board write; the range check above has run by then all the same.
  if (stored.coarseValue == parameter.coarseValue && stored.fineValue == parameter.fineValue) return;
  // With bias id 5, cores 0 to 3 get the addresses 10, 11, 74 and 75.
  const auto address = static_cast<std::uint8_t>((2 * id + coreOffsets[coreId]) % 256);
  // Stored only once the board took it: a refused write (a board that has
  // gone) leaves the stored value the chip's, and the same update tries again.
  board->updateParameter(chipId, address, parameter.fineValue, parameter.coarseValue, stored.type == "N");
  stored.coarseValue = parameter.coarseValue;
  stored.fineValue = parameter.fineValue;
}

void Helvo1Model::updateParameterGroup(Helvo1ParameterGroup& group, std::uint8_t chipId,
                                       std::uint8_t coreId) {
  // The whole group is checked first, so that a refused bias writes none.
  checkParameterGroup(group, "");
  for (const auto& [name, parameter] : group.paramMap) {
    // The map is read as const while updateSingleParameter takes a non-const reference, hence the
    // copy.
    Helvo1Parameter copy = parameter;
    updateSingleParameter(copy, chipId, coreId);
  }
}

std::vector<device::DeviceInfo> Helvo1Discoverer::getDevices() const {
  std::vector<device::DeviceInfo> devices;
  for (const auto& found : libcaer::devices::discover::device(CAER_DEVICE_DISCOVER_ALL)) {
    // The search covers all device types, and the helvoInfo read below belongs to this one type
    // only.
    if (found.deviceType != CAER_DEVICE_HELVO) continue;
    device::DeviceInfo info;
    info.serial_number = found.helvoInfo.deviceSerialNumber;
    info.usb_bus_number = found.helvoInfo.deviceUSBBusNumber;
    info.usb_device_address = found.helvoInfo.deviceUSBDeviceAddress;
    info.logic_version = found.helvoInfo.logicVersion;
    info.device_type_name = HELVO1_BOARD_NAME;
    info.daughter_board_num = 0;
    devices.push_back(std::move(info));
  }
  return devices;
}

}  // namespace helvo1
