// Text forms of the tarsk2b event records: those it shares with its twin
// family, and the pixel filter's.

#include <string>

#include "tarsk2b/event/InputEvents.h"
#include "tarsk2b/event/OutputEvents.h"

namespace tarsk2b::event {

#include "tarsk2b/event/detail/TwinRecordText.inc"

std::string FilterDvsEvent::toString() const {
  return "FilterDvsEvent event x " + number(x) + ", y " + number(y) + ", p " + number(p);
}

std::string FilterValueCurrent::toString() const {
  return "FilterValueCurrent event counterData " + number(counterData);
}

std::string FilterValuePrevious::toString() const {
  return "FilterValuePrevious event counterData " + number(counterData);
}

std::string WriteFilterValue::toString() const {
  return "WriteFilterMemValue event x " + number(x) + ", y " + number(y) + ", data " + number(data);
}

std::string ReadFilterValue::toString() const {
  return "ReadFilterMemValue event x " + number(x) + ", y " + number(y);
}

}  // namespace tarsk2b::event
