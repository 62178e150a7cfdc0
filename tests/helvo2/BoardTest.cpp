// The dev board and the stack over the simulated Opal Kelly module, with
// simulated chips that keep what they were written.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "helvo2/Helvo2DevBoard.h"
#include "helvo2/Helvo2Stack.h"
#include "sim/SimModules.h"
#include "sim/helvo2/SimHelvo2Board.h"
#include "sim/usb/SimBusTest.h"

// The simulated boards that the control functions plug, and how many of them
// exist: plugged in, or gone and still held.
extern "C" {
// The result packs the USB bus number above the low eight bits and the device address into them,
// and plugAndOpen takes it apart again. The argument 1 asks for a stack, 0 for a dev board.
int talvo_sim_plug_helvo2_board(int stack);
long talvo_sim_helvo2_board_count();
}

namespace helvo2 {
namespace {

using sim::helvo2::BoardKind;
using sim::helvo2::ModuleConfigWrite;
using sim::helvo2::ResetPacket;
using sim::helvo2::SimHelvo2Board;
using sim::helvo2::SimHelvo2Chip;

// Polls `done` about once a millisecond for up to ten seconds and returns false when the time runs
// out, so callers wrap it in ASSERT_TRUE. The predicate may run many times. One that reads from a
// board must gather what it gets in variables outside itself, because a read takes the data away.
bool waitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    // The deadline is looked at only after `done` has said no, so a condition that holds on the
    // last try still counts as met. The steady clock keeps a change of the system time from
    // cutting the wait short.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Opens by bus number and address, as a real caller would. `type` becomes the board's type name,
// which the error texts repeat, so a test must give the same string here and to the helpers that
// build the expected message.
device::DeviceInfo infoOf(const SimHelvo2Board& board, const char* type) {
  device::DeviceInfo info;
  info.usb_bus_number = const_cast<SimHelvo2Board&>(board).busNumber();
  info.usb_device_address = const_cast<SimHelvo2Board&>(board).address();
  info.device_type_name = type;
  return info;
}

// The chip's CAM configuration and destination code, by the word tables.
std::uint32_t expectedCam(const Helvo2Synapse& s) {
  // Bit 0 is the precise delay, bit 1 the mismatched delay, bits 2 to 5 the weight and bit 6 the
  // STP flag. The dendrite is ORed in unshifted, so its enum value must already stand at its place
  // in the word. Weight {true, false, false, true} with stp gives 0x24 | 0x40 = 0x64 before the
  // dendrite.
  std::uint32_t conf =
      s.preciseDelay | s.mismatchedDelay << 1 | s.stp << 6 | static_cast<std::uint32_t>(s.dendrite);
  for (unsigned i = 0; i < 4; ++i) conf |= static_cast<std::uint32_t>(s.weight[i]) << (2 + i);
  return conf;
}

// Packs the cores into bits 0 to 3, the x hop into 4 to 7, the y hop into 8 to 11 and the tag from
// bit 12 up. Cores {false, true, true, false}, hops -3 and 2 and tag 1003 give 6, 0xB0, 0x200 and
// 0x3EB000, together 0x3EB2B6.
std::uint32_t expectedCode(const Helvo2Destination& d) {
  std::uint32_t code = 0;
  for (unsigned i = 0; i < 4; ++i) code |= static_cast<std::uint32_t>(d.core[i]) << i;
  // Hops are sign and magnitude, not two's complement: -3 is 3 | 8 = 0xB. A magnitude above 7
  // would run into the sign bit, or into the next field.
  const auto hop = [](int h) { return static_cast<std::uint32_t>(h < 0 ? -h : h) | (h < 0 ? 8u : 0u); };
  return code | hop(d.xHop) << 4 | hop(d.yHop) << 8 | d.tag << 12;
}

// Looks each parameter up in the simulated chip by its address, then compares type, fine and
// coarse value. An ASSERT here leaves only this helper: the caller goes on with its next map, and
// the test is still marked as failed.
void expectBiases(const SimHelvo2Chip& chip, const ParameterMap& map) {
  for (const auto& [name, p] : map) {
    // The address carries two numbers: bits 12 to 18 choose the bias, and the bits from 19 up
    // choose the group it belongs to.
    const auto bias = chip.bias(static_cast<std::uint32_t>(p._address >> 19), (p._address >> 12) & 0x7F);
    // This has to be fatal, because the next line dereferences the optional, which is undefined
    // when the chip was sent no such bias.
    ASSERT_TRUE(bias.has_value()) << name;
    EXPECT_EQ(*bias, (SimHelvo2Chip::Bias{p.type == 'N', p.fineValue, p.coarseValue})) << name;
  }
}

// Every memory, register and latch of the simulated chip against the chip
// record it was configured from.
void expectChipHolds(const SimHelvo2Chip& sim, const Helvo2Chip& chip) {
  // The loops go through 4 x 256 x 64 = 65536 synapses, then each neuron's four destinations and
  // fifteen latches, so this is the slow part of the check.
  for (std::size_t c = 0; c < 4; ++c) {
    const auto& core = chip.cores[c];
    for (std::size_t n = 0; n < 256; ++n) {
      const auto& neuron = core.neurons[n];
      for (std::size_t s = 0; s < 64; ++s) {
        const auto cam = sim.cam(c, n, s);
        // A plain comparison that returns at the first difference: a wrong CAM layout then gives
        // one failure naming core, neuron and synapse instead of up to 65536 of them.
        if (cam.tag != neuron.synapses[s].tag || cam.configuration != expectedCam(neuron.synapses[s])) {
          ADD_FAILURE() << "synapse " << c << "/" << n << "/" << s;
          return;
        }
      }
      for (std::size_t d = 0; d < 4; ++d)
        ASSERT_EQ(sim.neuronDestination(c, n, d), expectedCode(neuron.destinations[d]));
      // Latches 1 to 14 come from the neuron's own record. Latch 0 is left out here because it is
      // not stored with the neuron.
      for (std::size_t l = 1; l < 15; ++l)
        ASSERT_EQ(sim.latch(c, n, l), neuron.getLatch(Latch{static_cast<std::uint32_t>(l)}));
      // Latch 0 is the monitor, which the record keeps per core as a flag and a neuron number. So
      // at most one neuron of a core may have it set, and none when monitoring is off.
      ASSERT_EQ(sim.latch(c, n, 0), core.neuronMonitoringOn && core.monitoredNeuron == n);
    }
    expectBiases(sim, core.parameters);
  }
  for (std::size_t row = 0; row < 4096; ++row)
    ASSERT_EQ(sim.pixelDestination(row), expectedCode(chip.dvsIf.pixelDestinations[row]));
  std::size_t row = 0;
  // Filter rows are filled in the container's own order from row 0, so `row` carries on from here
  // into the rows that were not given.
  for (const auto& pixel : chip.dvsIf.filter) {
    EXPECT_EQ(sim.filterRow(row), (SimHelvo2Chip::Filter{pixel.x, pixel.y}));
    ++row;
  }
  // Rows the record does not give must hold (511, 511). With the three entries of variedChip that
  // is rows 3 to 63, and its entry {511, 0} makes sure that a real row with x = 511 is not taken
  // for an unused one.
  for (; row < 64; ++row) EXPECT_EQ(sim.filterRow(row), (SimHelvo2Chip::Filter{511, 511}));
  // The remaining parameter maps go through the same lookup by address. Settings that live in no
  // map, such as the DVS mode or the bioamp gain, are not compared here.
  expectBiases(sim, chip.globalParameters);
  expectBiases(sim, chip.sharedParameters01);
  expectBiases(sim, chip.sharedParameters23);
  for (const auto& map : chip.sadcGroupParameters01) expectBiases(sim, map);
  for (const auto& map : chip.sadcGroupParameters23) expectBiases(sim, map);
  expectBiases(sim, chip.bioamps.commonParameters);
  for (const auto& map : chip.bioamps.channelParameters) expectBiases(sim, map);
}

// A chip with something off its default in every memory.
Helvo2Chip variedChip(unsigned seed) {
  // `seed` moves synapses, tags and fine values, so two chips made with different seeds differ,
  // and words that land in the wrong chip show. It does not change how many neurons or latches are
  // touched, and the word counts the tests expect rely on that.
  Helvo2Chip chip;
  for (std::size_t c = 0; c < 4; ++c) {
    // Steps of 17 touch neurons 0, 17 and so on up to 255, which is 16 in each core. The expected
    // word counts contain this 16, so another step means changing them too.
    for (std::size_t n = 0; n < 256; n += 17) {
      auto& neuron = chip.cores[c].neurons[n];
      // The modulo keeps the index below the 64 synapses of a neuron: neuron 255 with seed 3 uses
      // (255 + 3) % 64 = 2.
      auto& synapse = neuron.synapses[(n + seed) % 64];
      synapse.tag = static_cast<std::uint32_t>((n * 7 + c + seed) % 2048);
      synapse.dendrite = Dendrite::nmda;
      synapse.weight = {true, false, false, true};
      synapse.stp = true;
      // The slot is the core's number, so across the four cores each of the four destination slots
      // is used once per touched neuron.
      neuron.destinations[c].core = {false, true, true, false};
      neuron.destinations[c].xHop = -3;
      neuron.destinations[c].yHop = 2;
      neuron.destinations[c].tag = 1000 + seed;
      neuron.latchDeMux = true;
      // True for the even ones among the 16 neurons, thus for 8 of them: the 8 SO_DC latches in
      // the expected word count.
      neuron.latchSoDc = n % 2 == 0;
    }
    chip.cores[c].parameters.at("SOIF_GAIN_N").coarseValue = 4;
    chip.cores[c].parameters.at("SOIF_GAIN_N").fineValue = 100 + seed + c;
  }
  chip.cores[1].neuronMonitoringOn = true;
  chip.cores[1].monitoredNeuron = 77;
  chip.dvsIf.pixelDestinations[4000].core[3] = true;
  chip.dvsIf.pixelDestinations[4000].tag = 5;
  chip.dvsIf.filter = {{1, 2}, {3, 4}, {511, 0}};
  chip.bioamps.channelParameters[6].at("BF3VQ").fineValue = 42;
  chip.sadcGroupParameters23[1].at("NCCF_HYS_P").coarseValue = 2;
  // Puts a 'P' among the types, so that the type bit is compared for a parameter that was changed
  // and not only for ones left as they were.
  chip.globalParameters.at("R2R_BUFFER_AMPB").type = 'P';
  chip.dvsIf.dvsMode = DvsMode::Davis346;
  chip.bioamps.gain = 2;
  chip.cores[2].sadcEnables.SohoDegain = false;
  chip.paramGen1Powerdown = true;
  return chip;
}

using Calls = std::vector<std::pair<const char*, std::function<void()>>>;

// The name a board gives once its stream ended on the unplug.
std::string goneFromTheStream(SimHelvo2Board& sim, const std::string& typeName) {
  // Spells out the whole message, because the callers compare it with StrEq. This is the text
  // after a stream has run; a board that went before its load says "does not answer: it has gone"
  // instead.
  return "Board Bus " + std::to_string(sim.busNumber()) + " Device " + std::to_string(sim.address()) + " " +
         typeName + " stopped: Block pipe read failed: the board has gone";
}

// The writes both kinds of board have, their model's among them; the
// configuration is the one the model's setConfig writes again.
template <class Board>
Calls writesOf(Board& board, const Helvo2Configuration& configuration) {
  // Nothing is written here: the calls run when the caller invokes them. They hold the board, its
  // model and the configuration by reference, so all of these must outlive the returned list.
  auto& model = board.getModel();
  return {
      {"setFpgaHelvo2ModuleConfig",
       [&] {
         board.setFpgaHelvo2ModuleConfig(Helvo2ModuleConfigGroup::BusFpgaToDvs,
                                         Helvo2ModuleConfigName::UP_TO_DOWN_CYCLES, 0x1234);
       }},
      {"setFpgaHelvo2ModuleConfig SadcRateCalc",
       [&] {
         // On a live board a write to this group leaves no module write behind, as the module
         // configuration tests show. It must raise the error all the same when the board has gone.
         board.setFpgaHelvo2ModuleConfig(Helvo2ModuleConfigGroup::SadcRateCalc, Helvo2ModuleConfigName{0}, 1);
       }},
      {"inputInterfaceWriteRaw", [&] { board.inputInterfaceWriteRaw(0, {0x123456789Aull}); }},
      {"inputInterfaceWriteEvents",
       [&] {
         // Two words make one event; an odd number would raise std::invalid_argument and hide the
         // error these calls are meant to give.
         board.inputInterfaceWriteEvents(0, {1, 2});
       }},
      {"enableOutput", [&] { board.enableOutput(BusId::sADC, false); }},
      {"sendReset", [&] { board.sendReset(ResetType::LogicReset, 1); }},
      {"setSadcSamplePeriod_ms", [&] { board.setSadcSamplePeriod_ms(2.0); }},
      {"model reset", [&] { model.reset(ResetType::PowerCycle, 1); }},
      {"model setConfig", [&] { model.setConfig(configuration); }},
      {"model setSadcSamplePeriod_ms", [&] { model.setSadcSamplePeriod_ms(2.0); }},
  };
}

// Every write of a board unplugged while it streams, its model's among them,
// raises the error that names the board and changes nothing: packets queued
// for a stream that has ended would be lost without a word. `boardWrites`
// are the writes only one kind of board has.
template <class Board>
void expectWritesOfAnUnpluggedBoardNameIt(SimHelvo2Board& sim, Board& board, const std::string& typeName,
                                          const Calls& boardWrites) {
  // Taken while the board is still there, and kept in a local because the calls of writesOf refer
  // to it.
  const Helvo2Configuration configuration = board.getModel().getConfig();
  board.enableOutput(BusId::sADC, true);
  // Seeing this write arrive proves that the stream runs before the unplug. It also gives the
  // state that has to survive: one recorded write, and the sADC output enabled.
  ASSERT_TRUE(waitFor([&] { return sim.chipInterface().moduleConfigWrites().size() == 1; }));
  sim::usb::SimUsbBus::instance().unplug(sim.module());
  // The stream ends on the unplug; a read shows when.
  ASSERT_TRUE(waitFor([&] {
    // Until the stream has ended a write might still be queued without an error, so the writes may
    // not start earlier. Any runtime_error ends the wait; the exact text is compared below.
    try {
      board.outputRead();
    } catch (const std::runtime_error&) {
      return true;
    }
    return false;
  }));

  Calls writes = writesOf(board, configuration);
  writes.insert(writes.end(), boardWrites.begin(), boardWrites.end());
  const std::string named = goneFromTheStream(sim, typeName);
  for (const auto& [name, write] : writes) {
    // ThrowsMessage calls the function itself and fails if it returns normally, throws another
    // type or gives any other text.
    EXPECT_THAT(write, testing::ThrowsMessage<std::runtime_error>(testing::StrEq(named))) << name;
  }
  // The failed calls tried to switch this output off and to set the period to 2.0 ms, both on the
  // board and through the model. The old values show that the host's own record is left alone when
  // the write cannot be sent.
  EXPECT_TRUE(board.getOutputEnableStatus(BusId::sADC));
  EXPECT_EQ(board.getSadcSamplePeriod_ms(), 1.0);
  EXPECT_EQ(sim.chipInterface().moduleConfigWrites(), (std::vector<ModuleConfigWrite>{{0, 0, 0x80}}));
}

// A board unplugged before its FPGA was ever loaded, with a load tried first
// (which fails, finding it gone) or none: every call that would talk to the
// board raises the error that names it, where writes would otherwise wait
// for ever for a stream that cannot start and reads answer nothing for ever.
template <class Board>
void expectCallsOfABoardUnpluggedBeforeItsLoadNameIt(SimHelvo2Board& sim, Board& board,
                                                     const std::string& typeName,
                                                     const std::optional<std::string>& bitfile,
                                                     const Calls& boardWrites) {
  const Helvo2Configuration configuration = board.getModel().getConfig();
  // Built in full for StrEq. No stream has run on this board, so there is no pipe failure to
  // report and the text differs from goneFromTheStream.
  const std::string named = "Board Bus " + std::to_string(sim.busNumber()) + " Device " +
                            std::to_string(sim.address()) + " " + typeName + " does not answer: it has gone";
  sim::usb::SimUsbBus::instance().unplug(sim.module());
  // The failed load is reported by its return value, not by an exception. Without a bitfile this
  // step is skipped and the first call below has to find out by itself.
  if (bitfile) EXPECT_FALSE(board.configureOpalKelly(*bitfile));
  auto& model = board.getModel();
  Calls calls = writesOf(board, configuration);
  calls.insert(calls.end(), boardWrites.begin(), boardWrites.end());
  // The reads are added to the writes because without a stream they would have nothing to return
  // and no other way to tell that the board has gone.
  calls.insert(calls.end(), {{"outputRead", [&] { board.outputRead(); }},
                             {"getErrorEvents", [&] { board.getErrorEvents(); }},
                             {"clearErrorQueue", [&] { board.clearErrorQueue(); }},
                             {"getSadcValues", [&] { board.getSadcValues(0); }},
                             {"model getOutputEvents", [&] { model.getOutputEvents(); }},
                             {"model getErrorEvents", [&] { model.getErrorEvents(); }},
                             {"model clearErrorQueue", [&] { model.clearErrorQueue(); }},
                             {"model getSadcValues", [&] { model.getSadcValues(0); }},
                             {"model getSadcValue", [&] { model.getSadcValue(0, 5); }},
                             {"model getFiringRates", [&] { model.getFiringRates(0, 0); }},
                             {"model getFiringRate", [&] { model.getFiringRate(0, 0, 0); }},
                             {"resetFpga", [&] { board.resetFpga(); }}});
  for (const auto& [name, call] : calls) {
    EXPECT_THAT(call, testing::ThrowsMessage<std::runtime_error>(testing::StrEq(named))) << name;
  }
  // What the host keeps still answers.
  EXPECT_EQ(board.getDeviceTypeName(), typeName);
  // None of the failed calls may have changed the host's record: the output is still off, and the
  // period is still 1.0 ms after two attempts to set 2.0 ms.
  EXPECT_FALSE(board.getOutputEnableStatus(BusId::sADC));
  EXPECT_EQ(model.getSadcSamplePeriod_ms(), 1.0);
}

// Every read of a board unplugged while it streams: what arrived before it
// went is read first, then each read raises the error that names the board,
// and the module is polled no more. `errorWords` are the error packet's bytes
// 1 to 8 cut into the board's error words.
template <class Board>
void expectReadsOfAnUnpluggedBoardNameIt(SimHelvo2Board& sim, Board& board, const std::string& typeName,
                                         const std::vector<std::uint64_t>& errorWords) {
  sim.sendOutputEvents({0x11, 0x22});
  sim.sendErrorPacket({1, 2, 3, 4, 5, 6, 7, 8});
  std::vector<std::uint32_t> samples(64);
  // The values are small on purpose. On a stack the first sample carries the chip number from bit
  // 26 up, so 500 means chip 0 with value 500, and the same packet serves both kinds of board.
  for (std::uint32_t i = 0; i < 64; ++i) samples[i] = 500 + i;
  sim.sendSadcSamples(samples);
  // The samples came last: once they are in, so are the output and the errors.
  ASSERT_TRUE(waitFor([&] { return board.getSadcValue(0, 5) == 505; }));
  sim::usb::SimUsbBus::instance().unplug(sim.module());

  std::vector<std::uint32_t> output;
  std::string failure;
  // Output may come in several pieces, so it is gathered over the reads until one throws. Had the
  // error come ahead of the data, `output` would be short and the comparison below would fail.
  ASSERT_TRUE(waitFor([&] {
    try {
      const auto words = board.outputRead();
      output.insert(output.end(), words.begin(), words.end());
    } catch (const std::runtime_error& error) {
      failure = error.what();
    }
    return !failure.empty();
  })) << "the reads of a board that has gone answered nothing for ever";
  EXPECT_EQ(output, (std::vector<std::uint32_t>{0x11, 0x22}));
  const std::string named = goneFromTheStream(sim, typeName);
  EXPECT_EQ(failure, named);
  // Errors that had already arrived are still handed out after the stream has ended. This call
  // empties the queue, so it must come before the list below, where getErrorEvents has to throw.
  EXPECT_EQ(board.getErrorEvents(), errorWords);

  const std::vector<std::pair<const char*, std::function<void()>>> reads{
      {"outputRead", [&] { board.outputRead(); }},
      {"getErrorEvents", [&] { board.getErrorEvents(); }},
      {"getSadcValues", [&] { board.getSadcValues(0); }},
      {"getSadcValue", [&] { board.getSadcValue(0, 5); }},
      {"getFiringRates", [&] { board.getFiringRates(0, 0); }},
      {"getFiringRate", [&] { board.getFiringRate(0, 0, 0); }},
      {"model getOutputEvents", [&] { board.getModel().getOutputEvents(); }},
      {"model getSadcValues", [&] { board.getModel().getSadcValues(0); }},
      {"model getErrorEvents", [&] { board.getModel().getErrorEvents(); }},
  };
  for (const auto& [name, read] : reads) {
    EXPECT_THAT(read, testing::ThrowsMessage<std::runtime_error>(testing::StrEq(named))) << name;
  }
  // Every read above has failed by now. An unchanged transfer count over 50 ms shows that no
  // background polling goes on either.
  const auto transfers = sim.module().transferCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(sim.module().transferCount(), transfers);
}

// `sim` is declared before `board` because the board is opened from the simulation's bus number
// and address. Destruction runs the other way round, so the board closes while the simulated
// module still exists. The FPGA starts unloaded, and a test that needs the stream calls
// configureFpga first.
class DevBoardTest : public sim::usb::SimBusTest {
 protected:
  // An ASSERT leaves only this helper, so after a failed load the test body still runs and its
  // later waits time out.
  void configureFpga() {
    ASSERT_TRUE(board.configureOpalKelly(writeFile("design.bit", {0x41, 0xFF, 0x01, 0x02})));
  }

  SimHelvo2Board sim{BoardKind::DevBoard, 1u << 16};
  Helvo2DevBoard board{infoOf(sim, "HELVO2 DevBoard")};
  SimHelvo2Chip& chip = sim.chip(0);
};

TEST_F(DevBoardTest, AFullConfigurationLandsWordForWordAndTheSameOneAgainWritesNothing) {
  EXPECT_EQ(board.getDeviceTypeName(), "HELVO2 DevBoard");
  EXPECT_EQ(board.getNumberOfChips(), 1u);
  configureFpga();
  Helvo2Model& model = board.getModel();
  // The model is one object per board, so a reference to it can be kept, as this test does.
  EXPECT_EQ(&model, &board.getModel());
  Helvo2Configuration config;
  config.chips[0] = variedChip(3);
  ASSERT_TRUE(model.setConfig(config));
  // 65536 + 4096 + 4096 + 64 + 378 + 8 words, the 15 reset words of every core
  // twice, the latches set (16 neurons per core with DE_MUX, 8 with SO_DC) and
  // the monitor of core 1, each twice.
  const std::size_t expected = 65536 + 4096 + 4096 + 64 + 378 + 8 + 4 * 15 * 2 + 4 * (16 + 8) * 2 + 2;
  // Waits for at least this many words, so that a surplus does not end in a timeout but shows as a
  // wrong number in the exact comparison that follows.
  ASSERT_TRUE(waitFor([&] { return chip.wordCount() >= expected; })) << chip.wordCount();
  EXPECT_EQ(chip.wordCount(), expected);
  EXPECT_EQ(chip.unknownWords(), 0u);
  EXPECT_EQ(sim.chipInterface().malformedPackets(), 0u);
  expectChipHolds(chip, config.chips[0]);
  EXPECT_EQ(chip.aercRegister(0), 4u);
  EXPECT_EQ(chip.aercRegister(3), 4u);
  EXPECT_EQ(chip.aercRegister(6), 1u << 29);
  EXPECT_EQ(chip.aercRegister(7), (1u << 19) | (1u << 5));
  const auto words = chip.words();
  EXPECT_EQ(words.front(), 0xC000000000u);

  chip.clearWords();
  // Counted once all words of the first configuration have arrived; packets still under way would
  // otherwise be put down to the calls below.
  const auto packetsBefore = sim.fpga().receivedPacketCount();
  ASSERT_TRUE(model.setConfig(config));
  // Neuron 53 is not a multiple of 17, so variedChip left this synapse alone. Tag and dendrite are
  // both changed, but they share one CAM word, so a single word is expected; its 0x123 is the tag
  // 291.
  config.chips[0].cores[2].neurons[53].synapses[7].tag = 291;
  config.chips[0].cores[2].neurons[53].synapses[7].dendrite = Dendrite::ampa;
  ASSERT_TRUE(model.setConfig(config));
  ASSERT_TRUE(waitFor([&] { return chip.wordCount() >= 1; }));
  // Gives any surplus words time to arrive. Without the pause a second word could come after the
  // comparison and go unseen.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(chip.words(), std::vector<std::uint64_t>{0xE001238C75u});
  EXPECT_EQ(sim.fpga().receivedPacketCount(), packetsBefore + 1);
  expectChipHolds(chip, config.chips[0]);
}

// A word takes five bytes here, so 51 words fill 255. The writes of 51, 52 and 0 words give
// packets of 255, then 255 and 5, then none, and 103 words in all.
TEST_F(DevBoardTest, ConfigurationWordsArePackedFiftyOneToAPacket) {
  configureFpga();
  std::vector<std::uint64_t> words(52);
  // Each word writes its own index to register 1, so the register ends up holding the last word's
  // index, 51, which shows that the order was kept across the packet boundary.
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = 0x1000000000u | (i << 4) | 1;
  board.inputInterfaceWriteRaw(0, {words.begin(), words.begin() + 51});
  board.inputInterfaceWriteRaw(0, words);
  board.inputInterfaceWriteRaw(0, {});
  ASSERT_TRUE(waitFor([&] { return chip.wordCount() == 103; }));
  EXPECT_EQ(sim.chipInterface().wordPacketSizes(), (std::vector<std::size_t>{255, 255, 5}));
  const auto packets = sim.fpga().receivedPackets();
  ASSERT_FALSE(packets.empty());
  EXPECT_EQ(packets.front().extension, 1);
  EXPECT_EQ(packets.front().format, sim::Ev32);
  EXPECT_EQ(chip.aercRegister(1), 51u);
}

// The board's words and events carry no chip number: whatever chip a write
// names, it reaches the one chip there is.
TEST_F(DevBoardTest, WritesForAnyChipNumberReachItsOneChip) {
  configureFpga();
  const std::vector<std::uint32_t> chips{1, 7, 0xFFFFFFFF};
  for (std::size_t i = 0; i < chips.size(); ++i) {
    board.inputInterfaceWriteRaw(chips[i], {0x1000000011u + (i << 4)});
    // The first word gets bus 1 in its top three bits, so 5 arrives as 0x20000005; the second word
    // passes unchanged.
    board.inputInterfaceWriteEvents(chips[i], {0x00000005u + static_cast<std::uint32_t>(i), 9});
  }
  ASSERT_TRUE(
      waitFor([&] { return chip.wordCount() == 3 && sim.chipInterface().inputEvents().size() == 3; }));
  EXPECT_EQ(chip.words(), (std::vector<std::uint64_t>{0x1000000011u, 0x1000000021u, 0x1000000031u}));
  EXPECT_EQ(sim.chipInterface().inputEvents(),
            (std::vector<sim::helvo2::InputEvent>{
                {1, 0, 0x20000005u, 9}, {1, 0, 0x20000006u, 9}, {1, 0, 0x20000007u, 9}}));
}

TEST_F(DevBoardTest, EventPairsCarryTheBusAndComeBackAsOutput) {
  configureFpga();
  std::vector<std::uint32_t> pairs;
  // The top three bits are set on purpose: they must be replaced by the bus number, not mixed with
  // it. Pair 0 arrives as 0x20000000 on bus 1, and pair 32 as 0xC0000020 on the DVS bus, which is
  // 6.
  for (std::uint32_t i = 0; i < 33; ++i) {
    pairs.push_back(0xE0000000u | i);
    pairs.push_back(1000 + i);
  }
  // 64 words are 32 pairs of eight bytes, one packet of 256. The 33 pairs that follow need a full
  // packet and one of 8 bytes.
  board.inputInterfaceWriteEvents(0, {pairs.begin(), pairs.begin() + 64});
  board.otherInterfaceWriteEvents(BusId::DVS, pairs);
  ASSERT_TRUE(waitFor([&] { return sim.chipInterface().inputEvents().size() == 65; }));
  EXPECT_EQ(sim.chipInterface().eventPacketSizes(), (std::vector<std::size_t>{256, 256, 8}));
  const auto events = sim.chipInterface().inputEvents();
  EXPECT_EQ(events[0], (sim::helvo2::InputEvent{1, 0, 0x20000000u, 1000}));
  EXPECT_EQ(events[64], (sim::helvo2::InputEvent{6, 0, 0xC0000020u, 1032}));
  std::vector<std::uint32_t> output;
  ASSERT_TRUE(waitFor([&] {
    const auto words = board.outputRead();
    output.insert(output.end(), words.begin(), words.end());
    // 65 events of two words come back, 130 in all. The bus number has been taken off again, which
    // is why output[0] is 0, and the read after them finds nothing more.
    return output.size() >= 130;
  }));
  EXPECT_EQ(output[0], 0u);
  EXPECT_EQ(output[1], 1000u);
  EXPECT_EQ(output[129], 1032u);
  EXPECT_TRUE(board.outputRead().empty());
  try {
    board.otherInterfaceWriteEvents(BusId::II, {1, 2, 3});
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Events are written in pairs of words; got 3 words.");
  }
}

TEST_F(DevBoardTest, ModuleConfigurationEnableMaskResetsAndTheDac) {
  configureFpga();
  // This raw write and enableOutput work on the same mask. 0x03 turns on Rst (bit 0) and II (bit
  // 1), enabling sADC adds bit 7 for 0x83, and disabling Rst leaves 0x82. Each change sends the
  // whole mask.
  board.setFpgaHelvo2ModuleConfig(Helvo2ModuleConfigGroup::Global, Helvo2ModuleConfigName::ENABLE_MASK, 0x03);
  board.setFpgaHelvo2ModuleConfig(Helvo2ModuleConfigGroup::SadcRateCalc, Helvo2ModuleConfigName::IIDelay, 9);
  board.setFpgaHelvo2ModuleConfig(Helvo2ModuleConfigGroup::BusFpgaToDvs,
                                  Helvo2ModuleConfigName::UP_TO_DOWN_CYCLES, 0x1234);
  board.enableOutput(BusId::sADC, true);
  EXPECT_TRUE(board.getOutputEnableStatus(BusId::sADC));
  EXPECT_TRUE(board.getOutputEnableStatus(BusId::II));
  EXPECT_FALSE(board.getOutputEnableStatus(BusId::W));
  board.enableOutput(BusId::Rst, false);
  EXPECT_TRUE(board.sendReset(ResetType::ConfigReset, 1));
  EXPECT_TRUE(board.sendReset(ResetType::LogicReset, 1));
  // A board with one chip takes only the selection 1; 3 and 0 are refused with false and send
  // nothing, as the two recorded resets show.
  EXPECT_FALSE(board.sendReset(ResetType::LogicReset, 3));
  EXPECT_FALSE(board.sendReset(ResetType::LogicReset, 0));
  board.calibrationDacWrite(0xABCD);
  // The DAC is a simulated module of its own, so it gets its own wait. The module writes need
  // none, since they were issued before the resets that are waited for next.
  ASSERT_TRUE(waitFor([&] { return sim.calibrationDac().packets().size() == 1; }));
  ASSERT_TRUE(waitFor([&] { return sim.chipInterface().resetPackets().size() == 2; }));
  EXPECT_EQ(sim.chipInterface().moduleConfigWrites(),
            (std::vector<ModuleConfigWrite>{{0, 0, 0x03}, {12, 3, 0x1234}, {0, 0, 0x83}, {0, 0, 0x82}}));
  EXPECT_EQ(sim.chipInterface().resetPackets(), (std::vector<ResetPacket>{{3, 0}, {1, 0}}));
  EXPECT_EQ(chip.resets(), (std::vector<std::uint32_t>{3, 1}));
  const auto dac = sim.calibrationDac().packets()[0];
  EXPECT_EQ(dac.format, sim::Ev32);
  EXPECT_EQ(dac.extension, 3);
  // The value goes out high byte first, each byte with its index before it: 0, 0xAB, then 1, 0xCD.
  EXPECT_EQ(dac.payload, (std::vector<std::uint8_t>{0x00, 0xAB, 0x01, 0xCD}));
}

TEST_F(DevBoardTest, SamplePeriodIsSentInFpgaTicks) {
  configureFpga();
  EXPECT_EQ(board.getSadcSamplePeriod_ms(), 1.0);
  // At 100.8 MHz a millisecond is 100800 ticks, or 0x189C0, sent as the high half 1 and the low
  // half 0x89C0. The period is sent even though it is the current one.
  EXPECT_EQ(board.setSadcSamplePeriod_ms(1.0), 1.0);
  // 0.00001 ms is 1.008 ticks and becomes one tick. The call returns the period really set,
  // 1/100800 ms, not the one asked for.
  EXPECT_EQ(board.setSadcSamplePeriod_ms(0.00001), 1 / 100800.0);
  EXPECT_EQ(board.getSadcSamplePeriod_ms(), 1 / 100800.0);
  try {
    board.setSadcSamplePeriod_ms(-1.0);
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(
        error.what(),
        "SADC sample period -1.000000 ms is out of range: give at least 0 and less than 42608.9 ms (the "
        "FPGA counts the period in 32 bits of 100.8 MHz ticks).");
  }
  // 42609 ms would be 4294987200 ticks, more than 32 bits hold. A refused period leaves both the
  // stored value and the board alone, so there are four writes in all, two for each accepted call.
  EXPECT_THROW(board.setSadcSamplePeriod_ms(42609.0), std::invalid_argument);
  EXPECT_EQ(board.getSadcSamplePeriod_ms(), 1 / 100800.0);
  ASSERT_TRUE(waitFor([&] { return sim.chipInterface().moduleConfigWrites().size() == 4; }));
  EXPECT_EQ(sim.chipInterface().moduleConfigWrites(),
            (std::vector<ModuleConfigWrite>{{14, 0, 1}, {14, 1, 0x89C0}, {14, 0, 0}, {14, 1, 1}}));
}

TEST_F(DevBoardTest, SadcSamplesAndErrorPacketsFromTheBoard) {
  configureFpga();
  std::vector<std::uint32_t> samples(64);
  for (std::uint32_t i = 0; i < 64; ++i) samples[i] = 500 + i;
  // A packet with too few samples must neither be taken as a set nor upset the full one behind it.
  sim.sendSadcSamples({1, 2, 3});
  sim.sendSadcSamples(samples);
  sim.sendErrorPacket({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  ASSERT_TRUE(waitFor([&] { return board.getSadcValue(0, 5) == 505; }));
  // The samples carry no chip number on this board, so chips 0, 2 and 3 all answer with the same
  // set.
  EXPECT_EQ(board.getSadcValue(3, 63), 563u);
  EXPECT_EQ(board.getSadcValues(2)[0], 500u);
  try {
    board.getSadcValue(0, 64);
    FAIL();
  } catch (const std::out_of_range& error) {
    // This text is libstdc++'s own for std::array::at, so the test is tied to that library's
    // wording.
    EXPECT_STREQ(error.what(), "array::at: __n (which is 64) >= _Nm (which is 64)");
  }
  std::vector<std::uint64_t> errors;
  ASSERT_TRUE(waitFor([&] {
    // getErrorEvents empties the queue, so the words are kept in `errors`; asking again after the
    // wait would return nothing. Twelve bytes give two words of five, lowest byte first, and the
    // last two bytes are dropped.
    errors = board.getErrorEvents();
    return !errors.empty();
  }));
  EXPECT_EQ(errors, (std::vector<std::uint64_t>{0x0504030201u, 0x0A09080706u}));
  EXPECT_TRUE(board.getErrorEvents().empty());
  sim.sendErrorPacket({1});
  sim.sendErrorPacket({1, 2, 3, 4, 5});
  // The five-byte packet makes one error word. The wait and the pause let the host take it in
  // before the queue is cleared; if it came later, the emptiness check would fail.
  ASSERT_TRUE(waitFor([&] { return sim.fpga().hasOutput() == false; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  board.clearErrorQueue();
  EXPECT_TRUE(board.getErrorEvents().empty());
  EXPECT_EQ(board.getFiringRates(0, 0), (std::array<std::uint32_t, 256>{}));
  EXPECT_EQ(board.getFiringRate(0, 0, 0), 0u);
}

// The first word is written before any load: it is held on the host, shows as zero words on the
// chip, and arrives once the stream starts. The second is written after a reset in mid-stream and
// arrives as well, so a reset neither starts nor ends the stream.
TEST_F(DevBoardTest, ResetFpgaPulsesWireInZeroAndKeepsTheStreamStateAsItWas) {
  EXPECT_TRUE(board.resetFpga());
  EXPECT_EQ(sim.module().wireIns()[0], 1u);
  board.inputInterfaceWriteRaw(0, {0x1000000011u});
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(chip.wordCount(), 0u);
  configureFpga();
  ASSERT_TRUE(waitFor([&] { return chip.wordCount() == 1; }));
  EXPECT_TRUE(board.resetFpga());
  board.inputInterfaceWriteRaw(0, {0x1000000021u});
  ASSERT_TRUE(waitFor([&] { return chip.wordCount() == 2; }));
  // The return value reports a bitfile that is refused; the four-byte file of configureFpga is
  // accepted, this one-byte file is not.
  EXPECT_FALSE(board.configureOpalKelly(writeFile("empty.bit", {0x41})));
}

TEST_F(DevBoardTest, ReadsOfAnUnpluggedBoardNameIt) {
  configureFpga();
  // Five bytes to an error word; the three that do not fill one are dropped.
  expectReadsOfAnUnpluggedBoardNameIt(sim, board, "HELVO2 DevBoard", {0x0504030201u});
}

TEST_F(DevBoardTest, WritesOfAnUnpluggedBoardNameIt) {
  configureFpga();
  const Calls boardWrites{
      {"otherInterfaceWriteEvents",
       [&] {
         board.otherInterfaceWriteEvents(BusId::N, {1, 2});
       }},
      {"calibrationDacWrite", [&] { board.calibrationDacWrite(0xABCD); }},
  };
  expectWritesOfAnUnpluggedBoardNameIt(sim, board, "HELVO2 DevBoard", boardWrites);
  EXPECT_TRUE(sim.calibrationDac().packets().empty());
}

// The parameter says whether a load is tried after the unplug. configureFpga is not called, so no
// stream has run when the board goes.
class DevBoardGoneBeforeItsLoadTest : public DevBoardTest, public testing::WithParamInterface<bool> {};

// With a load tried first, and with none: nothing but the calls themselves
// then finds the board gone.
TEST_P(DevBoardGoneBeforeItsLoadTest, CallsOfABoardUnpluggedBeforeItsLoadNameIt) {
  const Calls boardWrites{
      {"otherInterfaceWriteEvents",
       [&] {
         board.otherInterfaceWriteEvents(BusId::N, {1, 2});
       }},
      {"calibrationDacWrite", [&] { board.calibrationDacWrite(0xABCD); }},
  };
  expectCallsOfABoardUnpluggedBeforeItsLoadNameIt(
      sim, board, "HELVO2 DevBoard",
      GetParam() ? std::optional(writeFile("design.bit", {0x41, 0xFF, 0x01, 0x02})) : std::nullopt,
      boardWrites);
}

INSTANTIATE_TEST_SUITE_P(Load, DevBoardGoneBeforeItsLoadTest, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "LoadTried" : "NoLoad"; });

// Opening happens in the constructor, so a missing board shows as an exception and no half-open
// object is left. The braces matter: with parentheses the macro's statement would declare a
// variable called `info`.
TEST_F(DevBoardTest, AMissingModuleIsRefusedWithTheUsbError) {
  device::DeviceInfo info;
  info.usb_bus_number = 9;
  info.usb_device_address = 99;
  EXPECT_THROW(Helvo2DevBoard{info}, std::runtime_error);
}

// Declared in the same order as in DevBoardTest and for the same reason. The stack starts with one
// chip, and a test that needs more sets the count before it loads the FPGA or asks for the model,
// since both fix it.
class StackTest : public sim::usb::SimBusTest {
 protected:
  void configureFpga() {
    ASSERT_TRUE(stack.configureOpalKelly(writeFile("design.bit", {0x41, 0xFF, 0x01, 0x02})));
  }

  SimHelvo2Board sim{BoardKind::Stack, 1u << 16};
  Helvo2Stack stack{infoOf(sim, "HELVO Stack")};
};

TEST_F(StackTest, ReadsOfAnUnpluggedBoardNameIt) {
  configureFpga();
  // Eight bytes to an error word.
  expectReadsOfAnUnpluggedBoardNameIt(sim, stack, "HELVO Stack", {0x0807060504030201u});
}

TEST_F(StackTest, WritesOfAnUnpluggedBoardNameIt) {
  configureFpga();
  const Calls stackWrites{{"gridBusWriteEvents", [&] { stack.gridBusWriteEvents({1, 2}); }}};
  expectWritesOfAnUnpluggedBoardNameIt(sim, stack, "HELVO Stack", stackWrites);
}

class StackGoneBeforeItsLoadTest : public StackTest, public testing::WithParamInterface<bool> {};

TEST_P(StackGoneBeforeItsLoadTest, CallsOfABoardUnpluggedBeforeItsLoadNameIt) {
  const Calls stackWrites{{"gridBusWriteEvents", [&] { stack.gridBusWriteEvents({1, 2}); }}};
  expectCallsOfABoardUnpluggedBeforeItsLoadNameIt(
      sim, stack, "HELVO Stack",
      GetParam() ? std::optional(writeFile("design.bit", {0x41, 0xFF, 0x01, 0x02})) : std::nullopt,
      stackWrites);
}

INSTANTIATE_TEST_SUITE_P(Load, StackGoneBeforeItsLoadTest, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "LoadTried" : "NoLoad"; });

// The refused 0 does not use up the one chance to set the count. 6 is cut to 4 and still reported
// as true; after that even a valid 2 is refused. The model is asked for last because asking fixes
// the count.
TEST_F(StackTest, ChipCountIsSetOnceUpToFour) {
  EXPECT_EQ(stack.getDeviceTypeName(), "HELVO Stack");
  EXPECT_EQ(stack.getNumberOfChips(), 1u);
  EXPECT_FALSE(stack.setNumberOfChips(0));
  EXPECT_TRUE(stack.setNumberOfChips(6));
  EXPECT_EQ(stack.getNumberOfChips(), 4u);
  EXPECT_FALSE(stack.setNumberOfChips(2));
  EXPECT_EQ(stack.getNumberOfChips(), 4u);
  EXPECT_EQ(stack.getModel().getConfig().chips.size(), 4u);
}

TEST_F(StackTest, ChipCountStaysWhileTheStreamRuns) {
  configureFpga();
  EXPECT_FALSE(stack.setNumberOfChips(2));
  EXPECT_EQ(stack.getNumberOfChips(), 1u);
}

// Stands outside the fixture and so clears the bus itself. Asking for the model creates a
// configuration of one chip, and a later change of the count would no longer agree with it.
TEST(StackModelTest, TheModelFixesTheChipCount) {
  sim::usb::SimUsbBus::instance().unplugAll();
  SimHelvo2Board sim{BoardKind::Stack};
  Helvo2Stack stack{infoOf(sim, "HELVO Stack")};
  EXPECT_EQ(stack.getModel().getConfig().chips.size(), 1u);
  EXPECT_FALSE(stack.setNumberOfChips(2));
  EXPECT_EQ(stack.getNumberOfChips(), 1u);
}

// With the chip number a word takes six bytes, so 42 words fill 252, and 43 words need a second
// packet of 6.
TEST_F(StackTest, WordsCarryTheirChipInTheSixthByteFortyTwoToAPacket) {
  ASSERT_TRUE(stack.setNumberOfChips(4));
  configureFpga();
  std::vector<std::uint64_t> words(43, 0x1000000071u);
  // Chip 3 is written first, so the front packet is known to be its own, and the check of that
  // packet's sixth byte relies on this order.
  stack.inputInterfaceWriteRaw(3, {words.begin(), words.begin() + 42});
  stack.inputInterfaceWriteRaw(2, words);
  ASSERT_TRUE(waitFor([&] { return sim.chip(2).wordCount() == 43; }));
  ASSERT_TRUE(waitFor([&] { return sim.chip(3).wordCount() == 42; }));
  EXPECT_EQ(sim.chipInterface().wordPacketSizes(), (std::vector<std::size_t>{252, 252, 6}));
  EXPECT_EQ(sim.fpga().receivedPackets().front().payload[5], 3);
  EXPECT_EQ(sim.chip(3).aercRegister(1), 7u);
  EXPECT_EQ(sim.chip(0).wordCount(), 0u);
  // Chips count from 0, so on a stack of four the number 4 is the first one refused, here by an
  // exception and not by a return value.
  EXPECT_THROW(stack.inputInterfaceWriteRaw(4, words), std::out_of_range);
}

TEST_F(StackTest, FullConfigurationsOfTwoChipsLandInTheirChips) {
  ASSERT_TRUE(stack.setNumberOfChips(2));
  configureFpga();
  Helvo2Configuration config;
  config.chips = {variedChip(1), variedChip(2)};
  ASSERT_TRUE(stack.getModel().setConfig(config));
  const std::size_t expected = 65536 + 4096 + 4096 + 64 + 378 + 8 + 4 * 15 * 2 + 4 * (16 + 8) * 2 + 2;
  // Only chip 1 is waited for: its words follow those of chip 0, so chip 0 must be complete by
  // then.
  ASSERT_TRUE(waitFor([&] { return sim.chip(1).wordCount() >= expected; }));
  EXPECT_EQ(sim.chip(0).wordCount(), expected);
  EXPECT_EQ(sim.chip(1).wordCount(), expected);
  expectChipHolds(sim.chip(0), config.chips[0]);
  expectChipHolds(sim.chip(1), config.chips[1]);
  EXPECT_EQ(sim.chipInterface().malformedPackets(), 0u);
}

TEST_F(StackTest, EventsCarryBusAndChip) {
  ASSERT_TRUE(stack.setNumberOfChips(3));
  configureFpga();
  // Only the low 23 bits of the first word are kept; the chip goes in from bit 23 and the bus from
  // bit 29. All ones on bus 2, chip 0 become 0x407FFFFF, and 5 for chip 2 on bus 1 becomes
  // 0x20000000 | 2 << 23 | 5 = 0x21000005.
  stack.gridBusWriteEvents({0xFFFFFFFF, 7});
  stack.inputInterfaceWriteEvents(2, {0x00000005, 9});
  ASSERT_TRUE(waitFor([&] { return sim.chipInterface().inputEvents().size() == 2; }));
  EXPECT_EQ(sim.chipInterface().inputEvents(),
            (std::vector<sim::helvo2::InputEvent>{{2, 0, 0x407FFFFF, 7}, {1, 2, 0x21000005, 9}}));
  try {
    stack.inputInterfaceWriteEvents(3, {1, 2});
    FAIL();
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "chip 3 is out of range: use 0 to 2 (the board has 3 chips)");
  }
  EXPECT_THROW(stack.gridBusWriteEvents({1}), std::invalid_argument);
}

TEST_F(StackTest, OutputEnablesResetsAndModuleConfiguration) {
  configureFpga();
  // The stack has no such output to enable: the call raises nothing, the status stays false and no
  // write is sent, so the list below begins with W.
  stack.enableOutput(BusId::N, true);
  EXPECT_FALSE(stack.getOutputEnableStatus(BusId::N));
  stack.enableOutput(BusId::W, true);
  stack.enableOutput(BusId::sADC, true);
  stack.enableOutput(BusId::W, false);
  EXPECT_FALSE(stack.getOutputEnableStatus(BusId::W));
  EXPECT_TRUE(stack.getOutputEnableStatus(BusId::sADC));
  // A raw mask write replaces the whole mask, so W comes on and sADC goes off together, and the
  // status calls follow it.
  stack.setFpgaHelvo2ModuleConfig(Helvo2ModuleConfigGroup::Global, Helvo2ModuleConfigName::ENABLE_MASK, 0x04);
  EXPECT_TRUE(stack.getOutputEnableStatus(BusId::W));
  EXPECT_FALSE(stack.getOutputEnableStatus(BusId::sADC));
  // The same name in another group: it must not touch the output mask, and it leaves no module
  // write behind.
  stack.setFpgaHelvo2ModuleConfig(Helvo2ModuleConfigGroup::SadcRateCalc, Helvo2ModuleConfigName::ENABLE_MASK,
                                  1);
  EXPECT_TRUE(stack.sendReset(ResetType::ConfigReset, 0b0101));
  ASSERT_TRUE(waitFor([&] { return sim.chipInterface().resetPackets().size() == 1; }));
  ASSERT_TRUE(waitFor([&] { return sim.chipInterface().moduleConfigWrites().size() == 4; }));
  EXPECT_EQ(sim.chipInterface().moduleConfigWrites(),
            (std::vector<ModuleConfigWrite>{{0, 0, 0x04}, {0, 0, 0x84}, {0, 0, 0x80}, {0, 0, 0x04}}));
  EXPECT_EQ(sim.chipInterface().resetPackets(), (std::vector<ResetPacket>{{2, 5}}));
  const auto packet = sim.fpga().receivedPackets().back();
  // The chip selection sits above two bits of reset type: 5 << 2 | 2 = 0x16.
  EXPECT_EQ(sim::le32(packet.payload, 0), 0x16u);
}

TEST_F(StackTest, RatesAndSamplesGoToTheirChipAndCore) {
  ASSERT_TRUE(stack.setNumberOfChips(2));
  configureFpga();
  std::vector<std::uint32_t> rates(64, 0);
  // Only the first word carries the place: chip from bit 26, core from bit 24, quarter of the core
  // from bit 22. 0x05C00123 is 1 << 26 | 1 << 24 | 3 << 22 | 0x123, so the 64 rates start at chip
  // 1, core 1, neuron 3 x 64 = 192.
  rates[0] = 0x05C00123;
  // The last word has its top bits set to show that words after the first are taken whole.
  rates[63] = 0xFFF00042;
  sim.sendFiringRates(rates);
  std::vector<std::uint32_t> samples(64, 11);
  // The largest value that fits below the chip number, so a mask one bit too narrow would show.
  samples[0] = (1u << 26) | 0x3FFFFFF;
  sim.sendSadcSamples(samples);
  std::vector<std::uint32_t> foreign(64, 99);
  // Names chip 2 on a stack of two. The packet must be dropped without harm to the other chips'
  // samples or to the error packet behind it.
  foreign[0] = 2u << 26;
  sim.sendSadcSamples(foreign);
  sim.sendErrorPacket({1, 2, 3, 4, 5, 6, 7, 8, 9});
  ASSERT_TRUE(waitFor([&] { return stack.getFiringRate(1, 1, 192) == 0x123; }));
  EXPECT_EQ(stack.getFiringRate(1, 1, 255), 0xFFF00042u);
  // Neuron 191 lies just below the quarter that was sent and must stay zero.
  EXPECT_EQ(stack.getFiringRates(1, 1)[191], 0u);
  ASSERT_TRUE(waitFor([&] { return stack.getSadcValue(1, 0) == 0x3FFFFFF; }));
  EXPECT_EQ(stack.getSadcValues(1)[63], 11u);
  EXPECT_EQ(stack.getSadcValues(0)[63], 0u);
  std::vector<std::uint64_t> errors;
  ASSERT_TRUE(waitFor([&] {
    errors = stack.getErrorEvents();
    return !errors.empty();
  }));
  EXPECT_EQ(errors, std::vector<std::uint64_t>{0x0807060504030201u});
  EXPECT_THROW(stack.getSadcValue(2, 0), std::out_of_range);
  EXPECT_THROW(stack.getSadcValue(0, 64), std::out_of_range);
  EXPECT_THROW(stack.getFiringRate(0, 4, 0), std::out_of_range);
  EXPECT_THROW(stack.getFiringRate(0, 0, 256), std::out_of_range);
  EXPECT_EQ(stack.getModel().getFiringRate(1, 1, 192), 0x123u);
  // The model answers for a chip the stack lacks without asking it.
  EXPECT_EQ(stack.getModel().getSadcValue(2, 0), 0u);
  EXPECT_EQ(stack.getModel().getSadcValues(2), (std::array<std::uint32_t, 64>{}));
  EXPECT_EQ(stack.getModel().getFiringRate(1, 1, 256), 0u);
}

// A hub's unplug and reopen cycle, over and over: the board opened on a
// simulated board that went keeps it while it is held, a failed call on it
// included, and lets go of it, module, stream and all, once the board opened
// again replaces it. So one simulated board exists after each cycle, and none
// once the last board is closed: what is held past that is a leak that grows
// with every reopen.
class ReopenCycleTest : public sim::usb::SimBusTest, public testing::WithParamInterface<bool> {
 protected:
  // A dev board, or (true) a stack of two chips, on a board the control
  // functions plug.
  std::unique_ptr<Helvo2Interface> plugAndOpen() {
    // Plugs through the control functions rather than with a local SimHelvo2Board, because a local
    // object would itself keep the simulated board alive and spoil the count.
    const int packed = talvo_sim_plug_helvo2_board(GetParam() ? 1 : 0);
    device::DeviceInfo info;
    info.usb_bus_number = static_cast<std::uint8_t>(packed >> 8);
    info.usb_device_address = static_cast<std::uint8_t>(packed & 0xFF);
    // Kept for unplug(), which has to find this board again on the bus.
    bus = info.usb_bus_number;
    address = info.usb_device_address;
    if (!GetParam()) return std::make_unique<Helvo2DevBoard>(info);
    auto stack = std::make_unique<Helvo2Stack>(info);
    // Has to come before the load and the first use of the model, as either one fixes the count.
    EXPECT_TRUE(stack->setNumberOfChips(2));
    return stack;
  }

  // Looks the board up by bus and address, since the test holds no handle to it. It returns
  // straight after the unplug and does not go on through a list that may have changed.
  void unplug() {
    for (const auto& device : sim::usb::SimUsbBus::instance().attachedDevices()) {
      if (device->busNumber() == bus && device->address() == address) {
        sim::usb::SimUsbBus::instance().unplug(*device);
        return;
      }
    }
    ADD_FAILURE() << "nothing plugged at " << bus << ":" << address;
  }

  unsigned bus = 0;
  unsigned address = 0;
};

TEST_P(ReopenCycleTest, AGoneBoardOnceReplacedOrClosedLeavesNothingBehind) {
  const std::string design = writeFile("design.bit", {0x41, 0xFF, 0x01, 0x02});
  // The counts below are absolute, so a board left over from an earlier test would make them
  // wrong.
  ASSERT_EQ(talvo_sim_helvo2_board_count(), 0);
  std::unique_ptr<Helvo2Interface> board;
  for (int cycle = 0; cycle < 3; ++cycle) {
    // The new board is opened before the assignment destroys the old one, so two exist for a
    // moment; after it only the new one may be left.
    board = plugAndOpen();
    EXPECT_EQ(talvo_sim_helvo2_board_count(), 1) << "cycle " << cycle;
    ASSERT_TRUE(board->configureOpalKelly(design));
    // Belongs to this cycle's board and is destroyed with it, so it may not be kept for the next
    // cycle.
    Helvo2Model& model = board->getModel();
    ASSERT_TRUE(model.setConfig(model.getConfig()));
    unplug();
    // Waits until the stream has noticed the unplug, so that the failing write below meets a board
    // already known to be gone.
    EXPECT_TRUE(waitFor([&] {
      try {
        board->outputRead();
      } catch (const std::runtime_error&) {
        return true;
      }
      return false;
    }));
    EXPECT_THROW(model.setConfig(model.getConfig()), std::runtime_error);
    // The board object still holds the simulated board although it is off the bus and a call on it
    // has failed, so the count is 1 and not 0.
    EXPECT_EQ(talvo_sim_helvo2_board_count(), 1) << "held, cycle " << cycle;
  }
  // Closes the board of the last cycle, which no later one replaces.
  board.reset();
  EXPECT_EQ(talvo_sim_helvo2_board_count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReopenCycleTest, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Stack" : "DevBoard"; });

}  // namespace
}  // namespace helvo2
