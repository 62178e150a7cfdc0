#pragma once

// libusb contexts are made and ended through here.
//
// libusb_init and libusb_exit take libusb's process-wide locks (its list of
// contexts, the default context), which are not ours to take at a fork: a
// child whose parent's thread was inside one of them would wait for good in
// its own first open. So both run inside a lock that the fork takes.

struct libusb_context;

namespace usb {

// libusb_init's result.
int initContext(libusb_context** context);
void exitContext(libusb_context* context) noexcept;

}  // namespace usb
