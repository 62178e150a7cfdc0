#pragma once

// The device functions of the library layer: open and close, default
// configuration, configuration writes and reads, data start, stop and get,
// and discovery. Failures answer false or a null handle, as the library does.

#include <cstddef>
#include <cstdint>

#include "libcaer/Events.h"

struct caer_device_handle;
using caerDeviceHandle = caer_device_handle*;

struct caer_device_discovery_result;
using caerDeviceDiscoveryResult = caer_device_discovery_result*;

inline constexpr std::uint16_t CAER_DEVICE_HELVO = 3;
inline constexpr std::int16_t CAER_DEVICE_DISCOVER_ALL = -1;

caerDeviceHandle caerDeviceOpen(std::uint16_t deviceID, std::uint16_t deviceType,
                                std::uint8_t busNumberRestrict, std::uint8_t devAddressRestrict,
                                const char* serialNumberRestrict);
// Stops acquisition if it runs, closes the device and frees the handle.
bool caerDeviceClose(caerDeviceHandle* handlePtr);
bool caerDeviceSendDefaultConfig(caerDeviceHandle handle);
bool caerDeviceConfigSet(caerDeviceHandle handle, std::int8_t modAddr, std::uint8_t paramAddr,
                         std::uint32_t param);
bool caerDeviceConfigGet(caerDeviceHandle handle, std::int8_t modAddr, std::uint8_t paramAddr,
                         std::uint32_t* param);
bool caerDeviceDataStart(caerDeviceHandle handle, void (*dataNotifyIncrease)(void*),
                         void (*dataNotifyDecrease)(void*), void* dataNotifyUserPtr,
                         void (*dataShutdownNotify)(void*), void* dataShutdownUserPtr);
bool caerDeviceDataStop(caerDeviceHandle handle);
// The next container, or NULL when none waits or the read failed. With the
// host's blocking data exchange set it waits until a container is ready or
// acquisition has ended.
caerEventPacketContainer caerDeviceDataGet(caerDeviceHandle handle);
// The device's description: "<kind> ID-<id> SN-<serial> [<bus>:<address>]".
const char* caerDeviceToString(caerDeviceHandle handle);

// Fills *discoveredDevices with a new array (the caller frees it with
// caerDeviceDiscoverFree) and answers the number of entries, or -1.
std::ptrdiff_t caerDeviceDiscover(std::int16_t deviceType, caerDeviceDiscoveryResult* discoveredDevices);
void caerDeviceDiscoverFree(caerDeviceDiscoveryResult discoveredDevices);
