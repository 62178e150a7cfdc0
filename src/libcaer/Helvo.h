#pragma once

// The helvo1 board functions of the library layer: bias words, CAM and SRAM
// programming words, the block and SRAM writes, Poisson rates and the board's
// information.
//
// Word layouts (bit 0 the lowest):
//   bias word:  0 biasHigh, 1 typeNormal, 2 sexN, 3 enabled, 4-11 fine,
//               12-14 coarse, 16-23 bias address
//   CAM word:   0-1 synapse type, 2-7 CAM index, 8-17 neuron address,
//               18-27 input neuron address, 31 set (a CAM word)
//   SRAM word:  0-3 destination cores, 4-5 dy, 6 sy, 7-8 dx, 9 sx,
//               10-11 virtual core, 12-13 SRAM index, 14-23 neuron address,
//               30 set (an SRAM word)
// A field value wider than its field is refused (std::invalid_argument)
// instead of spilling into its neighbours.

#include <cstddef>
#include <cstdint>

#include "libcaer/Devices.h"

struct caer_bias_helvo {
  std::uint8_t biasAddress = 0;
  std::uint8_t coarseValue = 0;
  std::uint8_t fineValue = 0;
  bool enabled = false;
  bool sexN = false;
  bool typeNormal = false;
  bool biasHigh = false;
};

struct caer_helvo_info {
  std::uint16_t deviceID = 0;
  char deviceSerialNumber[9] = {};
  std::uint8_t deviceUSBBusNumber = 0;
  std::uint8_t deviceUSBDeviceAddress = 0;
  char* deviceString = nullptr;
  std::int16_t logicVersion = 0;
  bool deviceIsMaster = false;
  std::int16_t chipID = 0;
};

std::uint32_t caerBiasHelvoGenerate(caer_bias_helvo helvoBias);
std::uint32_t caerHelvoGenerateCamBits(std::uint16_t inputNeuronAddr, std::uint16_t neuronAddr,
                                       std::uint8_t camId, std::uint8_t synapseType);
std::uint32_t caerHelvoGenerateSramBits(std::uint16_t neuronAddr, std::uint8_t sramId,
                                        std::uint8_t virtualCoreId, bool sx, std::uint8_t dx, bool sy,
                                        std::uint8_t dy, std::uint8_t destinationCore);

bool caerHelvoSendDataToUSB(caerDeviceHandle handle, const std::uint32_t* data, std::size_t numConfig);
bool caerHelvoWriteSramWords(caerDeviceHandle handle, const std::uint16_t* data, std::uint32_t baseAddr,
                             std::size_t numWords);
bool caerHelvoWriteSramN(caerDeviceHandle handle, std::uint16_t neuronAddr, std::uint8_t sramId,
                         std::uint8_t virtualCoreId, bool sx, std::uint8_t dx, bool sy, std::uint8_t dy,
                         std::uint8_t destinationCore);
bool caerHelvoWriteCam(caerDeviceHandle handle, std::uint16_t inputNeuronAddr, std::uint16_t neuronAddr,
                       std::uint8_t camId, std::uint8_t synapseType);
bool caerHelvoWritePoissonSpikeRate(caerDeviceHandle handle, std::uint16_t neuronAddr, float rateHz);
// The information of an open helvo1 board; all zero for another handle.
caer_helvo_info caerHelvoInfoGet(caerDeviceHandle handle);
