/*
 * Connects plexa module drivers to a simulated FPGA and sorts the packets that come back. The
 * constructor attaches the simulated modules and I2C chips, gives the receiving modules their
 * queues, and starts the reader/writer last, so that its thread finds these routes in place. I2C
 * replies take a second step through the master's own dispatcher, keyed by chip address.
 */
#include "sim/device/SimModuleBoard.h"

namespace simdevice {

namespace {

// The returned function keeps a reference to the queue, so the queue must outlive the dispatch
// entry it is set in.
plexa::pktfunc into(plexa::PacketQueue& queue) {
  return [&queue](std::unique_ptr<plexa::PacketBuffer> packet) { queue.enqueue(std::move(packet)); };
}

constexpr double Milli = 1e-3;

}  // namespace

SimModuleBoard::SimModuleBoard()
    : dac(std::vector<plexa::modules::dac::DacLinearChannelSpec>(8, {0.0f, 2.5f}), outgoing, DacModuleId) {
  fpga.attach(I2cModuleId, simI2cMaster);
  fpga.attach(plexa::timestamp::StopWatch::ModuleId, simStopWatch);
  fpga.attach(AdcModuleId, simAdc);
  fpga.attach(PowerAdcModuleId, simPowerAdc);
  fpga.attach(DacModuleId, simDac);
  fpga.attach(ClusterModuleId, simCluster);
  fpga.attach(AtisModuleId, simAtis);
  simI2cMaster.attach(Dac7678Address, simDac7678);
  simI2cMaster.attach(Ads1119Address, simAds1119);
  simI2cMaster.attach(Ina226Address, simIna226);

  // The dispatcher's entries are paired crosswise: the "Raw" entry takes a
  // module's 32-bit-event packets, the "Ev32" entry its raw packets.
  auto dispatcher = readerWriter.getPacketDispatcher();
  dispatcher->setDispatchEntryRaw(I2cModuleId, [this](std::unique_ptr<plexa::PacketBuffer> packet) {
    i2cMaster.linkDispatcher.dispatch(std::move(packet));
  });
  for (auto [module, queue] :
       {std::pair{AdcModuleId, &adcIncoming}, std::pair{PowerAdcModuleId, &powerAdcIncoming},
        std::pair{ClusterModuleId, &clusterIncoming}, std::pair{AtisModuleId, &atisIncoming}}) {
    dispatcher->setDispatchEntryRaw(module, into(*queue));
    dispatcher->setDispatchEntryEv32(module, into(*queue));
  }
  routeI2cReplies(Dac7678Address, dac7678.getReplyQueue());
  readerWriter.start();
}

// Members declared after readerWriter, i2cMaster among them, are destroyed before it, so
// dispatching into them has to end here.
SimModuleBoard::~SimModuleBoard() { readerWriter.stop(); }

void SimModuleBoard::routeI2cReplies(int address, plexa::PacketQueue& replies) {
  i2cMaster.linkDispatcher.setDispatchEntry(address, into(replies));
}

std::vector<plexa::modules::events::Measurement> SimModuleBoard::readPower() {
  using namespace plexa::modules::events;
  std::vector<Measurement> readings;
  for (const auto& sample : powerAdc.get_samples()) {
    // Inputs of 2000 and 500 become 2 V, 0.5 A and 1 W.
    const double volts = sample.channel_values[0] * Milli;
    const double amperes = sample.channel_values[1] * Milli;
    readings.emplace_back(VoltageMeasurement{0, volts});
    readings.emplace_back(CurrentMeasurement{1, amperes});
    readings.emplace_back(PowerMeasurement{2, volts * amperes});
  }
  return readings;
}

}  // namespace simdevice
