#pragma once

// The fixture of tests against the simulated USB bus: every test starts and
// ends with an empty bus and ends with no misuse of the libusb functions.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
    if (!files.empty()) {
      std::filesystem::remove_all(files);
    }
  }

  // A file in a directory of this test's own, removed with the test.
  std::string writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    if (files.empty()) {
      const auto* test = testing::UnitTest::GetInstance()->current_test_info();
      std::string directory = std::string("talvo-usb-") + test->test_suite_name() + "-" + test->name() + "-" +
                              std::to_string(::getpid());
      std::replace(directory.begin(), directory.end(), '/', '_');
      files = std::filesystem::temp_directory_path() / directory;
      std::filesystem::create_directories(files);
    }
    const std::filesystem::path path = files / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  static std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  static SimUsbBus& bus() { return SimUsbBus::instance(); }

  std::filesystem::path files;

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

// A test name made of the letters and digits of a case's description.
inline std::string testNameOf(const std::string& description) {
  std::string name;
  for (const char c : description) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += c;
    }
  }
  return name;
}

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
