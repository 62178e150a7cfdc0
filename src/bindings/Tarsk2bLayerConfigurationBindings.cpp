// Python classes of the tarsk2b layer configurations: the CNN layers with
// their geometry and routes, the sensor layer, its filter and the readout.

#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "tarsk2b/configuration/CnnLayerConfig.h"
#include "tarsk2b/configuration/DvsFilterConfig.h"
#include "tarsk2b/configuration/DvsLayerConfig.h"
#include "tarsk2b/configuration/ReadoutConfig.h"

RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::IOShape);
RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::CnnLayerDimensions);
RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::CnnLayerDestination);
RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::CnnLayerConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::DvsLayerDestination);
RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::DvsLayerConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::DvsFilterConfig);
RUVEX_BIND_LOCAL_TYPE(tarsk2b::configuration::ReadoutConfig);
