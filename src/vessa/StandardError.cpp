#include "vessa/StandardError.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

// Where the writer opens a descriptor of its own on standard error's file. A
// test build points it at a path that does not exist, as on a machine without
// /proc.
#ifndef VESSA_STANDARD_ERROR_REOPEN_PATH
#define VESSA_STANDARD_ERROR_REOPEN_PATH "/proc/self/fd/2"
#endif
// Whether the writer asks the kernel for a write that never waits (pipes on
// recent kernels take one); a test build leaves it out, as older kernels do.
#ifndef VESSA_STANDARD_ERROR_NOWAIT_WRITES
#define VESSA_STANDARD_ERROR_NOWAIT_WRITES 1
#endif
// What a test build does once poll has found room for a line in `descriptor`
// and before the line's write: another writer may take that room there.
#ifndef VESSA_STANDARD_ERROR_AFTER_POLL
#define VESSA_STANDARD_ERROR_AFTER_POLL(descriptor) static_cast<void>(descriptor)
#endif

namespace vessa {

namespace {

// The end's event: the flag for a line that has not waited yet, the eventfd
// (readable once set, never read) for a thread inside its wait.
constinit std::atomic<bool> lineWaitsEnded{false};
constinit std::atomic<int> endEvent{-1};

// Should no eventfd be had, a wait looks at the flag this often.
constexpr int endFlagLookMilliseconds = 100;

// The descriptor kept for a line that finds none to spare: a memfd of its
// own, whose inode tells it from a descriptor of the program's that took its
// number after the program closed it (closerange, a daemon's clean-up). Held
// by one line at a time: a line takes it by exchange, so a second line at the
// limit meanwhile goes the way of no descriptor.
constinit std::atomic<int> reserve{-1};
constinit std::atomic<ino_t> reserveInode{0};

void makeReserve() noexcept {
  const int made = ::memfd_create("talvo standard error reserve", MFD_CLOEXEC);
  if (made < 0) return;
  struct stat file {};
  if (::fstat(made, &file) != 0) {
    ::close(made);
    return;
  }
  reserveInode.store(file.st_ino, std::memory_order_relaxed);
  int none = -1;
  if (!reserve.compare_exchange_strong(none, made, std::memory_order_release)) ::close(made);
}

// Frees the reserve's number for a line's own descriptor; false where there is
// no reserve, or its number is no longer the reserve's (then it is left to
// its new owner).
bool freeReserve() noexcept {
  const int kept = reserve.exchange(-1, std::memory_order_acquire);
  if (kept < 0) return false;
  struct stat file {};
  if (::fstat(kept, &file) != 0 || file.st_ino != reserveInode.load(std::memory_order_relaxed)) return false;
  ::close(kept);
  return true;
}

void makeEndEvent() noexcept {
  endEvent.store(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), std::memory_order_release);
}

// The parent's end is not the child's: the child's own end sets its own. The
// reserve is inherited as it is, a copy of the child's own.
void makeEndEventAnew() noexcept {
  const int inherited = endEvent.exchange(-1);
  if (inherited >= 0) ::close(inherited);
  lineWaitsEnded.store(false, std::memory_order_relaxed);
  makeEndEvent();
}

// Set at the library's load, while no other thread runs.
[[maybe_unused]] const bool endEventAtLoad = [] {
  makeEndEvent();
  makeReserve();
  if (pthread_atfork(nullptr, nullptr, &makeEndEventAnew) != 0) std::abort();
  return true;
}();

// Waits until `descriptor` has room or fails; false once the end's event is
// set, before or during the wait.
bool waitForRoom(int descriptor) noexcept {
  for (;;) {
    if (lineWaitsEnded.load(std::memory_order_acquire)) return false;
    const int event = endEvent.load(std::memory_order_acquire);
    pollfd waits[2] = {{descriptor, POLLOUT, 0}, {event, POLLIN, 0}};
    const int ready = ::poll(waits, event >= 0 ? 2 : 1, event >= 0 ? -1 : endFlagLookMilliseconds);
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && waits[1].revents != 0) return false;
    // Room, or a failure (a reader gone) that the write then reports.
    if (ready > 0 && waits[0].revents != 0) {
      VESSA_STANDARD_ERROR_AFTER_POLL(descriptor);
      return true;
    }
  }
}

// Writes at most one pipe page of `size` to standard error itself, once poll
// has found room. Poll finds room in a pipe once a page of it is free, and a
// write of up to PIPE_BUF bytes fits in a free page; where the kernel takes
// a write that never waits (RWF_NOWAIT), another writer that took the room
// meanwhile only sends the line back to poll.
ssize_t writeOnceThereIsRoom(const char* at, std::size_t size) noexcept {
  if (!waitForRoom(STDERR_FILENO)) {
    errno = ECANCELED;
    return -1;
  }
  iovec piece{const_cast<char*>(at), std::min<std::size_t>(size, PIPE_BUF)};
  if (VESSA_STANDARD_ERROR_NOWAIT_WRITES) {
    const ssize_t written = ::pwritev2(STDERR_FILENO, &piece, 1, -1, RWF_NOWAIT);
    if (written >= 0 || (errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS)) return written;
  }
  return ::write(STDERR_FILENO, piece.iov_base, piece.iov_len);
}

enum class Way {
  plain,        // a regular file or a device that never waits for a reader
  nonblocking,  // a descriptor of the writer's own with O_NONBLOCK
  socket,       // standard error itself, sent to without waiting
  pollFirst,    // standard error itself, a page at most once poll found room
};

struct Destination {
  int descriptor = STDERR_FILENO;
  Way way = Way::plain;
  bool inReservesPlace = false;

  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;
  ~Destination() {
    if (descriptor != STDERR_FILENO) ::close(descriptor);
    // The number just closed is the likeliest to be free.
    if (inReservesPlace || reserve.load(std::memory_order_relaxed) < 0) makeReserve();
  }

  // What standard error is at this line: a program may point it elsewhere at
  // any time. The own descriptor lives for the line only, so that it never
  // keeps a pipe open that the program has closed and whose reader waits for
  // its end.
  explicit Destination(const struct stat& file) noexcept {
    if (S_ISFIFO(file.st_mode) || (S_ISCHR(file.st_mode) && ::isatty(STDERR_FILENO) == 1)) {
      int own = openOwn();
      // A process at its descriptor limit: the reserve's number is this line's.
      if (own < 0 && (errno == EMFILE || errno == ENFILE) && freeReserve()) {
        inReservesPlace = true;
        own = openOwn();
      }
      if (own >= 0) {
        descriptor = own;
        way = Way::nonblocking;
      } else {
        way = Way::pollFirst;
      }
    } else if (S_ISSOCK(file.st_mode)) {
      way = Way::socket;
    }
  }

  // A new open file description of the same pipe or terminal: its
  // O_NONBLOCK is its own.
  static int openOwn() noexcept {
    return ::open(VESSA_STANDARD_ERROR_REOPEN_PATH, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }

  ssize_t writeSome(const char* at, std::size_t size) const noexcept {
    switch (way) {
      case Way::socket: {
        const ssize_t sent = ::send(descriptor, at, size, MSG_DONTWAIT);
        return sent < 0 && errno == ENOTSOCK ? ::write(descriptor, at, size) : sent;
      }
      case Way::pollFirst:
        return writeOnceThereIsRoom(at, size);
      default:
        return ::write(descriptor, at, size);
    }
  }
};

}  // namespace

bool writeToStandardError(std::string_view line) noexcept {
  struct stat file {};
  if (::fstat(STDERR_FILENO, &file) != 0) return false;
  const Destination destination(file);
  for (const char *at = line.data(), *end = at + line.size(); at < end;) {
    const ssize_t written = destination.writeSome(at, static_cast<std::size_t>(end - at));
    if (written > 0) {
      at += written;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitForRoom(destination.descriptor)) return false;
    } else if (written == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

void stopWaitingForStandardError() noexcept {
  lineWaitsEnded.store(true, std::memory_order_release);
  const int event = endEvent.load(std::memory_order_acquire);
  if (event < 0) return;
  const std::uint64_t once = 1;
  // Left set for good: every wait to come sees it too.
  [[maybe_unused]] const ssize_t written = ::write(event, &once, sizeof once);
}

StandardErrorAppender::StandardErrorAppender(const std::string& name) : log4cpp::LayoutAppender(name) {}

void StandardErrorAppender::_append(const log4cpp::LoggingEvent& event) {
  // log4cpp lets no exception of an appender out (its categories call their
  // appenders in a function that may not throw): a failure here would end
  // the process.
  try {
    writeToStandardError(_getLayout().format(event));
  } catch (...) {
  }
}

}  // namespace vessa
