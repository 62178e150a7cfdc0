#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chipkit/ModulePort.h"
#include "device/DeviceInfo.h"
#include "opalkelly/OpalKellyBoard.h"
#include "opalkelly/OpalKellyDevice.h"
#include "plexa/Adc.h"
#include "plexa/Dac.h"
#include "plexa/OkReaderWriter.h"
#include "plexa/PacketQueue.h"
#include "plexa/Plexa.h"
#include "ruvex/Meta.h"
#include "ruvex/RegisteredName.h"
#include "tarsk/TarskDeviceAPIInterface.h"
#include "tarsk/configuration/TarskConfiguration.h"
#include "vessa/ProcessEnd.h"

namespace camera::inivation {
class Davis;
}

namespace tarskDevKit {

inline constexpr const char* TARSK_TEST_BOARD_NAME = "TarskTestBoard";

// The eight DAC channels of the test board, 0 to 2.5 V each.
std::vector<plexa::modules::dac::DacLinearChannelSpec> DacChannelSpecs();

// Drives a tarsk chip on a test board whose FPGA sits on an Opal Kelly module:
// the chip's packets (module 2, the dev kit's formats), the FPGA's built-in
// self-test (module 5), its ADC (module 1) and eight-channel DAC (module 3).
// It holds no chip model; callers use read and write. Owns the Opal Kelly
// device, which the reader/writer uses, and stops its threads before any
// member goes. The Opal Kelly reader/writer, the board base's, is the only
// one a board has; the template argument only lets the remote binding key
// spell the type as the board's peers do.
template <class ReaderWriter = plexa::OkReaderWriter<opalkelly::OpalKellyDevice>>
class TestboardDriver : public tarsk::TarskDeviceAPIInterface, public opalkelly::OpalKellyBoard {
 public:
  // How often configure gives the reset pulse before it reports failure, and
  // the pauses it keeps.
  static constexpr int ResetAttempts = 5;
  static constexpr auto ResetRetryPause = std::chrono::milliseconds(500);
  static constexpr auto ConfigurePause = std::chrono::seconds(5);

  // The reader/writer is built over the device and not started. The board's
  // errors name it by the description's bus number, device address and type
  // name.
  TestboardDriver(const device::DeviceInfo& info, std::unique_ptr<plexa::Plexa> packets,
                  std::unique_ptr<opalkelly::OpalKellyDevice> device);
  TestboardDriver(const TestboardDriver&) = delete;
  TestboardDriver& operator=(const TestboardDriver&) = delete;
  ~TestboardDriver() override;

  void startDvsPlot();
  // Ends the plot loop, if one runs. Not served: peers know no such call, and
  // the driver ends the loop itself before it goes.
  void stopDvsPlot() noexcept;
  std::vector<tarsk::event::OutputEvent> read() override;
  void write(const std::vector<tarsk::event::InputEvent>& events) override;
  void writeConfig(std::uint16_t address, std::uint16_t value);
  plexa::modules::adc::Adc& getAdc() { return adc; }
  plexa::modules::dac::Dac& getDac() { return dac; }
  // Configures the FPGA from the bitfile, waits for it, gives the chip's reset
  // pulse (retried a bounded number of times) and starts the reader/writer if
  // asked; false when any step failed, with an error line that says why.
  // Until a configure succeeds again, every call that would reach the FPGA
  // then raises that the board is not configured.
  bool configure(const std::string& bitfilePath, bool start);
  // False when the pulse was not taken; raises once the board has gone.
  bool sendReset();
  void readWrite();
  // Translates without validating, and writes the events.
  void setConfig(const tarsk::configuration::TarskConfiguration& config);
  void pulseReadout();
  void enableBist();
  void disableBist();
  void startBist();
  void pulseBias();
  // Opens the camera the record describes and starts it; a camera already
  // open is stopped and destroyed first. The camera's events stay in its own
  // source node.
  void openDavis(const device::DeviceInfo& info);
  // Stops and destroys the open camera; nothing when none is open.
  void closeDavis();
  void writeBistConfig(std::uint16_t address, std::uint16_t value);
  void writeRoute();
  void assertReset();
  void deassertReset();
  void resetRegisters();

  // Tests shorten the pauses.
  void setPauses(std::chrono::milliseconds configure, std::chrono::milliseconds retry);

 private:
  // The check of a read that found nothing, and of the ADC and DAC: the
  // stream's, while it runs; asking the board at every read would poll it as
  // fast as the caller reads.
  void assertReadable();
  // The check of a write: the board is asked whether it still answers.
  void assertWritable();
  // The caller holds plotMutex.
  void endPlotLoop() noexcept;

  std::atomic<bool> plotRunning{false};
  chipkit::ModulePort chipPort;
  chipkit::ModulePort bistPort;
  plexa::PacketQueue adcQueue;
  plexa::modules::adc::Adc adc;
  plexa::modules::dac::Dac dac;
  // Held by the plot loop's start and stop, which any thread may call.
  std::mutex plotMutex;
  std::thread plotThread;
  // The plot loop's place on the process end's list, discharged first by
  // the destructor.
  vessa::ThreadEnlistment plotEnlistment;
  // Last, so that it goes first: it runs its own reader independently.
  std::unique_ptr<camera::inivation::Davis> davis;
};

using OkTestboardDriver = TestboardDriver<plexa::OkReaderWriter<opalkelly::OpalKellyDevice>>;

}  // namespace tarskDevKit

extern template class tarskDevKit::TestboardDriver<plexa::OkReaderWriter<opalkelly::OpalKellyDevice>>;

// Stored and bound under the class name without its template argument.
template <>
struct ruvex::RegisterImplementation<tarskDevKit::OkTestboardDriver> {
  static std::string registerName() { return "tarskDevKit::TestboardDriver"; }
};

template <>
struct ruvex::MetaFunctionHolder<tarskDevKit::OkTestboardDriver> {
  using D = tarskDevKit::OkTestboardDriver;
  static constexpr auto memberFuncs = std::make_tuple(
      method("startDvsPlot", &D::startDvsPlot), method("read", &D::read),
      method("write", &D::write, parameters("events")),
      method("writeConfig", &D::writeConfig, parameters("address", "value")), method("getAdc", &D::getAdc),
      method("getDac", &D::getDac), method("configure", &D::configure, parameters("bitfile_path", "start")),
      method("sendReset", &D::sendReset), method("readWrite", &D::readWrite),
      method("setConfig", &D::setConfig, parameters("config")), method("pulseReadout", &D::pulseReadout),
      method("enableBist", &D::enableBist), method("disableBist", &D::disableBist),
      method("startBist", &D::startBist), method("pulseBias", &D::pulseBias),
      method("openDavis", &D::openDavis, parameters("info")), method("closeDavis", &D::closeDavis),
      method("writeBistConfig", &D::writeBistConfig, parameters("address", "value")),
      method("writeRoute", &D::writeRoute), method("assertReset", &D::assertReset),
      method("deassertReset", &D::deassertReset), method("readWrite", &D::readWrite),
      method("resetRegisters", &D::resetRegisters));
};
