/*
 * Checks the command-line flasher end to end against simulated USB boards: help, header display,
 * versioning, flash writes and reads, FPGA programming and booting a blank FX3. Tests pass a
 * command string through run(), which stores the console text, then compare the return code, that
 * text, the files on disk and the simulated board's flash and request log. Image files are made
 * with the flasher's own "-wv" command, so a board has to be plugged before imageFile() is called.
 * The last fixture calls flashEmptyDevKit() directly, on boot loaders that become boards once they
 * have started an image.
 */
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "flasher/Flasher.h"
#include "sim/usb/SimBusTest.h"
#include "sim/usb/SimFx3Board.h"
#include "sim/usb/SimFx3BootLoader.h"
#include "usb/Enumerator.h"

namespace flasher {
namespace {

using sim::usb::ConsoleCapture;
using sim::usb::SimFx3Board;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* HelpText =
    "-w -t 'target' 'binfile' : program the binary file in FPGA,FX3 or FLASH\n"
    "-r -t 'target' : read info stored in flash for a given target\n"
    "-dh 'binfile' : display header information of a binary file\n"
    "targets : \n"
    "FPGA : FPGA programm  \n"
    "FPGA_BOOT : FPGA flash \n"
    "FX3_BOOT : FPGA flash \n";

// Shifting gives low byte first whatever the host's byte order: 0x40000000 becomes 00 00 00 40.
void putLe32(Bytes& bytes, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) {
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
  }
}

// A minimal valid FX3 boot image: one section of two words, entry, checksum.
Bytes fx3BootImage(std::uint32_t checksumError = 0) {
  // Four signature bytes and seven words make 4 + 7 * 4 = 32 bytes, the firmware size the read
  // test expects.
  Bytes image{'C', 'Y', 0x00, 0xB0};
  putLe32(image, 2);
  putLe32(image, 0x40000000);
  putLe32(image, 0x11111111);
  putLe32(image, 0x22222222);
  // A section length of zero ends the sections; the word after it is the entry address, not a load
  // address.
  putLe32(image, 0);
  putLe32(image, 0x40000000);
  // The checksum is the sum of the data words alone: 0x11111111 + 0x22222222 = 0x33333333. A
  // checksumError of 1 spoils this word and nothing else.
  putLe32(image, 0x33333333 + checksumError);
  return image;
}

class FlasherTest : public sim::usb::SimBusTest {
 protected:
  std::shared_ptr<SimFx3Board> plugBoard() { return bus().plug(std::make_shared<SimFx3Board>(8)); }

  // Runs a command line and keeps what it wrote.
  int run(const std::string& command, const std::string& input = "") {
    ConsoleCapture console(input);
    const int result = flashFirmware(command, settings);
    // Reached only when flashFirmware() returns. If it throws, output keeps the text of the
    // previous run.
    output = console.text();
    return result;
  }

  // An image file made the way users make them, with "-wv".
  std::string imageFile(const std::string& name, const Bytes& bitfile, const std::string& version) {
    const std::string path = writeFile(name, bitfile);
    // This run overwrites output, so the text of an earlier command has to be checked before a
    // file is made.
    EXPECT_EQ(run("-wv " + path + " " + version), 0) << output;
    return path;
  }

  std::size_t requestsOf(const SimFx3Board& board, std::uint8_t request) const {
    return board.controlTransfers(request).size();
  }

  FlasherSettings settings;
  std::string output;
};

// No board is plugged, and the result is still 0. "--help" followed by a command also gives the
// help alone, while "-dh file.bin" by itself fails without a board.
TEST_F(FlasherTest, HelpAloneShowsTheHelpWithoutLookingForBoards) {
  EXPECT_EQ(run("-h"), 0);
  EXPECT_EQ(output, HelpText);
  EXPECT_EQ(run("--help -dh file.bin"), 0);
  EXPECT_EQ(output, HelpText);
}

TEST_F(FlasherTest, HelpFollowedByACommandRunsIt) {
  auto board = plugBoard();
  EXPECT_EQ(run("-h -r -t FX3_BOOT"), 0);
  EXPECT_EQ(output.substr(0, std::string(HelpText).size()), HelpText);
  EXPECT_NE(output.find("Fx3 version: \n"), std::string::npos);
}

// Even "-dh", which displays a file, needs a board. The expected text has no "-dh" line, so the
// board lookup comes before the command is echoed.
TEST_F(FlasherTest, WithoutABoardEveryCommandFailsWithNoBoardMessage) {
  EXPECT_EQ(run("-dh file.bin"), -1);
  EXPECT_EQ(output, "Error: not DevKit connected\n");
}

TEST_F(FlasherTest, AnEmptyCommandDoesNothing) {
  EXPECT_EQ(run("   "), 0);
  EXPECT_EQ(output, "");
}

TEST_F(FlasherTest, WritingAVersionedFilePutsTheHeaderInFrontOfTheBitfile) {
  plugBoard();
  const std::string path = writeFile("design.bin", {0xAA, 0x99, 0x55, 0x66});

  EXPECT_EQ(run("-wv " + path + " 1.2.3.4"), 0);

  // Header layout, numbers low byte first: magic at 0, type at 8, header size at 9 (0x36 = 54),
  // four 16-bit version numbers from 10, 32-bit bitfile size at 18, and 32 digest characters at
  // 22. The bitfile starts at 54.
  const Bytes expected = {'q',  'u',  'e',  'n',  'd',  'r',  'i',  'x',  0x01, 0x36, 0x01, 0x00,
                          0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00, '3',  '9',
                          '4',  'f',  '8',  'e',  'f',  '8',  'c',  'a',  '3',  '8',  '9',  '3',
                          'd',  'c',  '4',  '2',  '3',  '4',  '5',  '1',  '1',  'd',  'c',  '2',
                          '6',  '8',  'e',  '7',  'a',  '1',  0xAA, 0x99, 0x55, 0x66};
  EXPECT_EQ(readFile(path), expected);
  EXPECT_EQ(output, "-wv\n" + path +
                        "quendrix\nHeader Type:1\nHeader Size:54\nMajor Version:1\nMinor Version:2\n"
                        "Patch Version:3\nLast number Version:4\nBitfile Size:4\n"
                        "394f8ef8ca3893dc4234511dc268e7a1\n");

  // A file that already has a header gets a new version, not a second header. Byte 16 is the low
  // byte of the last version number; size and digest stay, because the bitfile is the same.
  EXPECT_EQ(run("-wv " + path + " 1.2.3.5"), 0);
  Bytes reversioned = expected;
  reversioned[16] = 0x05;
  EXPECT_EQ(readFile(path), reversioned);
}

TEST_F(FlasherTest, AVersionWithThreeNumbersRaisesAndLeavesTheFileAlone) {
  plugBoard();
  const std::string path = writeFile("design.bin", {1, 2, 3});
  EXPECT_THROW(run("-wv " + path + " 1.2.3"), std::out_of_range);
  EXPECT_EQ(readFile(path), (Bytes{1, 2, 3}));
}

// Nine bytes carry the magic but fall short of the 54-byte header. Such a file is neither wrapped
// as a bare bitfile nor accepted for flashing.
TEST_F(FlasherTest, AFileWithTheMagicButNoWholeHeaderIsRefused) {
  plugBoard();
  const std::string path = writeFile("short.bin", {'q', 'u', 'e', 'n', 'd', 'r', 'i', 'x', 1});
  EXPECT_EQ(run("-wv " + path + " 1.0.0.0"), -1);
  EXPECT_EQ(run("-w -t FPGA_BOOT " + path + " --skip"), -1);
  EXPECT_EQ(readFile(path).size(), 9u);
}

TEST_F(FlasherTest, AShortFileRaisesInTheHeaderDisplayAfterTheLinesBeforeIt) {
  plugBoard();
  // The twelve bytes end right after the major version at 10 and 11, yet no version line is
  // printed before the exception.
  const std::string path = writeFile("short.bin", {'q', 'u', 'e', 'n', 'd', 'r', 'i', 'x', 1, 54, 1, 0});
  // Uses its own capture, because run() would lose the text when the exception passes through it.
  ConsoleCapture console;
  EXPECT_THROW(flashFirmware("-dh " + path), std::out_of_range);
  EXPECT_EQ(console.text(), "-dh\nquendrix\nHeader Type:1\nHeader Size:54\n");
}

TEST_F(FlasherTest, AFileThatCannotBeOpenedFailsTheCommandWithoutEndingTheProcess) {
  plugBoard();
  EXPECT_EQ(run("-dh /nonexistent/design.bin"), -1);
  EXPECT_EQ(output, "-dh\nNot a valid file read:/nonexistent/design.bin\n");
}

TEST_F(FlasherTest, ADirectoryIsAFileThatCannotBeRead) {
  plugBoard();
  const std::string directory = std::filesystem::path(writeFile("design.bin", {1})).parent_path().string();
  EXPECT_EQ(run("-dh " + directory), -1);
  EXPECT_EQ(output, "-dh\nNot a valid file read:" + directory + "\n");
  EXPECT_EQ(run("-w -t FPGA " + directory), -1);
  EXPECT_EQ(run("-wv " + directory + " 1.0.0.0"), -1);
}

TEST_F(FlasherTest, AnFpgaImageIsFlashedWithItsRecordAndReadBack) {
  auto board = plugBoard();
  // From 0x400100 the image ends at 0x410014, across a 64 KiB sector border. The pattern's period
  // of 251 does not divide power-of-two block sizes, so a displaced block would show in the
  // comparison.
  Bytes bitstream(65300);
  for (std::size_t i = 0; i < bitstream.size(); ++i) {
    bitstream[i] = static_cast<std::uint8_t>(i % 251);
  }
  const std::string path = imageFile("design.bin", bitstream, "3.1.4.1");

  EXPECT_EQ(run("-w -t FPGA_BOOT " + path + " --skip"), 0) << output;

  EXPECT_EQ(board->flashBytes(0x3FFFFB, 13),
            (Bytes{0x03, 0x00, 0x01, 0x00, 0x04, 0x00, 0x01, 0x00, 0x01, 0x14, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(board->flashBytes(0x400100, bitstream.size()), bitstream);
  // Sector 64 holds both the end of the record and the start of the image. The record therefore
  // has to be written after both erase passes, or the second would wipe part of it.
  EXPECT_EQ(board->erasedSectors(), (std::vector<std::size_t>{63, 64, 65}));
  EXPECT_EQ(board->flashWritesWithoutErase(), 0u);
  EXPECT_NE(output.find("Erasing FPGA Info Sectors\n\rErasing: 0%\rErasing flash: 100%\n"
                        "Erasing FPGA image Sectors\n\rErasing: 0%\rErasing: 50%\rErasing flash: 100%\n"
                        "Writing version info...\n"),
            std::string::npos)
      << output;

  EXPECT_EQ(run("-r -t FPGA_BOOT"), 0);
  EXPECT_NE(output.find("FPGA version: \nMajor Version:3\nMinor Version:1\nPatch Version:4\n"
                        "Last number Version:1\nFPGA_Firmware size: 65300\n"),
            std::string::npos)
      << output;
}

TEST_F(FlasherTest, AnFx3ImageIsFlashedAndBothRecordsReadInOneCommandLine) {
  auto board = plugBoard();
  const std::string path = imageFile("firmware.img", fx3BootImage(), "1.0.0.2");

  EXPECT_EQ(run("-w -t FX3_BOOT " + path + " --skip"), 0) << output;
  EXPECT_EQ(board->flashBytes(0, 32), fx3BootImage());

  EXPECT_EQ(run("-r -t FX3_BOOT -r -t FPGA_BOOT"), 0);
  EXPECT_NE(
      output.find("-r\n\rReading from flash: 0%\rReading from flash: 100%\nFx3 version: \nMajor Version:1\n"
                  "Minor Version:0\nPatch Version:0\nLast number Version:2\nFx3 firmware size: 32\n"),
      std::string::npos)
      << output;
  // The FPGA record was not written, so its erased bytes read as 0xFF and the 16-bit major number
  // prints as 65535.
  EXPECT_NE(output.find("Fx3 firmware size: 32\n-r\n\rReading from flash: 0%\rReading from flash: 100%\n"
                        "FPGA version: \nMajor Version:65535\n"),
            std::string::npos)
      << output;
}

TEST_F(FlasherTest, TheVersionCheckRefusesAnOlderImageAndAcceptsANewerOne) {
  auto board = plugBoard();
  board->preloadFlash(0x3FFFFB, {0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00});
  const std::string older = imageFile("older.bin", Bytes(64, 1), "1.4.9.9");
  const std::string newer = imageFile("newer.bin", Bytes(64, 2), "2.0.0.0");

  EXPECT_EQ(run("-w -t FPGA_BOOT " + older), -1);
  EXPECT_NE(output.find("The firmware version to be programed is lower than the current one in flash\n"),
            std::string::npos);
  EXPECT_TRUE(board->erasedSectors().empty());

  EXPECT_EQ(run("-w -t FPGA_BOOT " + newer), 0) << output;
  EXPECT_EQ(board->flashBytes(0x400100, 64), Bytes(64, 2));
}

TEST_F(FlasherTest, AnErasedFlashRefusesEveryVersionUnlessSkipped) {
  auto board = plugBoard();
  const std::string path = imageFile("design.bin", Bytes(64, 1), "9.9.9.9");
  EXPECT_EQ(run("-w -t FPGA_BOOT " + path), -1);
  EXPECT_EQ(run("-w -t FPGA_BOOT " + path + " --skip"), 0);
}

struct RefusedImage {
  const char* name;
  std::function<void(Bytes&)> spoil;
  const char* message;
};

class FlasherRefusedImage : public FlasherTest, public testing::WithParamInterface<RefusedImage> {};

TEST_P(FlasherRefusedImage, IsRefusedBeforeAnythingIsErased) {
  auto board = plugBoard();
  const std::string path = imageFile("firmware.img", fx3BootImage(), "1.0.0.0");
  Bytes file = readFile(path);
  GetParam().spoil(file);
  writeFile("firmware.img", file);

  EXPECT_EQ(run("-w -t FX3_BOOT " + path + " --skip"), -1);
  EXPECT_NE(output.find(std::string(GetParam().message) + "\n"), std::string::npos) << output;
  EXPECT_EQ(requestsOf(*board, 0xB0), 0u);
  EXPECT_EQ(requestsOf(*board, 0xB1), 0u);
}

// Offsets include the header: 60 is bitfile byte 6, and 22 is the first digest character. Dropping
// the last byte leaves 31 bytes against a recorded 32, and the size message is reported rather
// than the digest one.
INSTANTIATE_TEST_SUITE_P(
    SpoiledFiles, FlasherRefusedImage,
    testing::Values(RefusedImage{"NoMagic", [](Bytes& file) { file[0] = 'Q'; }, "ERROR: Insert a valid file"},
                    RefusedImage{"ChangedBitfile", [](Bytes& file) { file[60] ^= 0x01; },
                                 "ERROR: The image digest does not match its header"},
                    RefusedImage{"ChangedDigest", [](Bytes& file) { file[22] = file[22] == '0' ? '1' : '0'; },
                                 "ERROR: The image digest does not match its header"},
                    RefusedImage{"TruncatedBitfile", [](Bytes& file) { file.pop_back(); },
                                 "ERROR: The image size does not match its header"},
                    RefusedImage{"NotABootImage",
                                 [](Bytes& file) {
                                   file.resize(54);
                                   const Bytes other(28, 0x42);
                                   file.insert(file.end(), other.begin(), other.end());
                                   // Low byte of the size field; the higher bytes are already
                                   // zero, since the old size was 32. With the size matching, the
                                   // refusal falls to the digest check.
                                   file[18] = 28;
                                   const char digest[] = "00000000000000000000000000000000";
                                   // Copies 32 characters without the terminating null, which
                                   // would land on the first bitfile byte at 54.
                                   std::copy(digest, digest + 32, file.begin() + 22);
                                 },
                                 "ERROR: The image digest does not match its header"}),
    [](const testing::TestParamInfo<RefusedImage>& info) { return std::string(info.param.name); });

TEST_F(FlasherTest, AnFx3ImageWithAWrongChecksumIsNotFlashed) {
  auto board = plugBoard();
  // The header is made from the already wrong image, so size and digest match and the boot image
  // check is what refuses it.
  const std::string path = imageFile("firmware.img", fx3BootImage(1), "1.0.0.0");
  EXPECT_EQ(run("-w -t FX3_BOOT " + path + " --skip"), -1);
  EXPECT_NE(output.find("ERROR: The image is not a valid FX3 boot image\n"), std::string::npos);
  EXPECT_TRUE(board->erasedSectors().empty());
}

TEST_F(FlasherTest, AnFpgaIsProgrammedFromTheImageWithoutTouchingTheFlash) {
  auto board = plugBoard();
  board->setBusyPolls(2);
  const std::string path = imageFile("design.bin", Bytes(3000, 0x3C), "1.0.0.0");
  // Succeeds without --skip on an erased flash, where FPGA_BOOT would refuse the version: the
  // version check does not apply to this target.
  EXPECT_EQ(run("-w -t FPGA " + path), 0);
  EXPECT_EQ(output, "-w\nProgramming FPGA.... done\n");
  EXPECT_EQ(board->fpgaBitstream(), Bytes(3000, 0x3C));
  EXPECT_TRUE(board->erasedSectors().empty());
}

TEST_F(FlasherTest, ABoardThatStaysBusyFailsTheCommandAtTheDeadline) {
  auto board = plugBoard();
  const std::string path = imageFile("design.bin", Bytes(64, 1), "1.0.0.0");
  board->setStuckBusy(true);
  // Shortened so that the test reaches the deadline quickly.
  settings.busyWaitLimit = std::chrono::milliseconds(30);
  EXPECT_EQ(run("-w -t FPGA_BOOT " + path + " --skip"), -1);
  EXPECT_NE(output.find("ERROR: The board did not finish its operation in time\n"), std::string::npos);
}

struct CommandError {
  const char* command;
  const char* message;
};

class FlasherCommandError : public FlasherTest, public testing::WithParamInterface<CommandError> {};

TEST_P(FlasherCommandError, FailsWithItsMessage) {
  plugBoard();
  writeFile("design.img", {});
  const std::string directory = files.string() + "/";
  std::string command = GetParam().command;
  // The search restarts from the front after each replacement, so the directory path itself must
  // contain no '@'.
  for (auto at = command.find('@'); at != std::string::npos; at = command.find('@')) {
    command.replace(at, 1, directory);
  }
  EXPECT_EQ(run(command), -1);
  // Drops the first output line and compares all the rest, so an extra message fails the test too.
  EXPECT_EQ(output.substr(output.find('\n') + 1), std::string(GetParam().message) + "\n");
}

// No design.bin or design.BIN is written, yet their message is about the extension: the name is
// judged before the file is read. FPGA_BOOT takes ".bin" in other tests, so the check minds upper
// and lower case.
INSTANTIATE_TEST_SUITE_P(
    Commands, FlasherCommandError,
    testing::Values(
        CommandError{"-x something", "Insert Valid Command"},
        CommandError{"-w FX3_BOOT @design.img", "ERROR: No target specified "},
        CommandError{"-r FX3_BOOT", "ERROR No target specified "},
        CommandError{"-w -t FLASH @design.img", "No device specified "},
        CommandError{"-r -t FPGA", "ERROR No device specified "},
        CommandError{"-w -t FX3_BOOT @design.bin --skip", "ERROR: The file has not a valid extension"},
        CommandError{"-w -t FPGA_BOOT @design.BIN --skip", "ERROR: The file has not a valid extension"},
        CommandError{"-w -t FX3_BOOT", "ERROR: Missing arguments for -w"},
        CommandError{"-w -t FPGA @design.img", "ERROR: Insert a valid file"}),
    [](const testing::TestParamInfo<CommandError>& info) {
      return sim::usb::testNameOf(info.param.command);
    });

TEST_F(FlasherTest, SeveralBoardsAreOfferedAndTheChosenOneIsUsed) {
  auto first = plugBoard();
  auto second = plugBoard();
  // Major number 7 tells the boards apart: the first one's flash is erased and would print 65535.
  second->preloadFlash(0x300000, {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

  EXPECT_EQ(run("-r -t FX3_BOOT", "1\n"), 0);
  const std::string offer = "Please Select DevKit to programm\nDevKit:0\nBus number:1\nDevice address:" +
                            std::to_string(first->address()) +
                            "\nDevKit:1\nBus number:1\nDevice address:" + std::to_string(second->address()) +
                            "\n";
  EXPECT_EQ(output.substr(0, offer.size()), offer);
  EXPECT_NE(output.find("Major Version:7\n"), std::string::npos);
  EXPECT_EQ(requestsOf(*first, 0xB2), 0u);

  // Boards are numbered from 0, so with two of them 2 is the first invalid answer.
  EXPECT_EQ(run("-r -t FX3_BOOT", "2\n"), -1);
  EXPECT_EQ(output.substr(offer.size()), "Error that number is not valid\n");
}

class FlashEmptyDevKitTest : public sim::usb::SimBusTest {
 protected:
  std::shared_ptr<sim::usb::SimFx3BootLoader> plugBlankFx3() {
    return bus().plug(
        std::make_shared<sim::usb::SimFx3BootLoader>([] { return std::make_shared<SimFx3Board>(); }));
  }
};

TEST_F(FlashEmptyDevKitTest, NeedsExactlyOneBlankFx3) {
  for (int blanks : {0, 2}) {
    for (int i = 0; i < blanks; ++i) {
      plugBlankFx3();
    }
    ConsoleCapture console;
    EXPECT_EQ(flashEmptyDevKit(writeFile("firmware.img", fx3BootImage())), -1);
    EXPECT_EQ(console.text(), "Either no FX3 found or too many found\n");
    // Clears the bus so that a round counts just its own boot loaders.
    bus().unplugAll();
  }
}

TEST_F(FlashEmptyDevKitTest, BootsTheBlankFx3IntoABoard) {
  auto blank = plugBlankFx3();
  ConsoleCapture console;
  EXPECT_EQ(flashEmptyDevKit(writeFile("firmware.img", fx3BootImage())), 0);
  EXPECT_EQ(blank->entryAddress(), 0x40000000u);
  // Polls, so the test does not depend on the new board being listed by the time the call returns.
  EXPECT_TRUE(eventually([] { return !usb::getDevicesWithVidPid({0x04B4}, {0x5BC1}).empty(); }));
}

TEST_F(FlashEmptyDevKitTest, AWrongChecksumIsReportedNotHiddenAsSuccess) {
  auto blank = plugBlankFx3();
  ConsoleCapture console;
  testing::internal::CaptureStderr();
  EXPECT_EQ(flashEmptyDevKit(writeFile("firmware.img", fx3BootImage(1))), -4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Checksum error in firmware binary\n");
  EXPECT_FALSE(blank->entryAddress());
}

}  // namespace
}  // namespace flasher
