#pragma once

#include "chipkit/FamilyModel.h"
#include "tarsk/TarskDeviceAPIInterface.h"
#include "tarsk/configuration/TarskConfiguration.h"
#include "tarsk/twin/ModelMethodNames.h"

// tarsk::TarskModel drives one tarsk chip over its device.
CHIPKIT_DECLARE_MODEL(tarsk, TarskModel, TarskDeviceAPIInterface, configuration::TarskConfiguration,
                      tarsk::twin::modelMethodNames);
