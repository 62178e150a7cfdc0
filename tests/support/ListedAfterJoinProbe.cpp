// Started by ListedAfterJoinTest.cpp with talvo_listed_after_join preloaded:
// joins and detaches threads between listings of its own threads and writes,
// one line each, what it did and what each listing named, for the test to
// hold against what the library must add.
//
//   joined <id>...         threads joined since the last line
//   gone <id>              a detached thread that has left the list
//   running <id>           a thread that runs through the next listing
//   <how> <path>: <id>...  a listing's entries in their order (. and .. left out)

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace {

template <class Entry>
void list(const char* how, const std::string& path, Entry* (*read)(DIR*)) {
  std::printf("%s %s:", how, path.c_str());
  DIR* directory = opendir(path.c_str());
  if (directory != nullptr) {
    while (const Entry* entry = read(directory)) {
      if (entry->d_name[0] != '.') std::printf(" %s", entry->d_name);
    }
    closedir(directory);
  }
  std::printf("\n");
}

void listTasks() { list("readdir", "/proc/self/task", readdir); }

pid_t joinOne() {
  std::atomic<pid_t> id{0};
  std::thread([&id] { id = gettid(); }).join();
  return id;
}

bool listed(pid_t id) {
  struct stat status;
  return stat(("/proc/self/task/" + std::to_string(id)).c_str(), &status) == 0;
}

}  // namespace

int main() {
  // One joined thread; the listing after the next one names it no more.
  std::printf("joined %d\n", joinOne());
  listTasks();
  listTasks();

  // Two joined, one detached that has ended, one that still runs: the next
  // listing (by readdir64) adds the two joined ones alone.
  const pid_t first = joinOne();
  const pid_t second = joinOne();
  std::printf("joined %d %d\n", first, second);
  std::atomic<pid_t> detached{0};
  std::thread([&detached] { detached = gettid(); }).detach();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((detached == 0 || listed(detached)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!listed(detached)) std::printf("gone %d\n", detached.load());
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  std::atomic<pid_t> running{0};
  std::thread runner([&] {
    running = gettid();
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return release; });
  });
  while (running == 0) std::this_thread::yield();
  std::printf("running %d\n", running.load());
  list("readdir64", "/proc/self/task", readdir64);
  listTasks();
  {
    const std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_one();
  runner.join();

  // A listing of another directory leaves the joined threads to the next
  // listing of the threads, here by the process's own id.
  std::printf("joined %d %d\n", running.load(), joinOne());
  list("readdir", "/proc/self/fd", readdir);
  list("readdir", "/proc/" + std::to_string(getpid()) + "/task/", readdir);
  return 0;
}
