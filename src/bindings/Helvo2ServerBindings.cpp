// The main node's direct opens of the two helvo2 boards, which have no
// discoverer: each builds its board and puts it into the store, whose holder
// then serves the board's methods and, through getModel, its model's.

#include <memory>
#include <string>

#include "device/DirectOpeners.h"
#include "helvo2/Helvo2DevBoard.h"
#include "helvo2/Helvo2Stack.h"
#include "ruvex/Store.h"

namespace {

void openDevBoard(ruvex::Store& store, const std::string& name, const device::DeviceInfo& info) {
  store.insertInPlaceOfGone(name, std::make_unique<helvo2::Helvo2DevBoard>(info));
}

void openStack(ruvex::Store& store, const std::string& name, const device::DeviceInfo& info,
               std::uint32_t numberOfChips) {
  auto stack = std::make_unique<helvo2::Helvo2Stack>(info);
  // A refused count leaves the stack at one chip, as the caller would find
  // by asking it.
  stack->setNumberOfChips(numberOfChips);
  store.insertInPlaceOfGone(name, std::move(stack));
}

[[maybe_unused]] const bool opensFilled = [] {
  device::directOpeners().helvo2DevBoard = &openDevBoard;
  device::directOpeners().helvo2Stack = &openStack;
  return true;
}();

}  // namespace
