// The binary form of a helvo2 configuration and of the records in it, as the
// record tables count their bytes.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "helvo2/Helvo2Configuration.h"
#include "ruvex/Serialization.h"
#include "support/BinaryForm.h"
#include "support/Hex.h"
#include "util/Vec2Archive.h"

using testsupport::hex;

namespace helvo2 {
namespace {

// Pins the binary form of configurations by size, by exact bytes and by decoding it again. Sizes
// are split into a fixed part and a part that grows with map entries and filter pixels, and the
// helpers add up the map entries. An entry takes 38 bytes plus its name: 8 for the name's length
// and 30 for the parameter record. Counts are 8 bytes wide and numbers have their low byte first,
// so a field added, widened or moved breaks these tests and the exchange with peers.
std::size_t entryBytes(const ParameterMap& map) {
  std::size_t bytes = 0;
  for (const auto& [name, parameter] : map) bytes += 38 + name.size();
  return bytes;
}

// Adds up the entries of every parameter map in the chip, so a new map must be added here and in
// emptiedChip() too, or the size tests no longer balance.
std::size_t allEntryBytes(const Helvo2Chip& chip) {
  std::size_t bytes = entryBytes(chip.globalParameters) + entryBytes(chip.sharedParameters01) +
                      entryBytes(chip.sharedParameters23) + entryBytes(chip.bioamps.commonParameters);
  for (const auto& core : chip.cores) bytes += entryBytes(core.parameters);
  for (const auto& map : chip.sadcGroupParameters01) bytes += entryBytes(map);
  for (const auto& map : chip.sadcGroupParameters23) bytes += entryBytes(map);
  for (const auto& map : chip.bioamps.channelParameters) bytes += entryBytes(map);
  return bytes;
}

// A chip takes about a megabyte: tests keep chips on the heap, not on the stack.
std::unique_ptr<Helvo2Chip> emptiedChip() {
  // A new chip already has its parameter maps filled. Clearing them leaves just their counts,
  // which gives the fixed size that other chips are measured against.
  auto made = std::make_unique<Helvo2Chip>();
  auto& chip = *made;
  for (auto& core : chip.cores) core.parameters.clear();
  chip.globalParameters.clear();
  chip.sharedParameters01.clear();
  chip.sharedParameters23.clear();
  for (auto& map : chip.sadcGroupParameters01) map.clear();
  for (auto& map : chip.sadcGroupParameters23) map.clear();
  chip.bioamps.commonParameters.clear();
  for (auto& map : chip.bioamps.channelParameters) map.clear();
  return made;
}

TEST(Helvo2WireFormTest, RecordSizes) {
  EXPECT_EQ(ruvex::serializeToBuffer(Helvo2Synapse{}).size(), 13u);
  EXPECT_EQ(ruvex::serializeToBuffer(Helvo2Destination{}).size(), 16u);
  EXPECT_EQ(ruvex::serializeToBuffer(Helvo2Parameter{}).size(), 30u);
  // 64 synapses of 13 bytes, 4 destinations of 16 and 14 one-byte latch flags make 832 + 64 + 14 =
  // 910.
  EXPECT_EQ(ruvex::serializeToBuffer(Helvo2Neuron{}).size(), 910u);
  EXPECT_EQ(ruvex::serializeToBuffer(Helvo2Core::CoreSadcEnables{}).size(), 14u);
  EXPECT_EQ(ruvex::serializeToBuffer(Helvo2Chip::ConfigSadcEnables{}).size(), 8u);
  // A core starts without parameters and gets them from init(), so the first size is the fixed
  // part alone.
  Helvo2Core core;
  EXPECT_EQ(ruvex::serializeToBuffer(core).size(), 232999u);
  core.init(1);
  EXPECT_EQ(ruvex::serializeToBuffer(core).size(), 232999u + entryBytes(core.parameters));
  Helvo2DvsInterface dvs;
  dvs.filter = {{1, 2}, {3, 4}};
  // Two pixels of 8 bytes each come on top of the fixed part.
  EXPECT_EQ(ruvex::serializeToBuffer(dvs).size(), 65588u + 16);
  Helvo2Bioamps bioamps;
  EXPECT_EQ(ruvex::serializeToBuffer(emptiedChip()->bioamps).size(), 116u);
  std::size_t bioampEntries = entryBytes(bioamps.commonParameters);
  for (const auto& map : bioamps.channelParameters) bioampEntries += entryBytes(map);
  EXPECT_EQ(ruvex::serializeToBuffer(bioamps).size(), 116u + bioampEntries);
}

TEST(Helvo2WireFormTest, AChipIs997784BytesPlusItsMapEntriesAndFilterPixels) {
  // Four empty cores of 232999 bytes, the DVS interface with 65588 and the bioamps with 116
  // account for 997700 of these.
  EXPECT_EQ(ruvex::serializeToBuffer(*emptiedChip()).size(), 997784u);
  const auto made = std::make_unique<Helvo2Chip>();
  auto& chip = *made;
  chip.dvsIf.filter = {{0, 0}, {5, 1}, {300, 0}};
  EXPECT_EQ(ruvex::serializeToBuffer(chip).size(), 997784u + allEntryBytes(chip) + 3 * 8);
  // 93 rows placed 4 * 52 + 2 + 2 * 6 + 6 * 5 + 14 + 8 * 14 times.
  std::size_t entries = chip.globalParameters.size() + chip.sharedParameters01.size() +
                        chip.sharedParameters23.size() + chip.bioamps.commonParameters.size();
  for (const auto& core : chip.cores) entries += core.parameters.size();
  for (const auto& map : chip.sadcGroupParameters01) entries += map.size();
  for (const auto& map : chip.sadcGroupParameters23) entries += map.size();
  for (const auto& map : chip.bioamps.channelParameters) entries += map.size();
  // The products add up as 208 + 2 + 12 + 30 + 14 + 112 = 378.
  EXPECT_EQ(entries, 378u);
  Helvo2Configuration config;
  // Clearing first makes the two emptied chips the only ones; the 8 bytes in the sum are the chip
  // count.
  config.chips.clear();
  config.chips.push_back(*emptiedChip());
  config.chips.push_back(*emptiedChip());
  EXPECT_EQ(ruvex::serializeToBuffer(config).size(), 8u + 2 * 997784u);
}

TEST(Helvo2WireFormTest, GoldenBytesOfSmallRecords) {
  Helvo2Synapse synapse;
  synapse.dendrite = Dendrite::gaba;
  synapse.weight = {true, false, true, true};
  synapse.mismatchedDelay = true;
  synapse.tag = 0x0102;
  // The dendrite takes two bytes, so 0x0200 is written 00 02. Flags take one byte each, weight[0]
  // first, and the tag takes four.
  EXPECT_EQ(ruvex::serializeToBuffer(synapse), hex("00 02  00  01 00 01 01  00  01  02 01 00 00"));
  Helvo2Destination destination;
  destination.core = {false, true, false, false};
  destination.xHop = -1;
  destination.yHop = 2;
  destination.tag = 7;
  // Hops travel as four-byte two's complement, so -1 is ff ff ff ff, unlike the sign and magnitude
  // form of toBits().
  EXPECT_EQ(ruvex::serializeToBuffer(destination), hex("00 01 00 00  ff ff ff ff  02 00 00 00  07 00 00 00"));
  Helvo2Parameter parameter({"SOIF_GAIN_N", 3}, ParamGen::PG1, {});
  parameter.coarseValue = 2;
  parameter.fineValue = 0x80;
  // Eight different bytes make a wrong byte order or width visible.
  parameter._cookie = 0x0807060504030201;
  EXPECT_EQ(
      ruvex::serializeToBuffer(parameter),
      hex("4e  02 00 00 00  80 00 00 00  00 30 08 00 00 00 00 00  01 02 03 04 05 06 07 08  01 00 00 00  00"));
}

TEST(Helvo2WireFormTest, FilterPixelsGoInRowOrder) {
  Helvo2DvsInterface dvs;
  // Given out of order on purpose: {300, 0} is written before {5, 1}, because y is compared before
  // x.
  dvs.filter = {{5, 1}, {300, 0}};
  const auto bytes = ruvex::serializeToBuffer(dvs);
  // The filter ends the record, and its 24 bytes are a count of 8 and two pixels of 8. The x of
  // 300 is 0x12c, written 2c 01 00 00.
  const ruvex::Bytes tail(bytes.end() - 24, bytes.end());
  EXPECT_EQ(tail, hex("02 00 00 00 00 00 00 00  2c 01 00 00 00 00 00 00  05 00 00 00 01 00 00 00"));
}

TEST(Helvo2WireFormTest, AConfigurationComesBackWithItsCookies) {
  Helvo2Configuration config;
  config.setNumberOfChips(2);
  // The changes sit deep in different chips, so losing a nested record or swapping the chips would
  // break the equality below.
  config.chips[1].cores[2].neurons[7].synapses[3].tag = 99;
  config.chips[1].dvsIf.filter = {{4, 4}};
  config.chips[0].bioamps.channelParameters[5].at("BF3VQ").fineValue = 17;
  const auto decoded = testsupport::fromBinaryForm<Helvo2Configuration>(ruvex::serializeToBuffer(config));
  EXPECT_TRUE(decoded == config);
  std::ostringstream out;
  EXPECT_TRUE(decoded.validate(out)) << out.str();
}

// Decoding takes the chip count as it comes, so an empty list and a list of three both get
// through.
TEST(Helvo2WireFormTest, ChipCountsOfZeroAndThreeDecode) {
  Helvo2Configuration none;
  none.chips.clear();
  EXPECT_TRUE(testsupport::fromBinaryForm<Helvo2Configuration>(ruvex::serializeToBuffer(none)).chips.empty());
  Helvo2Configuration three;
  three.setNumberOfChips(3);
  // The flag on the last chip shows that the third one is read from its own bytes.
  three.chips[2].paramGen1Powerdown = true;
  const auto decoded = testsupport::fromBinaryForm<Helvo2Configuration>(ruvex::serializeToBuffer(three));
  ASSERT_EQ(decoded.chips.size(), 3u);
  EXPECT_TRUE(decoded.chips[2].paramGen1Powerdown);
}

TEST(Helvo2WireFormTest, AMapListingANameTwiceKeepsTheFirst) {
  Helvo2Parameter first({"SOIF_GAIN_N", 3}, ParamGen::PG0, {});
  first.fineValue = 1;
  Helvo2Parameter second = first;
  second.fineValue = 2;
  // The form is put together by hand, a count of 2 and then name and record twice, because a map
  // cannot hold the same name twice.
  ruvex::Bytes bytes = hex("02 00 00 00 00 00 00 00");
  for (const auto& parameter : {first, second}) {
    const auto name = ruvex::serializeToBuffer(std::string("A"));
    bytes.insert(bytes.end(), name.begin(), name.end());
    const auto record = ruvex::serializeToBuffer(parameter);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  const auto map = testsupport::fromBinaryForm<ParameterMap>(bytes);
  ASSERT_EQ(map.size(), 1u);
  // A fineValue of 2 here would mean that the later entry had replaced the earlier one.
  EXPECT_EQ(map.at("A").fineValue, 1u);
}

TEST(Helvo2WireFormTest, ACountTheStreamCannotHoldFailsBeforeAllocating) {
  // The count reads as 2^48 - 1 chips, with no bytes behind it.
  auto bytes = hex("ff ff ff ff ff ff 00 00");
  EXPECT_THROW(testsupport::fromBinaryForm<Helvo2Configuration>(bytes), std::exception);
  bytes = hex("02 00 00 00 00 00 00 00");
  // Two chips are announced, but the bytes that follow are just enough for one empty chip.
  bytes.resize(8 + 997784, 0);
  EXPECT_THROW(testsupport::fromBinaryForm<Helvo2Configuration>(bytes), std::exception);
  // Maps and filters have counts of their own, and 4294967295 entries with nothing after them must
  // fail as well.
  EXPECT_THROW(testsupport::fromBinaryForm<ParameterMap>(hex("ff ff ff ff 00 00 00 00")), std::exception);
  EXPECT_THROW(testsupport::fromBinaryForm<Helvo2DvsFilter>(hex("ff ff ff ff 00 00 00 00")), std::exception);
}

}  // namespace
}  // namespace helvo2
