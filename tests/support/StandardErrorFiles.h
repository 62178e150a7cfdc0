#pragma once

// What the tests of talvo's writer of standard error point standard error at,
// and how they tell that a thread waits inside a line: the kernel's own
// account of the call the thread is blocked in.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// Standard error pointed at `file` (a pipe's, a socket's, a terminal's or a
// regular file's descriptor, which it takes) for its life.
class StandardErrorAt {
 public:
  explicit StandardErrorAt(int file) : saved_(::dup(STDERR_FILENO)) {
    ::dup2(file, STDERR_FILENO);
    ::close(file);
  }
  ~StandardErrorAt() { restore(); }

  // Points standard error back where it was, closing this file's descriptor
  // there (a pipe's reader then sees its end, once no other writer holds it).
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  StandardErrorAt(const StandardErrorAt&) = delete;
  StandardErrorAt& operator=(const StandardErrorAt&) = delete;

 private:
  int saved_;
};

// Fills the pipe, FIFO or terminal that `filler` (a descriptor with
// O_NONBLOCK) writes to, to its last byte; answers how many bytes it took. A
// terminal moves what it was written on to its reader's side a little later,
// and so has room again: it is full once it has had none for a while.
inline std::size_t fillThrough(int filler) {
  const int settle = ::isatty(filler) == 1 ? 200 : 0;
  const std::string chunk(4096, '.');
  std::size_t taken = 0;
  pollfd room{filler, POLLOUT, 0};
  do {
    for (ssize_t written; (written = ::write(filler, chunk.data(), chunk.size())) > 0;) taken += written;
    for (ssize_t written; (written = ::write(filler, chunk.data(), 1)) > 0;) taken += written;
  } while (::poll(&room, 1, settle) > 0);
  return taken;
}

// Fills what standard error is to its last byte, through a descriptor of its
// own whose O_NONBLOCK is not standard error's.
inline void fillStandardError() {
  const int filler = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY);
  if (filler < 0) throw std::runtime_error("standard error cannot be reopened");
  fillThrough(filler);
  ::close(filler);
}

// Standard error pointed at a pipe that holds all it can take, in `at`;
// answers the pipe's reading end, or -1.
inline int pointAtAFullPipe(std::optional<StandardErrorAt>& at) {
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  at.emplace(ends[1]);
  fillStandardError();
  return ends[0];
}

// Standard error pointed at a terminal that holds all it can take, in `at`;
// answers the terminal's controller (its reader's side), or -1.
inline int pointAtAFullTerminal(std::optional<StandardErrorAt>& at) {
  int controller = -1, terminal = -1;
  if (::openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) return -1;
  at.emplace(terminal);
  fillStandardError();
  return controller;
}

// Everything in the pipe whose reading end is `reading` now, without waiting
// for more.
inline std::string drainedFrom(int reading) {
  ::fcntl(reading, F_SETFL, O_NONBLOCK);
  std::string text;
  char buffer[65536];
  for (ssize_t got; (got = ::read(reading, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  return text;
}

// Standard error pointed at a pipe for its life; nobody reads the pipe but
// the case.
class PipedStandardError {
 public:
  PipedStandardError() : PipedStandardError(makePipe()) {}

  void fill() const { fillStandardError(); }

  // Everything in the pipe now, without waiting for more.
  std::string drained() const { return drainedFrom(reading_); }

  int reading() const { return reading_; }

  // Closes standard error's end of the pipe.
  void stopWriting() { at_.restore(); }

  ~PipedStandardError() { ::close(reading_); }

 private:
  struct Ends {
    int reading, writing;
  };
  static Ends makePipe() {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("no pipe");
    return {ends[0], ends[1]};
  }
  explicit PipedStandardError(Ends ends) : reading_(ends.reading), at_(ends.writing) {}

  int reading_;
  StandardErrorAt at_;
};

// The system call that a thread of this process (or of the child
// `process`) is inside, read from the kernel. The file is opened once, so
// that it can be read again where no descriptor is left to open it with.
class SystemCallOf {
 public:
  explicit SystemCallOf(pid_t thread, pid_t process = 0)
      : file_(::open((taskFolder(thread, process) + "/syscall").c_str(), O_RDONLY | O_CLOEXEC)),
        state_(::open((taskFolder(thread, process) + "/stat").c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~SystemCallOf() {
    ::close(file_);
    ::close(state_);
  }
  SystemCallOf(const SystemCallOf&) = delete;
  SystemCallOf& operator=(const SystemCallOf&) = delete;

  // The call's number; -1 where the thread runs, or is gone.
  long now() const {
    char text[64] = {};
    if (::pread(file_, text, sizeof text - 1, 0) <= 0) return -1;
    return std::strtol(text, nullptr, 10);
  }

  bool insidePoll() const {
    const long call = now();
    return call == SYS_poll || call == SYS_ppoll;
  }

  // Whether the thread sleeps (a wait, not a preemption), read from the
  // file opened with the other.
  bool asleep() const {
    char text[512] = {};
    if (::pread(state_, text, sizeof text - 1, 0) <= 0) return false;
    // The state follows the name, which is in parentheses.
    const char* nameEnd = std::strrchr(text, ')');
    return nameEnd != nullptr && nameEnd[1] == ' ' && nameEnd[2] == 'S';
  }

 private:
  static std::string taskFolder(pid_t thread, pid_t process) {
    return "/proc/" + (process == 0 ? std::string("self") : std::to_string(process)) + "/task/" +
           std::to_string(thread);
  }

  int file_;
  int state_;
};

inline pid_t thisThread() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Every descriptor of the process taken, under a low limit so that taking
// them is quick, until its end.
class EveryDescriptorTaken {
 public:
  EveryDescriptorTaken() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit low = saved_;
    low.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 256);
    ::setrlimit(RLIMIT_NOFILE, &low);
    for (int taken; (taken = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken_.push_back(taken);
  }
  ~EveryDescriptorTaken() {
    for (const int taken : taken_) ::close(taken);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  EveryDescriptorTaken(const EveryDescriptorTaken&) = delete;
  EveryDescriptorTaken& operator=(const EveryDescriptorTaken&) = delete;

 private:
  rlimit saved_{};
  std::vector<int> taken_;
};

// The lowest descriptor other than standard error that writes into the pipe
// whose reading end is `reading`, or -1. It allocates nothing, so that a
// child forked while other threads run may call it.
inline int writingEndBesidesStandardError(int reading) {
  struct stat pipe {};
  if (::fstat(reading, &pipe) != 0) return -1;
  for (int descriptor = 0; descriptor < 1024; ++descriptor) {
    struct stat file {};
    if (descriptor == STDERR_FILENO || ::fstat(descriptor, &file) != 0 || file.st_dev != pipe.st_dev ||
        file.st_ino != pipe.st_ino)
      continue;
    if ((::fcntl(descriptor, F_GETFL) & O_ACCMODE) == O_WRONLY) return descriptor;
  }
  return -1;
}

// The lowest number of an eventfd (the end's event of a waiting line) that
// this process holds, or -1. It allocates nothing, as the one above.
inline int lowestEventfd() {
  for (int descriptor = 0; descriptor < 1024; ++descriptor) {
    char link[32];
    char target[64] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    if (::readlink(link, target, sizeof target - 1) > 0 && std::strcmp(target, "anon_inode:[eventfd]") == 0)
      return descriptor;
  }
  return -1;
}

// One more than the lowest number of a descriptor that lines of the writer
// opened: a writing end, besides standard error, of a pipe whose reading end
// is among `readings`, or an eventfd (the end's event); 0 where there is
// none. It allocates nothing, as the two above.
inline int aDescriptorOfTheLines(std::span<const int> readings) {
  int lowest = lowestEventfd();
  for (const int reading : readings) {
    const int writing = writingEndBesidesStandardError(reading);
    if (writing >= 0 && (lowest < 0 || writing < lowest)) lowest = writing;
  }
  return lowest + 1;
}

inline int aDescriptorOfTheLines(int reading) {
  return aDescriptorOfTheLines(std::span<const int>(&reading, 1));
}

// What a child that ended with the answer of aDescriptorOfTheLines says
// through its status: nothing where it held no descriptor of the lines, and
// otherwise which one it held, that `opener` opened.
inline std::string whatTheChildHeld(int status, const std::string& opener) {
  if (!WIFEXITED(status)) return "the child did not end";
  if (WEXITSTATUS(status) == 0) return {};
  return "the child holds the descriptor " + std::to_string(WEXITSTATUS(status) - 1) + ", which " + opener +
         " opened";
}

// The descriptors this process has open now.
inline int openDescriptors() {
  int count = 0;
  for (int descriptor = 0; descriptor < 4096; ++descriptor)
    count += ::fcntl(descriptor, F_GETFD) >= 0 ? 1 : 0;
  return count;
}

}  // namespace testsupport
