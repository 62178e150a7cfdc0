// A library to preload (LD_PRELOAD) into a program that lists its own
// threads: every thread that the program joins is listed once more by the
// next listing of /proc/self/task, after the real entries, as if the kernel
// had not yet taken it off the process's list.
//
// That moment is real: a join returns once the kernel has cleared the
// thread's id, a step before the kernel takes the thread off the list, so a
// listing made right after a join may still name the joined thread. It lasts
// too short a time for a test to meet it but now and then; here every
// listing after a join meets it, so that a check which counts threads right
// after a join fails every time instead of by luck.
//
// The library wraps pthread_create (to learn each thread's kernel id, which
// a pthread_t does not give), pthread_join and pthread_detach, and opendir,
// readdir, readdir64 and closedir; each calls the next definition of its
// name (dlsym with RTLD_NEXT). In a program built with AddressSanitizer the
// runtime's own interceptors come first and call these, which then call the
// C library's. The library is not instrumented: the programs that such a
// program starts (its hubs, a shell) load it too, instrumented or not.
//
// It allocates nothing: fixed tables, and one lock for all of them, held
// only for a look-up or an update of them, never across a call that waits.
// A new thread touches only its own record's atomics before it runs what it
// was started for (the sanitizer's start of the thread among it).

#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// What each wrapper calls: the next definition of its name, the C library's.
struct NextDefinitions {
  int (*create)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  int (*join)(pthread_t, void**);
  int (*detach)(pthread_t);
  DIR* (*openDirectory)(const char*);
  dirent* (*read)(DIR*);
  dirent64* (*read64)(DIR*);
  int (*closeDirectory)(DIR*);
};

template <class Function>
Function nextDefinitionOf(const char* name) {
  void* found = dlsym(RTLD_NEXT, name);
  if (found == nullptr) {
    std::fprintf(stderr, "ListedAfterJoin: no next definition of %s\n", name);
    std::abort();
  }
  return reinterpret_cast<Function>(found);
}

const NextDefinitions& next() {
  static const NextDefinitions definitions{
      nextDefinitionOf<decltype(NextDefinitions::create)>("pthread_create"),
      nextDefinitionOf<decltype(NextDefinitions::join)>("pthread_join"),
      nextDefinitionOf<decltype(NextDefinitions::detach)>("pthread_detach"),
      nextDefinitionOf<decltype(NextDefinitions::openDirectory)>("opendir"),
      nextDefinitionOf<decltype(NextDefinitions::read)>("readdir"),
      nextDefinitionOf<decltype(NextDefinitions::read64)>("readdir64"),
      nextDefinitionOf<decltype(NextDefinitions::closeDirectory)>("closedir"),
  };
  return definitions;
}

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

class Locked {
 public:
  Locked() { pthread_mutex_lock(&lock); }
  ~Locked() { pthread_mutex_unlock(&lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

// A thread started through this library. Two hold its record: the thread,
// until it has written its id, and its pthread_t's entry, until the thread
// is joined or detached; the record is free again once neither does. The
// entry (`named`, `thread`) changes under the lock.
struct StartedThread {
  std::atomic<int> holders{0};
  bool named = false;
  pthread_t thread{};
  void* (*start)(void*) = nullptr;
  void* argument = nullptr;
  std::atomic<pid_t> id{0};
};

// More threads than a test program runs at once; one started while every
// record is taken is started as it would be without the library, and its
// join is not listed afterwards.
constexpr std::size_t startedCapacity = 1024;
StartedThread startedThreads[startedCapacity];

// The kernel ids of the threads joined since the last listing.
constexpr std::size_t joinedCapacity = 256;
pid_t joinedIds[joinedCapacity];
std::size_t joinedCount = 0;

// An open listing of /proc/self/task that the joined threads are added to.
// Only the thread that reads the directory touches what follows `directory`
// (a directory stream is read by one thread at a time).
struct Listing {
  DIR* directory = nullptr;
  pid_t ids[joinedCapacity];
  bool listed[joinedCapacity];
  std::size_t count = 0;
  std::size_t nextAdded = 0;
  bool realEntriesEnded = false;
  dirent64 added;
};
static_assert(sizeof(dirent) == sizeof(dirent64) && offsetof(dirent, d_name) == offsetof(dirent64, d_name),
              "readdir and readdir64 return the same entry here");

constexpr std::size_t listingCapacity = 8;
Listing listings[listingCapacity];

StartedThread* claimRecord(void* (*start)(void*), void* argument) {
  const Locked locked;
  for (StartedThread& record : startedThreads) {
    if (record.holders.load(std::memory_order_acquire) != 0) continue;
    record.holders.store(2, std::memory_order_relaxed);
    record.named = false;
    record.start = start;
    record.argument = argument;
    record.id.store(0, std::memory_order_relaxed);
    return &record;
  }
  return nullptr;
}

void release(StartedThread& record) { record.holders.fetch_sub(1, std::memory_order_acq_rel); }

// Called with the lock held. A pthread_t is used again once its thread has
// been joined, or has ended detached: an entry still named so (a thread
// that detached itself before its creator named it) is stale.
void name(StartedThread& record, pthread_t thread) {
  for (StartedThread& other : startedThreads) {
    if (&other != &record && other.named && pthread_equal(other.thread, thread)) {
      other.named = false;
      release(other);
    }
  }
  record.thread = thread;
  record.named = true;
}

// Takes the entry of `thread` off the table; its holder passes to the caller.
StartedThread* takeEntry(pthread_t thread) {
  const Locked locked;
  for (StartedThread& record : startedThreads) {
    if (record.named && pthread_equal(record.thread, thread)) {
      record.named = false;
      return &record;
    }
  }
  return nullptr;
}

void* runStarted(void* started) {
  StartedThread& record = *static_cast<StartedThread*>(started);
  void* (*const start)(void*) = record.start;
  void* const argument = record.argument;
  record.id.store(gettid(), std::memory_order_release);
  release(record);
  return start(argument);
}

void noteJoined(pid_t id) {
  if (id == 0) return;
  const Locked locked;
  if (joinedCount < joinedCapacity) joinedIds[joinedCount++] = id;
}

bool listsOwnThreads(const char* path) {
  if (std::strcmp(path, "/proc/self/task") == 0 || std::strcmp(path, "/proc/self/task/") == 0) return true;
  char own[40];
  const int length = std::snprintf(own, sizeof own, "/proc/%d/task", static_cast<int>(getpid()));
  return std::strncmp(path, own, length) == 0 &&
         (path[length] == '\0' || std::strcmp(path + length, "/") == 0);
}

void startListing(DIR* directory) {
  const Locked locked;
  if (joinedCount == 0) return;
  for (Listing& listing : listings) {
    if (listing.directory != nullptr) continue;
    listing.directory = directory;
    std::memcpy(listing.ids, joinedIds, joinedCount * sizeof joinedIds[0]);
    std::memset(listing.listed, 0, sizeof listing.listed);
    listing.count = joinedCount;
    listing.nextAdded = 0;
    listing.realEntriesEnded = false;
    joinedCount = 0;
    return;
  }
  // Every listing is taken: the joined threads wait for a later one.
}

Listing* listingOf(DIR* directory) {
  const Locked locked;
  for (Listing& listing : listings) {
    if (listing.directory == directory) return &listing;
  }
  return nullptr;
}

void endListing(DIR* directory) {
  const Locked locked;
  for (Listing& listing : listings) {
    if (listing.directory == directory) listing.directory = nullptr;
  }
}

void noteListed(Listing& listing, const char* name) {
  char* end = nullptr;
  const long id = std::strtol(name, &end, 10);
  if (end == name || *end != '\0') return;
  for (std::size_t at = 0; at < listing.count; ++at) {
    if (listing.ids[at] == id) listing.listed[at] = true;
  }
}

// The next joined thread that the real entries did not list, as the kernel
// lists a thread: a directory named after its id.
dirent64* nextAdded(Listing& listing) {
  while (listing.nextAdded < listing.count) {
    const std::size_t at = listing.nextAdded++;
    if (listing.listed[at]) continue;
    dirent64& entry = listing.added;
    std::memset(&entry, 0, sizeof entry);
    const int length =
        std::snprintf(entry.d_name, sizeof entry.d_name, "%d", static_cast<int>(listing.ids[at]));
    entry.d_ino = static_cast<ino64_t>(listing.ids[at]);
    entry.d_type = DT_DIR;
    entry.d_reclen =
        static_cast<unsigned short>((offsetof(dirent64, d_name) + length + 1 + 7) & ~std::size_t{7});
    return &entry;
  }
  return nullptr;
}

template <class Entry>
Entry* readListing(DIR* directory, Entry* (*readReal)(DIR*)) {
  Listing* listing = listingOf(directory);
  if (listing == nullptr) return readReal(directory);
  if (!listing->realEntriesEnded) {
    const int errorBefore = errno;
    errno = 0;
    Entry* entry = readReal(directory);
    if (entry != nullptr) {
      errno = errorBefore;
      noteListed(*listing, entry->d_name);
      return entry;
    }
    // A failed read ends the listing as it is.
    if (errno != 0) return nullptr;
    errno = errorBefore;
    listing->realEntriesEnded = true;
  }
  return reinterpret_cast<Entry*>(nextAdded(*listing));
}

// A forked child has only the thread that forked: the threads its parent
// joined are not its own.
void lockForFork() { pthread_mutex_lock(&lock); }
void unlockInParent() { pthread_mutex_unlock(&lock); }
void unlockInChild() {
  joinedCount = 0;
  pthread_mutex_unlock(&lock);
}

[[gnu::constructor]] void setUp() {
  next();
  pthread_atfork(lockForFork, unlockInParent, unlockInChild);
}

}  // namespace

extern "C" {

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) {
  StartedThread* record = claimRecord(start, argument);
  if (record == nullptr) return next().create(thread, attributes, start, argument);
  const int failed = next().create(thread, attributes, runStarted, record);
  if (failed != 0) {
    record->holders.store(0, std::memory_order_release);
    return failed;
  }
  const Locked locked;
  name(*record, *thread);
  return 0;
}

int pthread_join(pthread_t thread, void** result) {
  StartedThread* record = takeEntry(thread);
  const int failed = next().join(thread, result);
  if (record == nullptr) return failed;
  if (failed != 0) {
    // Not joined (joined already, or by another thread meanwhile): the
    // entry stands as it was.
    const Locked locked;
    name(*record, thread);
    return failed;
  }
  noteJoined(record->id.load(std::memory_order_acquire));
  release(*record);
  return 0;
}

int pthread_detach(pthread_t thread) {
  if (StartedThread* record = takeEntry(thread)) release(*record);
  return next().detach(thread);
}

DIR* opendir(const char* path) {
  DIR* directory = next().openDirectory(path);
  if (directory != nullptr && listsOwnThreads(path)) startListing(directory);
  return directory;
}

dirent* readdir(DIR* directory) { return readListing(directory, next().read); }

dirent64* readdir64(DIR* directory) { return readListing(directory, next().read64); }

int closedir(DIR* directory) {
  endListing(directory);
  return next().closeDirectory(directory);
}

}  // extern "C"
