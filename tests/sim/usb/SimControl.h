#pragma once

// The control functions of the simulated bus in its preloadable form: a test
// process that runs with the library in place of libusb plugs and unplugs
// simulated boards through these (Python through ctypes). A device is named
// by its bus number and address; the plug functions return
// (bus number << 8) | address.

#include <cstddef>
#include <cstdint>

extern "C" {

int talvo_sim_plug_fx3_board(unsigned chipSetId, const char* serialNumber, unsigned productId,
                             unsigned busNumber);
int talvo_sim_plug_fx3_boot_loader(unsigned busNumber);
int talvo_sim_plug_opal_kelly(const char* serialNumber, unsigned busNumber);
// A device that only shows its ids and serial number (a camera's USB side).
int talvo_sim_plug_usb_device(unsigned vendorId, unsigned productId, const char* serialNumber,
                              unsigned busNumber);
// 0 when a device was there, -1 otherwise.
int talvo_sim_unplug(unsigned busNumber, unsigned address);
void talvo_sim_unplug_all();
// The device's nth transfer from now on fails (see SimUsbDevice::failTransfer).
int talvo_sim_fail_transfer(unsigned busNumber, unsigned address, int n);
// While paused (1), the FPGA of an FX3 board or Opal Kelly module takes what
// the host sends into its input buffer without passing it on, so the credit it
// reports shrinks to nothing and the host has to hold the rest; 0 passes on
// what it holds and goes on. 0 when set, -1 when no such device is there.
int talvo_sim_set_fpga_paused(unsigned busNumber, unsigned address, int paused);
// Transfers submitted to the device so far; -1 when no device is there.
long talvo_sim_transfer_count(unsigned busNumber, unsigned address);
// Copies `length` bytes of an FX3 board's flash from `start` into `out`;
// -1 when no FX3 board is there.
int talvo_sim_flash_bytes(unsigned busNumber, unsigned address, std::size_t start, std::size_t length,
                          unsigned char* out);
// How many attached devices have these ids.
int talvo_sim_count_devices(unsigned vendorId, unsigned productId);
// How many simulated devices exist: those attached, and those unplugged that
// the program still holds (a board it has not let go of).
long talvo_sim_live_devices();
}
