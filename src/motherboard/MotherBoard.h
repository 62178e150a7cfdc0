#pragma once

// An FX3 mother board that carries daughter boards of one type: the board's
// own FX3 operations (FPGA, SPI flash, raw block stream), its reader/writer
// and the daughter boards, which are what differs between dev kits.
//
// D is constructed as D(std::uint8_t index, chipkit::Fx3Stream& stream) when
// it offers that constructor (the stream gives the reader/writer, the outgoing
// queue, module routes, a power-up that stops the stream on failure and the
// liveness check), otherwise as D(std::uint8_t index, plexa::PlexaReaderWriter&,
// plexa::PacketQueue& outgoing). D must be reflected so that the daughter board
// can be served through getDaughterBoard.
//
// A family declares its instance `extern template class
// motherBoard::MotherBoard<D>;` and instantiates it once in a .cpp that
// includes motherboard/detail/MotherBoardImpl.h.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chipkit/Fx3Board.h"
#include "device/DeviceInfo.h"
#include "ruvex/Meta.h"
#include "ruvex/Names.h"
#include "ruvex/RegisteredName.h"
#include "ruvex/TypeName.h"

namespace motherBoard {

template <class D>
class MotherBoard {
 public:
  explicit MotherBoard(const device::DeviceInfo& info);
  MotherBoard(const MotherBoard&) = delete;
  MotherBoard& operator=(const MotherBoard&) = delete;
  // Stops the stream before the daughter boards go, so that the reader/writer
  // hands no packet to a board that is being destroyed.
  ~MotherBoard();

  // The FX3's FPGA and flash operations fail strictly; on a board that has
  // gone they raise the error that names it.
  void programFpga(const std::vector<std::uint8_t>& bitstream);
  void resetFpga();
  void writeFlash(const std::vector<std::uint8_t>& data, int address);
  std::vector<std::uint8_t> readFlash(int length, int address);
  void eraseFlash(int sector);
  // At most blocks × 1024 bytes, as many as the FPGA delivered within the
  // stream's time-out. The raw stream is refused while the reader/writer
  // runs, whose blocks it would take, and raises usb::DeviceGone naming the
  // board once the board has gone.
  std::vector<std::uint8_t> readPlexaEndpoint(int blocks);
  // Raises unless every byte went out; refused and named as reads are.
  void writePlexaEndpoint(const std::vector<std::uint8_t>& data);
  void programFpgaFromFlash(int first, int second);
  void startReaderWriter();
  void stopReaderWriter();
  // One exchange on the calling thread; only while the reader/writer is
  // stopped. A board that has gone is named.
  void readWrite();
  D& getDaughterBoard(std::uint8_t index);

  std::size_t daughterBoardCount() const { return daughterBoards.size(); }

 private:
  void destroyDaughterBoards() noexcept;
  // Raises naming the board once its stream ended on its own, and refuses
  // the operation while the stream runs; a board found gone while stopped
  // is named by the transfer that tries it.
  void refuseWhileStreaming(const char* operation);

  std::string description;
  chipkit::Fx3Stream stream;
  std::vector<std::unique_ptr<D>> daughterBoards;
};

}  // namespace motherBoard

template <class D>
struct ruvex::RegisterImplementation<motherBoard::MotherBoard<D>> {
  static std::string registerName() {
    return "motherBoard::MotherBoard_" + ruvex::snakeCase(std::string(::typeName<D>()));
  }
};

template <class D>
struct ruvex::MetaFunctionHolder<motherBoard::MotherBoard<D>> {
  using B = motherBoard::MotherBoard<D>;
  static constexpr auto memberFuncs = std::make_tuple(
      method("program_fpga", &B::programFpga, parameters("bitstream")), method("reset_fpga", &B::resetFpga),
      method("write_flash", &B::writeFlash, parameters("data", "address")),
      method("read_flash", &B::readFlash, parameters("length", "address")),
      method("erase_flash", &B::eraseFlash, parameters("sector")),
      method("read_plexa_endpoint", &B::readPlexaEndpoint, parameters("blocks")),
      method("write_plexa_endpoint", &B::writePlexaEndpoint, parameters("data")),
      method("program_fpga_from_flash", &B::programFpgaFromFlash, parameters("first", "second")),
      method("start_reader_writer", &B::startReaderWriter),
      method("stop_reader_writer", &B::stopReaderWriter), method("read_write", &B::readWrite),
      method("get_daughter_board", &B::getDaughterBoard, parameters("index")));
};
