#pragma once

#include "chipkit/FamilyModel.h"
#include "tarsk2b/Tarsk2bDeviceAPIInterface.h"
#include "tarsk2b/configuration/TarskConfiguration.h"

// tarsk2b::Tarsk2bModel drives one tarsk2b chip over its device.
CHIPKIT_DECLARE_MODEL(tarsk2b, Tarsk2bModel, Tarsk2bDeviceAPIInterface, configuration::TarskConfiguration,
                      chipkit::CamelCaseModelMethods);
