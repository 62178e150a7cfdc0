#include <memory>
#include <stdexcept>

#include "kordel/Fx3Boot.h"
#include "kordel/Fx3Util.h"
#include "sim/usb/SimBusTest.h"
#include "sim/usb/SimFx3Board.h"
#include "sim/usb/SimFx3BootLoader.h"
#include "usb/Enumerator.h"

namespace kordel {
namespace {

using sim::usb::ConsoleCapture;
using sim::usb::SimFx3BootLoader;
using Bytes = std::vector<std::uint8_t>;

struct Section {
  std::uint32_t address;
  Bytes data;  // a whole number of words
};

void putLe32(Bytes& bytes, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) {
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
  }
}

// A boot image built by hand: header, sections, the terminating section with
// the entry address and the checksum (off by `checksumError`).
Bytes bootImage(const std::vector<Section>& sections, std::uint32_t entry, std::uint32_t checksumError = 0) {
  Bytes image{'C', 'Y', 0x00, 0xB0};
  std::uint32_t sum = 0;
  for (const Section& section : sections) {
    putLe32(image, static_cast<std::uint32_t>(section.data.size() / 4));
    putLe32(image, section.address);
    image.insert(image.end(), section.data.begin(), section.data.end());
    for (std::size_t i = 0; i < section.data.size(); i += 4) {
      sum += std::uint32_t{section.data[i]} | std::uint32_t{section.data[i + 1]} << 8 |
             std::uint32_t{section.data[i + 2]} << 16 | std::uint32_t{section.data[i + 3]} << 24;
    }
  }
  putLe32(image, 0);
  putLe32(image, entry);
  putLe32(image, sum + checksumError);
  return image;
}

Bytes pattern(std::size_t bytes) {
  Bytes data(bytes);
  for (std::size_t i = 0; i < bytes; ++i) {
    data[i] = static_cast<std::uint8_t>(i * 13 + 1);
  }
  return data;
}

class Fx3BootTest : public sim::usb::SimBusTest {
 protected:
  Fx3BootTest()
      : loader(bus().plug(std::make_shared<SimFx3BootLoader>(
            [] { return std::make_shared<sim::usb::SimFx3Board>(8, "BOOTED"); }))),
        boot(std::make_unique<usb::LibUSBDevice>(loader->busNumber(), loader->address())) {}

  std::shared_ptr<SimFx3BootLoader> loader;
  Fx3Boot boot;
};

TEST_F(Fx3BootTest, A5000ByteSectionGoesIn2048And2048And904BytesThenTheEntryRequest) {
  const Bytes data = pattern(5000);
  const std::string path = writeFile("firmware.img", bootImage({{0x40000000, data}}, 0x40000100));
  ConsoleCapture console;

  EXPECT_EQ(boot.configure(path), 0);

  const auto writes = loader->ramWrites();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].address, 0x40000000u);
  EXPECT_EQ(writes[0].data.size(), 2048u);
  EXPECT_EQ(writes[1].address, 0x40000800u);
  EXPECT_EQ(writes[1].data.size(), 2048u);
  EXPECT_EQ(writes[2].address, 0x40001000u);
  EXPECT_EQ(writes[2].data.size(), 904u);
  Bytes written;
  for (const auto& write : writes) {
    written.insert(written.end(), write.data.begin(), write.data.end());
  }
  EXPECT_EQ(written, data);
  EXPECT_EQ(loader->entryAddress(), 0x40000100u);
  const auto requests = loader->controlTransfers(0xA0);
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].setup.value, 0x0000);
  EXPECT_EQ(requests[0].setup.index, 0x4000);
  EXPECT_EQ(requests[3].setup.value, 0x0100);
  EXPECT_EQ(requests[3].setup.index, 0x4000);
  EXPECT_EQ(requests[3].setup.length, 0);
  EXPECT_EQ(console.text(),
            "start = 0end = 2048 size = 2048\nr = 2048\n"
            "start = 2048end = 4096 size = 2048\nr = 2048\n"
            "start = 4096end = 5000 size = 904\nr = 904\n");
}

TEST_F(Fx3BootTest, TheBootedControllerComesBackAsAnFx3Board) {
  const std::string path = writeFile("firmware.img", bootImage({{0x40000000, pattern(64)}}, 0x40000000));
  ConsoleCapture console;
  ASSERT_EQ(boot.configure(path), 0);
  ASSERT_TRUE(eventually([] { return !usb::getDevicesWithVidPid({0x04B4}, {0x5BC1}).empty(); }));
  EXPECT_EQ(usb::getDevicesWithVidPid({0x04B4}, {0x5BC1})[0].serial_number, "BOOTED");
  EXPECT_TRUE(usb::getDevicesWithVidPid({0x04B4}, {0x00F3}).empty());
}

TEST_F(Fx3BootTest, AChecksumMismatchWritesEverySectionButDoesNotJump) {
  const std::string path =
      writeFile("bad.img", bootImage({{0x40000000, pattern(16)}, {0x40001000, pattern(8)}}, 0x40000000, 1));
  ConsoleCapture console;
  testing::internal::CaptureStderr();
  EXPECT_EQ(boot.configure(path), -4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Checksum error in firmware binary\n");
  EXPECT_EQ(loader->ramWrites().size(), 2u);
  EXPECT_FALSE(loader->entryAddress());
}

TEST_F(Fx3BootTest, AFailedConfigureCanBeRepeatedAndASuccessfulOneCannot) {
  const std::string path = writeFile("firmware.img", bootImage({{0x40000000, pattern(8)}}, 0x40000000));
  loader->failTransfer(1);
  ConsoleCapture console;
  testing::internal::CaptureStderr();
  EXPECT_EQ(boot.configure(path), -3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Vendor write to FX3 RAM failed\nError: Failed to download data to FX3 RAM\n");
  EXPECT_EQ(boot.configure(path), 0);
  try {
    boot.configure(writeFile("missing-is-not-read.img", {}));
    FAIL() << "booted twice";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Error: Device has already been programmed");
  }
}

TEST_F(Fx3BootTest, AnImageEndingWithoutTerminatorIsWrittenWithoutEntryRequest) {
  Bytes image = bootImage({{0x40000000, pattern(8)}}, 0);
  image.resize(image.size() - 12);
  ConsoleCapture console;
  EXPECT_EQ(boot.configure(writeFile("open.img", image)), 0);
  EXPECT_EQ(loader->ramWrites().size(), 1u);
  EXPECT_FALSE(loader->entryAddress());
}

TEST_F(Fx3BootTest, BytesAfterTheChecksumWordAreIgnored) {
  Bytes image = bootImage({{0x40000000, pattern(8)}}, 0x40000000);
  image.insert(image.end(), {0xDE, 0xAD, 0xBE});
  ConsoleCapture console;
  EXPECT_EQ(boot.configure(writeFile("trailing.img", image)), 0);
  EXPECT_EQ(loader->entryAddress(), 0x40000000u);
}

struct ImageCase {
  const char* name;
  Bytes file;
  const char* message;
};

Bytes withByte(Bytes image, std::size_t at, std::uint8_t value) {
  image[at] = value;
  return image;
}

Bytes truncatedSection() {
  Bytes image{'C', 'Y', 0x00, 0xB0};
  putLe32(image, 100);  // 400 bytes announced, 8 present
  putLe32(image, 0x40000000);
  image.insert(image.end(), 8, 0x11);
  return image;
}

Bytes missingChecksum() {
  Bytes image = bootImage({{0x40000000, pattern(8)}}, 0x40000000);
  image.resize(image.size() - 2);
  return image;
}

class Fx3BootImageRefused : public Fx3BootTest, public testing::WithParamInterface<ImageCase> {};

TEST_P(Fx3BootImageRefused, BeforeAnythingIsSent) {
  const std::string path = writeFile("image.img", GetParam().file);
  try {
    boot.configure(path);
    FAIL() << "accepted " << GetParam().name;
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), GetParam().message);
  }
  EXPECT_TRUE(loader->transfers().empty());
}

const Bytes validImage = bootImage({{0x40000000, Bytes(8, 0)}}, 0x40000000);

INSTANTIATE_TEST_SUITE_P(
    BadImages, Fx3BootImageRefused,
    testing::Values(
        ImageCase{"oversized", withByte(Bytes(524289, 0), 0, 'C'),
                  "Error: File size exceeds maximum firmware image size"},
        ImageCase{"no signature", withByte(validImage, 1, 'X'), "Error: Image does not have CY at start"},
        ImageCase{"not executable", withByte(validImage, 2, 0x01), "Error: file is not marked executable\n"},
        ImageCase{"not firmware", withByte(validImage, 3, 0xB2), "Error: file is not marked as firmware\n"},
        ImageCase{"short header", Bytes{'C', 'Y'}, "Error: File is too short for a firmware image header"},
        ImageCase{"section past the end", truncatedSection(), "Error: Firmware image ends inside a section"},
        ImageCase{"checksum past the end", missingChecksum(), "Error: Firmware image ends inside a section"}),
    [](const testing::TestParamInfo<ImageCase>& info) { return sim::usb::testNameOf(info.param.name); });

TEST_F(Fx3BootTest, AFileOfExactlyTheMaximumSizePassesTheSizeCheck) {
  Bytes image = bootImage({{0x40000000, Bytes(524288 - 4 - 8 - 12, 0)}}, 0x40000000);
  ASSERT_EQ(image.size(), 524288u);
  EXPECT_NO_THROW(util::checkFirmwareImageHeader(image));
  image.push_back(0);
  EXPECT_THROW(util::checkFirmwareImageHeader(image), std::invalid_argument);
}

TEST_F(Fx3BootTest, AFileThatCannotBeReadIsRefused) {
  EXPECT_THROW(boot.configure("/nonexistent/firmware.img"), std::invalid_argument);
}

}  // namespace
}  // namespace kordel
