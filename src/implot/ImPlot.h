#pragma once

// The plotting context that the viewer's window creates beside the Dear ImGui
// context and destroys after its back ends. No plot type lives here: the
// activity plots draw with Dear ImGui alone.

struct ImGuiContext;

namespace ImPlot {

struct ImPlotContext;

ImPlotContext* CreateContext();
// Destroys the given context, or the current one when none is given.
void DestroyContext(ImPlotContext* context = nullptr);
ImPlotContext* GetCurrentContext();
void SetCurrentContext(ImPlotContext* context);
// Plot contexts follow the Dear ImGui context of the thread that made them.
void SetImGuiContext(ImGuiContext* context);

}  // namespace ImPlot
