/*
 * Opens a test board, brings its supplies and chip up in a fixed order and then guards its use.
 * Outgoing traffic from the chip module, the I2C master and the stop watch shares one queue owned
 * by the stream. Incoming packets are spread by module id, and those for the DAC a second time by
 * I2C address. The reply routes are set before power-up begins, and a liveness check covers both
 * the link and the model thread.
 */
#include "tarsk2b/testboard/Tarsk2bTestboard.h"

namespace tarsk2bTestboard {

namespace {

using chipkit::settle;
using chipkit::SupplyRail;

// The power control word of module 2 while the rails come up, and its value
// once they are up.
constexpr std::uint16_t PowerControlRegister = 1;
constexpr std::uint16_t PowerControlRailsOff = 16;
// 31 keeps the bit that 16 already set and adds the four bits below it.
constexpr std::uint16_t PowerControlOn = 31;

namespace rails {
constexpr SupplyRail Io{"VddIo", 0, 2.6, 0.000214};
constexpr SupplyRail Ram{"VddRam", 1, 1.3, 0.000222};
constexpr SupplyRail Logic{"VddLogic", 2, 1.3, 0.000222};
constexpr SupplyRail PixelDigital{"VddPixelDigital", 3, 1.3, 0.000222};
constexpr SupplyRail PixelAnalog{"VddPixelAnalog", 4, 1.3, 0.000222};
}  // namespace rails

}  // namespace

// Members are built in the order the header declares them, and that order matters: the stream
// supplies the queue, the model needs the chip module and the DAC needs the I2C master. The link
// checks capture this and reach the model, so they must not run before all members exist.
Tarsk2bTestboard::Tarsk2bTestboard(const device::DeviceInfo& info)
    : stream(info),
      chipModule(stream.outgoingQueue(), [this] { assertAlive(); }),
      model(chipModule),
      i2cMaster(I2cMasterModuleId, stream.outgoingQueue(), [this] { assertAlive(); }),
      dac(DacI2cAddress, i2cMaster),
      stopWatch(stream.outgoingQueue(), [this] { assertAlive(); }) {
  installRoutes();
  stream.powerUp([this] { powerUp(); });
}

Tarsk2bTestboard::~Tarsk2bTestboard() { stream.close(); }

void Tarsk2bTestboard::installRoutes() {
  auto dispatcher = stream.readerWriter().getPacketDispatcher();
  // Hands packets of module 1 to the I2C master's own dispatcher, which sorts them by device
  // address.
  dispatcher->setDispatchEntryRaw(I2cMasterModuleId, [this](std::unique_ptr<plexa::PacketBuffer> packet) {
    i2cMaster.linkDispatcher.dispatch(std::move(packet));
  });
  i2cMaster.linkDispatcher.setDispatchEntry(DacI2cAddress,
                                            [this](std::unique_ptr<plexa::PacketBuffer> packet) {
                                              dac.getReplyQueue().enqueue(std::move(packet));
                                            });
  // The DAC's reads find its replies there, and a board that has gone named.
  dac.getReplyQueue().setSourceCheck([this] { assertAlive(); });
  stream.routeChipModule(PlexaModule::ModuleId, chipModule);
}

void Tarsk2bTestboard::powerUp() {
  // The DAC makes its outputs from a reference voltage, so that is requested before any rail code
  // is sent.
  dac.setInternalReferenceEnable(true);
  stream.start();
  chipModule.writeConfig(PowerControlRegister, PowerControlRailsOff);
  settle();
  // The IO rail is set to 2.5 V first, then the other four to 1.2 V each, all while the control
  // word is still 16.
  setRail(rails::Io, 2.5);
  for (const SupplyRail& rail : {rails::Ram, rails::Logic, rails::PixelDigital, rails::PixelAnalog}) {
    setRail(rail, 1.2);
  }
  settle();
  // Switches the control word only after the rails have had time to settle.
  chipModule.writeConfig(PowerControlRegister, PowerControlOn);
  settle();
  chipModule.setInOutInterfaceClk(true);
  settle();
  // The reset comes last, when the supplies are up and the interface clock has been switched on.
  chipModule.resetAll();
  settle();
}

void Tarsk2bTestboard::assertAlive() const {
  // The link is checked first, so a lost board is reported ahead of a model error.
  stream.assertAlive();
  model.assertRunning();
}

ruvex::BoxedPtr Tarsk2bTestboard::getModelSinkNode() { return model.getSinkNode().getInput(); }

void Tarsk2bTestboard::startReaderWriter() {
  assertAlive();
  stream.start();
}

// Has no liveness check, unlike starting and readWrite, so stopping is not refused because the
// board has gone.
void Tarsk2bTestboard::stopReaderWriter() { stream.readerWriter().stop(); }

void Tarsk2bTestboard::readWrite() {
  assertAlive();
  stream.readWrite();
}

void Tarsk2bTestboard::setRail(const SupplyRail& rail, double volts) {
  // The code is worked out before the liveness check, so an error from the conversion would come
  // first and nothing would be sent.
  const std::uint16_t code = chipkit::railCode(rail, volts);
  assertAlive();
  dac.writeSingleChannelAndUpdate(rail.channel, code);
}

// The public setters change one rail at a time and do not wait; the pauses of powerUp are left to
// the caller.
void Tarsk2bTestboard::setVddIo(double volts) { setRail(rails::Io, volts); }
void Tarsk2bTestboard::setVddRam(double volts) { setRail(rails::Ram, volts); }
void Tarsk2bTestboard::setVddLogic(double volts) { setRail(rails::Logic, volts); }
void Tarsk2bTestboard::setVddPixelDigital(double volts) { setRail(rails::PixelDigital, volts); }
void Tarsk2bTestboard::setVddPixelAnalog(double volts) { setRail(rails::PixelAnalog, volts); }

}  // namespace tarsk2bTestboard
