// Text forms of the tarsk2b event records. Several print their fields in
// another order than they are declared (x before y) and under other names
// (monitorTag, neuronState): these texts are what users have always seen.

#include <string>

#include "tarsk2b/event/InputEvents.h"
#include "tarsk2b/event/OutputEvents.h"

namespace tarsk2b::event {

namespace {

// Every field prints as a plain decimal number: 8-bit fields and flags too.
template <class T>
std::string number(T value) {
  return std::to_string(+value);
}

}  // namespace

std::string Spike::toString() const {
  return "Spike event layer " + number(layer) + ", feature " + number(feature) + ", x " + number(x) + ", y " +
         number(y) + ", timestamp " + number(timestamp);
}

std::string DvsEvent::toString() const {
  return "DvsEvent event p " + number(p) + ", x " + number(x) + ", y " + number(y) + ", timestamp " +
         number(timestamp);
}

std::string InputInterfaceEvent::toString() const {
  return "InputInterfaceEvent event value " + number(value) + ", msp " + number(msp);
}

std::string S2PMonitorEvent::toString() const { return "S2PMonitorEvent event value " + number(value); }

std::string NeuronValue::toString() const {
  return "NeuronValue event monitorTag " + number(monitor_tag) + ", kill " + number(kill) + ", neuronState " +
         number(neuron_state);
}

std::string BiasValue::toString() const {
  return "BiasValue event monitorTag " + number(monitor_tag) + ", kill " + number(kill) + ", bias " +
         number(bias);
}

std::string WeightValue::toString() const {
  return "WeightValue event monitorTag " + number(monitor_tag) + ", kill " + number(kill) + ", weight " +
         number(weight);
}

std::string RegisterValue::toString() const {
  return "RegisterValue event layer " + number(layer) + ", type " + number(type) + ", index " +
         number(index) + ", data " + number(data);
}

std::string MemoryValue::toString() const {
  return "MemoryValue event dataSel " + number(dataSel) + ", id " + number(id) + ", layer " + number(layer) +
         ", address " + number(address) + ", data " + number(data);
}

std::string ReadoutValue::toString() const { return "ReadoutValue event value " + number(value); }

std::string ContextSensitiveEvent::toString() const {
  return "ContextSensitiveEvent event value " + number(value);
}

std::string FilterDvsEvent::toString() const {
  return "FilterDvsEvent event x " + number(x) + ", y " + number(y) + ", p " + number(p);
}

std::string FilterValueCurrent::toString() const {
  return "FilterValueCurrent event counterData " + number(counterData);
}

std::string FilterValuePrevious::toString() const {
  return "FilterValuePrevious event counterData " + number(counterData);
}

std::string RouterEvent::toString() const {
  return "Router event layer " + number(layer) + ", feature " + number(feature) + ", x " + number(x) +
         ", y " + number(y);
}

std::string KillSensorPixel::toString() const {
  return "KillSensorPixel event x " + number(x) + ", y " + number(y);
}

std::string ResetSensorPixel::toString() const {
  return "ResetSensorPixel event x " + number(x) + ", y " + number(y);
}

std::string WriteNeuronValue::toString() const {
  return "WriteNeuronValue event layer " + number(layer) + ", address " + number(address) + ", kill " +
         number(kill) + ", neuronState " + number(neuron_state);
}

std::string ReadNeuronValue::toString() const {
  return "ReadNeuronValue event layer " + number(layer) + ", address " + number(address) + ", monitorTag " +
         number(monitor_tag);
}

std::string WriteWeightValue::toString() const {
  return "WriteWeightValue event layer " + number(layer) + ", address " + number(address) + ", kill " +
         number(kill) + ", weight " + number(weight);
}

std::string ReadWeightValue::toString() const {
  return "ReadWeightValue event layer " + number(layer) + ", address " + number(address) + ", monitorTag " +
         number(monitor_tag);
}

std::string WriteBiasValue::toString() const {
  return "WriteBiasValue event layer " + number(layer) + ", address " + number(address) + ", kill " +
         number(kill) + ", bias " + number(bias);
}

std::string ReadBiasValue::toString() const {
  return "ReadBiasValue event layer " + number(layer) + ", address " + number(address) + ", monitorTag " +
         number(monitor_tag);
}

std::string WriteRegisterValue::toString() const {
  return "WriteRegisterValue event layer " + number(layer) + ", type " + number(type) + ", index " +
         number(index) + ", data " + number(data);
}

std::string ReadRegisterValue::toString() const {
  return "ReadRegisterValue event layer " + number(layer) + ", type " + number(type) + ", index " +
         number(index);
}

std::string WriteMemoryValue::toString() const {
  return "WriteMemoryValue event dataSel " + number(dataSel) + ", id " + number(id) + ", layer " +
         number(layer) + ", type " + number(type) + ", address " + number(address) + ", data " + number(data);
}

std::string ReadMemoryValue::toString() const {
  return "ReadMemoryValue event dataSel " + number(dataSel) + ", id " + number(id) + ", layer " +
         number(layer) + ", type " + number(type) + ", address " + number(address);
}

std::string WriteFilterValue::toString() const {
  return "WriteFilterMemValue event x " + number(x) + ", y " + number(y) + ", data " + number(data);
}

std::string ReadFilterValue::toString() const {
  return "ReadFilterMemValue event x " + number(x) + ", y " + number(y);
}

}  // namespace tarsk2b::event
