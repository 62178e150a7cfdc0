// The tarsk registers: every row's reset value and valid bits, and the word
// of each register per field from the register tables and their examples.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tarsk/LayerLimits.h"
#include "tarsk/event/Translation.h"
#include "tarsk/registers/Registers.h"

namespace tarsk::event {
namespace {

namespace lc = tarsk::registers::layercore;
namespace ro = tarsk::registers::readoutcore;
namespace ii = tarsk::registers::inputinterface;
namespace dv = tarsk::registers::dvscore;
using configuration::DVSProbePoint;
using configuration::KernelSectionProbePoint;
using configuration::LeakProbePoint;
using configuration::NeuronProbePoint;
using configuration::ProbePointRouter0;
using configuration::ProbePointRouter1;
using configuration::ProbePointRouter2;
using configuration::ProbePointRouter3;
using configuration::ReadoutProbePoint;
using configuration::TarskConfiguration;

// Pairs the values read from one register class with the numbers its row must have. The actual
// values are computed when the case is built, so the test body only compares plain integers.
struct RowCase {
  const char* name;
  // Value of a default-constructed register. It is not always the word that a default
  // configuration gives: layer core 43 resets to 0x40 but is generated as 0x41, and DVS register
  // 03 resets to 0x00 but is generated as 0xFE. The word cases further down check the generated
  // words.
  std::uint16_t reset;
  // Union of the bits that belong to some field of the register. A bit outside it, such as bit 2
  // of input interface register 00 (0xFB), is dropped when a value is stored.
  std::uint16_t validBits;
  std::uint16_t expectedReset;
  std::uint16_t expectedValidBits;
};

class RegisterRowTest : public testing::TestWithParam<RowCase> {};

TEST_P(RegisterRowTest, HasTheResetValueAndValidBitsOfItsRow) {
  EXPECT_EQ(GetParam().reset, GetParam().expectedReset);
  EXPECT_EQ(GetParam().validBits, GetParam().expectedValidBits);
}

// Builds a case from a namespace alias and a register number. The number is pasted into the
// identifiers Register and layout, so it must keep its two digits: 07 names Register07, while 7
// would name nothing. The alias is stringized unexpanded, which gives names such as "lc_07" that
// stay distinct between the cores.
#define ROW(core, number, reset, valid)                                                                 \
  RowCase {                                                                                             \
#core "_" #number, core::Register##number{}.value(), core::layout##number.validBits(), reset, valid \
  }

// The layer core numbers have gaps: rows exist for 00 to 09, 16 to 21 and 32 to 46. A register
// added to a core needs a row here and one in the field table below, as both lists are written by
// hand.
INSTANTIATE_TEST_SUITE_P(
    Rows, RegisterRowTest,
    testing::Values(
        ROW(lc, 00, 0x00, 0xFF), ROW(lc, 01, 0x00, 0x3F), ROW(lc, 02, 0x00, 0xFF), ROW(lc, 03, 0x00, 0xFF),
        ROW(lc, 04, 0x00, 0xFF), ROW(lc, 05, 0x00, 0xFF), ROW(lc, 06, 0x20, 0xFF), ROW(lc, 07, 0x50, 0xFF),
        ROW(lc, 08, 0x40, 0xFF), ROW(lc, 09, 0x00, 0x1F), ROW(lc, 16, 0x00, 0xFF), ROW(lc, 17, 0x00, 0x7F),
        ROW(lc, 18, 0x00, 0xFF), ROW(lc, 19, 0x40, 0xFF), ROW(lc, 20, 0x41, 0xFF), ROW(lc, 21, 0x04, 0xFF),
        ROW(lc, 32, 0x00, 0xFF), ROW(lc, 33, 0x00, 0xFF), ROW(lc, 34, 0x00, 0xFF), ROW(lc, 35, 0x00, 0x7F),
        ROW(lc, 36, 0x00, 0xFF), ROW(lc, 37, 0x00, 0xFF), ROW(lc, 38, 0x00, 0xFF), ROW(lc, 39, 0x00, 0xFF),
        ROW(lc, 40, 0x00, 0xFF), ROW(lc, 41, 0x00, 0xFF), ROW(lc, 42, 0x00, 0xFF), ROW(lc, 43, 0x40, 0xFF),
        ROW(lc, 44, 0x41, 0xFF), ROW(lc, 45, 0x40, 0xFF), ROW(lc, 46, 0x00, 0x1F), ROW(ro, 00, 0x3C, 0xFF),
        ROW(ro, 01, 0xCF, 0xFF), ROW(ro, 02, 0xF3, 0xFF), ROW(ro, 03, 0x3C, 0xFF), ROW(ro, 04, 0xCF, 0xFF),
        ROW(ro, 05, 0xF3, 0xFF), ROW(ro, 06, 0x3C, 0xFF), ROW(ro, 07, 0xCF, 0xFF), ROW(ro, 08, 0xF3, 0xFF),
        ROW(ro, 09, 0x3C, 0xFF), ROW(ro, 10, 0xCF, 0xFF), ROW(ro, 11, 0xF3, 0xFF), ROW(ro, 12, 0x00, 0xFF),
        ROW(ro, 13, 0x00, 0xFF), ROW(ro, 14, 0x02, 0x0F), ROW(ro, 15, 0x00, 0x0F), ROW(ii, 00, 0x03, 0xFB),
        ROW(ii, 01, 0x00, 0xFF), ROW(ii, 02, 0x00, 0x7F), ROW(dv, 00, 0x00, 0xFF), ROW(dv, 01, 0x00, 0xFF),
        ROW(dv, 02, 0x00, 0xFF), ROW(dv, 03, 0x00, 0xFF), ROW(dv, 04, 0x00, 0xFF), ROW(dv, 05, 0x00, 0xFF),
        ROW(dv, 06, 0x00, 0xFF), ROW(dv, 07, 0x40, 0xFF), ROW(dv, 08, 0x00, 0xFF), ROW(dv, 09, 0x10, 0x7F),
        ROW(dv, 10, 0x00, 0x0F), ROW(dv, 11, 0x00, 0xFF)),
    [](const auto& info) { return std::string(info.param.name); });
#undef ROW

// Expected field masks of one register, in the order in which its layout lists the fields. That
// order is also the index that set and get take, so a reordered layout fails here even if its bits
// are unchanged.
struct FieldCase {
  const char* name;
  // A plain function pointer to one instance of fieldMasks. The masks are therefore computed when
  // the test runs, not when the case is built.
  std::vector<std::uint16_t> (*masks)();
  std::vector<std::uint16_t> expected;
};

// In the rows below, the masks of a register do not overlap, and together they give the valid bits
// of the row table. Layer core 08, for example, has 0x07, 0x18, 0x20 and 0xC0, which add up to
// 0xFF.
class RegisterFieldTest : public testing::TestWithParam<FieldCase> {};

// Writing all ones to one field of a cleared register sets exactly the bits of
// that field's row entry.
TEST_P(RegisterFieldTest, EachFieldHoldsExactlyItsBits) {
  EXPECT_EQ(GetParam().masks(), GetParam().expected);
}

// Recovers the masks through the public interface of the register instead of reading shifts and
// widths from the layout, so it tests how set places a value. The number of masks follows the
// layout, hence an extra or a lost field makes the vectors differ in length.
template <class R>
std::vector<std::uint16_t> fieldMasks() {
  std::vector<std::uint16_t> masks;
  // R{0} starts from a cleared word, not from the reset value; otherwise reset bits of other
  // fields would show up in the mask. Writing 0xFFFF relies on set cutting the value to the width
  // of the field: field 1 of layer core 08 leaves 0x18.
  for (std::size_t k = 0; k < R::layout.fields.size(); ++k) masks.push_back(R{0}.set(k, 0xFFFF).value());
  return masks;
}

// The variadic part carries the masks, commas included, into the braces of the expected vector, so
// a row can have any number of fields. Naming fieldMasks without a call gives the pointer that the
// test calls later.
#define FIELDS(core, number, ...)                                            \
  FieldCase {                                                                \
#core "_" #number, fieldMasks < core::Register##number>, { __VA_ARGS__ } \
  }

INSTANTIATE_TEST_SUITE_P(
    Rows, RegisterFieldTest,
    testing::Values(
        FIELDS(lc, 00, 0x07, 0x38, 0xC0), FIELDS(lc, 01, 0x03, 0x3C), FIELDS(lc, 02, 0xFF),
        FIELDS(lc, 03, 0x03, 0xFC), FIELDS(lc, 04, 0x3F, 0xC0), FIELDS(lc, 05, 0xFF),
        FIELDS(lc, 06, 0x01, 0xFE), FIELDS(lc, 07, 0x3F, 0xC0), FIELDS(lc, 08, 0x07, 0x18, 0x20, 0xC0),
        FIELDS(lc, 09, 0x0F, 0x10), FIELDS(lc, 16, 0x3F, 0x40, 0x80), FIELDS(lc, 17, 0x3F, 0x40),
        FIELDS(lc, 18, 0xFF), FIELDS(lc, 19, 0x03, 0xFC), FIELDS(lc, 20, 0x03, 0xFC),
        FIELDS(lc, 21, 0x01, 0x02, 0x0C, 0xF0), FIELDS(lc, 32, 0x03, 0x0C, 0xF0), FIELDS(lc, 33, 0xFF),
        FIELDS(lc, 34, 0x03, 0xFC), FIELDS(lc, 35, 0x0F, 0x10, 0x20, 0x40), FIELDS(lc, 36, 0x0F, 0xF0),
        FIELDS(lc, 37, 0x3F, 0xC0), FIELDS(lc, 38, 0xFF), FIELDS(lc, 39, 0xFF), FIELDS(lc, 40, 0xFF),
        FIELDS(lc, 41, 0xFF), FIELDS(lc, 42, 0xFF), FIELDS(lc, 43, 0x01, 0x02, 0xFC),
        FIELDS(lc, 44, 0x03, 0xFC), FIELDS(lc, 45, 0x07, 0x18, 0x20, 0xC0), FIELDS(lc, 46, 0x01, 0x1E),
        FIELDS(ro, 00, 0x07, 0x38, 0xC0), FIELDS(ro, 01, 0x01, 0x0E, 0x70, 0x80),
        FIELDS(ro, 02, 0x03, 0x1C, 0xE0), FIELDS(ro, 03, 0x07, 0x38, 0xC0),
        FIELDS(ro, 04, 0x01, 0x0E, 0x70, 0x80), FIELDS(ro, 05, 0x03, 0x1C, 0xE0),
        FIELDS(ro, 06, 0x07, 0x38, 0xC0), FIELDS(ro, 07, 0x01, 0x0E, 0x70, 0x80),
        FIELDS(ro, 08, 0x03, 0x1C, 0xE0), FIELDS(ro, 09, 0x07, 0x38, 0xC0),
        FIELDS(ro, 10, 0x01, 0x0E, 0x70, 0x80), FIELDS(ro, 11, 0x03, 0x1C, 0xE0), FIELDS(ro, 12, 0xFF),
        FIELDS(ro, 13, 0xFF), FIELDS(ro, 14, 0x01, 0x02, 0x0C), FIELDS(ro, 15, 0x0F),
        FIELDS(ii, 00, 0x01, 0x02, 0xF8), FIELDS(ii, 01, 0x1F, 0xE0), FIELDS(ii, 02, 0x03, 0x7C),
        FIELDS(dv, 00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80), FIELDS(dv, 01, 0x01, 0xFE),
        FIELDS(dv, 02, 0x01, 0xFE), FIELDS(dv, 03, 0x01, 0xFE), FIELDS(dv, 04, 0x01, 0xFE),
        FIELDS(dv, 05, 0x0F, 0xF0), FIELDS(dv, 06, 0x0F, 0xF0), FIELDS(dv, 07, 0xFF),
        FIELDS(dv, 08, 0x0F, 0xF0), FIELDS(dv, 09, 0x0F, 0x10, 0x20, 0x40), FIELDS(dv, 10, 0x0F),
        FIELDS(dv, 11, 0x0F, 0xF0)),
    [](const auto& info) { return std::string(info.param.name); });
#undef FIELDS

// The constructor masks its argument with the valid bits instead of rejecting it. 0x00AA has bit 7
// set, which register 09 of the DVS core lacks, so 0xAA & 0x7F leaves 0x2A.
TEST(RegisterTest, KeepsOnlyTheValidBitsOfAValue) {
  EXPECT_EQ(lc::Register01{0xFFFF}.value(), 0x3F);
  EXPECT_EQ(ii::Register00{0xFFFF}.value(), 0xFB);
  EXPECT_EQ(dv::Register09{0x00AA}.value(), 0x2A);
}

// Starts from a full word so that a write which also touched a neighbouring field would be seen.
TEST(RegisterTest, WritingAFieldReplacesExactlyItsBits) {
  lc::Register08 r{0xFF};
  // Field 1 covers bits 3 and 4 (0x18), so clearing it turns 0xFF into 0xE7. A set that only ORed
  // bits in would leave 0xFF.
  r.set(1, 0);
  EXPECT_EQ(r.value(), 0xE7);
  r.set(1, 0x7);  // cut to the field's two bits
  EXPECT_EQ(r.value(), 0xFF);
  // get returns the field moved down to bit 0: bits 6 and 7 of 0xFF read as 3, not as 0xC0.
  EXPECT_EQ(r.get(3), 3);
}

// One register word derived from a configuration: change edits a default configuration, generate
// computes a word from it, and expected is compared with the result. Fields that change leaves
// alone keep their defaults and still count in the expected word.
struct WordCase {
  // Becomes part of the gtest name, so it may hold only letters, digits and underscores and must
  // be unique within its suite instantiation. "r00Default" can appear for several cores because
  // each instantiation has its own prefix.
  const char* name;
  std::function<void(TarskConfiguration&)> change;
  // Takes the configuration as const, so generating a word cannot alter the setup it is checked
  // against.
  std::function<std::uint16_t(const TarskConfiguration&)> generate;
  std::uint16_t expected;
};

class RegisterWordTest : public testing::TestWithParam<WordCase> {};

TEST_P(RegisterWordTest, GivesTheRegisterWord) {
  // A new default configuration for each case keeps the changes of one case out of the next.
  TarskConfiguration config;
  GetParam().change(config);
  EXPECT_EQ(GetParam().generate(config), GetParam().expected);
}

// Used by the cases that check the word of a default configuration.
const auto unchanged = [](TarskConfiguration&) {};
// These helpers all pick index 3, so that the layer, its factory settings and its debug settings
// belong together. The cases that pass a layer number to generateLCRegister36 pass 3 for the same
// reason. Their return types are deduced, so they must be defined before the lambdas that use
// them.
auto& layer(TarskConfiguration& c) { return c.cnn_layers[3]; }
auto& dims(TarskConfiguration& c) { return c.cnn_layers[3].dimensions; }
auto& factory(TarskConfiguration& c) { return c.factory_settings.cnn_layers_settings[3]; }
auto& debug(TarskConfiguration& c) { return c.debug_config.cnn_layers_config[3]; }
// The const overloads serve the generate lambdas, which see a const configuration; the ones above
// serve the change lambdas. dims has no const version because the generators take the whole layer,
// not its dimensions.
const auto& layer(const TarskConfiguration& c) { return c.cnn_layers[3]; }
const auto& factory(const TarskConfiguration& c) { return c.factory_settings.cnn_layers_settings[3]; }
const auto& debug(const TarskConfiguration& c) { return c.debug_config.cnn_layers_config[3]; }

// The LC macros differ in the part of the configuration that the generator takes: the layer, its
// factory settings (LCF), its debug settings (LCD), or layer and factory settings together (LCCF).
// The last is for words that mix both, such as register 19 with feature count bits and a clock
// setup.
#define LC(number) [](const TarskConfiguration& c) { return generateLCRegister##number(layer(c)); }
#define LCF(number) [](const TarskConfiguration& c) { return generateLCRegister##number(factory(c)); }
#define LCD(number) [](const TarskConfiguration& c) { return generateLCRegister##number(debug(c)); }
#define LCCF(number) \
  [](const TarskConfiguration& c) { return generateLCRegister##number(layer(c), factory(c)); }
// The source argument is pasted into the lambda body, so it has to be written in terms of the
// lambda's parameter c, as in c.readout. Renaming that parameter would break the uses below.
#define RO(number, source) [](const TarskConfiguration& c) { return generateRORegister##number(source); }
#define DVS(number) [](const TarskConfiguration& c) { return generateDVSRegister##number(c.dvs_layer); }

// Sizes, feature counts and the kernel size are written minus one, while strides and poolings are
// written as codes. Values wider than one register are split, with their low bits in the lower
// register number.
INSTANTIATE_TEST_SUITE_P(
    LayerCore, RegisterWordTest,
    testing::Values(
        WordCase{"r00Default", unchanged, LC(00), 0x00}, WordCase{"r01Default", unchanged, LC(01), 0x00},
        WordCase{"r06Default", unchanged, LCF(06), 0x20}, WordCase{"r07Default", unchanged, LCF(07), 0x50},
        WordCase{"r19Default", unchanged, LCCF(19), 0x40}, WordCase{"r20Default", unchanged, LCF(20), 0x41},
        WordCase{"r43Default", unchanged, LCCF(43), 0x41},
        WordCase{"r36OfLayer3", unchanged,
                 [](const TarskConfiguration& c) { return generateLCRegister36(layer(c), 3); }, 0x30},
        WordCase{"r00PaddingStride",
                 [](TarskConfiguration& c) {
                   // The kernel size has no part in this word; it goes to register 01. Padding 1
                   // fills bits 0 to 2, padding 2 gives 0x10 in bits 3 to 5, and the x stride 2
                   // has code 1, which gives 0x40: together 0x51.
                   dims(c).kernel_size = 3;
                   dims(c).padding = {1, 2};
                   dims(c).stride = {2, 4};
                 },
                 LC(00), 0x51},
        WordCase{"r01KernelStride",
                 [](TarskConfiguration& c) {
                   // The y stride 4 has code 2 in bits 0 and 1, and kernel size 3 is stored as 2
                   // in bits 2 to 5, giving 0x08: together 0x0A.
                   dims(c).kernel_size = 3;
                   dims(c).stride = {2, 4};
                 },
                 LC(01), 0x0A},
        WordCase{"r00Stride8", [](TarskConfiguration& c) { dims(c).stride.x = 8; }, LC(00), 0xC0},
        WordCase{"r02InputFeatures", [](TarskConfiguration& c) { dims(c).input_shape.feature_count = 0x2AB; },
                 LC(02), 0xAA},
        WordCase{"r03InputFeaturesAndOutputX",
                 [](TarskConfiguration& c) {
                   // 0x2AB is stored as 0x2AA. Register 02 takes the low byte 0xAA, and the
                   // remaining bits, 0x2, go here. Width 64 is stored as 63, which is 0xFC in bits
                   // 2 to 7, so the word is 0xFE.
                   dims(c).input_shape.feature_count = 0x2AB;
                   dims(c).output_shape.size.x = 64;
                 },
                 LC(03), 0xFE},
        WordCase{"r04OutputYAndFeatures",
                 [](TarskConfiguration& c) {
                   // Height 33 is stored as 32 (0x20). The two low bits of 0x2AA are 2, which
                   // gives 0x80 in bits 6 and 7: together 0xA0. The other eight bits, 0x2AA >> 2 =
                   // 0xAA, form register 05.
                   dims(c).output_shape.size.y = 33;
                   dims(c).output_shape.feature_count = 0x2AB;
                 },
                 LC(04), 0xA0},
        WordCase{"r05OutputFeatures",
                 [](TarskConfiguration& c) { dims(c).output_shape.feature_count = 0x2AB; }, LC(05), 0xAA},
        WordCase{"r06Kernel",
                 [](TarskConfiguration& c) {
                   // The skip flag is bit 0 and the pulse fills the seven bits above it: 0x7F << 1
                   // = 0xFE, plus 1 is 0xFF.
                   factory(c).enable_kernel_skip_memory_cell = true;
                   factory(c).kernel.clock_pulse = 0x7F;
                 },
                 LCF(06), 0xFF},
        WordCase{"r07Kernel",
                 [](TarskConfiguration& c) {
                   factory(c).kernel.clock_setup = 0x2A;
                   factory(c).kernel.macro_read = 2;
                 },
                 LCF(07), 0xAA},
        WordCase{"r08KernelBist",
                 [](TarskConfiguration& c) {
                   // The four fields from bit 0 upward: sub-block 5, word part 2 as 0x10, enable
                   // as 0x20 and read timing 2 as 0x80, together 0xB5. Register 45 packs the
                   // neuron settings in the same layout.
                   debug(c).kernel.memory_sub_block = 5;
                   debug(c).kernel.word_part = 2;
                   debug(c).kernel.enable = true;
                   debug(c).kernel.read_timing = 2;
                 },
                 LCD(08), 0xB5},
        WordCase{"r09KernelProbe",
                 [](TarskConfiguration& c) {
                   // The probe point occupies bits 0 to 3 with its enable above it in bit 4.
                   // Register 46 has them the other way round, with the enable in bit 0 and the
                   // probe point in bits 1 to 4.
                   debug(c).probe_points.kernel = KernelSectionProbePoint::CompressBlockB;
                   debug(c).probe_points.kernel_enable = true;
                 },
                 LCD(09), 0x1F},
        WordCase{"r16LeakSection",
                 [](TarskConfiguration& c) {
                   // Width 33 is stored as 0x20, and the two enables are bits 6 and 7, so the word
                   // is 0xE0. The word needs both the layer and its debug settings, which none of
                   // the macros pass, hence the lambda written out below.
                   dims(c).output_shape.size.x = 33;
                   layer(c).leak_enable = true;
                   debug(c).probe_points.leak_enable = true;
                 },
                 [](const TarskConfiguration& c) { return generateLCRegister16(layer(c), debug(c)); }, 0xE0},
        WordCase{"r17LeakSection",
                 [](TarskConfiguration& c) {
                   // Height 64 is stored as 63 (0x3F), the largest value of the six-bit field, and
                   // the skip flag adds 0x40.
                   dims(c).output_shape.size.y = 64;
                   factory(c).enable_leak_skip_memory_cell = true;
                 },
                 LCCF(17), 0x7F},
        WordCase{"r18Features1024", [](TarskConfiguration& c) { dims(c).output_shape.feature_count = 1024; },
                 LC(18), 0xFF},
        WordCase{"r19Features1024", [](TarskConfiguration& c) { dims(c).output_shape.feature_count = 1024; },
                 LCCF(19), 0x43},
        // The minus-one value of 1025 is cut to ten bits.
        WordCase{"r18Features1025", [](TarskConfiguration& c) { dims(c).output_shape.feature_count = 1025; },
                 LC(18), 0x00},
        WordCase{"r19Features1025", [](TarskConfiguration& c) { dims(c).output_shape.feature_count = 1025; },
                 LCCF(19), 0x40},
        WordCase{"r19LeakSetup", [](TarskConfiguration& c) { factory(c).leak.clock_setup = 0x3F; }, LCCF(19),
                 0xFC},
        WordCase{"r20Leak",
                 [](TarskConfiguration& c) {
                   // Macro read 2 sits in bits 0 and 1 and the pulse above it: 0x15 << 2 = 0x54,
                   // together 0x56.
                   factory(c).leak.macro_read = 2;
                   factory(c).leak.clock_pulse = 0x15;
                 },
                 LCF(20), 0x56},
        WordCase{"r21LeakBistAndProbe",
                 [](TarskConfiguration& c) {
                   // 3 is chosen to overflow the one-bit field: if it were not cut, its second bit
                   // would land on the enable in bit 1. The word is 0x01 + 0x02 + 0x08 for read
                   // timing 2 + 0xF0 for the probe point = 0xFB.
                   debug(c).leak.word_part = 3;  // only bit 0 is written
                   debug(c).leak.enable = true;
                   debug(c).leak.read_timing = 2;
                   debug(c).probe_points.leak = LeakProbePoint::LeakEventCompress;
                 },
                 LCD(21), 0xFB},
        WordCase{"r32Destinations",
                 [](TarskConfiguration& c) {
                   // Pooling 8 has code 3 in bits 0 and 1, pooling 2 has code 1 in bits 2 and 3,
                   // and layer 7 fills the high nibble: 3 + 4 + 0x70 = 0x77. The different
                   // poolings show which destination sits in which field.
                   layer(c).destinations[0].pooling = 8;
                   layer(c).destinations[1].pooling = 2;
                   layer(c).destinations[0].layer = 7;
                 },
                 LC(32), 0x77},
        WordCase{"r33FeatureShift",
                 [](TarskConfiguration& c) { layer(c).destinations[0].feature_shift = 0x3AB; }, LC(33), 0xAB},
        WordCase{"r34FeatureShifts",
                 [](TarskConfiguration& c) {
                   // The first shift leaves its top two bits here (0x3AB >> 8 = 3). The low six
                   // bits of the second, 0x15, follow from bit 2 as 0x54: together 0x57.
                   layer(c).destinations[0].feature_shift = 0x3AB;
                   layer(c).destinations[1].feature_shift = 0x2D5;
                 },
                 LC(34), 0x57},
        WordCase{"r35FeatureShiftAndEnables",
                 [](TarskConfiguration& c) {
                   // The top four bits of the second shift, 0x2D5 >> 6 = 0xB, end up here. The
                   // first destination's enable adds 0x10 and the monitor enable 0x40; bit 5 stays
                   // clear because it belongs to the second destination.
                   layer(c).destinations[1].feature_shift = 0x2D5;
                   layer(c).destinations[0].enable = true;
                   layer(c).monitor_enable = true;
                 },
                 LC(35), 0x5B},
        WordCase{"r35SecondEnable", [](TarskConfiguration& c) { layer(c).destinations[1].enable = true; },
                 LC(35), 0x20},
        WordCase{"r36SecondLayer", [](TarskConfiguration& c) { layer(c).destinations[1].layer = 8; },
                 [](const TarskConfiguration& c) { return generateLCRegister36(layer(c), 3); }, 0x38},
        WordCase{"r37NeuronSection",
                 [](TarskConfiguration& c) {
                   // The neuron section repeats the width and feature count with its own split:
                   // width 2 is stored as 1, and the two low bits of 0x2AA give 0x80, so the word
                   // is 0x81. Register 38 takes the upper eight bits, 0xAA.
                   dims(c).output_shape.size.x = 2;
                   dims(c).output_shape.feature_count = 0x2AB;
                 },
                 LC(37), 0x81},
        WordCase{"r38NeuronSection",
                 [](TarskConfiguration& c) { dims(c).output_shape.feature_count = 0x2AB; }, LC(38), 0xAA},
        WordCase{"r39ThresholdHighMinus2", [](TarskConfiguration& c) { layer(c).threshold_high = -2; },
                 LC(39), 0xFE},
        WordCase{"r40ThresholdHighMinus2", [](TarskConfiguration& c) { layer(c).threshold_high = -2; },
                 LC(40), 0xFF},
        WordCase{"r39ThresholdHigh", [](TarskConfiguration& c) { layer(c).threshold_high = 0x1234; }, LC(39),
                 0x34},
        WordCase{"r40ThresholdHigh", [](TarskConfiguration& c) { layer(c).threshold_high = 0x1234; }, LC(40),
                 0x12},
        WordCase{"r41ThresholdLow", [](TarskConfiguration& c) { layer(c).threshold_low = -0x1234; }, LC(41),
                 0xCC},
        WordCase{"r42ThresholdLow", [](TarskConfiguration& c) { layer(c).threshold_low = -0x1234; }, LC(42),
                 0xED},
        WordCase{"r43Neuron",
                 [](TarskConfiguration& c) {
                   // return_to_zero is bit 0 and true by default, which is why the default word is
                   // 0x41 and not the reset value 0x40. With it off, the skip flag gives 0x02 and
                   // the setup 0x2A << 2 = 0xA8: together 0xAA.
                   layer(c).return_to_zero = false;
                   factory(c).enable_neuron_skip_memory_defect = true;
                   factory(c).neuron.clock_setup = 0x2A;
                 },
                 LCCF(43), 0xAA},
        WordCase{"r44Neuron",
                 [](TarskConfiguration& c) {
                   factory(c).neuron.macro_read = 3;
                   factory(c).neuron.clock_pulse = 0x2A;
                 },
                 LCCF(44), 0xAB},
        WordCase{"r45NeuronBist",
                 [](TarskConfiguration& c) {
                   // Sub-block 2, word part 1 as 0x08, enable as 0x20 and read timing 3 as 0xC0
                   // add up to 0xEA.
                   debug(c).neuron.memory_sub_block = 2;
                   debug(c).neuron.word_part = 1;
                   debug(c).neuron.enable = true;
                   debug(c).neuron.read_timing = 3;
                 },
                 LCD(45), 0xEA},
        WordCase{"r46NeuronProbe",
                 [](TarskConfiguration& c) {
                   debug(c).probe_points.neuron_enable = true;
                   debug(c).probe_points.neuron = NeuronProbePoint::SpikeHeaderA;
                 },
                 LCD(46), 0x1D}),
    [](const auto& info) { return std::string(info.param.name); });

// A setup takes six bits, clock delay first and then reset delay, so four setups fill three
// registers and the pattern repeats every third register. The default setup is clock delay 4 and
// reset delay 7, hence 4 + (7 << 3) = 0x3C in register 00.
INSTANTIATE_TEST_SUITE_P(
    ReadoutCore, RegisterWordTest,
    testing::Values(WordCase{"r00Default", unchanged, RO(00, c.factory_settings), 0x3C},
                    WordCase{"r01Default", unchanged, RO(01, c.factory_settings), 0xCF},
                    WordCase{"r02Default", unchanged, RO(02, c.factory_settings), 0xF3},
                    WordCase{"r09Default", unchanged, RO(09, c.factory_settings), 0x3C},
                    WordCase{"r10Default", unchanged, RO(10, c.factory_settings), 0xCF},
                    WordCase{"r11Default", unchanged, RO(11, c.factory_settings), 0xF3},
                    // Entry 1's clock delay 6 (0b110): bits 0-1 in register 00, bit 2 in 01.
                    WordCase{"r00SecondClockDelay",
                             [](TarskConfiguration& c) { c.factory_settings.readout[1].clock_delay = 6; },
                             RO(00, c.factory_settings), 0xBC},
                    WordCase{"r01SecondClockDelay",
                             [](TarskConfiguration& c) { c.factory_settings.readout[1].clock_delay = 6; },
                             RO(01, c.factory_settings), 0xCF},
                    WordCase{"r01SecondClockDelay3",
                             [](TarskConfiguration& c) { c.factory_settings.readout[1].clock_delay = 3; },
                             RO(01, c.factory_settings), 0xCE},
                    // Entry 2's reset delay 2 (0b010): bit 0 in register 01, bits 1-2 in 02.
                    WordCase{"r01ThirdResetDelay",
                             [](TarskConfiguration& c) { c.factory_settings.readout[2].reset_delay = 2; },
                             RO(01, c.factory_settings), 0x4F},
                    WordCase{"r02ThirdResetDelay",
                             [](TarskConfiguration& c) { c.factory_settings.readout[2].reset_delay = 2; },
                             RO(02, c.factory_settings), 0xF1},
                    WordCase{"r02FourthEntry",
                             [](TarskConfiguration& c) {
                               // The fourth setup lies wholly in bits 2 to 7 of register 02. The
                               // 0x03 that remains is the upper part of the third setup's default
                               // reset delay 7.
                               c.factory_settings.readout[3] = {0, 0};
                             },
                             RO(02, c.factory_settings), 0x03},
                    WordCase{"r00FirstEntry",
                             [](TarskConfiguration& c) {
                               // Braces give the clock delay first, then the reset delay: 1 + (2
                               // << 3) = 0x11. The second setup's default clock delay 4 has zero
                               // low bits, so bits 6 and 7 stay clear.
                               c.factory_settings.readout[0] = {1, 2};
                             },
                             RO(00, c.factory_settings), 0x11},
                    WordCase{"r04SixthEntry",
                             [](TarskConfiguration& c) {
                               // Index 5 is the second setup of the second group of four, so it
                               // lies in register 04 as index 1 does in 01. Clearing it leaves the
                               // seventh setup's default bits: clock delay 4 as 0x40 and reset
                               // delay bit 0 as 0x80.
                               c.factory_settings.readout[5] = {0, 0};
                             },
                             RO(04, c.factory_settings), 0xC0},
                    WordCase{"r12Threshold", [](TarskConfiguration& c) { c.readout.threshold = 0xABCD; },
                             RO(12, c.readout), 0xCD},
                    WordCase{"r13Threshold", [](TarskConfiguration& c) { c.readout.threshold = 0xABCD; },
                             RO(13, c.readout), 0xAB},
                    WordCase{"r14Default", unchanged, RO(14, c.readout), 0x02},
                    WordCase{"r14Filters",
                             [](TarskConfiguration& c) {
                               // The disable flag gives 0x01, the cleared 32-not-16 flag removes
                               // the 0x02 of the default word, and interpretation 3 gives 0x0C:
                               // together 0x0D.
                               c.readout.low_pass_filter_disable = true;
                               c.readout.low_pass_filter_32_not_16 = false;
                               c.readout.input_address_interpretation = 3;
                             },
                             RO(14, c.readout), 0x0D},
                    WordCase{"r15Probe",
                             [](TarskConfiguration& c) {
                               c.debug_config.readout = ReadoutProbePoint::ReadoutChannel11;
                             },
                             RO(15, c.debug_config.readout), 0x0B}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    InputInterface, RegisterWordTest,
    testing::Values(WordCase{"r00Default", unchanged,
                             [](const TarskConfiguration& c) {
                               return generateIIRegister00(c.debug_config, c.factory_settings);
                             },
                             0x03},
                    WordCase{"r00Fields",
                             [](TarskConfiguration& c) {
                               // Both low bits are set in the default word 0x03 and clear here:
                               // the monitor input is off, and drive strength 2 has code 0, as
                               // translateIODriveStrength gives 1 only for 4. The router value
                               // fills bits 3 to 7.
                               c.factory_settings.monitor_input_enable = false;
                               c.factory_settings.io_drive_strength = 2;
                               c.debug_config.router0 = ProbePointRouter0::C1ToC0;
                             },
                             [](const TarskConfiguration& c) {
                               return generateIIRegister00(c.debug_config, c.factory_settings);
                             },
                             0xF8},
                    WordCase{"r01Routers",
                             [](TarskConfiguration& c) {
                               c.debug_config.router1 = ProbePointRouter1::C3ToC3;
                               // The second router's five bits are split over registers 01 and 02.
                               // 0x15 is 0b10101: its low three bits, 5, become 0xA0 here, and the
                               // upper two, 2, become the low bits of register 02. The cast sets a
                               // raw number whose two parts differ, so swapped parts would show.
                               c.debug_config.router2 = static_cast<ProbePointRouter2>(0x15);
                             },
                             [](const TarskConfiguration& c) { return generateIIRegister01(c.debug_config); },
                             0xBF},
                    WordCase{"r02Routers",
                             [](TarskConfiguration& c) {
                               c.debug_config.router2 = static_cast<ProbePointRouter2>(0x15);
                               // The third router starts at bit 2: 0x56 is 0x54 from it plus 2
                               // from the upper part of the second router.
                               c.debug_config.router3 = ProbePointRouter3::C7ToReadout;
                             },
                             [](const TarskConfiguration& c) { return generateIIRegister02(c.debug_config); },
                             0x56}),
    [](const auto& info) { return std::string(info.param.name); });

// Several DVS words differ from the reset values of the row table: a default configuration gives
// 0x04 in register 00, 0xFE in 03 and 04, and 0xA9 in 06, where the registers reset to 0x00.
INSTANTIATE_TEST_SUITE_P(
    DvsCore, RegisterWordTest,
    testing::Values(
        WordCase{"r00Default", unchanged, DVS(00), 0x04}, WordCase{"r03Default", unchanged, DVS(03), 0xFE},
        WordCase{"r04Default", unchanged, DVS(04), 0xFE}, WordCase{"r06Default", unchanged, DVS(06), 0xA9},
        WordCase{"r07Default", unchanged, DVS(07), 0x40}, WordCase{"r09Default", unchanged, DVS(09), 0x10},
        WordCase{"r00AllChannels", [](TarskConfiguration& c) { c.dvs_layer.merge = true; }, DVS(00), 0x00},
        WordCase{"r00Switches",
                 [](TarskConfiguration& c) {
                   // This case and the next share only bit 2, which is also set in the default
                   // word and which merging clears. Together 0xAD and 0x56 cover the eight bits of
                   // the register, so each single-bit switch is set in one of the two.
                   auto& v = c.dvs_layer;
                   v.off_channel = false;
                   v.mirror_diagonal = true;
                   v.destinations[1].enable = true;
                   v.monitor_sensor_enable = true;
                 },
                 DVS(00), 0xAD},
        WordCase{"r00OtherSwitches",
                 [](TarskConfiguration& c) {
                   auto& v = c.dvs_layer;
                   v.on_channel = false;
                   v.destinations[0].enable = true;
                   v.monitor_enable = true;
                 },
                 DVS(00), 0x56},
        WordCase{"r01Pooling2Origin",
                 [](TarskConfiguration& c) {
                   // The x pooling 2 sets bit 0 and the origin follows from bit 1: 0x55 << 1 =
                   // 0xAA, together 0xAB.
                   c.dvs_layer.pooling = {2, 4};
                   c.dvs_layer.origin.x = 0x55;
                 },
                 DVS(01), 0xAB},
        WordCase{"r02Pooling4",
                 [](TarskConfiguration& c) {
                   // Bit 0 stands only for pooling 2. Pooling 4 leaves it clear and is flagged in
                   // register 09 instead, with bit 5 for x and bit 6 for y.
                   c.dvs_layer.pooling = {2, 4};
                 },
                 DVS(02), 0x00},
        WordCase{"r09Pooling4x",
                 [](TarskConfiguration& c) {
                   // 0x20 flags the x pooling of 4, on top of the 0x10 that passing sensor events
                   // gives by default.
                   c.dvs_layer.pooling = {4, 2};
                 },
                 DVS(09), 0x30},
        WordCase{"r01Pooling4x",
                 [](TarskConfiguration& c) {
                   c.dvs_layer.pooling = {4, 2};
                 },
                 DVS(01), 0x00},
        WordCase{"r02Pooling2y",
                 [](TarskConfiguration& c) {
                   c.dvs_layer.pooling = {4, 2};
                 },
                 DVS(02), 0x01},
        WordCase{"r02OriginY", [](TarskConfiguration& c) { c.dvs_layer.origin.y = 127; }, DVS(02), 0xFE},
        WordCase{"r03MirrorCut",
                 [](TarskConfiguration& c) {
                   // The mirror flag is bit 0 and the cut follows from bit 1: 1 + (5 << 1) = 0x0B.
                   // The cut is written as it is, without the minus one of the layer sizes.
                   c.dvs_layer.mirror.x = true;
                   c.dvs_layer.cut.x = 5;
                 },
                 DVS(03), 0x0B},
        WordCase{"r04MirrorCut",
                 [](TarskConfiguration& c) {
                   c.dvs_layer.mirror.y = true;
                   c.dvs_layer.cut.y = 0;
                 },
                 DVS(04), 0x01},
        WordCase{"r05Destinations",
                 [](TarskConfiguration& c) {
                   // The first destination takes the low nibble and the second the high one: 3 +
                   // 0x80 = 0x83.
                   c.dvs_layer.destinations[0].layer = 3;
                   c.dvs_layer.destinations[1].layer = 8;
                 },
                 DVS(05), 0x83},
        WordCase{"r07Timing", [](TarskConfiguration& c) { c.dvs_layer.sensor_timing = 0xC3; }, DVS(07), 0xC3},
        WordCase{"r08Currents",
                 [](TarskConfiguration& c) {
                   c.dvs_layer.current_control_p3 = 5;
                   c.dvs_layer.current_control_p4 = 10;
                 },
                 DVS(08), 0xA5},
        WordCase{"r09CurrentAndPassThrough",
                 [](TarskConfiguration& c) {
                   // Current 15 fills the low nibble, turning off the pass-through clears bit 4,
                   // and the y pooling of 4 sets bit 6, which gives 0x4F.
                   c.dvs_layer.current_control_p5 = 15;
                   c.dvs_layer.pass_sensor_events = false;
                   c.dvs_layer.pooling.y = 4;
                 },
                 DVS(09), 0x4F},
        WordCase{
            "r10Probe",
            [](TarskConfiguration& c) { c.debug_config.dvs_probe_point = DVSProbePoint::EncoderRow2; },
            [](const TarskConfiguration& c) { return generateDVSRegister10(c.debug_config.dvs_probe_point); },
            0x0A},
        WordCase{"r11Currents",
                 [](TarskConfiguration& c) {
                   c.dvs_layer.current_control_p6 = 1;
                   c.dvs_layer.current_control_p7 = 14;
                 },
                 DVS(11), 0xE1}),
    [](const auto& info) { return std::string(info.param.name); });

#undef LC
#undef LCF
#undef LCD
#undef LCCF
#undef RO
#undef DVS

// A translation from a configured number to the code that a register field holds. The pointer type
// fixes the signature, so a translator with other integer types would not fit this table.
struct CodeCase {
  std::uint64_t (*translate)(std::uint64_t);
  std::uint64_t value;
  std::uint64_t expected;
};

class FieldCodeTest : public testing::TestWithParam<CodeCase> {};

TEST_P(FieldCodeTest, TranslatesTheValue) {
  EXPECT_EQ(GetParam().translate(GetParam().value), GetParam().expected);
}

// A number without a code gives 0, the same as 1 does; it neither throws nor rounds to the nearest
// code. The valid sets differ: 8 has code 3 as a CNN pooling or stride but falls back to 0 as a
// DVS pooling.
INSTANTIATE_TEST_SUITE_P(
    Codes, FieldCodeTest,
    testing::Values(CodeCase{translateCNNPooling, 1, 0}, CodeCase{translateCNNPooling, 2, 1},
                    CodeCase{translateCNNPooling, 3, 0}, CodeCase{translateCNNPooling, 4, 2},
                    CodeCase{translateCNNPooling, 8, 3}, CodeCase{translateCNNPooling, 16, 0},
                    CodeCase{translateCNNStride, 1, 0}, CodeCase{translateCNNStride, 2, 1},
                    CodeCase{translateCNNStride, 4, 2}, CodeCase{translateCNNStride, 8, 3},
                    CodeCase{translateCNNStride, 5, 0}, CodeCase{translateDVSPooling, 1, 0},
                    CodeCase{translateDVSPooling, 2, 1}, CodeCase{translateDVSPooling, 4, 2},
                    CodeCase{translateDVSPooling, 8, 0}, CodeCase{translateDVSPooling, 3, 0}));

TEST(FieldCodeTest, DriveStrengthFourIsTheOnlyStrongOne) {
  EXPECT_EQ(translateIODriveStrength(4), 1);
  EXPECT_EQ(translateIODriveStrength(3), 0);
  EXPECT_EQ(translateIODriveStrength(5), 0);
  EXPECT_EQ(translateIODriveStrength(0), 0);
}

// Checks the lists as a whole, so a register that is left out, added or out of order fails even
// where its own word test passes. The values are those of a default configuration.
TEST(RegisterMapTest, EachCoreGivesItsRegistersInAscendingOrder) {
  const TarskConfiguration c;
  // The layer number is passed beside the settings of index 3 and ends up in the high nibble of
  // register 36, which is why that entry is 0x30 while the others do not depend on it.
  const auto layerCore = toCnnRegisterValues(c.cnn_layers[3], 3, c.factory_settings.cnn_layers_settings[3],
                                             c.debug_config.cnn_layers_config[3]);
  const RegisterValues expectedLayerCore{
      {0, 0x00},  {1, 0x00},  {2, 0x00},  {3, 0x00},  {4, 0x00},  {5, 0x00},  {6, 0x20},  {7, 0x50},
      {8, 0x40},  {9, 0x00},  {16, 0x00}, {17, 0x00}, {18, 0x00}, {19, 0x40}, {20, 0x41}, {21, 0x04},
      {32, 0x00}, {33, 0x00}, {34, 0x00}, {35, 0x00}, {36, 0x30}, {37, 0x00}, {38, 0x00}, {39, 0x00},
      {40, 0x00}, {41, 0x00}, {42, 0x00}, {43, 0x41}, {44, 0x41}, {45, 0x40}, {46, 0x00}};
  EXPECT_EQ(layerCore, expectedLayerCore);
  const RegisterValues expectedReadout{{0, 0x3C},  {1, 0xCF},  {2, 0xF3},  {3, 0x3C}, {4, 0xCF},  {5, 0xF3},
                                       {6, 0x3C},  {7, 0xCF},  {8, 0xF3},  {9, 0x3C}, {10, 0xCF}, {11, 0xF3},
                                       {12, 0x00}, {13, 0x00}, {14, 0x02}, {15, 0x00}};
  EXPECT_EQ(toReadoutRegisterValues(c.readout, c.factory_settings, c.debug_config.readout), expectedReadout);
  const RegisterValues expectedInputInterface{{0, 0x03}, {1, 0x00}, {2, 0x00}};
  EXPECT_EQ(toInputInterfaceRegisterValues(c.debug_config, c.factory_settings), expectedInputInterface);
  const RegisterValues expectedDvs{{0, 0x04}, {1, 0x00}, {2, 0x00}, {3, 0xFE}, {4, 0xFE},  {5, 0x00},
                                   {6, 0xA9}, {7, 0x40}, {8, 0x00}, {9, 0x10}, {10, 0x00}, {11, 0x00}};
  EXPECT_EQ(toDVSRegisterValues(c.dvs_layer, c.debug_config.dvs_probe_point), expectedDvs);
}

// Sixteen different setups: entry k has clock delay 5k mod 8 and reset delay
// k / 2, so every register shows which entries it packs.
TEST(RegisterMapTest, ReadoutRegistersPackTheSixteenSetupsInOrder) {
  TarskConfiguration c;
  for (std::uint8_t k = 0; k < 16; ++k) {
    // The casts are needed because the arithmetic is done in int, and braces do not allow
    // narrowing. Both values stay within three bits, with 15 / 2 = 7 the largest reset delay.
    c.factory_settings.readout[k] = {static_cast<std::uint8_t>(k * 5 % 8), static_cast<std::uint8_t>(k / 2)};
  }
  // Register 01 traced: setup 1 is {5, 0}, whose clock delay bit 2 gives 0x01; setup 2 is {2, 1},
  // whose clock delay gives 0x20 and whose reset delay bit 0 gives 0x80. The sum is 0xA1. The last
  // four entries are not setups and keep their default words.
  const RegisterValues expected{{0, 0x40},  {1, 0xA1},  {2, 0x3C},  {3, 0x54}, {4, 0xE4},  {5, 0x6D},
                                {6, 0x60},  {7, 0xA9},  {8, 0xBE},  {9, 0x74}, {10, 0xEC}, {11, 0xEF},
                                {12, 0x00}, {13, 0x00}, {14, 0x02}, {15, 0x00}};
  EXPECT_EQ(toReadoutRegisterValues(c.readout, c.factory_settings, c.debug_config.readout), expected);
}

TEST(LayerLimitsTest, MemoriesOfTheNineLayers) {
  // Both tables are indexed by layer number. From layer 0 to layer 6 the weight memory grows as
  // the neuron memory shrinks, so the two must not be swapped; layers 7 and 8 have 16384 of each.
  const std::uint64_t weights[9]{16384, 16384, 16384, 32768, 32768, 65536, 65536, 16384, 16384};
  const std::uint64_t neurons[9]{65536, 65536, 65536, 32768, 32768, 16384, 16384, 16384, 16384};
  for (std::uint8_t layer = 0; layer < 9; ++layer) {
    EXPECT_EQ(getMaximumWeightMemory(layer), weights[layer]);
    EXPECT_EQ(getMaximumNeuronMemory(layer), neurons[layer]);
  }
  // 9 is the first index past the last layer. The limits report it by exception instead of
  // returning 0 or the value of a neighbouring layer.
  EXPECT_THROW(getMaximumWeightMemory(9), std::out_of_range);
  EXPECT_THROW(getMaximumNeuronMemory(9), std::out_of_range);
}

// The arguments are input size, kernel size, padding and stride, and the result is (input + 2 *
// padding - kernel) / stride + 1. The last case needs signed arithmetic: -1 / 2 is 0 and the
// result 1, while rounding down would give 0 and an unsigned difference would wrap.
TEST(LayerLimitsTest, OutputSizeTruncates) {
  // (64 + 2 - 3) / 2 is 31.5, cut to 31, and adding 1 gives 32.
  EXPECT_EQ(getOutputSize(64, 3, 1, 2), 32);
  EXPECT_EQ(getOutputSize(5, 5, 0, 1), 1);
  // With kernel 3, padding 1 and stride 1 the size is kept: (16 + 2 - 3) / 1 + 1 = 16.
  EXPECT_EQ(getOutputSize(16, 3, 1, 1), 16);
  // (3 - 4) / 2 truncates toward zero.
  EXPECT_EQ(getOutputSize(3, 4, 0, 2), 1);
}

}  // namespace
}  // namespace tarsk::event
