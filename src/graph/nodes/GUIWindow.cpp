/*
 * Sets up GLFW, GLEW, Dear ImGui and the plotting context in dependency order, drives one frame at
 * a time and tears everything down again. A caller loops while the window is open, pairing
 * prepareNewFrame with renderFrame and drawing its widgets in between. Work from other threads is
 * picked up at the end of renderFrame, when the OpenGL context is current and no ImGui frame is
 * being built.
 */
#include "graph/nodes/GUIWindow.h"

// GLEW must come before any other OpenGL header.
#include <GL/glew.h>
// clang-format off
#include <GLFW/glfw3.h>
// clang-format on
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <stdexcept>
#include <string>

#include "implot/ImPlot.h"

namespace graph::nodes {

namespace {

// Reading the error also clears it, so this runs once per failure and before further GLFW calls.
// With no error recorded the text ends in "Error code: 0 description: " and the null description
// becomes an empty string.
std::runtime_error glfwFailure(const std::string& step) {
  const char* description = nullptr;
  const int code = glfwGetError(&description);
  return std::runtime_error(step + " Error code: " + std::to_string(code) +
                            " description: " + (description != nullptr ? description : "") + "\n");
}

}  // namespace

GUIWindow::GUIWindow(int width, int height, const std::string& title, int visibility) {
  if (glfwInit() != GLFW_TRUE) throw glfwFailure("glfwInit() failed!");
  // Hints affect only windows created afterwards, so they precede glfwCreateWindow.
  glfwWindowHint(GLFW_VISIBLE, visibility);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  window = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
  if (window == nullptr) {
    const auto failure = glfwFailure("glfwCreateWindow(...) failed!");
    glfwTerminate();
    throw failure;
  }
  // A failed set-up leaves nothing of GLFW behind.
  const auto giveUp = [this](const std::runtime_error& failure) {
    // The destructor does not run for a constructor that throws, so the window is released here.
    glfwDestroyWindow(window);
    glfwTerminate();
    throw failure;
  };
  // GLEW loads its function pointers through the current context.
  glfwMakeContextCurrent(window);
  if (glfwGetCurrentContext() != window) giveUp(glfwFailure("glfwMakeContextCurrent() failed!"));
  // A core profile hides the extension strings that GLEW looks for by default.
  glewExperimental = GL_TRUE;
  if (const GLenum status = glewInit(); status != GLEW_OK) {
    giveUp(std::runtime_error("glewInit() failed! Error code: " + std::to_string(status) + " description: " +
                              reinterpret_cast<const char*>(glewGetErrorString(status)) + "\n"));
  }
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  // The viewer keeps no state between runs: no imgui.ini, no log file.
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::GetIO().LogFilename = nullptr;
  ImPlot::CreateContext();
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 330 core");
}

GUIWindow::~GUIWindow() {
  glfwMakeContextCurrent(window);
  // Pooled objects may own OpenGL resources, so they go while the context is still current.
  flushReleasePool();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImPlot::DestroyContext();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  {
    std::lock_guard lock(releasePoolMutex);
    releasePool.clear();
  }
  cancelQueuedJobs();
}

bool GUIWindow::windowIsOpen() const { return glfwWindowShouldClose(window) == 0; }

void GUIWindow::prepareNewFrame() {
  // Polling first lets this frame see the newest input.
  glfwPollEvents();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
}

void GUIWindow::renderFrame() {
  ImGui::Render();
  int width = 0;
  int height = 0;
  // Framebuffer pixels can differ from window units: 800x600 at scale 2 gives 1600x1200.
  glfwGetFramebufferSize(window, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(0.5F, 0.5F, 0.5F, 1.0F);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwMakeContextCurrent(window);
  glfwSwapBuffers(window);
  runQueuedJobs();
  flushReleasePool();
}

void GUIWindow::runQueuedJobs() {
  while (auto job = jobs.tryReceive()) (*job)();
}

}  // namespace graph::nodes
