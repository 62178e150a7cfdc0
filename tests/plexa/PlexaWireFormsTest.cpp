// The binary forms of the plexa value types and the type records that the
// modules' proxies check, from their reflection declarations.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "plexa/Adc.h"
#include "plexa/Ads1119.h"
#include "plexa/AtisSensorModule.h"
#include "plexa/Cluster.h"
#include "plexa/Dac.h"
#include "plexa/Dac7678.h"
#include "plexa/Ina226.h"
#include "plexa/ModuleEvents.h"
#include "plexa/StopWatch.h"
#include "ruvex/RegisteredName.h"
#include "ruvex/Serialization.h"
#include "ruvex/TypeInfo.h"
#include "support/Hex.h"
#include "support/MethodTables.h"

namespace plexa {
namespace {

using testsupport::hex;
namespace ev = modules::events;
namespace ads = adc::ads1119;
namespace ina = monitor::ina226;

// Pins the exact bytes and type names that the plexa value types get from ruvex, so a reordered
// field, a changed width or a renamed type fails here. Most cases serialize a literal and compare
// the buffer with hand-written hex; decoded goes the other way through a stream, for a round trip
// and for a rejected input. The last cases compare registered names, type records and Python
// method names as text. Nothing is shared between the cases, so they can run in any order.
template <class T>
T decoded(const ruvex::Bytes& bytes) {
  auto stream = ruvex::sstreamFromBuffer(bytes);
  return ruvex::deserializeElement<T>(stream);
}

TEST(PlexaWireForms, ClusterEventIsNineBytes) {
  // The fields follow one another without padding, low byte first: 31 is 1F, each 1023 (0x03FF) is
  // FF 03, and the 32-bit maximum fills the last four bytes, which makes 1 + 2 + 2 + 4 = 9.
  EXPECT_EQ(ruvex::serializeToBuffer(ev::ClusterEvent{31, 1023, 1023, 4294967295u}),
            hex("1F FF 03 FF 03 FF FF FF FF"));
}

TEST(PlexaWireForms, MeasurementsAreIndexThenChannelThenDouble) {
  const std::vector<ev::Measurement> readings{ev::VoltageMeasurement{1, 0.5}};
  // An eight-byte element count comes first, then for the one element a four-byte variant index (0
  // for voltage), the channel byte and the double. 0.5 is 0x3FE0000000000000, so its low-first
  // bytes end in E0 3F.
  EXPECT_EQ(ruvex::serializeToBuffer(readings),
            hex("01 00 00 00 00 00 00 00  00 00 00 00  01  00 00 00 00 00 00 E0 3F"));
  // A single variant has no count in front: 4 bytes of index, 1 of channel and 8 of double give
  // 13.
  EXPECT_EQ(ruvex::serializeToBuffer(ev::Measurement{ev::PowerMeasurement{2, 0.5}}).size(), 13u);
  EXPECT_EQ(decoded<std::vector<ev::Measurement>>(ruvex::serializeToBuffer(readings)), readings);
}

TEST(PlexaWireForms, AdcSampleListIsCountThenThirtySixBytesEach) {
  const std::vector<modules::adc::AdcSample> samples{{7, {1, 2, 3, 4, 5, 6, 7, 8}}};
  // After the count each sample takes 4 + 8 * 4 = 36 bytes, its leading number first and then the
  // eight channel values in order.
  EXPECT_EQ(ruvex::serializeToBuffer(samples),
            hex("01 00 00 00 00 00 00 00  07 00 00 00  01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00"
                "05 00 00 00 06 00 00 00 07 00 00 00 08 00 00 00"));
}

TEST(PlexaWireForms, Dac7678RegisterValuesAreThreeBytes) {
  const std::vector<dac::dac7678::RegisterValue> values{{0x03, 0x0ABC}, {0x13, 0x0001}};
  EXPECT_EQ(ruvex::serializeToBuffer(values), hex("02 00 00 00 00 00 00 00  03 BC 0A  13 01 00"));
}

TEST(PlexaWireForms, AtisEventsAreFiveBytes) {
  const std::vector<ev::AtisEvent> values{{1, 0x0203, 0x0405}, {0, 0xFFFF, 0}};
  EXPECT_EQ(ruvex::serializeToBuffer(values), hex("02 00 00 00 00 00 00 00  01 03 02 05 04  00 FF FF 00 00"));
}

TEST(PlexaWireForms, Ads1119ValuesAndTheirVariant) {
  // The defaults are part of the contract: an untouched pair is inputs 0 and 1, four bytes each,
  // with both flags false in one byte each.
  EXPECT_EQ(ruvex::serializeToBuffer(ads::ChannelPair{}), hex("00 00 00 00 01 00 00 00 00 00"));
  EXPECT_EQ(ruvex::serializeToBuffer(ads::Configuration{false, false, 5, false, 9}), hex("00 00 05 00 09"));
  const std::vector<ads::OutputEvent> events{ads::RegisterValue{1, 0x5A},
                                             ads::Sample{{2, 3, false, false}, 0x1234}};
  // The two alternatives differ in length, so the index decides how far a reader advances: index 0
  // is followed by two bytes, index 1 by the ten-byte channel pair and a two-byte value.
  EXPECT_EQ(
      ruvex::serializeToBuffer(events),
      hex("02 00 00 00 00 00 00 00  00 00 00 00 01 5A  01 00 00 00 02 00 00 00 03 00 00 00 00 00 34 12"));
  // The variant has two alternatives, so index 2 names none of them and decoding has to throw.
  EXPECT_THROW(decoded<std::vector<ads::OutputEvent>>(hex("01 00 00 00 00 00 00 00 02 00 00 00")),
               std::exception);
}

TEST(PlexaWireForms, Ina226ValuesAndTheirVariant) {
  EXPECT_EQ(ruvex::serializeToBuffer(ina::Configuration{}), hex("07 04 04 00"));
  EXPECT_EQ(ruvex::serializeToBuffer(ina::RegisterValue{2, 0x1234}), hex("02 34 12"));
  // Index 4 selects the current value, and the double follows directly, with no channel byte as in
  // the measurement events.
  EXPECT_EQ(ruvex::serializeToBuffer(ina::OutputEvent{ina::CurrentValue{1.0}}),
            hex("04 00 00 00 00 00 00 00 00 00 F0 3F"));
}

TEST(PlexaWireForms, RegisteredNamesOfTheVariants) {
  // Two of the variants are registered under their alias name. The ads1119 variant answers with
  // its spelled-out std::variant type, so the order of its alternatives is part of its name.
  EXPECT_EQ(ruvex::registeredName<ev::Measurement>(), "plexa::modules::events::Measurement");
  EXPECT_EQ(ruvex::registeredName<ina::OutputEvent>(), "plexa::monitor::ina226::OutputEvent");
  EXPECT_EQ(ruvex::registeredName<ads::OutputEvent>(),
            "std::variant<plexa::adc::ads1119::RegisterValue, plexa::adc::ads1119::Sample>");
}

template <class T>
std::string recordName() {
  return ruvex::traits::getTypeInfo<T>().name;
}

TEST(PlexaWireForms, TypeRecordsTheProxiesCheck) {
  EXPECT_EQ(recordName<std::vector<ev::ClusterEvent>>(), "std::vector<plexa::modules::events::ClusterEvent>");
  EXPECT_EQ(recordName<std::vector<modules::adc::AdcSample>>(),
            "std::vector<plexa::modules::adc::AdcSample>");
  // Inside a vector's type record the variant is spelled out, although the same type has the alias
  // as its registered name above. The two lookups are not interchangeable.
  EXPECT_EQ(recordName<std::vector<ev::Measurement>>(),
            "std::vector<std::variant<plexa::modules::events::VoltageMeasurement, "
            "plexa::modules::events::CurrentMeasurement, plexa::modules::events::PowerMeasurement>>");
  EXPECT_EQ(recordName<modules::cluster::Cluster&>(), "plexa::modules::cluster::Cluster &");
  using StartParams = ruvex::FunctionParams<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                            std::uint32_t, std::uint32_t>;
  // std::uint32_t appears as the underlying unsigned int, and the number of parameters is part of
  // the name.
  EXPECT_EQ(recordName<StartParams>(),
            "ruvex::FunctionParams<unsigned int, unsigned int, unsigned int, unsigned int, unsigned int, "
            "unsigned int>");
  EXPECT_EQ(recordName<ruvex::FunctionParams<const ads::Configuration&>>(),
            "ruvex::FunctionParams<const plexa::adc::ads1119::Configuration &>");
  EXPECT_EQ(ruvex::traits::getTypeInfo<void>().meta, 65538u);
  EXPECT_EQ(ruvex::traits::getTypeInfo<modules::adc::Adc&>().meta, 1053696u);
}

// The measurement records' Python methods, by declaration position.
TEST(PlexaWireForms, MeasurementMethods) {
  EXPECT_EQ(wirecontract::methodNames<ev::PowerMeasurement>(), (wirecontract::Names{"__eq__", "__str__"}));
}

}  // namespace
}  // namespace plexa
