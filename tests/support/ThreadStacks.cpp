// Linked into every test program: when ctest finds a test past its time limit
// it sends SIGUSR1 before it kills the program, and every thread of the
// program then writes its stack to standard error, so that a hang shows where
// each thread waits. The first thread to get the signal writes its own stack
// and passes the signal on to every other thread, one after the other.
//
// Only functions that are safe in a signal handler are used, besides
// backtrace(), which is called once at start-up so that it does not load its
// unwinder (and allocate) in the handler. Frames print as
// "program(function+offset)" where the program exports its symbols, otherwise
// as "program(+offset)" for addr2line.

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>

namespace {

constexpr int dumpSignal = SIGUSR1;

std::atomic<pid_t> leader{0};

void write(const char* text) {
  const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

void writeNumber(long number) {
  std::array<char, 24> digits{};
  std::size_t at = digits.size() - 1;
  do {
    digits[--at] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0 && at > 0);
  write(digits.data() + at);
}

void writeOwnStack() {
  std::array<void*, 64> frames{};
  const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
  write("--- stack of thread ");
  writeNumber(static_cast<long>(::syscall(SYS_gettid)));
  write(":\n");
  ::backtrace_symbols_fd(frames.data(), count, STDERR_FILENO);
}

struct LinuxDirent64 {
  unsigned long long inode;
  long long offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

// Signals every other thread of the process, waiting a little after each so
// that their stacks do not interleave.
void signalOtherThreads(pid_t self) {
  const int directory = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return;
  alignas(LinuxDirent64) std::array<char, 4096> buffer{};
  for (;;) {
    const long read = ::syscall(SYS_getdents64, directory, buffer.data(), buffer.size());
    if (read <= 0) break;
    for (long at = 0; at < read;) {
      const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer.data() + at);
      at += entry->length;
      long tid = 0;
      for (const char* c = entry->name; *c >= '0' && *c <= '9'; ++c) tid = tid * 10 + (*c - '0');
      if (tid <= 0 || tid == self) continue;
      ::syscall(SYS_tgkill, ::getpid(), tid, dumpSignal);
      const timespec pause{0, 200'000'000};
      ::nanosleep(&pause, nullptr);
    }
  }
  ::close(directory);
}

void dumpStacks(int) {
  const int savedErrno = errno;
  const auto self = static_cast<pid_t>(::syscall(SYS_gettid));
  pid_t none = 0;
  if (leader.compare_exchange_strong(none, self)) {
    write("\n=== the test ran past its time limit; the stacks of its threads follow\n");
    writeOwnStack();
    signalOtherThreads(self);
  } else if (self != leader.load()) {
    writeOwnStack();
  }
  errno = savedErrno;
}

[[maybe_unused]] const bool installed = [] {
  std::array<void*, 1> warmUp{};
  ::backtrace(warmUp.data(), 1);
  struct sigaction action {};
  action.sa_handler = dumpStacks;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(dumpSignal, &action, nullptr);
  return true;
}();

}  // namespace
