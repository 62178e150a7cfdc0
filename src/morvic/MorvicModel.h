#pragma once

#include "chipkit/FamilyModel.h"
#include "morvic/MorvicDeviceAPIInterface.h"
#include "morvic/configuration/MorvicConfiguration.h"
#include "tarsk/twin/ModelMethodNames.h"

// morvic::MorvicModel drives one morvic chip over its device.
CHIPKIT_DECLARE_MODEL(morvic, MorvicModel, MorvicDeviceAPIInterface, configuration::MorvicConfiguration,
                      tarsk::twin::modelMethodNames);
