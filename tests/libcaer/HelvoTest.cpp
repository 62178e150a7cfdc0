// The helvo1 word generators of the library layer, field by field, and the
// board functions' refusal of a missing handle or missing data.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "libcaer/Backend.h"
#include "libcaer/Helvo.h"
#include "sim/helvo1/SimHelvo1Board.h"

namespace {

// Each row pairs a call of a word generator with the word it must return, and a second table pairs
// calls that overflow one field with the text of the exception. The calls are stored as functions
// and run inside the test body, so a generator that throws fails its own case and leaves the
// building of the table alone. The last test turns to the board functions: first with a null
// handle, then with a handle opened on a simulated board. For that it installs a backend before
// the open and removes it at the end, since the open finds its boards through the installed
// backend.
struct WordCase {
  const char* name;
  std::function<std::uint32_t()> generate;
  std::uint32_t word;
};

class HelvoWords : public testing::TestWithParam<WordCase> {};

// The whole word is compared, so a field that spills into its neighbour or a lost fixed bit fails
// just as a misplaced field does.
TEST_P(HelvoWords, PlaceEachFieldInItsBits) { EXPECT_EQ(GetParam().generate(), GetParam().word); }

// The braces fill the struct by position, so the argument order here must follow its member order.
// The coarse value is a full byte, which lets the refusal table hand a too large 8 to the 3-bit
// field.
caer_bias_helvo bias(std::uint8_t address, std::uint8_t coarse, std::uint8_t fine, bool enabled, bool sexN,
                     bool typeNormal, bool biasHigh) {
  return caer_bias_helvo{address, coarse, fine, enabled, sexN, typeNormal, biasHigh};
}

// Every row but the last sets one field to its largest value and leaves the rest zero, so the
// expected word is that field's mask plus the fixed bits. For camInput, 0x3FF shifted left by 18
// is 0x0FFC0000, and the 0x80000000 found in each CAM word makes it 0x8FFC0000. SRAM words carry
// 0x40000000 instead, and bias words carry no fixed bit. The sramAll row fills all fields at once,
// with dx 2 against dy 1 and index 2 against virtual core 1, so that swapped fields show.
INSTANTIATE_TEST_SUITE_P(
    Fields, HelvoWords,
    testing::Values(
        WordCase{"biasAddress", [] { return caerBiasHelvoGenerate(bias(0xFF, 0, 0, 0, 0, 0, 0)); }, 0xFF0000},
        WordCase{"biasCoarse", [] { return caerBiasHelvoGenerate(bias(0, 7, 0, 0, 0, 0, 0)); }, 0x7000},
        WordCase{"biasFine", [] { return caerBiasHelvoGenerate(bias(0, 0, 0xFF, 0, 0, 0, 0)); }, 0xFF0},
        WordCase{"biasEnabled", [] { return caerBiasHelvoGenerate(bias(0, 0, 0, 1, 0, 0, 0)); }, 0x8},
        WordCase{"biasSexN", [] { return caerBiasHelvoGenerate(bias(0, 0, 0, 0, 1, 0, 0)); }, 0x4},
        WordCase{"biasTypeNormal", [] { return caerBiasHelvoGenerate(bias(0, 0, 0, 0, 0, 1, 0)); }, 0x2},
        WordCase{"biasHigh", [] { return caerBiasHelvoGenerate(bias(0, 0, 0, 0, 0, 0, 1)); }, 0x1},
        WordCase{"camInput", [] { return caerHelvoGenerateCamBits(0x3FF, 0, 0, 0); }, 0x8FFC0000},
        WordCase{"camNeuron", [] { return caerHelvoGenerateCamBits(0, 0x3FF, 0, 0); }, 0x8003FF00},
        WordCase{"camIndex", [] { return caerHelvoGenerateCamBits(0, 0, 63, 0); }, 0x800000FC},
        WordCase{"camType", [] { return caerHelvoGenerateCamBits(0, 0, 0, 3); }, 0x80000003},
        WordCase{"sramMask", [] { return caerHelvoGenerateSramBits(0, 0, 0, false, 0, false, 0, 15); },
                 0x4000000F},
        WordCase{"sramDy", [] { return caerHelvoGenerateSramBits(0, 0, 0, false, 0, false, 3, 0); },
                 0x40000030},
        WordCase{"sramSy", [] { return caerHelvoGenerateSramBits(0, 0, 0, false, 0, true, 0, 0); },
                 0x40000040},
        WordCase{"sramDx", [] { return caerHelvoGenerateSramBits(0, 0, 0, false, 3, false, 0, 0); },
                 0x40000180},
        WordCase{"sramSx", [] { return caerHelvoGenerateSramBits(0, 0, 0, true, 0, false, 0, 0); },
                 0x40000200},
        WordCase{"sramVirtualCore", [] { return caerHelvoGenerateSramBits(0, 0, 3, false, 0, false, 0, 0); },
                 0x40000C00},
        WordCase{"sramIndex", [] { return caerHelvoGenerateSramBits(0, 3, 0, false, 0, false, 0, 0); },
                 0x40003000},
        WordCase{"sramNeuron", [] { return caerHelvoGenerateSramBits(0x3FF, 0, 0, false, 0, false, 0, 0); },
                 0x40FFC000},
        WordCase{"sramAll", [] { return caerHelvoGenerateSramBits(0x105, 2, 1, true, 2, true, 1, 0xA); },
                 0x40000000U | (0x105U << 14) | (2U << 12) | (1U << 10) | (1U << 9) | (2U << 7) | (1U << 6) |
                     (1U << 4) | 0xAU}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  // Becomes the suffix of the test's name, so it must be unique within the table and hold only
  // letters, digits and underscores.
  const char* name;
  // The generated word is dropped: a row is about the exception alone.
  std::function<void()> generate;
  const char* text;
};

class HelvoWordRefusals : public testing::TestWithParam<RefusalCase> {};

// Only std::invalid_argument is caught. An exception of another type leaves the body and
// GoogleTest reports it as a failure.
TEST_P(HelvoWordRefusals, AWideFieldValueIsRefusedNotSpilled) {
  try {
    GetParam().generate();
    FAIL() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), GetParam().text);
  }
}

// Each row passes the first value that no longer fits: 8 for 3 bits, 1024 for 10 bits, 64 for 6
// bits. The bias address and fine value have no row, because their fields are eight bits wide and
// a byte cannot exceed them.
INSTANTIATE_TEST_SUITE_P(
    Fields, HelvoWordRefusals,
    testing::Values(
        RefusalCase{"biasCoarse", [] { caerBiasHelvoGenerate(bias(0, 8, 0, 0, 0, 0, 0)); },
                    "caerBiasHelvoGenerate: coarseValue 8 does not fit its 3-bit field"},
        RefusalCase{"camInput", [] { caerHelvoGenerateCamBits(0x400, 0, 0, 0); },
                    "caerHelvoGenerateCamBits: inputNeuronAddr 1024 does not fit its 10-bit field"},
        RefusalCase{"camNeuron", [] { caerHelvoGenerateCamBits(0, 0x400, 0, 0); },
                    "caerHelvoGenerateCamBits: neuronAddr 1024 does not fit its 10-bit field"},
        RefusalCase{"camIndex", [] { caerHelvoGenerateCamBits(0, 0, 64, 0); },
                    "caerHelvoGenerateCamBits: camId 64 does not fit its 6-bit field"},
        RefusalCase{"camType", [] { caerHelvoGenerateCamBits(0, 0, 0, 4); },
                    "caerHelvoGenerateCamBits: synapseType 4 does not fit its 2-bit field"},
        RefusalCase{"sramNeuron", [] { caerHelvoGenerateSramBits(0x400, 0, 0, false, 0, false, 0, 0); },
                    "caerHelvoGenerateSramBits: neuronAddr 1024 does not fit its 10-bit field"},
        RefusalCase{"sramIndex", [] { caerHelvoGenerateSramBits(0, 4, 0, false, 0, false, 0, 0); },
                    "caerHelvoGenerateSramBits: sramId 4 does not fit its 2-bit field"},
        RefusalCase{"sramVirtualCore", [] { caerHelvoGenerateSramBits(0, 0, 4, false, 0, false, 0, 0); },
                    "caerHelvoGenerateSramBits: virtualCoreId 4 does not fit its 2-bit field"},
        RefusalCase{"sramDx", [] { caerHelvoGenerateSramBits(0, 0, 0, false, 4, false, 0, 0); },
                    "caerHelvoGenerateSramBits: dx 4 does not fit its 2-bit field"},
        RefusalCase{"sramDy", [] { caerHelvoGenerateSramBits(0, 0, 0, false, 0, false, 4, 0); },
                    "caerHelvoGenerateSramBits: dy 4 does not fit its 2-bit field"},
        RefusalCase{"sramMask", [] { caerHelvoGenerateSramBits(0, 0, 0, false, 0, false, 0, 16); },
                    "caerHelvoGenerateSramBits: destinationCore 16 does not fit its 4-bit field"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HelvoBoardFunctions, RefuseAMissingHandleOrMissingData) {
  // Real data goes along with the null handle, so a refusal can come only from the handle.
  const std::uint32_t word = 0;
  const std::uint16_t half = 0;
  EXPECT_FALSE(caerHelvoSendDataToUSB(nullptr, &word, 1));
  EXPECT_FALSE(caerHelvoWriteSramWords(nullptr, &half, 0, 1));
  EXPECT_FALSE(caerHelvoWriteSramN(nullptr, 0, 0, 0, false, 0, false, 0, 0));
  EXPECT_FALSE(caerHelvoWriteCam(nullptr, 0, 0, 0, 0));
  EXPECT_FALSE(caerHelvoWritePoissonSpikeRate(nullptr, 0, 1.0F));
  // This call returns a struct and has no false to give, so the missing handle shows as a zero bus
  // number.
  EXPECT_EQ(caerHelvoInfoGet(nullptr).deviceUSBBusNumber, 0);

  auto backend = std::make_shared<simcaer::SimCaerBackend>();
  auto board = backend->plugHelvo1("H1WORDS", 4, 5);
  libcaer::backend::install(backend);
  // The board sits at bus 4, address 5, yet zeros and a null serial number open it: they do not
  // restrict the choice.
  caerDeviceHandle handle = caerDeviceOpen(0, CAER_DEVICE_HELVO, 0, 0, nullptr);
  ASSERT_NE(handle, nullptr);
  EXPECT_FALSE(caerHelvoSendDataToUSB(handle, nullptr, 1));
  EXPECT_FALSE(caerHelvoWriteSramWords(handle, nullptr, 0, 1));
  // Null data is refused above for a count of one but accepted here for a count of zero, since
  // nothing would be read from it.
  EXPECT_TRUE(caerHelvoSendDataToUSB(handle, nullptr, 0));
  EXPECT_TRUE(caerHelvoWriteSramWords(handle, nullptr, 0, 0));
  EXPECT_TRUE(caerHelvoWriteSramWords(handle, &half, 7, 1));
  EXPECT_TRUE(caerHelvoWritePoissonSpikeRate(handle, 3, 2.5F));
  // One entry after three calls: the refused write and the empty write left nothing behind.
  EXPECT_EQ(board->fpgaSram().size(), 1U);
  EXPECT_EQ(board->poissonWrites().size(), 1U);
  const auto info = caerHelvoInfoGet(handle);
  EXPECT_EQ(std::string(info.deviceSerialNumber), "H1WORDS");
  EXPECT_EQ(std::make_tuple(info.deviceUSBBusNumber, info.deviceUSBDeviceAddress), std::make_tuple(4, 5));
  // Closing takes the address of the handle and nulls it, so the caller keeps no dangling handle.
  EXPECT_TRUE(caerDeviceClose(&handle));
  EXPECT_EQ(handle, nullptr);
  // The local backend and its board are still alive here, so the null result of the next open
  // shows that the library no longer uses them.
  libcaer::backend::install(nullptr);
  EXPECT_EQ(caerDeviceOpen(0, CAER_DEVICE_HELVO, 0, 0, nullptr), nullptr);
}

}  // namespace
