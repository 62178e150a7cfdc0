#include "sim/SimForkSafe.h"

#include <pthread.h>

#include <cstdlib>

namespace sim {

struct ForkEntry {
  ForkEntry* previous = nullptr;
  ForkEntry* next = nullptr;
  ForkSafeMutex* mutex = nullptr;
  ForkSafeConditionVariable* variable = nullptr;
  // How many fork handlers wait for this lock; its destruction waits for them.
  int waiters = 0;
};

// What the fork handlers put right. Constant-initialised, so that the locks
// that static objects of any library own can enrol while the libraries load,
// in whatever order.
struct ForkList {
  std::mutex mutex;
  // Signalled when a fork handler stops waiting for a lock that is being
  // destroyed meanwhile. A raw one: std::condition_variable has no constant
  // initialisation.
  pthread_cond_t handlerDone = PTHREAD_COND_INITIALIZER;
  ForkEntry* mutexes = nullptr;
  ForkEntry* variables = nullptr;
  bool handlersInstalled = false;

  static void link(ForkEntry*& head, ForkEntry* entry) {
    entry->next = head;
    if (head != nullptr) head->previous = entry;
    head = entry;
  }

  static void unlink(ForkEntry*& head, ForkEntry* entry) {
    (entry->previous != nullptr ? entry->previous->next : head) = entry->next;
    if (entry->next != nullptr) entry->next->previous = entry->previous;
    delete entry;
  }

  static void prepare();
  static void parent();
  static void child();
  void installHandlers();
  void releaseAll();
};

namespace {

constinit ForkList forkList;

}  // namespace

void ForkList::installHandlers() {
  // Once per list: should two copies of this code share one list, a second
  // set of handlers would wait for the locks the first one holds.
  if (handlersInstalled) return;
  if (pthread_atfork(&ForkList::prepare, &ForkList::parent, &ForkList::child) != 0) std::abort();
  handlersInstalled = true;
}

// Takes every enrolled lock. It blocks on one lock only while it holds no
// other (and not the list's, so that a thread that holds a lock can still
// make or destroy one), then tries the others; when one is taken it lets
// them all go and starts again, blocking on that one.
void ForkList::prepare() {
  auto& list = forkList;
  list.mutex.lock();
  ForkEntry* blockedOn = nullptr;
  while (true) {
    ForkEntry* busy = nullptr;
    for (ForkEntry* entry = list.mutexes; entry != nullptr; entry = entry->next) {
      if (entry != blockedOn && !entry->mutex->try_lock()) {
        busy = entry;
        break;
      }
    }
    if (busy == nullptr) return;
    for (ForkEntry* entry = list.mutexes; entry != busy; entry = entry->next) {
      if (entry != blockedOn) entry->mutex->unlock();
    }
    if (blockedOn != nullptr) blockedOn->mutex->unlock();
    // Enrolled until this handler has it: its destruction waits.
    ++busy->waiters;
    list.mutex.unlock();
    busy->mutex->lock();
    list.mutex.lock();
    if (--busy->waiters == 0) pthread_cond_broadcast(&list.handlerDone);
    blockedOn = busy;
  }
}

void ForkList::releaseAll() {
  for (ForkEntry* entry = mutexes; entry != nullptr; entry = entry->next) entry->mutex->unlock();
  mutex.unlock();
}

void ForkList::parent() { forkList.releaseAll(); }

// The child's only thread is the one that forked: nobody waits on a condition
// variable here, whatever the parent's threads did.
void ForkList::child() {
  auto& list = forkList;
  for (ForkEntry* entry = list.variables; entry != nullptr; entry = entry->next) {
    new (&entry->variable->variable) std::condition_variable;
  }
  list.handlerDone = PTHREAD_COND_INITIALIZER;
  list.releaseAll();
}

ForkSafeMutex::ForkSafeMutex() : entry(new ForkEntry) {
  entry->mutex = this;
  std::lock_guard lock(forkList.mutex);
  forkList.installHandlers();
  ForkList::link(forkList.mutexes, entry);
}

ForkSafeMutex::~ForkSafeMutex() {
  std::unique_lock<std::mutex> lock(forkList.mutex);
  while (entry->waiters > 0) pthread_cond_wait(&forkList.handlerDone, lock.mutex()->native_handle());
  ForkList::unlink(forkList.mutexes, entry);
}

ForkSafeConditionVariable::ForkSafeConditionVariable() : entry(new ForkEntry) {
  entry->variable = this;
  std::lock_guard lock(forkList.mutex);
  forkList.installHandlers();
  ForkList::link(forkList.variables, entry);
}

ForkSafeConditionVariable::~ForkSafeConditionVariable() {
  std::lock_guard lock(forkList.mutex);
  ForkList::unlink(forkList.variables, entry);
}

}  // namespace sim
