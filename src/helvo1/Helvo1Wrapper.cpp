/*
 * Translates board requests into configuration writes on the libcaer device. A command that takes
 * a chip id is two writes, the chip selection and then the command itself, so the selection is
 * state on the board that successive calls share, and the order of the two matters. Configuration
 * changes take another path: stored and next are compared neuron by neuron, the differences are
 * collected as words, and each chip's words follow its selection. Acquisition runs on a library
 * thread, which dataStart places on the process-end list and the destructor takes off it.
 */
#include "helvo1/Helvo1Wrapper.h"

#include <stdexcept>

#include "helvo1/BoardAddressing.h"
#include "helvo1/PrintLine.h"
#include "vessa/ProcessEnd.h"

namespace helvo1 {

namespace {

// Configuration modules of the board.
constexpr std::int8_t systemModule = 0;
constexpr std::int8_t chipModule = 5;
constexpr std::int8_t clearCamModule = 10;
constexpr std::int8_t clearSramModule = 11;
constexpr std::int8_t monitorModule = 12;
constexpr std::int8_t setTau2Module = 17;
constexpr std::int8_t resetTau1Module = 19;
constexpr std::int8_t resetTau2Module = 20;
constexpr std::uint8_t chipSelectParameter = 1;
constexpr std::uint8_t biasParameter = 2;
// Shares the value 2 with biasParameter without a clash, because a parameter number counts within
// its module: this one goes to systemModule, the other to chipModule.
constexpr std::uint8_t timestampResetParameter = 2;

// next is indexed by the sizes of stored, so both must have the same shape; the applyDiffState
// methods call checkBoardShape before they get here.
void appendCoreDiff(const Helvo1Core& stored, const Helvo1Core& next, std::vector<std::uint32_t>& words) {
  for (std::size_t n = 0; n < stored.neurons.size(); ++n)
    appendDiffConfigToVec(stored.neurons[n], next.neurons[n], words);
}

void appendChipDiff(const Helvo1Chip& stored, const Helvo1Chip& next, std::vector<std::uint32_t>& words) {
  for (std::size_t c = 0; c < stored.cores.size(); ++c) appendCoreDiff(stored.cores[c], next.cores[c], words);
}

}  // namespace

// Throws for an id above 3, where selectChip just writes nothing. The applyDiffState paths use it
// so that a bad id ends the call before configuration words go out.
std::uint8_t getCmdChipId(std::uint8_t chipId) {
  if (chipId > 3)
    throw std::invalid_argument("Bad chipId argument (" + std::to_string(chipId) + ") to getCmdChipId");
  return chipId;
}

// Appends to words without clearing it, so one list can gather a whole core or chip. An entry that
// differs gives one complete word with the values of next, and an equal entry gives none: if only
// synapse 5 changed, the result is a single CAM word with index 5.
void appendDiffConfigToVec(const Helvo1Neuron& stored, const Helvo1Neuron& next,
                           std::vector<std::uint32_t>& words) {
  const std::uint16_t address = neuronAddress(stored.coreId, stored.neuronId);
  for (std::size_t i = 0; i < stored.synapses.size(); ++i) {
    const auto& synapse = next.synapses[i];
    if (synapse == stored.synapses[i]) continue;
    words.push_back(caerHelvoGenerateCamBits(inputNeuronAddress(synapse.listenCoreId, synapse.listenNeuronId),
                                             address, static_cast<std::uint8_t>(i),
                                             static_cast<std::uint8_t>(synapse.synType)));
  }
  for (std::size_t j = 0; j < stored.destinations.size(); ++j) {
    const auto& destination = next.destinations[j];
    if (destination == stored.destinations[j]) continue;
    // The signs are reduced to flags, so a nonzero sx or sy counts as true, while dx and dy pass
    // through unchanged.
    words.push_back(caerHelvoGenerateSramBits(address, static_cast<std::uint8_t>(j),
                                              destination.virtualCoreId, destination.sx != 0, destination.dx,
                                              destination.sy != 0, destination.dy, destination.coreMask));
  }
}

Helvo1Wrapper::Helvo1Wrapper(std::uint16_t deviceId) : Helvo1Wrapper(deviceId, 0, 0, "") {}

Helvo1Wrapper::Helvo1Wrapper(std::uint16_t deviceId, std::uint8_t busNumber, std::uint8_t deviceAddress,
                             const std::string& serialNumber)
    : libcaer::devices::helvo(deviceId, busNumber, deviceAddress, serialNumber) {
  detail::printLine(std::to_string(deviceId) + " Helvo1Wrapper created! libcaer init...");
}

void Helvo1Wrapper::selectChip(std::uint8_t chipId) const {
  if (chipId <= 3) device::configSet(chipModule, chipSelectParameter, chipId);
}

// With no words even the chip selection is left out, so an unchanged chip sees no traffic.
// Otherwise the selection must come first: the words carry core and neuron addresses but no chip
// id.
void Helvo1Wrapper::sendChipWords(std::uint8_t chipId, const std::vector<std::uint32_t>& words) const {
  if (words.empty()) return;
  device::configSet(chipModule, chipSelectParameter, getCmdChipId(chipId));
  sendDataToUSB(words.data(), words.size());
}

Helvo1Wrapper::~Helvo1Wrapper() {
  // Before the library's device closes, which ends the acquisition.
  acquisition.discharge();
}

void Helvo1Wrapper::dataStart(Callback dataNotifyIncrease, Callback dataNotifyDecrease,
                              void* dataNotifyUserPtr, Callback dataShutdownNotify,
                              void* dataShutdownUserPtr) const {
  device::dataStart(dataNotifyIncrease, dataNotifyDecrease, dataNotifyUserPtr, dataShutdownNotify,
                    dataShutdownUserPtr);
  // The library's acquisition thread calls back into the model: the
  // process's end stops it where the kit is never closed.
  auto* self = const_cast<Helvo1Wrapper*>(this);
  // The pointer goes in as a Helvo1Wrapper and is cast back to exactly that type. With two base
  // classes, handing over a base pointer instead could make the cast yield a wrong address.
  acquisition = vessa::enlistThread(self, vessa::ThreadRank::stream, [](void* wrapper) noexcept {
    static_cast<Helvo1Wrapper*>(wrapper)->stopAcquisition();
  });
  // Without a place on the list nothing would stop the thread at the process's end, so the
  // acquisition just started is ended again.
  if (!acquisition) {
    self->stopAcquisition();
  }
}

// Called from the noexcept process-end callback as well as from dataStart, so an exception from
// dataStop has to be absorbed here; letting it out would terminate the process.
void Helvo1Wrapper::stopAcquisition() noexcept {
  try {
    device::dataStop();
  } catch (const std::exception&) {
    // An acquisition that has ended already (the board went) has nothing to stop.
  }
}

std::unique_ptr<libcaer::events::EventPacketContainer> Helvo1Wrapper::dataGet() const {
  return device::dataGet();
}

void Helvo1Wrapper::sendDefaultConfig() const { device::sendDefaultConfig(); }

// Packs one bias setting into a single word for the selected chip. Only the low three bits of the
// coarse value count, and they are inverted: 0 becomes 7, 2 becomes 5 and 7 becomes 0.
void Helvo1Wrapper::updateParameter(std::uint8_t chipId, std::uint8_t biasAddress, std::uint8_t fineValue,
                                    std::uint8_t coarseValue, bool isN) {
  selectChip(chipId);
  caer_bias_helvo bias;
  bias.biasAddress = biasAddress;
  // The chip counts coarse ranges the other way round.
  bias.coarseValue = static_cast<std::uint8_t>(~coarseValue & 7U);
  bias.fineValue = fineValue;
  // The caller chooses address, fine, coarse and sex; the remaining flags are the same for each
  // bias written through this method.
  bias.enabled = true;
  bias.sexN = isN;
  bias.typeNormal = true;
  bias.biasHigh = true;
  device::configSet(chipModule, biasParameter, caerBiasHelvoGenerate(bias));
}

void Helvo1Wrapper::writePoissonSpikeRate(std::uint16_t neuronAddress, float rateHz) const {
  helvo::writePoissonSpikeRate(neuronAddress, rateHz);
}

// Sets the chip for later writes that make no selection of their own, such as writeSynapse and
// writeDestinationN.
void Helvo1Wrapper::setConfigChipId(std::uint8_t chipId) { selectChip(chipId); }

void Helvo1Wrapper::writeDestinationN(std::uint16_t neuronAddress, std::uint8_t sramIndex,
                                      std::uint8_t virtualCoreId, bool sx, std::uint8_t dx, bool sy,
                                      std::uint8_t dy, std::uint8_t coreMask) const {
  writeSramN(neuronAddress, sramIndex, virtualCoreId, sx, dx, sy, dy, coreMask);
}

void Helvo1Wrapper::writeSynapse(std::uint16_t inputNeuronAddress, std::uint16_t neuronAddress,
                                 std::uint8_t camIndex, std::uint8_t synapseType) const {
  writeCam(inputNeuronAddress, neuronAddress, camIndex, synapseType);
}

// A plain pass-through that selects no chip. Writing chipModule's select parameter through it
// changes the chip that later unselected writes reach.
void Helvo1Wrapper::configSet(std::int8_t module, std::uint8_t parameter, std::uint32_t value) {
  device::configSet(module, parameter, value);
}

void Helvo1Wrapper::writeDestinationWords(const std::uint16_t* words, std::uint32_t baseAddress,
                                          std::size_t count) const {
  writeSramWords(words, baseAddress, count);
}

void Helvo1Wrapper::clearSynapse(std::uint8_t chipId) const {
  selectChip(chipId);
  device::configSet(clearCamModule, 0, 0);
}

// The chip id goes out twice, as the selection and as the parameter, whereas clearSynapse relies
// on the selection alone.
void Helvo1Wrapper::clearDestination(std::uint8_t chipId) const {
  selectChip(chipId);
  device::configSet(clearSramModule, chipId, 0);
}

// Each chip gets its own word list because a block belongs to the chip selected just before it.
// Blocks go out chip by chip, so an exception on chip 2 leaves chips 0 and 1 already changed.
// Neither configuration is updated here; recording next as the stored state is up to the caller.
void Helvo1Wrapper::applyDiffStateByConfig(const Helvo1Configuration& stored,
                                           const Helvo1Configuration& next) const {
  checkBoardShape(stored, next);
  for (std::uint8_t chip = 0; chip < 4; ++chip) {
    std::vector<std::uint32_t> words;
    appendChipDiff(stored.chips[chip], next.chips[chip], words);
    sendChipWords(chip, words);
  }
}

void Helvo1Wrapper::applyDiffStateByChip(const Helvo1Configuration& stored, const Helvo1Configuration& next,
                                         std::uint8_t chipId) const {
  const std::uint8_t chip = getCmdChipId(chipId);
  checkBoardShape(stored, next);
  std::vector<std::uint32_t> words;
  appendChipDiff(stored.chips[chip], next.chips[chip], words);
  sendChipWords(chip, words);
}

// The chip, shape and core checks all come before the indexing below and before the first write.
void Helvo1Wrapper::applyDiffStateByCore(const Helvo1Configuration& stored, const Helvo1Configuration& next,
                                         std::uint8_t chipId, std::uint8_t coreId) const {
  const std::uint8_t chip = getCmdChipId(chipId);
  checkBoardShape(stored, next);
  checkCoreId(coreId);
  std::vector<std::uint32_t> words;
  appendCoreDiff(stored.chips[chip].cores[coreId], next.chips[chip].cores[coreId], words);
  sendChipWords(chip, words);
}

void Helvo1Wrapper::monitorNeuron(std::uint8_t chipId, std::uint8_t neuronId) const {
  selectChip(chipId);
  device::configSet(monitorModule, 0, neuronId);
}

// The parameter is raised and then lowered, in that order, which leaves it at 0 for the next call.
// No chip is selected, since the write goes to the system module.
void Helvo1Wrapper::resetTimestamp() const {
  device::configSet(systemModule, timestampResetParameter, 1);
  device::configSet(systemModule, timestampResetParameter, 0);
}

void Helvo1Wrapper::resetTau1(std::uint8_t chipId, std::uint8_t coreId) const {
  selectChip(chipId);
  device::configSet(resetTau1Module, coreId, 0);
}

void Helvo1Wrapper::resetTau2(std::uint8_t chipId, std::uint8_t coreId) const {
  selectChip(chipId);
  device::configSet(resetTau2Module, coreId, 0);
}

// The address is split over the two fields of the command: the high byte becomes the parameter and
// the low byte the value, so 773 (0x0305) is sent as parameter 3 and value 5.
void Helvo1Wrapper::setTau2(std::uint8_t chipId, std::uint16_t neuronAddress) const {
  selectChip(chipId);
  device::configSet(setTau2Module, static_cast<std::uint8_t>(neuronAddress >> 8), neuronAddress & 0xFFU);
}

}  // namespace helvo1
