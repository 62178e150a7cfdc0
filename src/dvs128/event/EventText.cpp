// Text forms of the dvs128 event records: the record's name, the word
// "event" and every field by name, numbers in decimal.

#include <string>

#include "dvs128/event/Events.h"

namespace dvs128::event {

namespace {

// Every field prints as a plain decimal number: 8-bit fields and flags too.
template <class T>
std::string number(T value) {
  return std::to_string(+value);
}

}  // namespace

std::string WriteRegisterValue::toString() const {
  return "WriteRegisterValue event index " + number(index) + ", data " + number(data);
}

std::string ReadRegisterValue::toString() const { return "ReadRegisterValue event index " + number(index); }

std::string KillSensorPixel::toString() const {
  return "KillSensorPixel event y " + number(y) + ", x " + number(x);
}

std::string ResetSensorPixel::toString() const {
  return "ResetSensorPixel event y " + number(y) + ", x " + number(x);
}

std::string WriteFilterValue::toString() const {
  return "WriteFilterValue event counterData " + number(counterData) + ", y " + number(y) + ", x " +
         number(x);
}

std::string ReadFilterValue::toString() const {
  return "ReadFilterValue event y " + number(y) + ", x " + number(x);
}

std::string DvsEvent::toString() const {
  return "DvsEvent event layer " + number(layer) + ", p " + number(p) + ", y " + number(y) + ", x " +
         number(x) + ", timestamp " + number(timestamp);
}

std::string FilterValueCurrent::toString() const {
  return "FilterValueCurrent event counterData " + number(counterData) + ", y " + number(y) + ", x " +
         number(x);
}

std::string FilterValuePrevious::toString() const {
  return "FilterValuePrevious event counterData " + number(counterData) + ", y " + number(y) + ", x " +
         number(x);
}

std::string RegisterValue::toString() const {
  return "RegisterValue event index " + number(index) + ", data " + number(data);
}

}  // namespace dvs128::event
