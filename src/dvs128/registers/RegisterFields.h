#pragma once

// The chip's configuration registers as data: one row per field, the register
// it lives in, its lowest bit, its width and whether the chip takes it
// inverted. A register's image is the fields of its rows; a value wider than
// its field is refused, never cut.

#include <array>
#include <cstdint>

#include "dvs128/configuration/Dvs128Configuration.h"

namespace dvs128::registers {

// The records one register image draws on.
struct Sources {
  const configuration::DvsLayerConfig& layer;
  const configuration::DvsCoreFactoryConfig& coreFactory;
  const configuration::DvsDebugConfig& coreDebug;
  const configuration::DvsFilterConfig& filter;
  const configuration::DvsFilterFactoryConfig& filterFactory;
  const configuration::FilterDebugConfig& filterDebug;
};

// A pooling factor's code: 1 gives 0, 2 gives 1, 4 gives 2; any other 0.
std::uint8_t translateDVSPooling(std::uint64_t factor);

struct RegisterField {
  std::uint8_t reg;
  std::uint8_t lowBit;
  std::uint8_t width;
  bool inverted;
  // The record and member the value comes from, as an error names them.
  const char* record;
  const char* name;
  std::uint64_t (*value)(const Sources&);
};

// The sensor core's registers, then the filter block's, each in the order
// they are written.
inline constexpr std::array<std::uint8_t, 15> SensorCoreRegisters{0,  1,  16, 17, 18, 19, 20, 21,
                                                                  22, 23, 24, 25, 26, 27, 28};
inline constexpr std::array<std::uint8_t, 5> FilterBlockRegisters{32, 33, 34, 35, 36};

// clang-format off
inline constexpr RegisterField RegisterFields[] = {
    {0, 7, 1, false, "DvsCoreFactoryConfig", "inputBufferPullUpDownEnable", [](const Sources& s) -> std::uint64_t { return s.coreFactory.inputBufferPullUpDownEnable; }},
    {0, 6, 1, false, "DvsCoreFactoryConfig", "outBufSlewRate", [](const Sources& s) -> std::uint64_t { return s.coreFactory.outBufSlewRate; }},
    {0, 4, 2, false, "DvsCoreFactoryConfig", "iiReqBInternalDelay", [](const Sources& s) -> std::uint64_t { return s.coreFactory.iiReqBInternalDelay; }},
    {0, 0, 4, false, "DvsLayerConfig", "destination", [](const Sources& s) -> std::uint64_t { return s.layer.destination; }},
    {1, 3, 1, false, "DvsLayerConfig", "dropInEvent", [](const Sources& s) -> std::uint64_t { return s.layer.dropInEvent; }},
    {1, 2, 1, false, "DvsLayerConfig", "onlyAsyncIn", [](const Sources& s) -> std::uint64_t { return s.layer.onlyAsyncIn; }},
    {1, 0, 2, false, "DvsCoreFactoryConfig", "outReqBDelay", [](const Sources& s) -> std::uint64_t { return s.coreFactory.outReqBDelay; }},
    {16, 6, 1, true, "DvsLayerConfig", "merge", [](const Sources& s) -> std::uint64_t { return s.layer.merge; }},
    {16, 5, 1, true, "DvsLayerConfig", "onChannel", [](const Sources& s) -> std::uint64_t { return s.layer.onChannel; }},
    {16, 4, 1, true, "DvsLayerConfig", "offChannel", [](const Sources& s) -> std::uint64_t { return s.layer.offChannel; }},
    {16, 2, 2, false, "DvsLayerConfig", "pooling.x", [](const Sources& s) -> std::uint64_t { return translateDVSPooling(s.layer.pooling.x); }},
    {16, 0, 2, false, "DvsLayerConfig", "pooling.y", [](const Sources& s) -> std::uint64_t { return translateDVSPooling(s.layer.pooling.y); }},
    {17, 0, 7, false, "DvsLayerConfig", "origin.x", [](const Sources& s) -> std::uint64_t { return s.layer.origin.x; }},
    {18, 0, 7, false, "DvsLayerConfig", "origin.y", [](const Sources& s) -> std::uint64_t { return s.layer.origin.y; }},
    {19, 0, 7, false, "DvsLayerConfig", "cut.x", [](const Sources& s) -> std::uint64_t { return s.layer.cut.x; }},
    {20, 0, 7, false, "DvsLayerConfig", "cut.y", [](const Sources& s) -> std::uint64_t { return s.layer.cut.y; }},
    {21, 7, 1, false, "DvsLayerConfig", "mirror.x", [](const Sources& s) -> std::uint64_t { return s.layer.mirror.x; }},
    {21, 6, 1, false, "DvsLayerConfig", "mirror.y", [](const Sources& s) -> std::uint64_t { return s.layer.mirror.y; }},
    {21, 5, 1, false, "DvsLayerConfig", "mirrorDiagonal", [](const Sources& s) -> std::uint64_t { return s.layer.mirrorDiagonal; }},
    {21, 4, 1, false, "DvsLayerConfig", "passSensorEvents", [](const Sources& s) -> std::uint64_t { return s.layer.passSensorEvents; }},
    {21, 0, 4, false, "DvsCoreFactoryConfig", "currentControlP3", [](const Sources& s) -> std::uint64_t { return s.coreFactory.currentControlP3; }},
    {22, 4, 4, false, "DvsCoreFactoryConfig", "currentControlP4", [](const Sources& s) -> std::uint64_t { return s.coreFactory.currentControlP4; }},
    {22, 0, 4, false, "DvsCoreFactoryConfig", "currentControlP5", [](const Sources& s) -> std::uint64_t { return s.coreFactory.currentControlP5; }},
    {23, 4, 4, false, "DvsCoreFactoryConfig", "currentControlP6", [](const Sources& s) -> std::uint64_t { return s.coreFactory.currentControlP6; }},
    {23, 0, 4, false, "DvsCoreFactoryConfig", "currentControlP7", [](const Sources& s) -> std::uint64_t { return s.coreFactory.currentControlP7; }},
    {24, 7, 1, false, "DvsDebugConfig", "sensorEnableStartup1", [](const Sources& s) -> std::uint64_t { return s.coreDebug.sensorEnableStartup1; }},
    {24, 6, 1, false, "DvsDebugConfig", "sensorEnableStartup2", [](const Sources& s) -> std::uint64_t { return s.coreDebug.sensorEnableStartup2; }},
    {24, 0, 6, false, "DvsCoreFactoryConfig", "currentOut1", [](const Sources& s) -> std::uint64_t { return s.coreFactory.currentOut1; }},
    {25, 6, 1, false, "DvsDebugConfig", "testEnable", [](const Sources& s) -> std::uint64_t { return s.coreDebug.testEnable; }},
    {25, 0, 6, false, "DvsCoreFactoryConfig", "currentOut2", [](const Sources& s) -> std::uint64_t { return s.coreFactory.currentOut2; }},
    {26, 7, 1, false, "DvsDebugConfig", "testPulse", [](const Sources& s) -> std::uint64_t { return s.coreDebug.testPulse; }},
    {26, 6, 1, false, "DvsDebugConfig", "testSelect", [](const Sources& s) -> std::uint64_t { return s.coreDebug.testSelect; }},
    {26, 0, 6, false, "DvsCoreFactoryConfig", "currentOut3", [](const Sources& s) -> std::uint64_t { return s.coreFactory.currentOut3; }},
    {27, 0, 6, false, "DvsCoreFactoryConfig", "currentOut4", [](const Sources& s) -> std::uint64_t { return s.coreFactory.currentOut4; }},
    {28, 0, 8, false, "DvsCoreFactoryConfig", "sensorConfigTiming", [](const Sources& s) -> std::uint64_t { return s.coreFactory.sensorConfigTiming; }},
    {32, 6, 2, false, "DvsFilterFactoryConfig", "readDataReadyTiming", [](const Sources& s) -> std::uint64_t { return s.filterFactory.readDataReadyTiming; }},
    {32, 0, 6, false, "DvsFilterFactoryConfig", "clkPulseTiming", [](const Sources& s) -> std::uint64_t { return s.filterFactory.clkPulseTiming; }},
    {33, 7, 1, false, "DvsFilterFactoryConfig", "filterClkEnable", [](const Sources& s) -> std::uint64_t { return s.filterFactory.filterClkEnable; }},
    {33, 6, 1, false, "DvsFilterConfig", "filterBypass", [](const Sources& s) -> std::uint64_t { return s.filter.filterBypass; }},
    {33, 0, 6, false, "DvsFilterFactoryConfig", "clkSetupTiming", [](const Sources& s) -> std::uint64_t { return s.filterFactory.clkSetupTiming; }},
    // The 16-bit threshold takes two registers, its low byte first.
    {34, 0, 8, false, "DvsFilterConfig", "threashold", [](const Sources& s) -> std::uint64_t { return s.filter.threashold & 0xFF; }},
    {35, 0, 8, false, "DvsFilterConfig", "threashold", [](const Sources& s) -> std::uint64_t { return s.filter.threashold >> 8; }},
    {36, 7, 1, false, "FilterDebugConfig", "monitorEnable", [](const Sources& s) -> std::uint64_t { return s.filterDebug.monitorEnable; }},
    {36, 4, 3, false, "DvsFilterConfig", "filterSize.y", [](const Sources& s) -> std::uint64_t { return s.filter.filterSize.y; }},
    {36, 0, 3, false, "DvsFilterConfig", "filterSize.x", [](const Sources& s) -> std::uint64_t { return s.filter.filterSize.x; }},
};
// clang-format on

// The 8-bit image of one register from its fields. A field value wider than
// its field raises std::invalid_argument "<record> <member> <value> does not
// fit in the <width> bits of register <reg>".
std::uint16_t registerImage(std::uint8_t reg, const Sources& sources);

// A 3-bit code of three flags, each bit set when its flag is clear: the
// first flag in bit 2, the third in bit 0.
std::uint8_t interpretImageMode(bool first, bool second, bool third);

}  // namespace dvs128::registers
