// The activity plot, fed and drawn in a Dear ImGui frame without a window.

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "ostrel/imgui/ActivityPlot.h"

namespace {

using ostrel::Event;
using ostrel::imgui::ActivityPlot;

// Sums with this value wrap around. In a grid four columns wide, row 1 and this column would give
// 1 * 4 + 2^64 - 1, which wraps to index 3, a valid cell, so row and column need their own range
// checks.
constexpr std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();

Event at(std::uint64_t row, std::uint64_t column) { return Event(0, row, column, 0, 0, 1); }

// A Dear ImGui context that renders into nothing.
class Frame : public ::testing::Test {
 protected:
  // Without a renderer the font atlas has to be built by hand before the first frame, which
  // fetching its pixels does; the pixels themselves are not used. The null file name keeps Dear
  // ImGui from writing its settings to disk.
  Frame() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0F / 60.0F;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  }
  ~Frame() override { ImGui::DestroyContext(); }

  // Draws one frame; the number of vertices the plot's window produced.
  int drawFrame(ActivityPlot& plot, float seconds = 1.0F / 60.0F) {
    // Set before the new frame starts, as this is the time that passes for the fade. The draw data
    // is valid only after Render.
    ImGui::GetIO().DeltaTime = seconds;
    ImGui::NewFrame();
    plot.draw();
    ImGui::Render();
    return ImGui::GetDrawData()->TotalVtxCount;
  }
};

TEST_F(Frame, EventsLightTheirCellAndEventsOutsideTheGridAreDropped) {
  // The plot takes columns first, the events row first: four columns by three rows, so (2, 3) is
  // the last cell.
  ActivityPlot plot(4, 3, "T###1");
  plot.addEvents({at(0, 0), at(2, 3), at(3, 0), at(0, 4), at(huge, huge), at(1, huge), at(huge, 1)});
  EXPECT_EQ(plot.activity(0, 0), 1.0F);
  EXPECT_EQ(plot.activity(2, 3), 1.0F);
  // The sum over the grid would show a dropped event that lit some other cell.
  float total = 0;
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t column = 0; column < 4; ++column) total += plot.activity(row, column);
  }
  EXPECT_EQ(total, 2.0F);
  EXPECT_EQ(plot.activity(3, 0), 0.0F);
  EXPECT_EQ(plot.activity(huge, huge), 0.0F);
}

TEST_F(Frame, LitCellsAreDrawnAndFadeAway) {
  ActivityPlot plot(16, 16, "T###1");
  // The vertex count of an unlit plot is the baseline for the later frames.
  const int dark = drawFrame(plot);
  plot.addEvents({at(1, 1), at(2, 2)});
  EXPECT_GT(drawFrame(plot), dark);
  // Drawing is what fades a cell: one frame of 1/60 s takes off less than half, ten seconds bring
  // it to exactly 0.
  EXPECT_LT(plot.activity(1, 1), 1.0F);
  EXPECT_GT(plot.activity(1, 1), 0.5F);
  drawFrame(plot, 10.0F);
  EXPECT_EQ(plot.activity(1, 1), 0.0F);
  EXPECT_EQ(drawFrame(plot), dark);
}

TEST_F(Frame, AxisFlipsAreSeparateFlags) {
  ActivityPlot plot(8, 8, "flipped");
  plot.flipXAxis();
  EXPECT_TRUE(plot.xAxisFlipped());
  EXPECT_FALSE(plot.yAxisFlipped());
  plot.flipYAxis();
  plot.addEvents({at(0, 0)});
  EXPECT_TRUE(plot.yAxisFlipped());
  EXPECT_GT(drawFrame(plot), 0);
}

struct BadSize {
  int width;
  int height;
};

class ActivityPlotSize : public ::testing::TestWithParam<BadSize> {};

TEST_P(ActivityPlotSize, IsRefusedOutsideOneTo4096) {
  EXPECT_THROW(ActivityPlot(GetParam().width, GetParam().height, "T"), std::invalid_argument);
}

// Each case has one bad dimension beside a valid 16, so a throw can come only from that one.
INSTANTIATE_TEST_SUITE_P(Sizes, ActivityPlotSize,
                         ::testing::Values(BadSize{0, 16}, BadSize{16, 0}, BadSize{-1, 16}, BadSize{4097, 16},
                                           BadSize{16, std::numeric_limits<int>::max()}));

}  // namespace
