// Python classes of the tarsk2b chip-wide configurations: the factory and
// debug settings and the configuration root that holds every part.

#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "tarsk2b/configuration/DebugConfig.h"
#include "tarsk2b/configuration/FactoryConfig.h"
#include "tarsk2b/configuration/TarskConfiguration.h"

// Registers one Python class per record, the parts ahead of FactoryConfig, DebugConfig and the
// root that gather them. Each key is built from the type's text as written here, so the full
// namespace is part of it and respelling a type changes its key.
RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::TimingControlSRAM);
RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::NeuronConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::CnnLayerFactoryConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::DvsCoreFactoryConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::DvsFilterFactoryConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::FactoryConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::DvsDebugConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::IIDebugConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::CnnLayerDebugConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::ReadoutDebugConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::DvsFilterDebugConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::DebugConfig);
// The layer, filter and readout records under this root get their classes in
// Tarsk2bLayerConfigurationBindings.cpp.
RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::TarskConfiguration);
