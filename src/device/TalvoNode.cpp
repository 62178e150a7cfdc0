/*
 * Opens particular boards straight into the node's store, under fixed element names and without
 * going through the device controller's maps. Each open operation fetches its entry from the
 * process-wide direct openers, checks that a chip family has filled it, and calls it with the
 * store, the name and a description built here. The two HELVO2 operations leave all USB access to
 * the opener, while the two tarsk ones open the USB device first and hand over its ownership.
 */
#include "device/TalvoNode.h"

#include <memory>
#include <stdexcept>

#include "device/DeviceController.h"
#include "device/DirectOpeners.h"
#include "kordel/KordelDevice.h"
#include "usb/Enumerator.h"
#include "usb/LibUSBDevice.h"

namespace {

constexpr std::uint16_t DevKitVendor = 0x04B4;
constexpr std::uint16_t DevKitProduct = 0x5BC1;

// Calling an empty std::function would throw a bad_function_call that says nothing about the
// cause; checking first gives the caller an error with the board and the type it lacks.
void requireFamily(bool present, const std::string& board, const std::string& type) {
  if (!present) {
    throw std::runtime_error("Cannot open the " + board + ": " + type + " is not part of this module.");
  }
}

// Serial number, logic version and daughter board number keep their defaults, as the callers know
// just the place on the bus and the type name.
device::DeviceInfo boardDescription(std::uint32_t busNumber, std::uint32_t deviceAddress,
                                    std::string typeName) {
  device::DeviceInfo info;
  info.usb_bus_number = busNumber;
  info.usb_device_address = deviceAddress;
  info.device_type_name = std::move(typeName);
  return info;
}

}  // namespace

TalvoNode::TalvoNode(std::string senderEndpoint, std::string receiverEndpoint, std::uint64_t nodeId)
    : RuvexNode(std::move(senderEndpoint), std::move(receiverEndpoint), nodeId, pollTimeoutMs) {
  // The controller lives in the same store it fills, so it is inserted before any device it opens.
  store.insert("DeviceController", std::make_unique<device::DeviceController>(store));
}

// The entry is checked before it is called, so a missing family fails without any USB device being
// touched.
void TalvoNode::openHelvo2DevBoard(std::uint32_t busNumber, std::uint32_t deviceAddress) {
  const auto& open = device::directOpeners().helvo2DevBoard;
  requireFamily(static_cast<bool>(open), "HELVO2 dev board", "helvo2::Helvo2DevBoard");
  open(store, "Helvo2DevBoard", boardDescription(busNumber, deviceAddress, "HELVO2 DevBoard"));
}

void TalvoNode::openHelvo2Stack(std::uint32_t busNumber, std::uint32_t deviceAddress,
                                std::uint32_t numberOfChips) {
  const auto& open = device::directOpeners().helvo2Stack;
  requireFamily(static_cast<bool>(open), "HELVO stack", "helvo2::Helvo2Stack");
  // The number of chips goes to the opener as given; no range is checked here.
  open(store, "Helvo2Stack", boardDescription(busNumber, deviceAddress, "HELVO Stack"), numberOfChips);
}

void TalvoNode::openTarskTestboard(std::int32_t busNumber, std::int32_t deviceAddress) {
  // The board is opened before anything else: a board that is not there, or
  // one this node holds already, fails here with the USB layer's error, and a
  // missing driver is named only for a board that could be opened.
  auto usbDevice = std::make_unique<usb::LibUSBDevice>(static_cast<std::uint16_t>(busNumber),
                                                       static_cast<std::uint16_t>(deviceAddress));
  // If the check below throws, the unique_ptr still owns the USB device and destroys it on the way
  // out.
  const auto& open = device::directOpeners().tarskTestboard;
  requireFamily(static_cast<bool>(open), "tarsk test board",
                "tarskDevKit::TestboardDriver<plexa::OkReaderWriter<opalkelly::OpalKellyDevice>>");
  open(store, "TarskTestBoard",
       boardDescription(static_cast<std::uint32_t>(busNumber), static_cast<std::uint32_t>(deviceAddress),
                        "TarskTestBoard"),
       std::move(usbDevice));
}

void TalvoNode::openDevKit() {
  // The search goes by vendor and product id because the caller gives no bus position; bus number
  // and address are taken from the single match.
  const auto found = usb::getDevicesWithVidPid(usb::VendorId{DevKitVendor}, usb::ProductId{DevKitProduct});
  // Nothing is opened unless exactly one dev kit is attached; the caller is
  // told so instead of finding nothing in the store.
  if (found.size() != 1) throw std::runtime_error("Reopening failed to find device");
  // Ownership nests: the Kordel device takes the USB device, and the opener then takes the Kordel
  // device. A throw at any step before that destroys what was built so far.
  auto board = std::make_unique<kordel::KordelDevice>(
      std::make_unique<usb::LibUSBDevice>(static_cast<std::uint16_t>(found.front().usb_bus_number),
                                          static_cast<std::uint16_t>(found.front().usb_device_address)));
  const auto& open = device::directOpeners().tarskDevKit;
  requireFamily(static_cast<bool>(open), "tarsk dev kit", "tarskDevKit::TarskDevKit");
  open(store, "TarskDevKit",
       boardDescription(found.front().usb_bus_number, found.front().usb_device_address, "TarskDevKit"),
       std::move(board));
}
