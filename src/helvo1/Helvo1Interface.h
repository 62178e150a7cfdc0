/*
 * Separates a small base that only tells the device type from the wide interface that carries the
 * board's operations. The generators accept the base and hold a pointer to the wide one, while the
 * model owns the board through it. Events come out in two steps: a callback given to dataStart
 * announces data, and the receiver then fetches it with dataGet. Everything else sends
 * configuration, routing, rates or register values to the board.
 */
#pragma once

// The board interface through which the helvo1 model and the two FPGA
// stimulus generators drive a board. Helvo1Wrapper implements it over the
// library layer; tests may put a recording double in its place.

#include <cstdint>
#include <memory>

#include "helvo1/Helvo1Configuration.h"
#include "libcaer/Events.h"
#include "ruvex/Meta.h"

namespace helvo1 {

enum class DeviceType : int { Helvo = 0 };

class DeviceInterface {
 public:
  // Virtual because the model deletes its board through a pointer to Helvo1Interface.
  virtual ~DeviceInterface() = default;
  virtual DeviceType getDeviceType() const = 0;
};

class Helvo1Interface : public DeviceInterface {
 public:
  using Callback = void (*)(void*);

  // Callbacks are plain function pointers, so the object they act on travels in the user pointer
  // beside them. The model passes null for the decrease and shutdown callbacks, which an
  // implementation has to accept.
  virtual void dataStart(Callback dataNotifyIncrease, Callback dataNotifyDecrease, void* dataNotifyUserPtr,
                         Callback dataShutdownNotify, void* dataShutdownUserPtr) const = 0;
  // Empty when no data waits.
  virtual std::unique_ptr<libcaer::events::EventPacketContainer> dataGet() const = 0;
  virtual void sendDefaultConfig() const = 0;
  // The fine value comes before the coarse one; both are bytes, so swapped arguments would compile
  // unnoticed.
  virtual void updateParameter(std::uint8_t chipId, std::uint8_t biasAddress, std::uint8_t fineValue,
                               std::uint8_t coarseValue, bool isN) = 0;
  virtual void writePoissonSpikeRate(std::uint16_t neuronAddress, float rateHz) const = 0;
  virtual void setConfigChipId(std::uint8_t chipId) = 0;
  virtual void writeDestinationN(std::uint16_t neuronAddress, std::uint8_t sramIndex,
                                 std::uint8_t virtualCoreId, bool sx, std::uint8_t dx, bool sy,
                                 std::uint8_t dy, std::uint8_t coreMask) const = 0;
  virtual void writeSynapse(std::uint16_t inputNeuronAddress, std::uint16_t neuronAddress,
                            std::uint8_t camIndex, std::uint8_t synapseType) const = 0;
  // Writes one register, picked by module and parameter; both generators start and stop through
  // it.
  virtual void configSet(std::int8_t module, std::uint8_t parameter, std::uint32_t value) = 0;
  // The spike generator passes words from a local vector, so an implementation must be done with
  // the pointer when it returns.
  virtual void writeDestinationWords(const std::uint16_t* words, std::uint32_t baseAddress,
                                     std::size_t count) const = 0;
  virtual void clearSynapse(std::uint8_t chipId) const = 0;
  virtual void clearDestination(std::uint8_t chipId) const = 0;
  // The stored state comes first and the wanted one second. Both have the same type, so the
  // compiler does not catch a swap.
  virtual void applyDiffStateByConfig(const Helvo1Configuration& stored,
                                      const Helvo1Configuration& next) const = 0;
  virtual void applyDiffStateByChip(const Helvo1Configuration& stored, const Helvo1Configuration& next,
                                    std::uint8_t chipId) const = 0;
  virtual void applyDiffStateByCore(const Helvo1Configuration& stored, const Helvo1Configuration& next,
                                    std::uint8_t chipId, std::uint8_t coreId) const = 0;
  virtual void monitorNeuron(std::uint8_t chipId, std::uint8_t neuronId) const = 0;
  virtual void resetTimestamp() const = 0;
  virtual void resetTau1(std::uint8_t chipId, std::uint8_t coreId) const = 0;
  virtual void resetTau2(std::uint8_t chipId, std::uint8_t coreId) const = 0;
  virtual void setTau2(std::uint8_t chipId, std::uint16_t neuronAddress) const = 0;
};

}  // namespace helvo1

template <>
struct ruvex::MetaFunctionHolder<helvo1::Helvo1Interface> {
  using T = helvo1::Helvo1Interface;
  // Only these five methods are listed here, and the names of the tau entries differ from the C++
  // ones.
  static constexpr auto memberFuncs =
      std::make_tuple(method("monitorNeuron", &T::monitorNeuron, parameters("chip_id", "neuron_id")),
                      method("resetTimestamp", &T::resetTimestamp),
                      method("reset_tau_1", &T::resetTau1, parameters("chip_id", "core_id")),
                      method("reset_tau_2", &T::resetTau2, parameters("chip_id", "core_id")),
                      method("set_tau_2", &T::setTau2, parameters("chip_id", "neuron_address")));
};
