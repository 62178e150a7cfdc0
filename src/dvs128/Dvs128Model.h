#pragma once

#include "chipkit/FamilyModel.h"
#include "dvs128/Dvs128DeviceAPIInterface.h"
#include "dvs128/configuration/Dvs128Configuration.h"

// dvs128::Dvs128Model drives one dvs128 chip over its device. Its reflection
// names are snake case, unlike the board's.
CHIPKIT_DECLARE_MODEL(dvs128, Dvs128Model, Dvs128DeviceAPIInterface, configuration::Dvs128Configuration,
                      chipkit::SnakeCaseModelMethods);
