#include "graph/nodes/PlotComposerNode.h"

#include <imgui.h>

#include <algorithm>
#include <climits>
#include <future>
#include <stdexcept>

#include "graph/nodes/Handles.h"
#include "ostrel/imgui/ActivityPlot.h"

namespace graph::nodes {

namespace {

// Sizes beyond int are handed on as the largest int, which the plot refuses
// like any other size out of its range.
int plotSide(std::uint32_t side) { return static_cast<int>(std::min<std::uint32_t>(side, INT_MAX)); }

// The first plot opens where Dear ImGui puts a new window; the others follow
// at this distance.
constexpr float firstPlotCorner = 60.0F;
constexpr float plotGap = 10.0F;

}  // namespace

PlotComposerNode::PlotWidget::PlotWidget(std::string name, std::string type)
    : name(std::move(name)),
      type(std::move(type)),
      input(std::make_shared<vessa::Channel<Batch>>()),
      inputHandle(std::weak_ptr<vessa::Channel<Batch>>(input)) {}

PlotComposerNode::PlotComposerNode(GUIWindow& window, ruvex::Store& store) : window(window), store(store) {}

PlotComposerNode::~PlotComposerNode() {
  std::lock_guard lock(plotsMutex);
  for (const auto& [id, plot] : plots) detail::revokeHandleBoxes(&plot.inputHandle);
}

std::pair<PlotComposerNode::PlotWidget&, std::uint64_t> PlotComposerNode::addWidget(std::string name,
                                                                                    std::string type) {
  const auto [entry, inserted] = plots.try_emplace(nextPlotId, std::move(name), std::move(type));
  if (!inserted) throw std::runtime_error("Cannot add element to PlotNodeComposer!");
  return {entry->second, nextPlotId++};
}

void PlotComposerNode::eraseEntry(std::map<std::uint64_t, PlotWidget>::iterator entry) {
  detail::revokeHandleBoxes(&entry->second.inputHandle);
  openings.erase(entry->first);
  plots.erase(entry);
}

// Plots open side by side in the order they were added, to the right of the
// newest plot still shown, so that none hides another; a plot that would
// reach past the screen's right edge starts a new row below all of them.
PlotComposerNode::Opening PlotComposerNode::placeNewPlot(std::uint64_t id, float width, float height) {
  Opening opening{firstPlotCorner, firstPlotCorner, width, height};
  if (!openings.empty()) {
    const Opening& newest = openings.rbegin()->second;
    opening.x = newest.x + newest.width + plotGap;
    opening.y = newest.y;
    if (opening.x + width > ImGui::GetIO().DisplaySize.x) {
      float bottom = 0.0F;
      for (const auto& [other, shown] : openings) bottom = std::max(bottom, shown.y + shown.height);
      opening.x = firstPlotCorner;
      opening.y = bottom + plotGap;
    }
  }
  openings[id] = opening;
  return opening;
}

std::uint64_t PlotComposerNode::addActivityPlot(std::uint32_t width, std::uint32_t height,
                                                std::string title) {
  std::lock_guard lock(plotsMutex);
  auto [widget, id] = addWidget(title, "Activity Map");
  // What follows "###" is the plot window's identity, so two plots with the
  // same title stay apart.
  auto label = title + "###" + std::to_string(nextPlotId);
  auto request = window.requestWidget<ostrel::imgui::ActivityPlot>(plotSide(width), plotSide(height), label);
  try {
    if (request.wait_for(widgetWaitLimit) != std::future_status::ready) {
      throw std::runtime_error("The viewer window did not create plot " + std::to_string(id) + " within " +
                               std::to_string(widgetWaitLimit.count()) + " s");
    }
    std::unique_ptr<ostrel::imgui::ActivityPlot> plot = request.get();
    auto* drawn = plot.get();
    widget.storeRef = store.insert("plot_" + std::to_string(id), std::move(plot));
    widget.draw = [this, plotId = id, input = widget.input, drawn, placed = false]() mutable {
      if (!placed) {
        const auto [width, height] = drawn->openingSize();
        const Opening opening = placeNewPlot(plotId, width, height);
        drawn->openAt(opening.x, opening.y);
        placed = true;
      }
      while (auto batch = input->tryReceive()) {
        if (*batch) drawn->addEvents(**batch);
      }
      drawn->draw();
    };
  } catch (...) {
    // An entry without a plot would only be a hole in the table.
    eraseEntry(plots.find(id));
    throw;
  }
  return id;
}

bool PlotComposerNode::removePlot(std::uint64_t id) {
  std::lock_guard lock(plotsMutex);
  const auto entry = plots.find(id);
  if (entry == plots.end()) return false;
  // The plot may be in the middle of its frame's use on the window's thread:
  // the window destroys it there, after the frame.
  window.addToReleasePool(std::shared_ptr<void>(store.extract(entry->second.storeRef)));
  eraseEntry(entry);
  return true;
}

ruvex::BoxedPtr PlotComposerNode::getPlotInput(std::uint64_t id) const noexcept {
  std::lock_guard lock(plotsMutex);
  const auto entry = plots.find(id);
  if (entry == plots.end()) return {};
  return detail::boxHandle(&entry->second.inputHandle);
}

std::vector<PlotComposerNode::PlotDescription> PlotComposerNode::report() const {
  std::lock_guard lock(plotsMutex);
  std::vector<PlotDescription> descriptions;
  descriptions.reserve(plots.size());
  for (const auto& [id, plot] : plots) descriptions.emplace_back(id, plot.name, plot.type);
  return descriptions;
}

void PlotComposerNode::render() {
  std::unique_lock lock(plotsMutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  for (const auto& [id, plot] : plots) {
    if (plot.draw) plot.draw();
  }
}

}  // namespace graph::nodes
