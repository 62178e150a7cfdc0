/*
 * Starts the board during construction and guards its later use. Power-up is handed start(), which
 * opens the stream, writes the start-up word and releases the two resets in turn. The chip module
 * and stop watch share assertAlive() as their link check, which asks the stream first, then the
 * model.
 */
#include "dvs128/testboard/Dvs128Testboard.h"

namespace dvs128Testboard {

namespace {

// Module 2's configuration word while the chip starts.
constexpr std::uint16_t StartupConfigAddress = 0;
constexpr std::uint16_t StartupConfigValue = 15;

}  // namespace

Dvs128Testboard::Dvs128Testboard(const device::DeviceInfo& info)
    : stream(info),
      chipModule(stream.outgoingQueue(), [this] { assertAlive(); }),
      model(chipModule),
      stopWatch(stream.outgoingQueue(), [this] { assertAlive(); }) {
  // Routed before power-up, so that the module's receiver is in place when streaming starts.
  stream.routeChipModule(PlexaModule::ModuleId, chipModule);
  stream.powerUp([this] { start(); });
}

Dvs128Testboard::~Dvs128Testboard() { stream.close(); }

void Dvs128Testboard::start() {
  stream.start();
  chipModule.writeConfig(StartupConfigAddress, StartupConfigValue);
  chipkit::settle();
  // The logic has to be out of reset before the sensor is released.
  chipModule.deassertLogicReset();
  chipkit::settle();
  chipModule.deassertDvsReset();
}

void Dvs128Testboard::assertAlive() const {
  stream.assertAlive();
  model.assertRunning();
}

ruvex::BoxedPtr Dvs128Testboard::getModelSinkNode() { return model.getSinkNode().getInput(); }

void Dvs128Testboard::startReaderWriter() {
  assertAlive();
  stream.start();
}

// Makes no alive check of its own, unlike starting and readWrite().
void Dvs128Testboard::stopReaderWriter() { stream.readerWriter().stop(); }

void Dvs128Testboard::readWrite() {
  assertAlive();
  stream.readWrite();
}

}  // namespace dvs128Testboard
