// The iniVation cameras in the device registry, and the crop, decimate and
// rescale nodes and the viewer converter over camera events in the
// filter-node factory.

#include "camera/inivation/Davis.h"
#include "camera/inivation/DeviceTypes.h"
#include "camera/inivation/Discoverers.h"
#include "camera/inivation/DvXplorer.h"
#include "device/Registrars.h"
#include "graph/EventFilterNodeFactory.h"
#include "graph/nodes/Converters.h"
#include "graph/nodes/EventCropNode.h"
#include "graph/nodes/EventDecimateNode.h"
#include "graph/nodes/EventRescaleNode.h"

namespace {

using camera::inivation::Davis;
using camera::inivation::DvXplorer;
using camera::inivation::DAVIS_240_NAME;
using camera::inivation::DAVIS_346_NAME;
using camera::inivation::DVX_PLORER_NAME;

// Fills two registries through namespace-scope objects and macros, so the work happens during
// static initialisation and no function here has to be called. Each camera kind takes three
// registrars, for discovery, building and store access, tied together by the same name constant.
// The filter nodes are registered under string names and all work on DvsEvent, the type the
// cameras' source nodes emit.
const device::DiscovererRegistrar<camera::inivation::Davis240Discoverer> davis240Discoverer(DAVIS_240_NAME);
const device::DeviceBuilderRegistrar<Davis> davis240Builder(DAVIS_240_NAME);
const device::DeviceStoreHelperRegistrar<Davis> davis240StoreHelper(DAVIS_240_NAME);

const device::DiscovererRegistrar<camera::inivation::Davis346Discoverer> davis346Discoverer(DAVIS_346_NAME);
// Both Davis kinds share the Davis class for building and store access; only the discoverer and
// the name tell them apart.
const device::DeviceBuilderRegistrar<Davis> davis346Builder(DAVIS_346_NAME);
const device::DeviceStoreHelperRegistrar<Davis> davis346StoreHelper(DAVIS_346_NAME);

const device::DiscovererRegistrar<camera::inivation::DvXplorerDiscoverer> dvxplorerDiscoverer(DVX_PLORER_NAME);
const device::DeviceBuilderRegistrar<DvXplorer> dvxplorerBuilder(DVX_PLORER_NAME);
const device::DeviceStoreHelperRegistrar<DvXplorer> dvxplorerStoreHelper(DVX_PLORER_NAME);

}  // namespace

// The string is the node's key in the factory, so renaming it breaks lookups by the old name.
GRAPH_REGISTER_FILTER_NODE("DvsEventCrop",
                           graph::defaultConstructibleFilter<graph::nodes::EventCropNode<camera::event::DvsEvent>>);
GRAPH_REGISTER_FILTER_NODE(
    "DvsEventDecimate", graph::defaultConstructibleFilter<graph::nodes::EventDecimateNode<camera::event::DvsEvent>>);
GRAPH_REGISTER_FILTER_NODE(
    "DvsEventRescale", graph::defaultConstructibleFilter<graph::nodes::EventRescaleNode<camera::event::DvsEvent>>);
// Registered directly as a function, without the defaultConstructibleFilter wrapper of the three
// nodes above.
GRAPH_REGISTER_FILTER_NODE("CameraToOstrelConverter",
                           graph::nodes::cameraToOstrelConverter<camera::event::DvsEvent>);
