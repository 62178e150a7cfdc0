/*
 * Puts libusb_init and libusb_exit behind one process-wide mutex, so no two context set-ups or
 * tear-downs made through here overlap.
 */
#include "usb/Contexts.h"

#include <libusb-1.0/libusb.h>

#include <mutex>

#include "vessa/ForkSafeMutex.h"

namespace usb {

namespace {

constinit vessa::ForkSafeMutex contextsMutex{"libusb contexts"};

}  // namespace

int initContext(libusb_context** context) {
  std::lock_guard lock(contextsMutex);
  return libusb_init(context);
}

void exitContext(libusb_context* context) noexcept {
  std::lock_guard lock(contextsMutex);
  libusb_exit(context);
}

}  // namespace usb
