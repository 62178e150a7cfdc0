#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "plexa/Adc.h"
#include "plexa/AtisSensorModule.h"
#include "plexa/Cluster.h"
#include "plexa/Dac.h"
#include "plexa/Dac7678.h"
#include "plexa/I2cMaster.h"
#include "plexa/ModuleEvents.h"
#include "plexa/PacketQueue.h"
#include "plexa/PlexaReaderWriter.h"
#include "plexa/StopWatch.h"
#include "ruvex/Meta.h"
#include "sim/SimFpga.h"
#include "sim/SimI2cChips.h"
#include "sim/SimModules.h"
#include "sim/SimPlexaEndpoint.h"

// A board that exists only for tests: every plexa module and I2C chip driver
// over a reader/writer thread, in front of the simulated FPGA with its
// modules and chips. Its getters hand out the modules by reference, as the
// chip families' boards do, so that they are reached through the board's
// proxy; the I2C chip drivers that no board hands out (ADS1119, INA226) talk
// through its I2C master.
//
// Its power readings are the board's own rule: every sample of the power ADC
// (module 7) gives a voltage (channel 0, input 0 in millivolts), a current
// (channel 1, input 1 in milliamperes) and their product as the power
// (channel 2), in volts, amperes and watts.
namespace simdevice {

class SimModuleBoard {
 public:
  static constexpr std::uint8_t I2cModuleId = 1;
  static constexpr std::uint8_t AdcModuleId = 2;
  static constexpr std::uint8_t DacModuleId = 4;
  static constexpr std::uint8_t ClusterModuleId = 5;
  static constexpr std::uint8_t AtisModuleId = 6;
  static constexpr std::uint8_t PowerAdcModuleId = 7;
  static constexpr int Dac7678Address = 0x48;
  static constexpr int Ads1119Address = 0x40;
  static constexpr int Ina226Address = 0x45;

  SimModuleBoard();
  SimModuleBoard(const SimModuleBoard&) = delete;
  SimModuleBoard& operator=(const SimModuleBoard&) = delete;
  // Stops the reader/writer before the modules and the FPGA go.
  ~SimModuleBoard();

  plexa::modules::adc::Adc& getAdc() { return adc; }
  plexa::modules::dac::Dac& getDac() { return dac; }
  plexa::modules::cluster::Cluster& getCluster() { return cluster; }
  plexa::modules::atismodule::AtisModule& getAtisModule() { return atisModule; }
  plexa::timestamp::StopWatch& getStopWatch() { return stopWatch; }
  plexa::dac::dac7678::Dac7678& getDac7678() { return dac7678; }
  plexa::PlexaReaderWriter& getReaderWriter() { return readerWriter; }
  // Asks the power ADC for one sample.
  void samplePower() { powerAdc.single_shot(); }
  // The readings of the power samples delivered since the last call.
  std::vector<plexa::modules::events::Measurement> readPower();

  // The I2C master through which drivers of this board's chips talk; their
  // replies are routed into `replies`.
  plexa::MasterSlaveInterface& i2c() { return i2cMaster; }
  void routeI2cReplies(int address, plexa::PacketQueue& replies);

  // The simulated side, for the tests' checks and stimuli.
  sim::SimFpga fpga;
  sim::I2cMasterModule simI2cMaster;
  sim::StopWatchModule simStopWatch;
  sim::AdcModule simAdc;
  sim::AdcModule simPowerAdc;
  sim::DacModule simDac;
  sim::RecordingModule simCluster;
  sim::RecordingModule simAtis;
  sim::SimDac7678 simDac7678;
  sim::SimAds1119 simAds1119;
  sim::SimIna226 simIna226;

 private:
  sim::SimPlexaEndpoint endpoint{fpga};
  plexa::PacketQueue outgoing;
  plexa::PacketQueue incoming;
  plexa::PacketQueue adcIncoming;
  plexa::PacketQueue powerAdcIncoming;
  plexa::PacketQueue clusterIncoming;
  plexa::PacketQueue atisIncoming;
  plexa::PlexaReaderWriter readerWriter{endpoint, outgoing, incoming};
  plexa::modules::i2c::I2cMaster i2cMaster{I2cModuleId, outgoing};
  plexa::modules::adc::Adc adc{AdcModuleId, outgoing, adcIncoming};
  plexa::modules::adc::Adc powerAdc{PowerAdcModuleId, outgoing, powerAdcIncoming};
  plexa::modules::dac::Dac dac;
  plexa::modules::cluster::Cluster cluster{ClusterModuleId, outgoing, clusterIncoming};
  plexa::modules::atismodule::AtisModule atisModule{AtisModuleId, outgoing, atisIncoming};
  plexa::timestamp::StopWatch stopWatch{outgoing};
  plexa::dac::dac7678::Dac7678 dac7678{Dac7678Address, i2cMaster};
};

}  // namespace simdevice

template <>
struct ruvex::MetaFunctionHolder<simdevice::SimModuleBoard> {
  using B = simdevice::SimModuleBoard;
  static constexpr auto memberFuncs = std::make_tuple(
      method("getAdc", &B::getAdc), method("getDac", &B::getDac), method("getCluster", &B::getCluster),
      method("getAtisModule", &B::getAtisModule), method("getStopWatch", &B::getStopWatch),
      method("getDac7678", &B::getDac7678), method("getReaderWriter", &B::getReaderWriter),
      method("samplePower", &B::samplePower), method("readPower", &B::readPower));
};
