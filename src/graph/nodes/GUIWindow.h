#pragma once

// The viewer's window: a GLFW window with an OpenGL 3.3 core context and the
// Dear ImGui and plotting contexts. Everything that touches them runs on the
// thread that built the window. Other threads reach that thread only through
// the job channel (to have widgets built there) and the release pool (to have
// objects destroyed there).

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "vessa/Channel.h"

struct GLFWwindow;

namespace graph::nodes {

class GUIWindow {
 public:
  using Job = std::function<void()>;

  // `visibility` is GLFW's visibility hint. Throws std::runtime_error naming
  // the step that failed.
  GUIWindow(int width, int height, const std::string& title, int visibility);
  ~GUIWindow();
  GUIWindow(const GUIWindow&) = delete;
  GUIWindow& operator=(const GUIWindow&) = delete;

  // False once the user has closed the window.
  bool windowIsOpen() const;
  void prepareNewFrame();
  // Renders and presents the frame, then runs the queued jobs and flushes the
  // release pool.
  void renderFrame();

  // Has a W built from the arguments on the window's thread at the end of a
  // frame. A constructor that throws hands its exception to the future; the
  // frame goes on.
  // Once the window has stopped taking jobs, the future fails at once.
  template <class W, class... Args>
  std::future<std::unique_ptr<W>> requestWidget(Args... args) {
    auto promise = std::make_shared<std::promise<std::unique_ptr<W>>>();
    auto future = promise->get_future();
    std::lock_guard lock(jobsMutex);
    if (!takingJobs) {
      promise->set_exception(std::make_exception_ptr(std::runtime_error("The viewer window is closing")));
      return future;
    }
    jobs.send([promise, arguments = std::make_tuple(std::move(args)...)]() mutable {
      try {
        promise->set_value(
            std::apply([](auto&... values) { return std::make_unique<W>(std::move(values)...); }, arguments));
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
    return future;
  }

  // Takes no more jobs and drops those still queued, which breaks their
  // promises: whoever waits for such a widget is released at once (with
  // std::future_error) instead of waiting for frames that will not come.
  void cancelQueuedJobs() {
    std::lock_guard lock(jobsMutex);
    takingJobs = false;
    while (jobs.tryReceive()) {
    }
  }

  void addToReleasePool(std::shared_ptr<void> object) {
    std::lock_guard lock(releasePoolMutex);
    releasePool.push_back(std::move(object));
  }

  // Destroys the pooled objects that nobody else holds any more.
  void flushReleasePool() {
    std::vector<std::shared_ptr<void>> released;
    std::lock_guard lock(releasePoolMutex);
    std::erase_if(releasePool, [&](std::shared_ptr<void>& object) {
      if (object && object.use_count() > 1) return false;
      released.push_back(std::move(object));
      return true;
    });
  }

  GLFWwindow* getWindow() const { return window; }

 private:
  void runQueuedJobs();

  GLFWwindow* window = nullptr;
  vessa::Channel<Job> jobs;
  // Orders the last queued job before the cancellation that drops it.
  std::mutex jobsMutex;
  bool takingJobs = true;
  std::mutex releasePoolMutex;
  std::vector<std::shared_ptr<void>> releasePool;
};

}  // namespace graph::nodes
