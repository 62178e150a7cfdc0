#pragma once

// A simulated helvo1 board installed behind the library layer for one test.

#include <gtest/gtest.h>

#include <memory>

#include "libcaer/Backend.h"
#include "sim/helvo1/SimHelvo1Board.h"

namespace helvo1::testing {

class SimBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = std::make_shared<simcaer::SimCaerBackend>();
    board = backend->plugHelvo1("H1SIM001", 2, 7);
    libcaer::backend::install(backend);
  }
  void TearDown() override { libcaer::backend::install(nullptr); }

  // The configuration writes since the given count.
  std::vector<simcaer::ConfigWrite> writesSince(std::size_t start) const {
    const auto all = board->configWrites();
    return {all.begin() + static_cast<std::ptrdiff_t>(start), all.end()};
  }

  std::shared_ptr<simcaer::SimCaerBackend> backend;
  std::shared_ptr<simcaer::SimHelvo1Board> board;
};

}  // namespace helvo1::testing
