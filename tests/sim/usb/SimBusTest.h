#pragma once

// The fixture of tests against the simulated USB bus: every test starts and
// ends with an empty bus and ends with no misuse of the libusb functions.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include "sim/usb/SimUsbBus.h"

namespace sim::usb {

class SimBusTest : public testing::Test {
 protected:
  SimBusTest() {
    bus().unplugAll();
    bus().clearMisuses();
  }
  ~SimBusTest() override {
    EXPECT_TRUE(bus().misuses().empty()) << bus().misuses().front();
    bus().unplugAll();
  }

  static SimUsbBus& bus() { return SimUsbBus::instance(); }

  // Waits for a condition that other threads bring about; the bound only
  // keeps a broken test from hanging.
  static bool eventually(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
};

// Captures what is written to std::cout (and std::cin's input) while alive.
class ConsoleCapture {
 public:
  explicit ConsoleCapture(const std::string& input = "") : in(input) {
    oldOut = std::cout.rdbuf(out.rdbuf());
    oldIn = std::cin.rdbuf(in.rdbuf());
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  ~ConsoleCapture() {
    std::cout.rdbuf(oldOut);
    std::cin.rdbuf(oldIn);
  }
  std::string text() const { return out.str(); }

 private:
  std::ostringstream out;
  std::istringstream in;
  std::streambuf* oldOut;
  std::streambuf* oldIn;
};

}  // namespace sim::usb
