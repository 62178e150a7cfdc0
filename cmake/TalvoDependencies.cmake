# Every library the project links or includes, found once for all targets.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(cereal REQUIRED)

pkg_check_modules(ZMQ REQUIRED IMPORTED_TARGET libzmq)
pkg_check_modules(LOG4CPP REQUIRED IMPORTED_TARGET log4cpp)
pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)

# The viewer: Dear ImGui (a static library with its GLFW and OpenGL 3 back
# ends), GLFW, GLEW and OpenGL.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED)

find_path(CONCURRENTQUEUE_INCLUDE_DIR blockingconcurrentqueue.h PATH_SUFFIXES concurrentqueue REQUIRED)

if(TALVO_BUILD_PYTHON)
  # Tests and benchmarks of the binding layer run an embedded interpreter.
  if(TALVO_BUILD_TESTS OR TALVO_BUILD_BENCH)
    find_package(Python 3 REQUIRED COMPONENTS Interpreter Development.Module Development.Embed)
  else()
    find_package(Python 3 REQUIRED COMPONENTS Interpreter Development.Module)
  endif()
  if(NOT pybind11_DIR)
    execute_process(
      COMMAND ${Python_EXECUTABLE} -m pybind11 --cmakedir
      OUTPUT_VARIABLE pybind11_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  find_package(pybind11 CONFIG REQUIRED)
  # The extension modules' units are optimised for size, unless the tree
  # chooses a level for everything (TALVO_OPTIMIZATION) or for these units
  # alone (TALVO_MODULE_OPTIMIZATION).
  set(TALVO_MODULE_OPTIMIZATION "" CACHE STRING
    "Optimisation level of the extension modules' units in RelWithDebInfo builds (0, 1, 2, 3, s, g); empty keeps -Os or TALVO_OPTIMIZATION")
  talvo_check_optimization_level(TALVO_MODULE_OPTIMIZATION)
  if(NOT TALVO_MODULE_OPTIMIZATION STREQUAL "")
    set_property(TARGET pybind11::opt_size PROPERTY INTERFACE_COMPILE_OPTIONS
      "$<$<CONFIG:RelWithDebInfo>:-O${TALVO_MODULE_OPTIMIZATION}>")
  elseif(NOT TALVO_OPTIMIZATION STREQUAL "")
    set_property(TARGET pybind11::opt_size PROPERTY INTERFACE_COMPILE_OPTIONS "")
  endif()
endif()

if(TALVO_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TALVO_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
