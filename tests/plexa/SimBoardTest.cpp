// The host modules and drivers over a reader/writer thread against the
// simulated FPGA, wired as a board wires them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "plexa/Adc.h"
#include "plexa/Ads1119.h"
#include "plexa/BlockTestSupport.h"
#include "plexa/Dac.h"
#include "plexa/Dac7678.h"
#include "plexa/I2cMaster.h"
#include "plexa/Ina226.h"
#include "plexa/Plexa.h"
#include "plexa/PlexaReaderWriter.h"
#include "plexa/StopWatch.h"
#include "sim/SimI2cChips.h"
#include "sim/SimLog.h"
#include "sim/SimModules.h"
#include "sim/SimPlexaEndpoint.h"

namespace plexa {
namespace {

using test::eventually;

// Runs the real host drivers against simulated chips, with the reader/writer thread between them.
// A driver call queues a packet on the shared outgoing queue; the thread passes it through the
// endpoint to the simulated FPGA, which hands it to the module attached under its id. Answers come
// back through the dispatcher by module id, and for I2C once more by chip address, into the queue
// the driver reads. Since this happens on another thread, the tests poll for answers before they
// look at simulator state. The last two tests exercise the simulator's bounded histories directly,
// without the fixture.
constexpr std::uint8_t I2cModule = 1;
constexpr std::uint8_t AdcModule = 5;
constexpr std::uint8_t DacModule = 6;
constexpr int DacAddress = 72;
constexpr int AdsAddress = 0x4E;
constexpr int InaAddress = 64;

// The returned function keeps a reference to the queue, so the queue must outlive the dispatch
// entry. Ownership of each packet moves on into the queue.
pktfunc into(PacketQueue& queue) {
  return [&queue](std::unique_ptr<PacketBuffer> packet) { queue.enqueue(std::move(packet)); };
}

// Member order matters: the simulated modules and the queues come before the endpoint, the
// reader/writer and the drivers that refer to them. The drivers are destroyed before the
// reader/writer, so its thread has to be stopped while all members still exist.
class PlexaSimBoard : public testing::Test {
 protected:
  PlexaSimBoard() {
    fpga.attach(I2cModule, i2cMaster);
    fpga.attach(timestamp::StopWatch::ModuleId, stopWatchModule);
    fpga.attach(AdcModule, adcModule);
    fpga.attach(DacModule, dacModule);
    i2cMaster.attach(DacAddress, dacChip);
    i2cMaster.attach(AdsAddress, adsChip);
    i2cMaster.attach(InaAddress, inaChip);

    auto dispatcher = readerWriter.getPacketDispatcher();
    // I2C answers need a second step, because all chips share one module id: the master's link
    // dispatcher picks the driver's reply queue by chip address.
    dispatcher->setDispatchEntryRaw(I2cModule, [this](std::unique_ptr<PacketBuffer> packet) {
      master.linkDispatcher.dispatch(std::move(packet));
    });
    // Raw and Ev32 packets of the ADC module go to the same queue, so the Adc object has one place
    // to read from.
    dispatcher->setDispatchEntryRaw(AdcModule, into(adcIncoming));
    dispatcher->setDispatchEntryEv32(AdcModule, into(adcIncoming));
    master.linkDispatcher.setDispatchEntry(DacAddress, into(dac7678.getReplyQueue()));
    master.linkDispatcher.setDispatchEntry(AdsAddress, into(ads1119.getReplyQueue()));
    master.linkDispatcher.setDispatchEntry(InaAddress, into(ina226.getReplyQueue()));
    // Started last, once every chip is attached and every dispatch entry is set, so that no answer
    // can arrive before its route exists.
    readerWriter.start();
  }
  // Runs before any member is destroyed, so the thread cannot dispatch into a reply queue that is
  // already gone.
  ~PlexaSimBoard() override { readerWriter.stop(); }

  // Reads a driver until it has produced `count` records.
  template <class Driver>
  auto readAtLeast(Driver& driver, std::size_t count) {
    // Has the container type that read() returns. One read may bring some of the records, so
    // batches are collected over several polls; a whole batch is kept, and the result can
    // therefore exceed count.
    decltype(driver.read()) all;
    // The outcome of the wait is not passed on, so callers have to check the size or the contents
    // of what they get.
    eventually([&] {
      for (auto& record : driver.read()) {
        all.push_back(record);
      }
      return all.size() >= count;
    });
    return all;
  }

  sim::SimFpga fpga;
  sim::I2cMasterModule i2cMaster;
  sim::StopWatchModule stopWatchModule;
  sim::AdcModule adcModule;
  sim::DacModule dacModule;
  sim::SimDac7678 dacChip;
  sim::SimAds1119 adsChip;
  sim::SimIna226 inaChip;
  sim::SimPlexaEndpoint endpoint{fpga};

  PacketQueue outgoing;
  PacketQueue incoming;
  PacketQueue adcIncoming;
  PlexaReaderWriter readerWriter{endpoint, outgoing, incoming};
  modules::i2c::I2cMaster master{I2cModule, outgoing};
  dac::dac7678::Dac7678 dac7678{DacAddress, master};
  adc::ads1119::Ads1119 ads1119{AdsAddress, master};
  monitor::ina226::Ina226 ina226{static_cast<std::uint32_t>(InaAddress), master};
};

TEST_F(PlexaSimBoard, Dac7678SetsItsOutputsAndReadsBack) {
  dac7678.setInternalReferenceEnable(true);
  dac7678.writeSingleChannelAndUpdate(2, 4095);
  dac7678.writeChannel(3, 0x1D4);
  dac7678.issueReadRegister(3);
  const auto values = readAtLeast(dac7678, 1);
  ASSERT_EQ(values.size(), 1u);
  // The 12-bit code comes back in the upper bits of a 16-bit word: 0x1D4 shifted left by 4 is
  // 0x1D40.
  EXPECT_EQ(values[0], (dac::dac7678::RegisterValue{3, 0x1D40}));
  EXPECT_TRUE(dacChip.internalReference);
  EXPECT_EQ(dacChip.outputs[2], 4095);
  EXPECT_EQ(dacChip.outputs[3], 0) << "written but not updated";
  EXPECT_EQ(i2cMaster.routes, 1);
}

// Each refused command would have changed channel 1 had it been sent: the
// code 4096 as 0, a channel of 0x41 or 0x61 as the reset 0x71, 0x11 as a
// write of channel 1.
TEST_F(PlexaSimBoard, Dac7678RefusedWritesLeaveTheChannelAsItWas) {
  // The starting value differs from both 0 and 5, so a refused write that reached the chip would
  // show in the read below.
  dac7678.writeSingleChannelAndUpdate(1, 0x123);
  EXPECT_THROW(dac7678.writeChannel(1, 4096), std::invalid_argument);
  EXPECT_THROW(dac7678.writeAllChannels(4096), std::invalid_argument);
  EXPECT_THROW(dac7678.updateChannel(0x61), std::invalid_argument);
  EXPECT_THROW(dac7678.writeSingleChannelAndUpdate(0x41, 5), std::invalid_argument);
  EXPECT_THROW(dac7678.writeAllChannelsAndUpdate(4096), std::invalid_argument);
  EXPECT_THROW(dac7678.writeSingleChannelAndUpdateAll(0x11, 5), std::invalid_argument);
  // Queued after the attempts, so once its reply is here, any command sent by them would already
  // have taken effect.
  dac7678.issueReadRegister(1);
  EXPECT_EQ(readAtLeast(dac7678, 1), (std::vector<dac::dac7678::RegisterValue>{{1, 0x1230}}));
  EXPECT_EQ(dacChip.outputs[1], 0x123);
  EXPECT_EQ(dacChip.resets, 0);
}

TEST_F(PlexaSimBoard, Ads1119ConvertsTheSelectedInput) {
  // Mux code 2 stands for the input pair 1 and 2 chosen below. Register 0 shows the same choice: 2
  // shifted left by 5 is 0x40.
  adsChip.inputByMux[2] = 0x1234;
  ads1119.setChannelConfiguration({1, 2, false, false});
  ads1119.startConversion();
  ads1119.issueReadData();
  ads1119.issueReadRegister(0);
  const auto events = readAtLeast(ads1119, 2);
  // The answers are expected in the order of the requests, the sample first, labelled with the
  // configured pair, then the register.
  const std::vector<adc::ads1119::OutputEvent> expected{adc::ads1119::Sample{{1, 2, false, false}, 0x1234},
                                                        adc::ads1119::RegisterValue{0, 0x40}};
  EXPECT_EQ(events, expected);
}

TEST_F(PlexaSimBoard, Ina226MeasuresAndConfigures) {
  inaChip.registers[1] = 0xFFFF;
  inaChip.registers[2] = 0xFFFF;
  ina226.configure(monitor::ina226::Configuration{});
  ina226.issueReadShuntVoltage();
  ina226.issueReadBusVoltage();
  const auto events = readAtLeast(ina226, 2);
  ASSERT_EQ(events.size(), 2u);
  // The same raw word 0xFFFF is read in two ways. The shunt register is signed, so it means -1
  // step of 2.5 microvolts; the bus register is unsigned, so it means 65535 steps of 1.25
  // millivolts, or 81.91875 volts.
  EXPECT_DOUBLE_EQ(std::get<monitor::ina226::ShuntVoltageValue>(events[0]).value, -2.5e-6);
  EXPECT_DOUBLE_EQ(std::get<monitor::ina226::BusVoltageValue>(events[1]).value, 81.91875);
  // The default configuration 7, 4, 4, 0 packs into three-bit fields from the bottom: 7 + (4 << 3)
  // + (4 << 6) = 0x127.
  EXPECT_EQ(inaChip.registers[0], 0x0127);
}

TEST_F(PlexaSimBoard, AReadOfAnAbsentChipGetsNoReply) {
  // No chip is attached at 0x33. The reply to the second read shows that the first one was already
  // handled, so the count of unanswered reads can be checked without another wait.
  master.issueRead(0x33, 2, 1);
  ads1119.issueReadRegister(1);
  EXPECT_EQ(readAtLeast(ads1119, 1).size(), 1u);
  EXPECT_EQ(i2cMaster.unanswered, 1);
}

TEST_F(PlexaSimBoard, FpgaModulesFollowTheirCommands) {
  timestamp::StopWatch stopWatch(outgoing);
  stopWatch.setBasePeriod(1e-6f);
  stopWatch.setEnableValue(true);

  modules::dac::Dac dac(std::vector<modules::dac::DacLinearChannelSpec>(8, {0.0f, 2.5f}), outgoing,
                        DacModule);
  dac.set_channel_value(1, 1.25f);
  dac.update_channel_values();

  modules::adc::Adc adc(AdcModule, outgoing, adcIncoming);
  // Set before the shots are queued, so the simulated module finds these inputs when it samples.
  adcModule.inputs = {10, 20, 30, 40, 50, 60, 70, 80};
  adc.set_sample_rate(30000);
  adc.update_sample_rate();
  adc.single_shot();
  adc.single_shot();

  std::vector<modules::adc::AdcSample> samples;
  // Also serves as the wait for the stopwatch and DAC: their commands went into the same queue
  // before the shots, so they have been handled once both samples are back.
  ASSERT_TRUE(eventually([&] {
    for (const auto& sample : adc.get_samples()) {
      samples.push_back(sample);
    }
    return samples.size() == 2;
  }));
  // Samples are numbered from 0, so the second shot carries 1.
  EXPECT_EQ(samples[1], (modules::adc::AdcSample{1, {10, 20, 30, 40, 50, 60, 70, 80}}));
  EXPECT_EQ(adcModule.divider, 3333);
  EXPECT_EQ(stopWatchModule.periodTicks(), 49u);
  EXPECT_TRUE(stopWatchModule.enabled());
  // 1.25 is half of the 0 to 2.5 range, and half of 65535 is 32767.5, which is cut to 0x7FFF.
  EXPECT_EQ(dacModule.outputs[1], 0x7FFF);
  EXPECT_EQ(dacModule.badWords, 0);
  EXPECT_EQ(fpga.protocolErrors(), 0u);
}

// Three producers queue packets while the reader/writer thread writes them and
// dispatches the FPGA's answers to a consumer on a fourth thread.
TEST_F(PlexaSimBoard, ConcurrentProducersKeepTheirOrderWithinTheCredit) {
  sim::RecordingModule sink;
  fpga.attach(2, sink);
  constexpr int PacketsPerProducer = 1500;
  std::vector<std::thread> producers;
  for (std::uint8_t producer = 0; producer < 3; ++producer) {
    producers.emplace_back([this, producer] {
      for (int i = 0; i < PacketsPerProducer; ++i) {
        auto packet = Plexa::getRawPacketBuffer(2, HdrExtFmt::Plain, PktFmt::Raw);
        // The payload starts with the producer's number and a two-byte sequence, which the check
        // at the end decodes. The padding varies from 0 to 189 bytes, so packets of many sizes
        // share the stream.
        packet->push_back(producer, 1);
        packet->push_back(static_cast<std::uint16_t>(i), 2);
        for (int pad = 0; pad < (i % 64) * 3; ++pad) {
          packet->push_back(0, 1);
        }
        packet->prepToSend();
        outgoing.enqueue(std::move(packet));
        // Happens for i = 0, 100, up to 1400, so 15 actions go out among the data packets, and the
        // consumer waits for as many samples.
        if (producer == 0 && i % 100 == 0) {
          outgoing.enqueue(Plexa::getActionPacketBuffer(AdcModule, 0x2000));
        }
      }
    });
  }
  modules::adc::Adc adc(AdcModule, outgoing, adcIncoming);
  std::size_t samples = 0;
  // While it runs, this thread alone touches samples; the test reads the total after the join.
  std::thread consumer([&] {
    eventually([&] {
      samples += adc.get_samples().size();
      return samples == PacketsPerProducer / 100;
    });
  });
  for (auto& producer : producers) {
    producer.join();
  }
  consumer.join();
  EXPECT_EQ(samples, std::size_t{PacketsPerProducer / 100});
  // The FPGA's history keeps only the latest packets; the module saw them all.
  ASSERT_TRUE(eventually([&] { return sink.kept.load(std::memory_order_acquire) >= 3 * PacketsPerProducer; }));

  // Holds the next sequence number expected from each producer. Packets of different producers may
  // interleave freely, but within one producer a lost, repeated or overtaking packet breaks the
  // count.
  std::vector<int> next(3, 0);
  for (const auto& packet : sink.packets) {
    const int producer = packet.payload.at(0);
    // The low byte comes first: 1499 is 0x05DB and arrives as DB 05.
    const int sequence = packet.payload.at(1) | packet.payload.at(2) << 8;
    ASSERT_EQ(sequence, next.at(producer)) << "producer " << producer;
    ++next[producer];
  }
  EXPECT_EQ(next, std::vector<int>(3, PacketsPerProducer));
  EXPECT_EQ(fpga.creditViolations(), 0u);
  EXPECT_EQ(fpga.protocolErrors(), 0u);
}

TEST(SimFpgaHistory, KeepsTheLatestPacketsAndTransfersAndCountsThemAll) {
  sim::SimFpga fpga;
  // Ten more than the history holds, so packets 0 to 9 drop out and the oldest one kept has
  // payload 10.
  constexpr std::size_t Sent = sim::SimFpga::MaxKeptPackets + 10;
  for (std::size_t i = 0; i < Sent; ++i) {
    // One packet a transfer: header (module 2, raw, one payload byte), its
    // payload word, the rest of the block zero.
    std::vector<std::uint8_t> block(sim::SimFpga::BlockBytes, 0);
    block[0] = 0x00;
    block[1] = 0x02;
    block[4] = static_cast<std::uint8_t>(i);
    fpga.receiveTransfer(block);
  }
  const auto kept = fpga.receivedPackets();
  ASSERT_EQ(kept.size(), sim::SimFpga::MaxKeptPackets);
  EXPECT_EQ(fpga.receivedPacketCount(), Sent);
  EXPECT_EQ(kept.front().payload, std::vector<std::uint8_t>{10});
  // The payload is one byte, so the last index is cut to its low eight bits here just as it was
  // when sent.
  EXPECT_EQ(kept.back().payload, std::vector<std::uint8_t>{static_cast<std::uint8_t>(Sent - 1)});
  EXPECT_EQ(fpga.transferBlockCounts().size(), sim::SimFpga::MaxKeptTransfers);
  EXPECT_EQ(fpga.transferPacketCounts().size(), sim::SimFpga::MaxKeptTransfers);
  EXPECT_EQ(fpga.transferCount(), Sent);
  EXPECT_EQ(fpga.protocolErrors(), 0u);
}

TEST(SimLog, KeepsTheLatestEntriesOldestFirstAndCountsThemAll) {
  sim::SimLog<int, 4> log;
  for (int i = 0; i < 10; ++i) log.push(i);
  // With room for four entries, ten pushes leave 6 to 9, while count() goes on including the
  // entries that were overwritten.
  EXPECT_EQ(log.latest(), (std::vector<int>{6, 7, 8, 9}));
  EXPECT_EQ(log.count(), 10u);
  const std::vector<int> more{10, 11, 12};
  log.append(more.begin(), more.end());
  // Three appended entries push out 6, 7 and 8, so 9 remains as the oldest.
  EXPECT_EQ(log.latest(), (std::vector<int>{9, 10, 11, 12}));
  EXPECT_EQ(log.count(), 13u);
  log.clear();
  EXPECT_TRUE(log.latest().empty());
  EXPECT_EQ(log.count(), 0u);
  // A push after clear() shows that the log starts afresh: neither old entries nor the old count
  // come back.
  log.push(5);
  EXPECT_EQ(log.latest(), std::vector<int>{5});
  EXPECT_EQ(log.count(), 1u);
}

}  // namespace
}  // namespace plexa
