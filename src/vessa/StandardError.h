#pragma once

// talvo's own lines to standard error: those of its default logging (the
// appender below) and those of a forked child that leaves the logging library
// alone (Logger.h).
//
// A line may find standard error full: a pipe whose reader is slow, stopped,
// a daemon thread that the interpreter's end stops, or a collector that reads
// only once the program has ended. Until the process's end begins, a line
// waits for room as long as it takes, so a reader that keeps reading gets
// every line, whole and in order. Once the end has begun, nothing may wait for
// a line any more: the end waits for the threads that write lines, and the
// reader may never read again. So a line that would wait then is dropped, and
// a thread already waiting for room wakes and drops its own.
//
// Each line of up to PIPE_BUF bytes goes out in one write, so that a pipe
// keeps it whole among other writers'; a longer line goes out in as many
// writes as the room takes, and once the end has begun it is cut short where
// it would wait. For a pipe, a FIFO or a terminal the writer opens a
// descriptor of its own on the same file with O_NONBLOCK, so that a write
// never waits in the kernel once poll has found room that another writer took
// meanwhile; standard error itself (the interpreter's, the program's) stays as
// it is. A terminal takes what room it has, so a line into a terminal with
// less room than the line is written in parts, whatever its length, and once
// the end has begun a line that the terminal stopped taking stays cut short:
// a later line then goes on from where it stopped. A socket is written
// without waiting per call; a regular file (whose offset and append mode are
// those of its descriptor) is written through standard error itself, and
// never waits for a reader.
//
// The writer keeps no descriptor between lines: its own descriptor lives for
// the line, and a line that waits holds an eventfd that the end signals,
// shared with the lines that wait meanwhile and closed by the last of them.
// So a program may close every descriptor it did not open (a daemon's
// clean-up, close_range), or dup2 onto any number, and open its own files:
// the writer never writes, polls or closes one of them, nor does a forked
// child. A child forked while lines are out closes what they opened (their
// own descriptors and the end's event), which none of them runs in the child
// to close: a copy of a pipe's writing end kept there would hold back the end
// of file of the pipe's reader for as long as the child lives. A wait that
// can have no eventfd (the descriptor limit, a sandbox that refuses the call)
// looks at the end's flag ten times a second.
//
// Where no own descriptor can be had (no /proc; the process's descriptor
// limit, or the system's), the writer waits for room with poll and then
// writes standard error itself at most PIPE_BUF bytes at a time, which a
// pipe's free page always takes: with a write that never waits where the
// kernel has one for the file (RWF_NOWAIT, pipes on recent kernels). Where it
// has none (a terminal, a pipe on an older kernel), the write is made on a
// thread of the writer's own, started by the first such write, which nothing
// waits for: the line waits for that thread until the write is done or the
// end begins, and then leaves the write to it. Only a process that can start
// no thread has its line make that write itself, which may then wait in the
// kernel.

#include <log4cpp/LayoutAppender.hh>
#include <string>
#include <string_view>

namespace vessa {

// Writes `line` to the file that standard error is now. False where it was
// not written whole: standard error is closed or failed, or the end dropped
// it. Never throws.
bool writeToStandardError(std::string_view line) noexcept;

// The end's event: from now on a line that would wait for room is dropped,
// and a thread waiting for room drops its line. Set once by the process's
// end, before it waits for anything; a forked child starts without it.
void stopWaitingForStandardError() noexcept;

// talvo's default appender: the library's basic layout ("<seconds> <LEVEL>
// <category> : <message>"), one line per write, through the writer above. A
// line that cannot be written is lost, and nothing of its failure reaches the
// caller: the appender throws nothing.
class StandardErrorAppender : public log4cpp::LayoutAppender {
 public:
  explicit StandardErrorAppender(const std::string& name);

  void close() override {}
  bool reopen() override { return true; }

 protected:
  void _append(const log4cpp::LoggingEvent& event) override;
};

}  // namespace vessa
