#pragma once

#include <chrono>
#include <string>

namespace flasher {

struct FlasherSettings {
  // How long the FX3 may stay busy after a flash or FPGA operation before the
  // command fails.
  std::chrono::milliseconds busyWaitLimit{30000};
};

// Runs a command line against an attached FX3 board (asking on standard input
// which one when there are several), talking to the user on standard output.
// 0 when every command ran or only the help was asked for, -1 after the first
// failing command or when no board could be chosen. Errors of the USB and
// board layers are raised.
int flashFirmware(const std::string& command, const FlasherSettings& settings = {});

// Boots the one attached blank FX3 with a boot image: configure's result (0,
// -3 or -4), or -1 when not exactly one blank FX3 is attached.
int flashEmptyDevKit(const std::string& path);

}  // namespace flasher
