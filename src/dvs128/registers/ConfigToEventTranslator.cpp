/*
 * Builds the register writes for a configuration by scanning the field table once per register. A
 * matching row fetches its value from the sources, inverts it if asked, has its width checked and
 * is shifted into the image. The two half translators pair their own records with defaults, and
 * the full translation runs both on one vector, sensor core first.
 */
#include "dvs128/registers/ConfigToEventTranslator.h"

#include <string>

#include "chipkit/BitField.h"
#include "dvs128/registers/RegisterFields.h"

namespace dvs128::registers {

// Coding comes before the width check: a raw factor of 4 needs three bits and would be refused by
// the 2-bit pooling fields, while its code 2 fits.
std::uint8_t translateDVSPooling(std::uint64_t factor) {
  switch (factor) {
    case 2:
      return 1;
    case 4:
      return 2;
    default:
      return 0;
  }
}

std::uint16_t registerImage(std::uint8_t reg, const Sources& sources) {
  std::uint16_t image = 0;
  for (const RegisterField& field : RegisterFields) {
    if (field.reg != reg) continue;
    std::uint64_t value = field.value(sources);
    if (field.inverted) value = value == 0 ? 1 : 0;
    if (!chipkit::fits(value, field.width)) {
      chipkit::refuseField(value, field.width, field.record, field.name, "register " + std::to_string(reg));
    }
    // The OR relies on a register's rows not overlapping. For register 16, merge off gives 64,
    // both channels on give 0, pooling 2 by 4 gives 4 and 2, so the image is 70.
    image |= static_cast<std::uint16_t>(value << field.lowBit);
  }
  return image;
}

std::uint8_t interpretImageMode(bool first, bool second, bool third) {
  // With only the first flag set, the result is 0 | 2 | 1 = 3.
  return static_cast<std::uint8_t>((first ? 0 : 4) | (second ? 0 : 2) | (third ? 0 : 1));
}

namespace {

// Every image is made before any write is appended, so that a refused field
// leaves the caller's vector as it was.
template <std::size_t N>
void appendWrites(const std::array<std::uint8_t, N>& registers, const Sources& sources,
                  std::vector<event::InputEvent>& out) {
  std::vector<event::InputEvent> writes;
  writes.reserve(N);
  for (const std::uint8_t reg : registers) {
    writes.emplace_back(event::WriteRegisterValue{reg, registerImage(reg, sources)});
  }
  out.insert(out.end(), writes.begin(), writes.end());
}

}  // namespace

}  // namespace dvs128::registers

namespace dvs128::event {

namespace {

// Each half of the chip draws on its own records only; the others are defaults
// that no row of that half reads.
const configuration::Dvs128Configuration Unused{};

}  // namespace

void dvsLayerConfigToEvent(const configuration::DvsLayerConfig& layer,
                           const configuration::DvsCoreFactoryConfig& factory,
                           const configuration::DvsDebugConfig& debug, std::vector<InputEvent>& out) {
  // Sources holds references, so it must not outlive this call's arguments.
  const registers::Sources sources{
      layer, factory, debug, Unused.dvsFilter, Unused.factoryConfig.filter, Unused.debugConfig.filter};
  registers::appendWrites(registers::SensorCoreRegisters, sources, out);
}

void dvsFilterConfigToEvent(const configuration::DvsFilterConfig& filter,
                            const configuration::DvsFilterFactoryConfig& factory,
                            const configuration::FilterDebugConfig& debug, std::vector<InputEvent>& out) {
  const registers::Sources sources{
      Unused.dvsLayer, Unused.factoryConfig.dvs, Unused.debugConfig.dvs, filter, factory, debug};
  registers::appendWrites(registers::FilterBlockRegisters, sources, out);
}

std::vector<InputEvent> dvs128ConfigurationToEvent(const configuration::Dvs128Configuration& config) {
  std::vector<InputEvent> events;
  events.reserve(registers::SensorCoreRegisters.size() + registers::FilterBlockRegisters.size());
  dvsLayerConfigToEvent(config.dvsLayer, config.factoryConfig.dvs, config.debugConfig.dvs, events);
  // If this half is refused, the exception also discards the sensor core writes already in the
  // local vector.
  dvsFilterConfigToEvent(config.dvsFilter, config.factoryConfig.filter, config.debugConfig.filter, events);
  return events;
}

}  // namespace dvs128::event
