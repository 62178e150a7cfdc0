#pragma once

// The board interface a stimulus generator drives: the device it is given
// must be a helvo1 board.

#include <string>
#include <typeinfo>

#include "helvo1/Helvo1Interface.h"

namespace helvo1::detail {

inline Helvo1Interface* helvo1Board(DeviceInterface& device, const char* generator) {
  auto& board = dynamic_cast<Helvo1Interface&>(device);  // std::bad_cast for another kind
  if (board.getDeviceType() != DeviceType::Helvo) {
    throw std::invalid_argument(std::string(generator) + " expects DeviceType::Helvo");
  }
  return &board;
}

}  // namespace helvo1::detail
