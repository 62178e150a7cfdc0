#include "ostrel/imgui/ActivityPlot.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ostrel::imgui {

namespace {

// Below this a cell counts as dark and is not drawn.
constexpr float darkActivity = 1.0F / 255.0F;
constexpr ImU32 backgroundColour = IM_COL32(20, 20, 40, 255);

ImU32 cellColour(float activity) {
  const auto mix = [activity](int dark, int lit) {
    return static_cast<int>(
        std::lround(static_cast<float>(dark) + activity * static_cast<float>(lit - dark)));
  };
  return IM_COL32(mix(20, 255), mix(20, 220), mix(40, 60), 255);
}

}  // namespace

ActivityPlot::ActivityPlot(int width, int height, std::string title)
    : width_(width), height_(height), title_(std::move(title)) {
  if (width < 1 || height < 1 || width > maxSide || height > maxSide) {
    throw std::invalid_argument("Activity plot size " + std::to_string(width) + "x" + std::to_string(height) +
                                " is out of range (1 to " + std::to_string(maxSide) + " per side)");
  }
  cells.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0.0F);
}

void ActivityPlot::addEvents(const std::vector<Event>& events) {
  const auto columns = static_cast<std::uint64_t>(width_);
  const auto rows = static_cast<std::uint64_t>(height_);
  for (const auto& event : events) {
    if (event.column >= columns || event.row >= rows) continue;
    cells[event.row * columns + event.column] = 1.0F;
  }
}

float ActivityPlot::activity(std::size_t row, std::size_t column) const {
  if (column >= static_cast<std::size_t>(width_) || row >= static_cast<std::size_t>(height_)) return 0.0F;
  return cells[row * static_cast<std::size_t>(width_) + column];
}

void ActivityPlot::fade(float seconds) {
  if (seconds <= 0.0F) return;
  const float factor = std::exp(-seconds / fadeSeconds);
  for (auto& cell : cells) cell = cell * factor < darkActivity ? 0.0F : cell * factor;
}

std::pair<float, float> ActivityPlot::openingSize() const {
  const ImVec2 padding = ImGui::GetStyle().WindowPadding;
  return {static_cast<float>(std::min(width_ * 3, 900)) + 2 * padding.x,
          static_cast<float>(std::min(height_ * 3, 900)) + 2 * padding.y + ImGui::GetFrameHeight()};
}

void ActivityPlot::draw() {
  const auto [openingWidth, openingHeight] = openingSize();
  ImGui::SetNextWindowSize(ImVec2(openingWidth, openingHeight), ImGuiCond_FirstUseEver);
  if (openingPosition) {
    ImGui::SetNextWindowPos(ImVec2(openingPosition->first, openingPosition->second), ImGuiCond_FirstUseEver);
  }
  const bool open = ImGui::Begin(title_.c_str());
  if (open) {
    const ImVec2 available = ImGui::GetContentRegionAvail();
    const float cell = std::max(
        1.0F, std::min(available.x / static_cast<float>(width_), available.y / static_cast<float>(height_)));
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 size(cell * static_cast<float>(width_), cell * static_cast<float>(height_));
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    drawList->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y), backgroundColour);
    const bool flipX = xFlipped.load();
    const bool flipY = yFlipped.load();
    for (int row = 0; row < height_; ++row) {
      for (int column = 0; column < width_; ++column) {
        const float value = cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
                                  static_cast<std::size_t>(column)];
        if (value < darkActivity) continue;
        const float x = origin.x + cell * static_cast<float>(flipX ? width_ - 1 - column : column);
        const float y = origin.y + cell * static_cast<float>(flipY ? height_ - 1 - row : row);
        drawList->AddRectFilled(ImVec2(x, y), ImVec2(x + cell, y + cell), cellColour(value));
      }
    }
    ImGui::Dummy(size);
  }
  ImGui::End();
  fade(ImGui::GetIO().DeltaTime);
}

}  // namespace ostrel::imgui
