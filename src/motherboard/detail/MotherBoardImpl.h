/*
 * Builds the daughter boards over one shared stream and passes FPGA, flash and raw-block
 * operations to the FX3 device. FPGA and flash calls run inside stream.operate, while raw-block
 * transfers first refuse to run beside the reader/writer. Both the destructor and a failed
 * constructor halt the stream before they destroy daughter boards.
 */
#pragma once

// The definitions of motherBoard::MotherBoard; included only by the file that
// instantiates a family's mother board.

#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "motherboard/MotherBoard.h"

namespace motherBoard {

template <class D>
MotherBoard<D>::MotherBoard(const device::DeviceInfo& info)
    : description(info.getDescription()), stream(info) {
  try {
    for (int index = 0; index < info.daughter_board_num; ++index) {
      const auto boardIndex = static_cast<std::uint8_t>(index);
      // A D that can be built both ways gets the stream. The branch not taken is discarded at
      // compile time, so D needs only one of the two constructors.
      if constexpr (std::is_constructible_v<D, std::uint8_t, chipkit::Fx3Stream&>) {
        daughterBoards.push_back(std::make_unique<D>(boardIndex, stream));
      } else {
        daughterBoards.push_back(
            std::make_unique<D>(boardIndex, stream.readerWriter(), stream.outgoingQueue()));
      }
    }
  } catch (...) {
    // A daughter board may have started the stream; the boards built so far
    // must not receive packets while they go.
    stream.stop();
    // The destructor does not run when its constructor throws, so the boards are destroyed here
    // before the error passes on.
    destroyDaughterBoards();
    throw;
  }
}

template <class D>
MotherBoard<D>::~MotherBoard() {
  stream.close();
  destroyDaughterBoards();
}

template <class D>
void MotherBoard<D>::destroyDaughterBoards() noexcept {
  // Destroys the boards from index 0 upwards; clear alone would leave the order unspecified.
  for (auto& board : daughterBoards) {
    board.reset();
  }
  daughterBoards.clear();
}

template <class D>
void MotherBoard<D>::programFpga(const std::vector<std::uint8_t>& bitstream) {
  stream.operate([&] { stream.device().programFpgaPc(bitstream); });
}

template <class D>
void MotherBoard<D>::resetFpga() {
  stream.operate([&] { stream.device().resetFpgaFromPc(); });
}

template <class D>
void MotherBoard<D>::writeFlash(const std::vector<std::uint8_t>& data, int address) {
  stream.operate([&] { stream.device().writeSpiFlash(data, address); });
}

template <class D>
std::vector<std::uint8_t> MotherBoard<D>::readFlash(int length, int address) {
  return stream.operate([&] { return stream.device().readSpiFlash(length, address); });
}

template <class D>
void MotherBoard<D>::eraseFlash(int sector) {
  stream.operate([&] { stream.device().eraseSpiFlash(sector); });
}

template <class D>
void MotherBoard<D>::refuseWhileStreaming(const char* operation) {
  stream.assertNotStopped();
  if (stream.readerWriter().isRunning()) {
    throw std::logic_error(std::string(operation) + " needs the reader/writer thread to be stopped.");
  }
}

template <class D>
std::vector<std::uint8_t> MotherBoard<D>::readPlexaEndpoint(int blocks) {
  constexpr long BlockBytes = 1024;
  // The byte count must fit an int: 2097151 blocks make 2147482624 bytes and pass, while 2097152
  // blocks would make 2147483648 and are refused. Zero blocks pass. This check comes before the
  // stream is looked at.
  if (blocks < 0 || static_cast<long>(blocks) * BlockBytes > std::numeric_limits<int>::max()) {
    throw std::length_error("cannot create std::vector larger than max_size()");
  }
  refuseWhileStreaming("readPlexaEndpoint");
  return chipkit::namingAGoneBoard(
      description, [&] { return stream.device().readGpif(static_cast<int>(blocks * BlockBytes)); });
}

template <class D>
void MotherBoard<D>::writePlexaEndpoint(const std::vector<std::uint8_t>& data) {
  refuseWhileStreaming("writePlexaEndpoint");
  // A false result is turned into an exception here, since this method returns nothing that could
  // report it.
  if (!chipkit::namingAGoneBoard(description, [&] { return stream.device().writeGpif(data); })) {
    throw std::runtime_error("GPIF write failed: the board did not take the blocks");
  }
}

template <class D>
void MotherBoard<D>::programFpgaFromFlash(int first, int second) {
  stream.operate([&] { stream.device().configFpgaFromFlash(first, second); });
}

template <class D>
void MotherBoard<D>::startReaderWriter() {
  stream.restart();
}

template <class D>
void MotherBoard<D>::stopReaderWriter() {
  stream.readerWriter().stop();
}

template <class D>
void MotherBoard<D>::readWrite() {
  stream.readWrite();
}

// The mother board keeps ownership, so the reference must not outlive it. With two boards, indices
// 0 and 1 are accepted and 2 throws.
template <class D>
D& MotherBoard<D>::getDaughterBoard(std::uint8_t index) {
  if (index >= daughterBoards.size()) {
    throw std::runtime_error("Daughter board id exceeds the limit.");
  }
  return *daughterBoards[index];
}

}  // namespace motherBoard
