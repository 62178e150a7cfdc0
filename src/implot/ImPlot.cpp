/*
 * Keeps one current plotting context for the whole process, each context remembering the Dear
 * ImGui context it was made under.
 */
#include "implot/ImPlot.h"

#include <imgui.h>

namespace ImPlot {

struct ImPlotContext {
  ImGuiContext* imguiContext = nullptr;
};

namespace {
ImPlotContext* currentContext = nullptr;
}  // namespace

ImPlotContext* CreateContext() {
  auto* context = new ImPlotContext{ImGui::GetCurrentContext()};
  // A new context becomes current only when there is none yet.
  if (currentContext == nullptr) currentContext = context;
  return context;
}

void DestroyContext(ImPlotContext* context) {
  if (context == nullptr) context = currentContext;
  // Cleared before the delete, so that GetCurrentContext never hands out the freed context.
  if (context == currentContext) currentContext = nullptr;
  delete context;
}

ImPlotContext* GetCurrentContext() { return currentContext; }

void SetCurrentContext(ImPlotContext* context) { currentContext = context; }

void SetImGuiContext(ImGuiContext* context) {
  if (currentContext != nullptr) currentContext->imguiContext = context;
}

}  // namespace ImPlot
