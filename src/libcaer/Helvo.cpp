/*
 * Builds the 32-bit words for biases, CAM entries and SRAM entries, and passes Helvo writes and
 * the information query to an open device. Each word is an OR of fields that place has checked
 * against their width and shifted into position. The write functions build no words: they hand
 * their arguments to the handle's device and answer false for a null handle.
 */
#include "libcaer/Helvo.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "libcaer/DeviceHandle.h"

namespace {

// A field of a word: its lowest bit and its width.
struct Field {
  // Appears in the error text when a value does not fit.
  const char* name;
  unsigned shift;
  unsigned width;
};

// Throws instead of cutting the value down, because an oversized one would spill into the next
// field: dy 4 shifted by 4 sets bit 6, which belongs to sy. The message starts with the name of
// the calling function.
std::uint32_t place(const char* function, const Field& field, std::uint32_t value) {
  // A width of 10 admits 0 to 1023. The shift needs a width below 32.
  if (value >= (1U << field.width)) {
    throw std::invalid_argument(std::string(function) + ": " + field.name + " " + std::to_string(value) +
                                " does not fit its " + std::to_string(field.width) + "-bit field");
  }
  return value << field.shift;
}

// The bias fields cover bits 0 to 14 and 16 to 23, and bit 15 stays 0. Enabled is bit 3 here but
// bit 0 in the camera bias word, so the two layouts cannot be swapped.
constexpr Field biasHighField{"biasHigh", 0, 1};
constexpr Field typeNormalField{"typeNormal", 1, 1};
constexpr Field sexNField{"sexN", 2, 1};
constexpr Field enabledField{"enabled", 3, 1};
constexpr Field fineField{"fineValue", 4, 8};
constexpr Field coarseField{"coarseValue", 12, 3};
constexpr Field biasAddressField{"biasAddress", 16, 8};

// The CAM fields fill bits 0 to 27 without gaps. With the mark in bit 31, bits 28 to 30 stay 0.
constexpr Field synapseTypeField{"synapseType", 0, 2};
constexpr Field camIdField{"camId", 2, 6};
constexpr Field camNeuronField{"neuronAddr", 8, 10};
constexpr Field inputNeuronField{"inputNeuronAddr", 18, 10};
constexpr std::uint32_t camWordMark = 1U << 31;

// The SRAM fields fill bits 0 to 23 without gaps. Their mark is bit 30, so it differs from the CAM
// mark, and a bias word carries neither.
constexpr Field destinationCoreField{"destinationCore", 0, 4};
constexpr Field dyField{"dy", 4, 2};
constexpr Field syField{"sy", 6, 1};
constexpr Field dxField{"dx", 7, 2};
constexpr Field sxField{"sx", 9, 1};
constexpr Field virtualCoreField{"virtualCoreId", 10, 2};
constexpr Field sramIdField{"sramId", 12, 2};
constexpr Field sramNeuronField{"neuronAddr", 14, 10};
constexpr std::uint32_t sramWordMark = 1U << 30;

}  // namespace

std::uint32_t caerBiasHelvoGenerate(caer_bias_helvo bias) {
  constexpr const char* f = "caerBiasHelvoGenerate";
  // With all flags 0, fineValue 128, coarseValue 3 and biasAddress 5 give 0x800 | 0x3000 | 0x50000
  // = 0x53800.
  return place(f, biasHighField, bias.biasHigh) | place(f, typeNormalField, bias.typeNormal) |
         place(f, sexNField, bias.sexN) | place(f, enabledField, bias.enabled) |
         place(f, fineField, bias.fineValue) | place(f, coarseField, bias.coarseValue) |
         place(f, biasAddressField, bias.biasAddress);
}

std::uint32_t caerHelvoGenerateCamBits(std::uint16_t inputNeuronAddr, std::uint16_t neuronAddr,
                                       std::uint8_t camId, std::uint8_t synapseType) {
  constexpr const char* f = "caerHelvoGenerateCamBits";
  // synapseType 1, camId 3, neuronAddr 5 and inputNeuronAddr 2 give 0x1 | 0xC | 0x500 | 0x80000,
  // with the mark 0x8008050D.
  return camWordMark | place(f, synapseTypeField, synapseType) | place(f, camIdField, camId) |
         place(f, camNeuronField, neuronAddr) | place(f, inputNeuronField, inputNeuronAddr);
}

std::uint32_t caerHelvoGenerateSramBits(std::uint16_t neuronAddr, std::uint8_t sramId,
                                        std::uint8_t virtualCoreId, bool sx, std::uint8_t dx, bool sy,
                                        std::uint8_t dy, std::uint8_t destinationCore) {
  constexpr const char* f = "caerHelvoGenerateSramBits";
  // neuronAddr 1, sramId 2, virtualCoreId 1, sx true, dx 1, sy false, dy 0 and destinationCore 15
  // give 0x4000668F.
  return sramWordMark | place(f, destinationCoreField, destinationCore) | place(f, dyField, dy) |
         place(f, syField, sy) | place(f, dxField, dx) | place(f, sxField, sx) |
         place(f, virtualCoreField, virtualCoreId) | place(f, sramIdField, sramId) |
         place(f, sramNeuronField, neuronAddr);
}

bool caerHelvoSendDataToUSB(caerDeviceHandle handle, const std::uint32_t* data, std::size_t numConfig) {
  // The handle is tested first, so a null one is never followed. A null buffer is accepted only
  // for zero words, and the device still decides the answer.
  return handle != nullptr && (data != nullptr || numConfig == 0) &&
         handle->device->sendDataToUSB(data, numConfig);
}

bool caerHelvoWriteSramWords(caerDeviceHandle handle, const std::uint16_t* data, std::uint32_t baseAddr,
                             std::size_t numWords) {
  return handle != nullptr && (data != nullptr || numWords == 0) &&
         handle->device->writeSramWords(data, baseAddr, numWords);
}

bool caerHelvoWriteSramN(caerDeviceHandle handle, std::uint16_t neuronAddr, std::uint8_t sramId,
                         std::uint8_t virtualCoreId, bool sx, std::uint8_t dx, bool sy, std::uint8_t dy,
                         std::uint8_t destinationCore) {
  return handle != nullptr &&
         handle->device->writeSramN(neuronAddr, sramId, virtualCoreId, sx, dx, sy, dy, destinationCore);
}

bool caerHelvoWriteCam(caerDeviceHandle handle, std::uint16_t inputNeuronAddr, std::uint16_t neuronAddr,
                       std::uint8_t camId, std::uint8_t synapseType) {
  return handle != nullptr && handle->device->writeCam(inputNeuronAddr, neuronAddr, camId, synapseType);
}

bool caerHelvoWritePoissonSpikeRate(caerDeviceHandle handle, std::uint16_t neuronAddr, float rateHz) {
  return handle != nullptr && handle->device->writePoissonSpikeRate(neuronAddr, rateHz);
}

caer_helvo_info caerHelvoInfoGet(caerDeviceHandle handle) {
  caer_helvo_info info;
  // A handle of another device type is not asked for board information; the record goes back
  // unfilled.
  if (handle == nullptr || handle->deviceType != CAER_DEVICE_HELVO) return info;
  const auto board = handle->device->helvoInfo();
  info.deviceID = board.deviceID;
  // Caps the copy one byte short of the array, so a long serial is cut and never reaches the last
  // byte.
  const auto length = std::min(board.deviceSerialNumber.size(), sizeof(info.deviceSerialNumber) - 1);
  std::memcpy(info.deviceSerialNumber, board.deviceSerialNumber.data(), length);
  info.deviceUSBBusNumber = board.deviceUSBBusNumber;
  info.deviceUSBDeviceAddress = board.deviceUSBDeviceAddress;
  // Borrowed from the handle, so the record's text must not be used after the device is closed.
  info.deviceString = handle->description.data();
  info.logicVersion = board.logicVersion;
  return info;
}
