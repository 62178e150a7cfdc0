// The tarsk2 chip's registers and memories are those of its twin tarsk2b
// without the sensor's pixel filter; the words come from the twin family's
// generators over the twin records. The sensor layer differs in two
// registers: tarsk2 has no digital sensor test value (register 10) and no
// sensor pulse settings (bits 6 and 7 of register 14).

#include "tarsk2/registers/ConfigToEventTranslator.h"

#include "ruvex/TwinRecord.h"
#include "tarsk2b/registers/ConfigToEventTranslator.h"

namespace tarsk2::event {

namespace {

namespace twin = tarsk2b::configuration;

constexpr std::uint8_t NoSensorTestRegister = 10;

void appendTwinEvents(const std::vector<tarsk2b::event::InputEvent>& twinEvents,
                      std::vector<InputEvent>& out) {
  out.reserve(out.size() + twinEvents.size());
  for (const auto& twinEvent : twinEvents) out.push_back(ruvex::twinCopy<InputEvent>(twinEvent));
}

}  // namespace

std::vector<InputEvent> tarskConfigurationToEvent(const configuration::TarskConfiguration& config) {
  const auto twinConfig = ruvex::twinCopy<twin::TarskConfiguration>(config);
  std::vector<tarsk2b::event::InputEvent> twinEvents;
  for (std::size_t layer = 0; layer < twinConfig.cnnLayers.size(); ++layer) {
    tarsk2b::event::cnnLayerConfigToEvent(twinConfig.cnnLayers[layer],
                                          twinConfig.factoryConfig.cnnLayers[layer],
                                          twinConfig.debugConfig.cnnLayersConfig[layer], layer, twinEvents);
  }
  tarsk2b::event::readoutConfigToEvent(twinConfig.readout, twinConfig.factoryConfig,
                                       twinConfig.debugConfig.readout, twinEvents);
  tarsk2b::event::inputInterfaceConfigToEvent(twinConfig.debugConfig.inputInterface, twinConfig.factoryConfig,
                                              twinEvents);
  std::vector<InputEvent> out;
  appendTwinEvents(twinEvents, out);
  dvsLayerConfigToEvent(config.dvs_layer, config.factory_config.dvs, config.debug_config.dvs, out);
  return out;
}

void dvsLayerConfigToEvent(const configuration::DvsLayerConfig& dvs,
                           const configuration::DvsCoreFactoryConfig& factory,
                           const configuration::DvsDebugConfig& debug, std::vector<InputEvent>& out) {
  auto twinDebug = ruvex::twinCopy<twin::DvsDebugConfig>(debug);
  twinDebug.sensorPulse = false;
  twinDebug.sensorSelPulse = false;
  std::vector<tarsk2b::event::InputEvent> twinEvents;
  tarsk2b::event::dvsLayerConfigToEvent(ruvex::twinCopy<twin::DvsLayerConfig>(dvs),
                                        ruvex::twinCopy<twin::DvsCoreFactoryConfig>(factory), twinDebug,
                                        twinEvents);
  std::erase_if(twinEvents, [](const tarsk2b::event::InputEvent& write) {
    return std::get<tarsk2b::event::WriteRegisterValue>(write).index == NoSensorTestRegister;
  });
  appendTwinEvents(twinEvents, out);
}

}  // namespace tarsk2::event
