#include "vessa/StandardError.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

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
// What a test build does once a line has opened its own descriptor and before
// it lists it: a fork from another thread there must wait for the listing.
#ifndef VESSA_STANDARD_ERROR_AFTER_OPEN
#define VESSA_STANDARD_ERROR_AFTER_OPEN(descriptor) static_cast<void>(descriptor)
#endif

namespace vessa {

namespace {

// The end's flag: set once, by the end, before it waits for anything.
constinit std::atomic<bool> lineWaitsEnded{false};

bool endHasBegun() noexcept { return lineWaitsEnded.load(std::memory_order_acquire); }

// A wait that has no eventfd looks at the flag this often.
constexpr int endFlagLookMilliseconds = 100;

// A line's own descriptor on standard error's file, listed from its open to
// its close under the lines' lock, which the fork takes: so a forked child,
// in which none of the lines runs, knows every one that its parent's lines
// held at the fork and closes them, and keeps no pipe open whose reader waits
// for its end.
struct OwnDescriptor {
  int number = -1;
  // Standard error's file at the line's start: the child closes a listed
  // number only while it is still that file.
  dev_t device = 0;
  ino_t inode = 0;
  OwnDescriptor* previous = nullptr;
  OwnDescriptor* next = nullptr;
};

// What the lines share, under one lock: the end's event, the writer's thread
// for the writes that may wait in the kernel, and the lines' own
// descriptors. None of them is there between lines: talvo holds no
// descriptor of its own while no line is out, so a program that closes
// descriptors it did not open (a daemon's clean-up, close_range, a dup2 onto
// the number) and then opens its own files never has talvo write, poll or
// close one of them.
//
// Constant-initialized and never destroyed: a line may come before the
// library's load has run, and the writer's thread may still be inside a
// write as the process exits.
struct Waits {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;

  // The end's event: an eventfd, readable once the end has begun, made by
  // the first line that waits, shared by those that wait meanwhile and
  // closed by the last of them.
  int event = -1;
  int eventUsers = 0;

  // The writer's thread and the one piece it writes at a time.
  bool writerRuns = false;
  bool posted = false;    // a piece waits for the thread
  bool busy = false;      // from its posting until its line took the result
  bool finished = false;  // the result waits for its line
  std::size_t size = 0;
  ssize_t result = 0;
  int error = 0;
  char piece[PIPE_BUF] = {};

  // The own descriptors of the lines that are out.
  OwnDescriptor* ownDescriptors = nullptr;

  // In a forked child, the state that the parent had at the fork.
  Waits* parents = nullptr;
};

// The process's first; a forked child makes its own (below).
constinit Waits firstWaits{};
constinit Waits* waitsNow = &firstWaits;

Waits& waits() noexcept { return *waitsNow; }

// The lock of the lines' state (the process's now, or `all`), held for the
// scope; waitUntil gives it up while it waits.
class WaitsLocked {
 public:
  WaitsLocked() noexcept : WaitsLocked(waits()) {}
  explicit WaitsLocked(Waits& all) noexcept : all_(all) { ::pthread_mutex_lock(&all_.mutex); }
  ~WaitsLocked() { ::pthread_mutex_unlock(&all_.mutex); }
  WaitsLocked(const WaitsLocked&) = delete;
  WaitsLocked& operator=(const WaitsLocked&) = delete;

  template <typename Done>
  void waitUntil(Done done) noexcept {
    while (!done()) ::pthread_cond_wait(&all_.changed, &all_.mutex);
  }
  static void changed() noexcept { ::pthread_cond_broadcast(&waits().changed); }

 private:
  Waits& all_;
};

// An anonymous inode (an eventfd's) has no file type: a pipe, socket,
// terminal or file of the program's that took the number after the program
// closed it while a line waited has one, and is left alone.
bool stillAnEventfd(int descriptor) noexcept {
  struct stat file {};
  return ::fstat(descriptor, &file) == 0 && (file.st_mode & S_IFMT) == 0;
}

bool stillTheFile(const OwnDescriptor& own) noexcept {
  struct stat file {};
  return ::fstat(own.number, &file) == 0 && file.st_dev == own.device && file.st_ino == own.inode;
}

// The fork takes the lock, so that the child finds the state whole. None of
// the lines that are out runs in the child, nor the writer's thread, and the
// parent's condition may have waiters that the child lacks: the child closes
// what those lines held (the end's event and their own descriptors), leaves
// the parent's state otherwise as it is (kept, so that nothing of it counts
// as lost) and makes its own, and its end is its own.
void beforeFork() noexcept { ::pthread_mutex_lock(&waits().mutex); }
void afterForkInParent() noexcept { ::pthread_mutex_unlock(&waits().mutex); }
void afterForkInChild() noexcept {
  Waits& parents = waits();
  ::pthread_mutex_unlock(&parents.mutex);
  if (parents.event >= 0 && stillAnEventfd(parents.event)) ::close(parents.event);
  for (const OwnDescriptor* own = parents.ownDescriptors; own != nullptr; own = own->next) {
    if (stillTheFile(*own)) ::close(own->number);
  }
  waitsNow = new Waits{.parents = &parents};
  lineWaitsEnded.store(false, std::memory_order_relaxed);
}

// Set at the library's load, while no other thread runs.
[[maybe_unused]] const bool forkHandlersAtLoad = [] {
  if (pthread_atfork(&beforeFork, &afterForkInParent, &afterForkInChild) != 0) std::abort();
  return true;
}();

// One wait's hold on the end's event; -1 where no eventfd can be had (the
// descriptor limit, a sandbox that refuses the call): the wait then looks at
// the flag now and then.
class EndEvent {
 public:
  EndEvent() noexcept {
    const WaitsLocked locked;
    Waits& all = waits();
    if (all.event < 0) all.event = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (all.event < 0) return;
    ++all.eventUsers;
    descriptor_ = all.event;
  }
  ~EndEvent() {
    if (descriptor_ < 0) return;
    const WaitsLocked locked;
    Waits& all = waits();
    if (--all.eventUsers > 0) return;
    if (stillAnEventfd(all.event)) ::close(all.event);
    all.event = -1;
  }
  EndEvent(const EndEvent&) = delete;
  EndEvent& operator=(const EndEvent&) = delete;

  int descriptor() const noexcept { return descriptor_; }

 private:
  int descriptor_ = -1;
};

// Waits until `descriptor` has room or fails; false once the end has begun,
// before or during the wait. A descriptor that a write has just found full
// waits for the end's event at once; another is first asked whether it has
// room, so that a line that finds room needs no event.
bool waitForRoom(int descriptor, bool foundFull) noexcept {
  std::optional<EndEvent> end;
  if (foundFull) end.emplace();
  for (;;) {
    // Looked at once the event is held: the end sets the flag before it
    // signals the event, so a wait that missed the one sees the other.
    if (endHasBegun()) return false;
    const int event = end ? end->descriptor() : -1;
    pollfd polled[2] = {{descriptor, POLLOUT, 0}, {event, POLLIN, 0}};
    const int timeout = !end ? 0 : event >= 0 ? -1 : endFlagLookMilliseconds;
    const int ready = ::poll(polled, event >= 0 ? 2 : 1, timeout);
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && polled[1].revents != 0) return false;
    // Room, or a failure (a reader gone: POLLERR, POLLHUP) that the write
    // then reports.
    if (ready > 0 && polled[0].revents != 0) {
      VESSA_STANDARD_ERROR_AFTER_POLL(descriptor);
      return true;
    }
    if (!end) end.emplace();
  }
}

void* writeThePieces(void*) {
  WaitsLocked locked;
  Waits& all = waits();
  for (;;) {
    locked.waitUntil([&] { return all.posted; });
    all.posted = false;
    ::pthread_mutex_unlock(&all.mutex);
    ssize_t written = -1;
    do {
      written = ::write(STDERR_FILENO, all.piece, all.size);
    } while (written < 0 && errno == EINTR);
    const int error = errno;
    ::pthread_mutex_lock(&all.mutex);
    all.result = written;
    all.error = error;
    all.finished = true;
    WaitsLocked::changed();
  }
}

// Started by the first piece that needs it, with every signal blocked, so
// that no handler of the program's runs there.
bool startTheWritersThread() noexcept {
  sigset_t every, before;
  ::sigfillset(&every);
  ::pthread_sigmask(SIG_SETMASK, &every, &before);
  pthread_attr_t detached;
  ::pthread_attr_init(&detached);
  ::pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const bool started = ::pthread_create(&thread, &detached, &writeThePieces, nullptr) == 0;
  ::pthread_attr_destroy(&detached);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

// Writes a piece of at most PIPE_BUF bytes to standard error itself where
// the kernel's write may wait once poll has found room: a terminal, whose
// room may be less than the piece, and a pipe whose room another writer
// took, where the kernel has no write that never waits. The write is made on
// the writer's own thread, which nothing waits for; the line waits for it
// until the write is done or the end begins, and then leaves it there, where
// a reader that comes back lets it finish and the process's exit ends it.
// Where no thread can be had, the line writes it itself.
ssize_t writeOnTheWritersThread(const char* at, std::size_t size) noexcept {
  {
    WaitsLocked locked;
    Waits& all = waits();
    locked.waitUntil([&] { return !all.busy || endHasBegun(); });
    if (endHasBegun()) {
      errno = ECANCELED;
      return -1;
    }
    if (!all.writerRuns) all.writerRuns = startTheWritersThread();
    if (all.writerRuns) {
      std::memcpy(all.piece, at, size);
      all.size = size;
      all.posted = true;
      all.busy = true;
      WaitsLocked::changed();
      locked.waitUntil([&] { return all.finished || endHasBegun(); });
      // Left to the thread: once the end has begun no line posts again.
      if (!all.finished) {
        errno = ECANCELED;
        return -1;
      }
      all.finished = false;
      all.busy = false;
      WaitsLocked::changed();
      errno = all.error;
      return all.result;
    }
  }
  return ::write(STDERR_FILENO, at, size);
}

// Writes at most one pipe page of `size` to standard error itself, once poll
// has found room. Poll finds room in a pipe once a page of it is free, and a
// write of up to PIPE_BUF bytes fits in a free page; where the kernel takes
// a write that never waits (RWF_NOWAIT), another writer that took the room
// meanwhile only sends the line back to poll.
ssize_t writeOnceThereIsRoom(const char* at, std::size_t size, bool terminal) noexcept {
  if (!waitForRoom(STDERR_FILENO, false)) {
    errno = ECANCELED;
    return -1;
  }
  const std::size_t piece = std::min<std::size_t>(size, PIPE_BUF);
  // A terminal takes no write that never waits.
  if (VESSA_STANDARD_ERROR_NOWAIT_WRITES && !terminal) {
    iovec at_{const_cast<char*>(at), piece};
    const ssize_t written = ::pwritev2(STDERR_FILENO, &at_, 1, -1, RWF_NOWAIT);
    if (written >= 0 || (errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS)) return written;
  }
  return writeOnTheWritersThread(at, piece);
}

enum class Way {
  plain,        // a regular file or a device that never waits for a reader
  nonblocking,  // a descriptor of the writer's own with O_NONBLOCK
  socket,       // standard error itself, sent to without waiting
  pollFirst,    // standard error itself, a page at most once poll found room
};

struct Destination {
  Way way = Way::plain;
  bool terminal = false;
  // Listed in `listedIn` while open (way nonblocking).
  OwnDescriptor own;
  Waits* listedIn = nullptr;

  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;
  ~Destination() {
    if (listedIn == nullptr) return;
    const WaitsLocked locked(*listedIn);
    (own.previous != nullptr ? own.previous->next : listedIn->ownDescriptors) = own.next;
    if (own.next != nullptr) own.next->previous = own.previous;
    if (own.number >= 0) ::close(own.number);
  }

  // What standard error is at this line: a program may point it elsewhere at
  // any time. The own descriptor lives for the line only, so that it never
  // keeps a pipe open that the program has closed and whose reader waits for
  // its end; it is opened and closed under the lock that the fork takes, so
  // that no child is forked between the open and its listing. Where none can
  // be had (no /proc, the descriptor limit), the line goes through standard
  // error itself.
  explicit Destination(const struct stat& file) noexcept {
    terminal = S_ISCHR(file.st_mode) && ::isatty(STDERR_FILENO) == 1;
    if (S_ISFIFO(file.st_mode) || terminal) {
      const WaitsLocked locked;
      const int number =
          ::open(VESSA_STANDARD_ERROR_REOPEN_PATH, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (number >= 0) {
        VESSA_STANDARD_ERROR_AFTER_OPEN(number);
        Waits& all = waits();
        own = {.number = number, .device = file.st_dev, .inode = file.st_ino, .next = all.ownDescriptors};
        if (own.next != nullptr) own.next->previous = &own;
        all.ownDescriptors = &own;
        listedIn = &all;
        way = Way::nonblocking;
      } else {
        way = Way::pollFirst;
      }
    } else if (S_ISSOCK(file.st_mode)) {
      way = Way::socket;
    }
  }

  int descriptor() const noexcept { return way == Way::nonblocking ? own.number : STDERR_FILENO; }

  ssize_t writeSome(const char* at, std::size_t size) const noexcept {
    switch (way) {
      case Way::socket: {
        const ssize_t sent = ::send(descriptor(), at, size, MSG_DONTWAIT);
        return sent < 0 && errno == ENOTSOCK ? ::write(descriptor(), at, size) : sent;
      }
      case Way::pollFirst:
        return writeOnceThereIsRoom(at, size, terminal);
      default:
        return ::write(descriptor(), at, size);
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
      if (!waitForRoom(destination.descriptor(), true)) return false;
    } else if (written == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

void stopWaitingForStandardError() noexcept {
  lineWaitsEnded.store(true, std::memory_order_release);
  const WaitsLocked locked;
  Waits& all = waits();
  // Left set for good: every wait that shares it sees it too.
  if (all.event >= 0 && stillAnEventfd(all.event)) {
    const std::uint64_t once = 1;
    [[maybe_unused]] const ssize_t written = ::write(all.event, &once, sizeof once);
  }
  WaitsLocked::changed();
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
