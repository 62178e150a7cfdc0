#pragma once

// The board interface over the library layer's helvo1 device: it selects the
// target chip before every chip command, builds bias words, and turns the
// difference between two configurations into CAM and SRAM words, sent as one
// block per chip.

#include <cstdint>
#include <string>
#include <vector>

#include "helvo1/Helvo1Interface.h"
#include "libcaer/DeviceClasses.h"
#include "vessa/ProcessEnd.h"

namespace helvo1 {

// The chip id of the board's chip-select command; only 0 to 3 exist.
std::uint8_t getCmdChipId(std::uint8_t chipId);

// The CAM words and then the SRAM words of what differs between two neurons,
// addressed by the stored neuron.
void appendDiffConfigToVec(const Helvo1Neuron& stored, const Helvo1Neuron& next,
                           std::vector<std::uint32_t>& words);

class Helvo1Wrapper : public libcaer::devices::helvo, public Helvo1Interface {
 public:
  explicit Helvo1Wrapper(std::uint16_t deviceId);
  Helvo1Wrapper(std::uint16_t deviceId, std::uint8_t busNumber, std::uint8_t deviceAddress,
                const std::string& serialNumber);
  ~Helvo1Wrapper() override;

  DeviceType getDeviceType() const override { return DeviceType::Helvo; }
  void dataStart(Callback dataNotifyIncrease, Callback dataNotifyDecrease, void* dataNotifyUserPtr,
                 Callback dataShutdownNotify, void* dataShutdownUserPtr) const override;
  std::unique_ptr<libcaer::events::EventPacketContainer> dataGet() const override;
  void sendDefaultConfig() const override;
  void updateParameter(std::uint8_t chipId, std::uint8_t biasAddress, std::uint8_t fineValue,
                       std::uint8_t coarseValue, bool isN) override;
  void writePoissonSpikeRate(std::uint16_t neuronAddress, float rateHz) const override;
  void setConfigChipId(std::uint8_t chipId) override;
  void writeDestinationN(std::uint16_t neuronAddress, std::uint8_t sramIndex, std::uint8_t virtualCoreId,
                         bool sx, std::uint8_t dx, bool sy, std::uint8_t dy,
                         std::uint8_t coreMask) const override;
  void writeSynapse(std::uint16_t inputNeuronAddress, std::uint16_t neuronAddress, std::uint8_t camIndex,
                    std::uint8_t synapseType) const override;
  void configSet(std::int8_t module, std::uint8_t parameter, std::uint32_t value) override;
  void writeDestinationWords(const std::uint16_t* words, std::uint32_t baseAddress,
                             std::size_t count) const override;
  void clearSynapse(std::uint8_t chipId) const override;
  void clearDestination(std::uint8_t chipId) const override;
  void applyDiffStateByConfig(const Helvo1Configuration& stored,
                              const Helvo1Configuration& next) const override;
  void applyDiffStateByChip(const Helvo1Configuration& stored, const Helvo1Configuration& next,
                            std::uint8_t chipId) const override;
  void applyDiffStateByCore(const Helvo1Configuration& stored, const Helvo1Configuration& next,
                            std::uint8_t chipId, std::uint8_t coreId) const override;
  void monitorNeuron(std::uint8_t chipId, std::uint8_t neuronId) const override;
  void resetTimestamp() const override;
  void resetTau1(std::uint8_t chipId, std::uint8_t coreId) const override;
  void resetTau2(std::uint8_t chipId, std::uint8_t coreId) const override;
  void setTau2(std::uint8_t chipId, std::uint16_t neuronAddress) const override;

 private:
  // Ends the library's acquisition, if it runs.
  void stopAcquisition() noexcept;
  // Writes the chip selection for chips 0 to 3; nothing for others.
  void selectChip(std::uint8_t chipId) const;
  void sendChipWords(std::uint8_t chipId, const std::vector<std::uint32_t>& words) const;

  // The acquisition's place on the process end's list, taken by dataStart
  // (a const call) and discharged first by the destructor, before the
  // library's device closes.
  mutable vessa::ThreadEnlistment acquisition;
};

}  // namespace helvo1
