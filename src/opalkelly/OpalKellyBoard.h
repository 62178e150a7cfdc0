#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "opalkelly/OpalKellyDevice.h"
#include "plexa/OkReaderWriter.h"
#include "plexa/Plexa.h"
#include "ruvex/Departable.h"

namespace opalkelly {

// What every board built on an Opal Kelly module has and does alike: its
// packet service, the module, and the reader/writer that carries the block
// stream between them; the FPGA's bring-up (load the bitfile, pulse the reset
// wire-in a bounded number of times, start the stream); and the check that
// raises, naming the board, once the board has gone. A board that has gone
// says so to the store, which then lets a board opened again take its name.
//
// A board whose reader/writer hands packets to handlers of its own stops the
// stream in its destructor before those go; this base stops it too, before the
// module and the packet service go.
class OpalKellyBoard : public ruvex::Departable {
 public:
  using ReaderWriter = plexa::OkReaderWriter<OpalKellyDevice>;

  // How a board brings its FPGA up once the bitfile is loaded: the pause that
  // follows the load (whatever its outcome), the time wire-in 0 is held low in
  // a reset pulse, how many pulses at most, and the pause between two pulses.
  struct BringUp {
    std::chrono::microseconds loadPause;
    std::chrono::microseconds pulseLow;
    int resetAttempts;
    std::chrono::microseconds retryPause;
  };

  OpalKellyBoard(const OpalKellyBoard&) = delete;
  OpalKellyBoard& operator=(const OpalKellyBoard&) = delete;

  // Whether the module has gone (unplugged), asking it when no transfer has
  // found out yet; a board without a module never has.
  bool hasGone() override { return device && device->hasGone(); }

 protected:
  // The reader/writer is built over the module and the packet service's
  // queues, and not started. A board without a module (null) loads and pulses
  // nothing.
  OpalKellyBoard(std::string boardName, std::unique_ptr<plexa::Plexa> packets,
                 std::unique_ptr<OpalKellyDevice> device, const BringUp& bringUp);
  ~OpalKellyBoard();

  // Sends what is queued while the module takes it (OkReaderWriter::sendQueued),
  // then stops the stream: a write that returned reaches the board. A board's
  // destructor calls it while the members that the stream hands packets to
  // are still there.
  void closeStream() noexcept;

  // Stops the stream, loads the bitfile, waits, and gives the reset pulse
  // until it takes, at most the bring-up's number of times (fewer once the
  // module has gone: it does not come back). Then starts the stream if asked.
  // False when the load or every pulse failed; the stream stays stopped then,
  // an error line names the board, the file and why, and assertConfigured
  // raises until a bring-up succeeds.
  bool bringUpFpga(const std::string& bitfilePath, bool start);
  // One reset pulse: wire-in 0 low, then high; false when a send failed (the
  // high one is not sent after a failed low one), or without a module. A
  // board that has gone raises, naming it, instead of answering false.
  bool pulseReset();
  // One reset pulse with the stream paused around it, restarted only if it
  // ran.
  bool pulseResetPausingStream();

  // Raises, naming the board, once its stream ended on its own (a board that
  // has gone, blocks it did not take) or, while no stream runs, a transfer
  // found the module gone. Asks the module nothing, so that a caller reading
  // in a loop does not poll it.
  void assertAlive() const;
  // The same, and asks the module whether it still answers (a wire-out
  // fetch); one that has gone ends the stream and raises, so that a write
  // right after an unplug is refused rather than queued for a stream that is
  // ending.
  void assertAnswering();
  // assertAlive, and while no stream runs (before the first FPGA load, or
  // after one that failed) asks the module whether it is still attached,
  // with the standard status request that every USB device answers, loaded
  // or not: nothing else would find out before the stream runs, and a call
  // would pass for one on a board that is there. A running stream watches
  // the module itself, so a caller reading in a loop polls nothing.
  void assertPresent() const;
  // The error of a board whose stream stopped for `reason`.
  [[noreturn]] void raiseStopped(const std::string& reason) const;
  // Raises, naming the board, while its last bring-up failed: the FPGA holds
  // no design that would take packets, and nothing streams them. A board
  // never brought up passes, so that packets may wait for its first one.
  void assertConfigured() const;

  std::unique_ptr<plexa::Plexa> packets;
  std::unique_ptr<OpalKellyDevice> device;
  ReaderWriter readerWriter;
  BringUp bringUp;

 private:
  [[noreturn]] void raiseGone() const;
  // The pulse itself, which never raises.
  bool sendResetPulse();
  // Why the load of the bitfile failed, for the error line.
  std::string loadFailure(const std::string& bitfilePath) const;

  std::string boardName;
  std::atomic<bool> bringUpFailed{false};
};

}  // namespace opalkelly
