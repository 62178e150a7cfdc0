/*
 * Declares the driver of a current and power monitor, the plain records it exchanges with callers,
 * and the reflection tables that list them by name. Callers configure and calibrate, issue reads,
 * and later call read(), which returns the replies that have arrived as variants. Raw register
 * reads come back as numbers with their address, while sample reads come back as one of four
 * record types already scaled. The driver remembers the last configuration and the current step,
 * because later calls build on both.
 */
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "plexa/MasterSlaveInterface.h"
#include "plexa/PacketQueue.h"
#include "ruvex/Meta.h"
#include "ruvex/RegisteredName.h"

namespace plexa::monitor::ina226 {

// Each field is a 3-bit code from 0 to 7, not a time or a count; configure refuses larger values.
// The defaults are also what the driver assumes after construction and after reset().
struct Configuration {
  std::uint8_t operatingMode = 7;
  std::uint8_t vShuntConversionTime = 4;
  std::uint8_t vBusConversionTime = 4;
  std::uint8_t averagingMode = 0;
  bool operator==(const Configuration&) const = default;
};

// An unscaled register and its number, as returned for issueReadRegister.
struct RegisterValue {
  std::uint8_t address = 0;
  std::uint16_t value = 0;
  bool operator==(const RegisterValue&) const = default;
};

// In volts, and negative when the shunt current flows in reverse.
struct ShuntVoltageValue {
  double value = 0;
  bool operator==(const ShuntVoltageValue&) const = default;
};
struct BusVoltageValue {
  double value = 0;
  bool operator==(const BusVoltageValue&) const = default;
};
// In watts. The register is unsigned, so the sign of the current is not visible here.
struct PowerValue {
  double value = 0;
  bool operator==(const PowerValue&) const = default;
};
// In amperes, signed like the shunt voltage it is derived from.
struct CurrentValue {
  double value = 0;
  bool operator==(const CurrentValue&) const = default;
};

using OutputEvent = std::variant<RegisterValue, ShuntVoltageValue, BusVoltageValue, PowerValue, CurrentValue>;

std::uint16_t configToRegisterTranslator(const Configuration& configuration);
double calculateShuntVoltageFromSample(std::uint16_t raw);
double calculateBusVoltageFromSample(std::uint16_t raw);
// The caller supplies the current step in amperes, since it depends on the calibration and the
// shunt.
double calculateCurrentFromSample(std::uint16_t raw, double lsb);
double calculatePowerFromSample(std::uint16_t raw, double lsb);
double currentLsbFromCalibrationData(std::uint16_t calibration, double rShunt);
// The low byte is the kind of request and the high byte its selector.
std::uint32_t generateIssueReadTag(std::uint8_t low, std::uint8_t high);
// The reading of a sample tag's type: 0 shunt voltage, 1 bus voltage, 3 power,
// anything else current.
OutputEvent decodeOutputSample(std::uint8_t type, std::uint16_t raw, double lsb);

// Driver of a Texas Instruments INA226 current and power monitor behind an I2C master.
class Ina226 {
 public:
  // Keeps a reference to the bus master, which must outlive the driver. Nothing is sent until a
  // method is called.
  Ina226(std::uint32_t address, MasterSlaveInterface& i2c);

  void reset();
  // Changes only the operating mode and rewrites the rest from the last configuration, so powerUp
  // can follow without a new configure.
  void powerDown();
  void powerUp();
  void configure(const Configuration& configuration);
  // Takes amperes and ohms. Values that give no usable register setting are reported on std::cerr
  // and not sent; no exception or return value tells the caller.
  void calibrate(double maxExpectedCurrent, double rShunt);
  // Returns the largest current the calibration can measure, in amperes.
  double calibrateForMaximumAccuracy(double rShunt);
  // Bypasses the driver's own records: writing register 0 or 5 here changes neither the stored
  // configuration nor the current step. Use configure or calibrate for those.
  void writeRegister(std::uint8_t reg, std::uint16_t value);
  void issueReadRegister(std::uint8_t reg);
  void issueReadShuntVoltage();
  void issueReadBusVoltage();
  void issueReadCurrent();
  void issueReadPower();
  // Does not wait: an empty result means that no usable reply has arrived yet. Replies of unknown
  // kind or with fewer than two data bytes are dropped.
  std::vector<OutputEvent> read();
  // Amperes per count, and 0 before the first calibration.
  double getCurrentMeasurementAccuracy() const { return currentLsb; }
  double getPowerMeasurementAccuracy() const;

  // The board routes this chip's replies here.
  PacketQueue& getReplyQueue() { return replies; }

 private:
  // Unlike issueReadRegister, tags the request with a sample type, so that read() returns a scaled
  // value.
  void issueReadSample(std::uint8_t reg, std::uint8_t type);

  std::uint32_t address;
  MasterSlaveInterface& i2c;
  // What powerDown and powerUp start from. It is a record of what was sent, never read back from
  // the chip.
  Configuration currentConfiguration;
  // While this is 0, current and power samples decode to 0 whatever the chip measured.
  double currentLsb = 0;
  PacketQueue replies;
};

}  // namespace plexa::monitor::ina226

template <>
struct ruvex::RegisterImplementation<plexa::monitor::ina226::OutputEvent> {
  // OutputEvent is only an alias of a std::variant, so its readable name has to be spelled out
  // here.
  static std::string registerName() { return "plexa::monitor::ina226::OutputEvent"; }
};

template <>
struct ruvex::MetaHolder<plexa::monitor::ina226::Configuration> {
  using T = plexa::monitor::ina226::Configuration;
  // The strings are the reflected field names and do not follow a rename of the C++ members.
  static constexpr auto members = std::make_tuple(
      member("operatingMode", &T::operatingMode), member("vShuntConversionTime", &T::vShuntConversionTime),
      member("vBusConversionTime", &T::vBusConversionTime), member("averagingMode", &T::averagingMode));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};

template <>
struct ruvex::MetaHolder<plexa::monitor::ina226::RegisterValue> {
  using T = plexa::monitor::ina226::RegisterValue;
  static constexpr auto members = std::make_tuple(member("address", &T::address), member("value", &T::value));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};

namespace plexa::monitor::ina226::detail {
// The four scaled samples share the shape of a single `value`.
template <class Sample>
struct SampleReflection {
  // Works for any record with a member called value; a sample type with other fields needs its own
  // table.
  static constexpr auto members = std::make_tuple(ruvex::member("value", &Sample::value));
  static constexpr auto constructors = std::tuple<ruvex::Constructor<>>{};
};
}  // namespace plexa::monitor::ina226::detail

// Inherits both tables, so the specialization body stays empty.
template <>
struct ruvex::MetaHolder<plexa::monitor::ina226::ShuntVoltageValue>
    : plexa::monitor::ina226::detail::SampleReflection<plexa::monitor::ina226::ShuntVoltageValue> {};
template <>
struct ruvex::MetaHolder<plexa::monitor::ina226::BusVoltageValue>
    : plexa::monitor::ina226::detail::SampleReflection<plexa::monitor::ina226::BusVoltageValue> {};
template <>
struct ruvex::MetaHolder<plexa::monitor::ina226::PowerValue>
    : plexa::monitor::ina226::detail::SampleReflection<plexa::monitor::ina226::PowerValue> {};
template <>
struct ruvex::MetaHolder<plexa::monitor::ina226::CurrentValue>
    : plexa::monitor::ina226::detail::SampleReflection<plexa::monitor::ina226::CurrentValue> {};

template <>
struct ruvex::MetaFunctionHolder<plexa::monitor::ina226::Ina226> {
  using I = plexa::monitor::ina226::Ina226;
  // Lists the public calls but leaves out getReplyQueue, which is for the board's routing.
  // Parameter names are in declaration order and may differ from the C++ ones, as r_shunt does.
  static constexpr auto memberFuncs = std::make_tuple(
      method("reset", &I::reset), method("powerDown", &I::powerDown), method("powerUp", &I::powerUp),
      method("configure", &I::configure, parameters("configuration")),
      method("calibrate", &I::calibrate, parameters("max_expected_current", "r_shunt")),
      method("calibrateForMaximumAccuracy", &I::calibrateForMaximumAccuracy, parameters("r_shunt")),
      method("writeRegister", &I::writeRegister, parameters("reg", "value")),
      method("issueReadRegister", &I::issueReadRegister, parameters("reg")),
      method("issueReadShuntVoltage", &I::issueReadShuntVoltage),
      method("issueReadBusVoltage", &I::issueReadBusVoltage),
      method("issueReadCurrent", &I::issueReadCurrent), method("issueReadPower", &I::issueReadPower),
      method("read", &I::read), method("getCurrentMeasurementAccuracy", &I::getCurrentMeasurementAccuracy),
      method("getPowerMeasurementAccuracy", &I::getPowerMeasurementAccuracy));
};
