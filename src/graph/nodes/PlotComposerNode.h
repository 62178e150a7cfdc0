#pragma once

// Owns the viewer's table of plots. Plots are built on the window's thread
// (through its job channel), live in the node's store under "plot_<id>" and
// are drawn once per frame from their own input channels. Served calls run
// on the node's dispatcher thread and take the table's lock; the frame only
// tries it, so a served call that waits for the window never stalls a frame.

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "graph/nodes/GUIWindow.h"
#include "graph/nodes/SinkNode.h"
#include "ostrel/Event.h"
#include "ruvex/Meta.h"
#include "ruvex/Store.h"
#include "ruvex/StoreRef.h"
#include "vessa/Channel.h"

namespace graph::nodes {

class PlotComposerNode : public SinkNode<std::shared_ptr<std::vector<ostrel::Event>>> {
 public:
  using Batch = std::shared_ptr<std::vector<ostrel::Event>>;
  using PlotDescription = std::tuple<std::uint64_t, std::string, std::string>;

  // How long a served call waits for the window to build a plot. The window
  // builds it at the end of its next frame; a window that runs no frames (it
  // is shutting down) must not hold the caller, and with it the store, forever.
  static constexpr std::chrono::seconds widgetWaitLimit{10};

  struct PlotWidget {
    PlotWidget(std::string name, std::string type);

    ruvex::StoreRef storeRef{0, 0};
    std::string name;
    std::string type;
    std::shared_ptr<vessa::Channel<Batch>> input;
    std::any inputHandle;
    std::function<void()> draw;
  };

  PlotComposerNode(GUIWindow& window, ruvex::Store& store);
  ~PlotComposerNode() override;

  std::vector<PlotDescription> report() const;
  std::uint64_t addActivityPlot(std::uint32_t width, std::uint32_t height, std::string title);
  bool removePlot(std::uint64_t id);
  ruvex::BoxedPtr getPlotInput(std::uint64_t id) const noexcept;
  // Draws every plot; on the window's thread, once per frame.
  void render();

  // Enters a plot under the next id; the caller holds the table's lock.
  std::pair<PlotWidget&, std::uint64_t> addWidget(std::string name, std::string type);

 private:
  // Where a plot's window first opened, in screen pixels.
  struct Opening {
    float x;
    float y;
    float width;
    float height;
  };

  void eraseEntry(std::map<std::uint64_t, PlotWidget>::iterator entry);
  // Places a new plot's window beside those still shown; on the window's
  // thread, during a frame.
  Opening placeNewPlot(std::uint64_t id, float width, float height);

  GUIWindow& window;
  ruvex::Store& store;
  std::uint64_t nextPlotId = 0;
  mutable std::mutex plotsMutex;
  std::map<std::uint64_t, PlotWidget> plots;
  // Guarded by the table's lock, like the plots they belong to.
  std::map<std::uint64_t, Opening> openings;
};

}  // namespace graph::nodes

template <>
struct ruvex::MetaFunctionHolder<graph::nodes::PlotComposerNode> {
  using Node = graph::nodes::PlotComposerNode;
  static constexpr auto memberFuncs = std::make_tuple(
      method("report", &Node::report),
      method("addActivityPlot", &Node::addActivityPlot, parameters("width", "height", "title")),
      method("removePlot", &Node::removePlot, parameters("id")),
      method("getPlotInput", &Node::getPlotInput, parameters("id")));
};
