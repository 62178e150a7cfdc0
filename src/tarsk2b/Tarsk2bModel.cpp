#include "tarsk2b/Tarsk2bModel.h"

#include <exception>
#include <log4cpp/Category.hh>
#include <sstream>
#include <stdexcept>

#include "tarsk2b/registers/ConfigToEventTranslator.h"

namespace tarsk2b {

namespace {

log4cpp::Category& logger() { return log4cpp::Category::getInstance("tarsk2b::Tarsk2bModel"); }

}  // namespace

Tarsk2bModel::Tarsk2bModel(Tarsk2bDeviceAPIInterface& device)
    : device(device), modelThread([this] { writeFromSinkReadToSource(); }) {}

Tarsk2bModel::~Tarsk2bModel() {
  running = false;
  if (modelThread.joinable()) {
    modelThread.join();
  }
}

void Tarsk2bModel::applyConfiguration(const configuration::TarskConfiguration& config) {
  std::ostringstream report;
  if (!configuration::validate(config, report)) {
    throw std::runtime_error(report.str());
  }
  device.write(event::tarskConfigurationToEvent(config));
}

std::vector<event::OutputEvent> Tarsk2bModel::read() { return device.read(); }

void Tarsk2bModel::write(std::vector<event::InputEvent>& events) { device.write(events); }

void Tarsk2bModel::writeFromSinkReadToSource() {
  // A failing device call must not take the process down with it: the thread
  // logs it and ends, and the model's direct calls report what the device says.
  try {
    while (running) {
      device.write(sinkNode.getEventBuf());
      sourceNode.write(device.read());
    }
  } catch (const std::exception& error) {
    logger().fatal("model thread ended: %s", error.what());
  } catch (...) {
    logger().fatal("model thread ended by an unknown exception");
  }
}

}  // namespace tarsk2b
