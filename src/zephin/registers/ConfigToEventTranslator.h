#pragma once

// The translation of a zephin configuration into the ordered register and
// memory writes that program the chip. It validates nothing: the model
// validates first. A configuration that would not pass validation is still
// translated without reading or writing outside its arrays and lists.

#include <cstdint>
#include <vector>

#include "zephin/configuration/ZephinConfiguration.h"
#include "zephin/event/InputEvents.h"

namespace zephin {

std::vector<event::InputEvent> zephinConfigurationToEvent(const configuration::ZephinConfiguration& config);

}  // namespace zephin

namespace zephin::detail {

using Events = std::vector<event::InputEvent>;
using configuration::ZephinConfiguration;

void clearInputRegisters(Events& events);
void clearNetworkState(const ZephinConfiguration& config, Events& events);
void configureInputRamEvents(const ZephinConfiguration& config, Events& events);
void configureReservoirRamEvents(const ZephinConfiguration& config, Events& events);
void configureNeuronRamEvents(const ZephinConfiguration& config, Events& events);
void configureAliasRamEvents(const ZephinConfiguration& config, Events& events);
void configureReadoutRamEvents(const ZephinConfiguration& config, Events& events);
void configureControlRegisters(const ZephinConfiguration& config, Events& events);
void configurePowerRegisters(const ZephinConfiguration& config, Events& events);
void configureInterruptRegister(const ZephinConfiguration& config, Events& events);
void configureDebugRegisters(const ZephinConfiguration& config, Events& events);

// Every stored value of the array, in storage order, from base up.
void weightsToEvent(const configuration::Weights& weights, std::uint32_t base, Events& events);

// Bits 0 to ceil(entries / 2000) - 1: the power blocks a memory of that many
// entries needs.
std::uint32_t blockMask(std::uint64_t entries);

}  // namespace zephin::detail
