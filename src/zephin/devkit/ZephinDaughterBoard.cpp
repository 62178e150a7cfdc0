/*
 * Connects the chip module and the power-measuring converter of one board to its packet stream,
 * and offers the model that runs on the chip module. Measuring takes separate calls: initAdc
 * first, then a measure call that selects an input and requests a sample, then readPower, which
 * collects what has arrived and converts it to current and power.
 */
#include "zephin/devkit/ZephinDaughterBoard.h"

#include <variant>

#include "motherboard/detail/MotherBoardImpl.h"

// Instantiates the motherboard template for this board here, where its implementation header is
// included.
template class motherBoard::MotherBoard<zephin::ZephinDaughterBoard>;

namespace zephin {

namespace {

namespace ads1119 = plexa::adc::ads1119;
namespace measurements = plexa::modules::events;

constexpr std::uint8_t CoreSupplyChannel = 1;
constexpr double AdcReferenceVolts = 2.5;
constexpr double AdcFullScale = 32768.0;
// The current sense amplifier gives one volt per milliampere of supply current.
constexpr double SenseDivider = 1000.0;
constexpr double CoreSupplyVolts = 1.1;
constexpr double IoSupplyVolts = 2.5;

// External reference, continuous conversion at 1000 samples per second, gain 1.
constexpr ads1119::Configuration AdcSetup{true, true, 3, false, 0};
constexpr ads1119::ChannelPair IoSupplyInput{0, 1, true, false};
constexpr ads1119::ChannelPair CoreSupplyInput{1, 1, true, false};

}  // namespace

// The routes are registered before the stream starts, so that arriving packets find their
// destination. Their handlers capture this object, which must therefore stay at its address.
ZephinDaughterBoard::ZephinDaughterBoard(std::uint8_t /*index*/, chipkit::Fx3Stream& stream)
    : stream(stream),
      i2cMaster(I2cMasterModuleId, stream.outgoingQueue(), [&stream] { stream.assertAlive(); }),
      adc(AdcI2cAddress, i2cMaster),
      ioModule(IoModuleId, stream.outgoingQueue(), [&stream] { stream.assertAlive(); }) {
  auto dispatcher = stream.readerWriter().getPacketDispatcher();
  stream.routeModule(IoModuleId, ioModule.getRxQueue());
  // Replies from the I2C master take a second dispatch step by device address, which leads the
  // converter's replies to its own queue.
  dispatcher->setDispatchEntryRaw(I2cMasterModuleId, [this](std::unique_ptr<plexa::PacketBuffer> packet) {
    i2cMaster.linkDispatcher.dispatch(std::move(packet));
  });
  i2cMaster.linkDispatcher.setDispatchEntry(AdcI2cAddress,
                                            [this](std::unique_ptr<plexa::PacketBuffer> packet) {
                                              adc.getReplyQueue().enqueue(std::move(packet));
                                            });
  stream.start();
}

// The model was built on ioModule, so it is destroyed before the members are.
ZephinDaughterBoard::~ZephinDaughterBoard() { model.reset(); }

ZephinModel& ZephinDaughterBoard::getModel() {
  // Built on first use; later calls return the same model.
  if (!model) model = std::make_unique<ZephinModel>(ioModule);
  return *model;
}

graph::nodes::BasicSinkNode<event::InputEvent>& ZephinDaughterBoard::getModelSinkNode() {
  return getModel().getSinkNode();
}

graph::nodes::BasicSourceNode<event::OutputEvent>& ZephinDaughterBoard::getModelSourceNode() {
  return getModel().getSourceNode();
}

void ZephinDaughterBoard::initAdc() {
  adc.configure(AdcSetup);
  adc.startConversion();
}

void ZephinDaughterBoard::measureIoPower() {
  // The input is selected before the sample is requested, so the request applies to the I/O
  // supply. Nothing is returned here; readPower fetches the result.
  adc.setChannelConfiguration(IoSupplyInput);
  adc.issueReadData();
}

void ZephinDaughterBoard::measureCorePower() {
  adc.setChannelConfiguration(CoreSupplyInput);
  adc.issueReadData();
}

std::vector<measurements::Measurement> ZephinDaughterBoard::readPower() {
  auto measured = decodeAdcData(adc.read());
  // What came before the board went is still returned; the call after raises.
  if (measured.empty()) stream.assertAlive();
  return measured;
}

// Returns amperes. A reading of 16384 is half of full scale, 1.25 V, and so 0.00125 A.
double calculateCurrentConsumption(std::uint16_t value) {
  return value * AdcReferenceVolts * (1.0 / AdcFullScale) / SenseDivider;
}

// Returns watts. 0.00125 A gives 0.001375 W on channel 1 at 1.1 V; other channels are taken as the
// 2.5 V supply.
double calculatePowerConsumption(std::uint8_t channel, double current) {
  return current * (channel == CoreSupplyChannel ? CoreSupplyVolts : IoSupplyVolts);
}

std::vector<measurements::Measurement> decodeAdcData(const std::vector<ads1119::OutputEvent>& events) {
  std::vector<measurements::Measurement> result;
  for (const auto& e : events) {
    const auto* sample = std::get_if<ads1119::Sample>(&e);
    // Converter events other than samples carry no reading and are skipped.
    if (!sample) continue;
    const auto channel = static_cast<std::uint8_t>(sample->address.p & 0xFF);
    const double current = calculateCurrentConsumption(sample->value);
    // Each sample yields two measurements, current first and then the power derived from it.
    result.emplace_back(measurements::CurrentMeasurement{channel, current});
    result.emplace_back(measurements::PowerMeasurement{channel, calculatePowerConsumption(channel, current)});
  }
  return result;
}

}  // namespace zephin
