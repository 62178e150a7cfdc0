// Text forms of the tarsk2 event records: those of the twin family's records.

#include <string>

#include "tarsk2/event/InputEvents.h"
#include "tarsk2/event/OutputEvents.h"

namespace tarsk2::event {

#include "tarsk2b/event/detail/TwinRecordText.inc"

}  // namespace tarsk2::event
