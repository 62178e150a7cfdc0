// Remote binding rules of the plexa value types and of the peripheral modules
// and drivers, which only ever live inside a board (or, for the I2C chip
// drivers, in a store of their own).

#include "plexa/Adc.h"
#include "plexa/Ads1119.h"
#include "plexa/AtisSensorModule.h"
#include "plexa/Cluster.h"
#include "plexa/Dac.h"
#include "plexa/Dac7678.h"
#include "plexa/Ina226.h"
#include "plexa/ModuleEvents.h"
#include "plexa/StopWatch.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Remote.h"
#include "ruvex/python/RemoteVariant.h"

RUVEX_BIND_REMOTE_TYPE(plexa::modules::adc::AdcSample);
RUVEX_BIND_REMOTE_TYPE(plexa::modules::dac::DacLinearChannelSpec);
RUVEX_BIND_REMOTE_TYPE(plexa::modules::adc::Adc);
RUVEX_BIND_REMOTE_TYPE(plexa::modules::dac::Dac);
RUVEX_BIND_REMOTE_TYPE(plexa::modules::cluster::Cluster);
RUVEX_BIND_REMOTE_TYPE(plexa::modules::atismodule::AtisModule);
RUVEX_BIND_REMOTE_TYPE(plexa::modules::events::ClusterEvent);
RUVEX_BIND_REMOTE_TYPE(plexa::adc::ads1119::ChannelPair);
RUVEX_BIND_REMOTE_TYPE(plexa::adc::ads1119::Configuration);
RUVEX_BIND_REMOTE_VARIANT(plexa::adc::ads1119::OutputEvent);
RUVEX_BIND_REMOTE_TYPE(plexa::adc::ads1119::Ads1119);
RUVEX_BIND_REMOTE_TYPE(plexa::dac::dac7678::Dac7678);
RUVEX_BIND_REMOTE_TYPE(plexa::monitor::ina226::Configuration);
RUVEX_BIND_REMOTE_VARIANT(plexa::monitor::ina226::OutputEvent);
RUVEX_BIND_REMOTE_TYPE(plexa::monitor::ina226::Ina226);
RUVEX_BIND_REMOTE_TYPE(plexa::timestamp::StopWatch);
RUVEX_BIND_REMOTE_VARIANT(plexa::modules::events::Measurement);
