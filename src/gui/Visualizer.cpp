#include "gui/Visualizer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graph/nodes/GUIWindow.h"
#include "graph/nodes/PlotComposerNode.h"
#include "graph/nodes/SplittingNode.h"
#include "graph/nodes/ZMQReceivingNode.h"
#include "gui/GUINode.h"
#include "ostrel/Event.h"
#include "ostrel/imgui/ActivityPlot.h"
#include "vessa/Logger.h"

namespace visualizer {

namespace {

constexpr int windowWidth = 1920;
constexpr int windowHeight = 1080;
constexpr const char* windowTitle = "Visualizer";
constexpr int windowVisible = 1;
constexpr std::chrono::nanoseconds framePause{5'000'000};

using Splitter = graph::nodes::SplittingNode<ostrel::Event>;

// The only state a signal handler writes.
std::atomic<bool> alive{true};

extern "C" void gracefulExit(int /*signal*/) { alive.store(false); }

// Installs gracefulExit for SIGINT and SIGTERM and puts the previous handlers
// back when the run ends, however it ends.
class SignalHandlers {
 public:
  SignalHandlers() {
    struct sigaction action {};
    action.sa_handler = gracefulExit;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGTERM, &action, &previousTerminate);
  }
  ~SignalHandlers() {
    sigaction(SIGTERM, &previousTerminate, nullptr);
    sigaction(SIGINT, &previousInterrupt, nullptr);
  }
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;

 private:
  struct sigaction previousInterrupt {};
  struct sigaction previousTerminate {};
};

void addColumnPredicates(Splitter& splitter) {
  splitter.addPredicate("passthrough", [](ostrel::Event) { return true; });
  splitter.addPredicate("col_greater_100", [](ostrel::Event event) { return event.column > 100; });
  splitter.addPredicate("col_lower_100", [](ostrel::Event event) { return event.column < 100; });
}

// Before the node goes, a served call that waits for the window to build a
// plot is released: otherwise the node's dispatcher, and with it the node's
// destruction, would wait for frames that no longer come.
class NodeBeforeWindow {
 public:
  NodeBeforeWindow(graph::nodes::GUIWindow& window, std::unique_ptr<GUINode> node)
      : window(window), node(std::move(node)) {}
  ~NodeBeforeWindow() {
    window.cancelQueuedJobs();
    node.reset();
  }
  NodeBeforeWindow(const NodeBeforeWindow&) = delete;
  NodeBeforeWindow& operator=(const NodeBeforeWindow&) = delete;

  GUINode& operator*() const { return *node; }

 private:
  graph::nodes::GUIWindow& window;
  std::unique_ptr<GUINode> node;
};

}  // namespace

int runVisualizer(const std::string& pushEndpoint, const std::string& subscribeEndpoint) {
  const vessa::Logger log("visualizer::Visualizer");
  alive.store(true);
  SignalHandlers handlers;
  graph::nodes::GUIWindow window(windowWidth, windowHeight, windowTitle, windowVisible);
  NodeBeforeWindow node(window, std::make_unique<GUINode>(pushEndpoint, subscribeEndpoint, viewerNodeId));
  ruvex::Store& store = (*node).store;

  store.emplace<graph::nodes::ZMQReceivingNode<ostrel::Event>>("receiver");
  auto composer = std::make_unique<graph::nodes::PlotComposerNode>(window, store);
  auto* plots = composer.get();
  store.insert("plots", std::move(composer));
  auto splitterOwner = std::make_unique<Splitter>();
  addColumnPredicates(*splitterOwner);
  auto* splitter = splitterOwner.get();
  store.insert("splitter", std::move(splitterOwner));
  log.info("viewer serves store " + std::to_string(store.id()));

  try {
    while (window.windowIsOpen() && alive.load()) {
      window.prepareNewFrame();
      splitter->apply();
      plots->render();
      window.renderFrame();
      std::this_thread::sleep_for(framePause);
    }
  } catch (const std::exception& error) {
    // The caller gets the error once the node and the window are gone.
    log.fatal(std::string("render loop failed: ") + error.what());
    throw;
  }
  log.info("viewer stops");
  return 0;
}

}  // namespace visualizer
