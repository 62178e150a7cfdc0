// Python classes of the plexa value types: samples, channel specifications,
// measurements, cluster and ATIS events, the I2C chips' configurations and
// readings. The remote rules of the same types are in PlexaRemoteBindings.cpp.

#include "plexa/Adc.h"
#include "plexa/Ads1119.h"
#include "plexa/Dac.h"
#include "plexa/Dac7678.h"
#include "plexa/Ina226.h"
#include "plexa/ModuleEvents.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"

RUVEX_BIND_LOCAL_TYPE(plexa::modules::adc::AdcSample);
RUVEX_BIND_LOCAL_TYPE(plexa::modules::dac::DacLinearChannelSpec);
RUVEX_BIND_LOCAL_TYPE(plexa::modules::events::ClusterEvent);
RUVEX_BIND_LOCAL_TYPE(plexa::adc::ads1119::ChannelPair);
RUVEX_BIND_LOCAL_TYPE(plexa::adc::ads1119::Configuration);
RUVEX_BIND_LOCAL_TYPE(plexa::adc::ads1119::OutputEvent);
RUVEX_BIND_LOCAL_TYPE(plexa::monitor::ina226::Configuration);
RUVEX_BIND_LOCAL_TYPE(plexa::monitor::ina226::OutputEvent);
RUVEX_BIND_LOCAL_TYPE(plexa::modules::events::Measurement);
// The results of the ATIS module's and the DAC7678's reads reach Python as
// objects of these classes.
RUVEX_BIND_LOCAL_TYPE(plexa::modules::events::AtisEvent);
RUVEX_BIND_LOCAL_TYPE(plexa::dac::dac7678::RegisterValue);
