/*
 * Configures and calibrates the monitor over I2C and turns its raw 16-bit registers into volts,
 * amperes and watts. A reading is asked for by pointing the chip at a register and queueing a
 * two-byte read whose tag records what was asked. The reply arrives later in the driver's queue,
 * where read() uses the tag to choose the conversion. Current and power depend on currentLsb,
 * which the calibrate methods set, so calibration has to come before those readings mean anything.
 */
#include "plexa/Ina226.h"

#include <cmath>
#include <iostream>

#include "plexa/I2cReply.h"
#include "util/FieldFit.h"

namespace plexa::monitor::ina226 {

namespace {

// Data-sheet registers.
constexpr std::uint8_t RegisterConfiguration = 0;
constexpr std::uint8_t RegisterShuntVoltage = 1;
constexpr std::uint8_t RegisterBusVoltage = 2;
constexpr std::uint8_t RegisterPower = 3;
constexpr std::uint8_t RegisterCurrent = 4;
constexpr std::uint8_t RegisterCalibration = 5;

constexpr std::uint16_t ConfigurationReset = 0x8000;
constexpr unsigned ConfigurationFieldBits = 3;
constexpr std::uint8_t OperatingModePowerDown = 0;
constexpr std::uint8_t OperatingModeContinuous = 7;

// The low byte of a read tag holds one of these two kinds; it decides whether the high byte is a
// register number or a sample type.
constexpr std::uint8_t TagRegister = 0;
constexpr std::uint8_t TagSample = 1;
// Sample types are not register numbers: current is sample 2 but register 4.
constexpr std::uint8_t SampleShunt = 0;
constexpr std::uint8_t SampleBus = 1;
constexpr std::uint8_t SampleCurrent = 2;
constexpr std::uint8_t SamplePower = 3;

// The chip's fixed scaling constant of the calibration register.
constexpr double CalibrationScale = 0.00512;
constexpr double ShuntVoltageLsb = 2.5e-6;
constexpr double BusVoltageLsb = 0.00125;
// One step of the power register is worth 25 steps of the current register, in watts.
constexpr double PowerLsbPerCurrentLsb = 25;

}  // namespace

// Packs mode at bit 0, shunt time at bit 3, bus time at bit 6 and averaging at bit 9. The default
// configuration gives 7 + (4 << 3) + (4 << 6) = 0x0127.
std::uint16_t configToRegisterTranslator(const Configuration& configuration) {
  return static_cast<std::uint16_t>(
      (configuration.operatingMode & 0x7) | ((configuration.vShuntConversionTime & 0x7) << 3) |
      ((configuration.vBusConversionTime & 0x7) << 6) | ((configuration.averagingMode & 0x7) << 9));
}

// Shunt voltage is two's complement, so the cast must come before scaling: 0xFFFF is -1 step, or
// -2.5 microvolts, not 65535 steps.
double calculateShuntVoltageFromSample(std::uint16_t raw) {
  return static_cast<std::int16_t>(raw) * ShuntVoltageLsb;
}

// Bus voltage is unsigned: 2400 steps give 3.0 V.
double calculateBusVoltageFromSample(std::uint16_t raw) { return raw * BusVoltageLsb; }

double calculateCurrentFromSample(std::uint16_t raw, double lsb) {
  return static_cast<std::int16_t>(raw) * lsb;
}

double calculatePowerFromSample(std::uint16_t raw, double lsb) { return raw * lsb * PowerLsbPerCurrentLsb; }

// Solves the calibration formula for the current step: 2048 with a 0.1 ohm shunt gives 0.000025 A.
// Both arguments must be nonzero.
double currentLsbFromCalibrationData(std::uint16_t calibration, double rShunt) {
  return CalibrationScale / calibration / rShunt;
}

// Register 5 read raw gets tag 0 + 5 * 256 = 0x0500; a current sample gets 1 + 2 * 256 = 0x0201.
// read() takes the bytes apart in the same order.
std::uint32_t generateIssueReadTag(std::uint8_t low, std::uint8_t high) { return low + high * 256u; }

OutputEvent decodeOutputSample(std::uint8_t type, std::uint16_t raw, double lsb) {
  switch (type) {
    case SampleShunt:
      return ShuntVoltageValue{calculateShuntVoltageFromSample(raw)};
    case SampleBus:
      return BusVoltageValue{calculateBusVoltageFromSample(raw)};
    case SamplePower:
      return PowerValue{calculatePowerFromSample(raw, lsb)};
    default:
      return CurrentValue{calculateCurrentFromSample(raw, lsb)};
  }
}

Ina226::Ina226(std::uint32_t address, MasterSlaveInterface& i2c) : address(address), i2c(i2c) {}

// The stored configuration goes back to the defaults along with the chip; otherwise the next
// powerDown or powerUp would write the old settings back.
void Ina226::reset() {
  writeRegister(RegisterConfiguration, ConfigurationReset);
  currentConfiguration = Configuration{};
}

void Ina226::powerDown() {
  Configuration configuration = currentConfiguration;
  configuration.operatingMode = OperatingModePowerDown;
  configure(configuration);
}

// Selects continuous mode whatever mode was set before, and keeps the stored conversion times and
// averaging.
void Ina226::powerUp() {
  Configuration configuration = currentConfiguration;
  configuration.operatingMode = OperatingModeContinuous;
  configure(configuration);
}

void Ina226::configure(const Configuration& configuration) {
  // The translator keeps only each field's low 3 bits: an operating mode of 8
  // would power the chip down.
  const auto check = [](std::uint8_t value, std::string_view field) {
    util::checkedField(value, ConfigurationFieldBits, "Ina226 Configuration", field, "register 0");
  };
  check(configuration.operatingMode, "operatingMode");
  check(configuration.vShuntConversionTime, "vShuntConversionTime");
  check(configuration.vBusConversionTime, "vBusConversionTime");
  check(configuration.averagingMode, "averagingMode");
  writeRegister(RegisterConfiguration, configToRegisterTranslator(configuration));
  // Stored only after the write, so a refused field or a failed write leaves the previous
  // configuration in place.
  currentConfiguration = configuration;
}

// Splits the expected range into 32768 steps, the positive half of a signed 16-bit reading. For
// 3.2768 A and 0.1 ohm the step is 0.0001 A and the register value 0.00512 / 0.00001 = 512.
void Ina226::calibrate(double maxExpectedCurrent, double rShunt) {
  currentLsb = maxExpectedCurrent / 32768;
  const double calibration = std::round(CalibrationScale / (currentLsb * rShunt));
  // Below 1 (a zero or negative shunt or current) the register would hold a
  // value that makes every later current reading meaningless.
  if (std::isnan(calibration) || calibration < 1) {
    std::cerr << "Calibration value of ina226 not valid, try to increase the maxExpectedCurrent or rShunt";
    return;
  }
  // Keeps the cast below within 16 bits. A step times shunt of zero divides to infinity and also
  // ends here.
  if (calibration >= 65536) {
    std::cerr << "Max expected current lower than ina226 accuracy, try to increase it or also increase rShunt"
              << " to increase accuracy";
    return;
  }
  const auto value = static_cast<std::uint16_t>(calibration);
  writeRegister(RegisterCalibration, value);
  // The register holds a rounded number, so the step is worked out again from it: 2 A and 0.1 ohm
  // ask for 838.86, and 839 is what the chip scales by.
  currentLsb = currentLsbFromCalibrationData(value, rShunt);
}

// The largest calibration value gives the smallest step and so the smallest range: about 0.0512 A
// with a 0.1 ohm shunt.
double Ina226::calibrateForMaximumAccuracy(double rShunt) {
  constexpr std::uint16_t MaximumCalibration = 0x7FFF;
  writeRegister(RegisterCalibration, MaximumCalibration);
  currentLsb = currentLsbFromCalibrationData(MaximumCalibration, rShunt);
  return 32768 * currentLsb;
}

void Ina226::writeRegister(std::uint8_t reg, std::uint16_t value) {
  i2c.write(static_cast<int>(address),
            {reg, static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)});
}

// The one-byte write sets the chip's register pointer and must precede the read, which returns
// whichever register the pointer selects.
void Ina226::issueReadRegister(std::uint8_t reg) {
  i2c.write(static_cast<int>(address), {reg});
  i2c.issueRead(static_cast<int>(address), 2, static_cast<int>(generateIssueReadTag(TagRegister, reg)));
}

void Ina226::issueReadSample(std::uint8_t reg, std::uint8_t type) {
  i2c.write(static_cast<int>(address), {reg});
  i2c.issueRead(static_cast<int>(address), 2, static_cast<int>(generateIssueReadTag(TagSample, type)));
}

void Ina226::issueReadShuntVoltage() { issueReadSample(RegisterShuntVoltage, SampleShunt); }
void Ina226::issueReadBusVoltage() { issueReadSample(RegisterBusVoltage, SampleBus); }
void Ina226::issueReadCurrent() { issueReadSample(RegisterCurrent, SampleCurrent); }
void Ina226::issueReadPower() { issueReadSample(RegisterPower, SamplePower); }

double Ina226::getPowerMeasurementAccuracy() const { return currentLsb * PowerLsbPerCurrentLsb; }

std::vector<OutputEvent> Ina226::read() {
  std::vector<OutputEvent> events;
  drainI2cReplies(replies, [&](std::uint32_t tag, const PayloadReader& payload) {
    if (!payload.has(I2cReplyDataOffset, 2)) {
      return;
    }
    const std::uint16_t value = payload.bigEndianU16(I2cReplyDataOffset);
    const auto kind = static_cast<std::uint8_t>(tag & 0xFF);
    const auto selector = static_cast<std::uint8_t>((tag >> 8) & 0xFF);
    if (kind == TagSample) {
      // Scales with the step in force now, not at the time of the request, so drain pending
      // replies before calibrating again.
      events.push_back(decodeOutputSample(selector, value, currentLsb));
    } else if (kind == TagRegister) {
      events.emplace_back(RegisterValue{selector, value});
    }
  });
  return events;
}

}  // namespace plexa::monitor::ina226
