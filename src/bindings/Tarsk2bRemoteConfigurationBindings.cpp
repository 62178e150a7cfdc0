// Remote binding rules of the tarsk2b configuration records. No board puts a
// configuration into a store; the rules serve any store that holds one, whose
// members are then read and written whole through the proxy.

#include "ruvex/python/Binder.h"
#include "ruvex/python/Remote.h"
#include "tarsk2b/configuration/CnnLayerConfig.h"
#include "tarsk2b/configuration/DebugConfig.h"
#include "tarsk2b/configuration/DvsFilterConfig.h"
#include "tarsk2b/configuration/DvsLayerConfig.h"
#include "tarsk2b/configuration/FactoryConfig.h"
#include "tarsk2b/configuration/ReadoutConfig.h"
#include "tarsk2b/configuration/TarskConfiguration.h"

// Gives the family's configuration records their remote rules, separately from their Python
// classes. The 21 types are the 13 chip-wide ones of Tarsk2bChipConfigurationBindings.cpp plus the
// 8 of Tarsk2bLayerConfigurationBindings.cpp, so a record added to either list needs its own line
// here to be covered as well.
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::CnnLayerConfig);
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::CnnLayerDebugConfig);
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::CnnLayerDestination);
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::CnnLayerDimensions);
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::CnnLayerFactoryConfig);
// The list is alphabetical, not parts first: this record comes before DvsDebugConfig and
// ReadoutDebugConfig, which the class list registers ahead of it.
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::DebugConfig);
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::DvsCoreFactoryConfig);
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::DvsDebugConfig);
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::DvsFilterConfig);
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::DvsFilterDebugConfig);
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::DvsFilterFactoryConfig);
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::DvsLayerConfig);
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::DvsLayerDestination);
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::FactoryConfig);
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::IIDebugConfig);
// The small nested records have rules of their own too, beside those of the layer records.
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::IOShape);
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::NeuronConfig);
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::ReadoutConfig);
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::ReadoutDebugConfig);
// The root has no special place here; TimingControlSRAM still follows it.
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::TarskConfiguration);
RUVEX_BIND_REMOTE_TYPE(tarsk2b::configuration::TimingControlSRAM);
