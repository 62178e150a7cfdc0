#pragma once

// An activity map of an event stream: one cell per (row, column) of a
// width x height sensor, lit by every event that falls on it and fading
// afterwards. Events outside the grid are dropped. It is fed and drawn on the
// thread that runs the Dear ImGui frame; only the axis flips may come from
// other threads.

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/Event.h"
#include "ruvex/Meta.h"

namespace ostrel::imgui {

class ActivityPlot {
 public:
  // Larger grids would cost the render thread more per frame than a plot is
  // worth, and a side this long is no sensor's.
  static constexpr int maxSide = 4096;
  // Seconds for a lit cell to fade to 1/e of its brightness.
  static constexpr float fadeSeconds = 0.5F;

  ActivityPlot(int width, int height, std::string title);
  virtual ~ActivityPlot() = default;
  ActivityPlot(const ActivityPlot&) = delete;
  ActivityPlot& operator=(const ActivityPlot&) = delete;

  virtual void addEvents(const std::vector<Event>& events);
  // Draws the plot's window into the current Dear ImGui frame.
  virtual void draw();

  // The size of the plot's window when it first opens, in screen pixels;
  // read during a frame.
  std::pair<float, float> openingSize() const;
  // Where the plot's window first opens (its top left corner); the user may
  // move it afterwards. Without it, Dear ImGui's default place.
  void openAt(float x, float y) { openingPosition = {x, y}; }

  void flipXAxis() { xFlipped.store(true); }
  void flipYAxis() { yFlipped.store(true); }

  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& title() const { return title_; }
  bool xAxisFlipped() const { return xFlipped.load(); }
  bool yAxisFlipped() const { return yFlipped.load(); }
  // Brightness of a cell, 0 (dark) to 1 (just hit); 0 outside the grid.
  float activity(std::size_t row, std::size_t column) const;

 private:
  void fade(float seconds);

  int width_;
  int height_;
  std::string title_;
  std::vector<float> cells;
  std::optional<std::pair<float, float>> openingPosition;
  std::atomic<bool> xFlipped{false};
  std::atomic<bool> yFlipped{false};
};

}  // namespace ostrel::imgui

template <>
struct ruvex::MetaFunctionHolder<ostrel::imgui::ActivityPlot> {
  using Plot = ostrel::imgui::ActivityPlot;
  static constexpr auto memberFuncs =
      std::make_tuple(method("flipYAxis", &Plot::flipYAxis), method("flipXAxis", &Plot::flipXAxis));
};
