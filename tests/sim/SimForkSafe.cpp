#include "sim/SimForkSafe.h"

#include <pthread.h>

#include <cstdlib>

namespace sim {

// What the fork handlers put right. Constant-initialised, so that the locks
// that static objects of any library own can enrol while the libraries load,
// in whatever order.
struct ForkList {
  std::mutex mutex;
  // Signalled when a fork handler stops waiting for a lock that is being
  // destroyed meanwhile. A raw one: std::condition_variable has no constant
  // initialisation.
  pthread_cond_t handlerDone = PTHREAD_COND_INITIALIZER;
  ForkSafeMutex* mutexes = nullptr;
  ForkSafeConditionVariable* variables = nullptr;
  bool handlersInstalled = false;

  template <class Entry>
  static void link(Entry*& head, Entry* entry) {
    entry->next = head;
    if (head != nullptr) head->previous = entry;
    head = entry;
  }

  template <class Entry>
  static void unlink(Entry*& head, Entry* entry) {
    (entry->previous != nullptr ? entry->previous->next : head) = entry->next;
    if (entry->next != nullptr) entry->next->previous = entry->previous;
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
  ForkSafeMutex* blockedOn = nullptr;
  while (true) {
    ForkSafeMutex* busy = nullptr;
    for (ForkSafeMutex* lock = list.mutexes; lock != nullptr; lock = lock->next) {
      if (lock != blockedOn && !lock->try_lock()) {
        busy = lock;
        break;
      }
    }
    if (busy == nullptr) return;
    for (ForkSafeMutex* lock = list.mutexes; lock != busy; lock = lock->next) {
      if (lock != blockedOn) lock->unlock();
    }
    if (blockedOn != nullptr) blockedOn->unlock();
    // Enrolled until this handler has it: its destruction waits.
    ++busy->waiters;
    list.mutex.unlock();
    busy->lock();
    list.mutex.lock();
    if (--busy->waiters == 0) pthread_cond_broadcast(&list.handlerDone);
    blockedOn = busy;
  }
}

void ForkList::releaseAll() {
  for (ForkSafeMutex* lock = mutexes; lock != nullptr; lock = lock->next) lock->unlock();
  mutex.unlock();
}

void ForkList::parent() { forkList.releaseAll(); }

// The child's only thread is the one that forked: nobody waits on a condition
// variable here, whatever the parent's threads did.
void ForkList::child() {
  auto& list = forkList;
  for (ForkSafeConditionVariable* variable = list.variables; variable != nullptr; variable = variable->next) {
    new (&variable->variable) std::condition_variable;
  }
  list.handlerDone = PTHREAD_COND_INITIALIZER;
  list.releaseAll();
}

ForkSafeMutex::ForkSafeMutex() {
  std::lock_guard lock(forkList.mutex);
  forkList.installHandlers();
  ForkList::link(forkList.mutexes, this);
}

ForkSafeMutex::~ForkSafeMutex() {
  std::unique_lock<std::mutex> lock(forkList.mutex);
  while (waiters > 0) pthread_cond_wait(&forkList.handlerDone, lock.mutex()->native_handle());
  ForkList::unlink(forkList.mutexes, this);
}

ForkSafeConditionVariable::ForkSafeConditionVariable() {
  std::lock_guard lock(forkList.mutex);
  forkList.installHandlers();
  ForkList::link(forkList.variables, this);
}

ForkSafeConditionVariable::~ForkSafeConditionVariable() {
  std::lock_guard lock(forkList.mutex);
  ForkList::unlink(forkList.variables, this);
}

}  // namespace sim
