// Python classes and remote binding rules of the device layer and the main node.

#include "device/DeviceController.h"
#include "device/DeviceInfo.h"
#include "device/OpenedDevice.h"
#include "device/TalvoNode.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "ruvex/python/Remote.h"

RUVEX_BIND_LOCAL_TYPE(device::DeviceInfo);
RUVEX_BIND_REMOTE_TYPE(device::DeviceInfo);
RUVEX_BIND_LOCAL_TYPE(device::OpenedDevice);
RUVEX_BIND_REMOTE_TYPE(device::OpenedDevice);
RUVEX_BIND_REMOTE_TYPE(device::DeviceController);
RUVEX_BIND_LOCAL_TYPE(TalvoNode);
RUVEX_BIND_REMOTE_TYPE(TalvoNode);
