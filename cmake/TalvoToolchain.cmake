# Compiler settings shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Precompiled headers are cached only when ccache may ignore their time
  # stamps and the compiler leaves them out of the header.
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" ${CCACHE_PROGRAM})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
  endif()
endif()

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-unused-const-variable)
  # Debian's lld links faster than the default linker.
  find_program(LLD_PROGRAM ld.lld)
  if(LLD_PROGRAM)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Malformed JSON must raise through cereal instead of aborting the process.
# Every translation unit sees the same definition, whatever it includes first.
add_compile_options("SHELL:-include ${PROJECT_SOURCE_DIR}/src/ruvex/json/RapidJsonAssert.h")

# How much debug information the debug configurations carry, and at which
# level they optimise. Full debug information makes up a large share of the
# compile and link time of this template-heavy code; the CI and sanitizer
# trees keep line tables only, which is all that stack traces (sanitizer
# reports, the tests' stacks on a time-out) need for file and line. The
# sanitizer trees compile without optimisation, which takes a third of the
# time of -O2 under AddressSanitizer.
set(TALVO_DEBUG_INFO "full" CACHE STRING "Debug information of RelWithDebInfo and Debug builds: full, lines or none")
set_property(CACHE TALVO_DEBUG_INFO PROPERTY STRINGS full lines none)
set(TALVO_OPTIMIZATION "" CACHE STRING "Optimisation level of RelWithDebInfo builds (0, 1, 2, 3, s, g); empty keeps -O2")
if(TALVO_DEBUG_INFO STREQUAL "lines")
  set(_talvo_debug_flag -gline-tables-only)
elseif(TALVO_DEBUG_INFO STREQUAL "none")
  set(_talvo_debug_flag -g0)
elseif(NOT TALVO_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "TALVO_DEBUG_INFO must be full, lines or none, not '${TALVO_DEBUG_INFO}'")
endif()
if(DEFINED _talvo_debug_flag)
  foreach(config RELWITHDEBINFO DEBUG)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1${_talvo_debug_flag}\\2" CMAKE_CXX_FLAGS_${config} "${CMAKE_CXX_FLAGS_${config}}")
  endforeach()
  unset(_talvo_debug_flag)
endif()
# Stops the configuration when an optimisation level option holds anything
# but empty or one of 0 1 2 3 s g.
function(talvo_check_optimization_level option)
  if(NOT ${option} STREQUAL "" AND NOT ${option} MATCHES "^[0123sg]$")
    message(FATAL_ERROR "${option} must be one of 0 1 2 3 s g, not '${${option}}'")
  endif()
endfunction()
talvo_check_optimization_level(TALVO_OPTIMIZATION)
if(NOT TALVO_OPTIMIZATION STREQUAL "")
  string(REGEX REPLACE "(^| )-O[0-9sgz]( |$)" "\\1-O${TALVO_OPTIMIZATION}\\2" CMAKE_CXX_FLAGS_RELWITHDEBINFO
    "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
endif()

# talvo_compile_apart(<source>...): sources that a unity build (TALVO_UNITY_BUILD)
# compiles on their own, because they define a file-local name that another
# unit of their target defines too.
function(talvo_compile_apart)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# talvo_pch_code(<target> <out-var>): builds the precompiled header of <target>
# with -fpch-codegen and compiles the header's own code into one object, whose
# path goes into <out-var>. Every unit that includes a precompiled header
# otherwise emits each function that the header's inline code uses (some
# thousands for the binding layer's header); with the object linked in, the
# units call it instead. Called in the directory that defines <target>; the
# object goes into every program or module whose units use the header.
function(talvo_pch_code target out)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir)
  set_source_files_properties(${dir}/cmake_pch.hxx.cxx PROPERTIES COMPILE_OPTIONS -fpch-codegen)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(position -fPIE)
  else()
    set(position -fPIC)
  endif()
  add_custom_command(
    OUTPUT ${dir}/cmake_pch_code.o
    COMMAND ${CMAKE_CXX_COMPILER} ${flags} -std=c++${CMAKE_CXX_STANDARD} ${position} -fvisibility=hidden
      -fvisibility-inlines-hidden "$<FILTER:$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>,EXCLUDE,^SHELL:>"
      -c ${dir}/cmake_pch.hxx.pch -o ${dir}/cmake_pch_code.o
    DEPENDS ${dir}/cmake_pch.hxx.pch
    COMMENT "Compiling the code of the precompiled header of ${target}"
    COMMAND_EXPAND_LISTS VERBATIM)
  set(${out} ${dir}/cmake_pch_code.o PARENT_SCOPE)
endfunction()
