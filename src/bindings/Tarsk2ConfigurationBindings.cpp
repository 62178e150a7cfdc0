// Python classes of the tarsk2 configuration records.

#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "tarsk2/configuration/TarskConfiguration.h"

// Registers the tarsk2 configuration records one at a time as local Python classes, from the
// smaller layer, readout and debug records up to the configuration record itself. A record without
// a line of its own gets no class from this list. The lines hold no logic and share no state with
// one another.
RUVEX_BIND_LOCAL_TYPE(tarsk2::configuration::IOShape);
RUVEX_BIND_LOCAL_TYPE(tarsk2::configuration::CnnLayerDimensions);
RUVEX_BIND_LOCAL_TYPE(tarsk2::configuration::CnnLayerDestination);
RUVEX_BIND_LOCAL_TYPE(tarsk2::configuration::CnnLayerConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2::configuration::DvsLayerDestination);
RUVEX_BIND_LOCAL_TYPE(tarsk2::configuration::DvsLayerConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2::configuration::ReadoutConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2::configuration::NeuronConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2::configuration::TimingControlSRAM);
RUVEX_BIND_LOCAL_TYPE(tarsk2::configuration::CnnLayerFactoryConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2::configuration::DvsCoreFactoryConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2::configuration::FactoryConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2::configuration::DvsDebugConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2::configuration::IIDebugConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2::configuration::CnnLayerDebugConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2::configuration::ReadoutDebugConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2::configuration::DebugConfig);
// The tarsk2b family has a record of the same short name, so the namespace is what tells the two
// types apart.
RUVEX_BIND_LOCAL_TYPE(tarsk2::configuration::TarskConfiguration);
