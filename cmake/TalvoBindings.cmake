# Binding units: every translation unit that generates Python classes from
# reflection declarations parses pybind11, cereal and the binding layer, which
# alone takes longer than compiling a dozen bound types. They are parsed once
# per target into a precompiled header.

set(TALVO_BINDING_PCH_HEADERS
  "${PROJECT_SOURCE_DIR}/src/ruvex/json/RapidJsonAssert.h"
  <pybind11/pybind11.h>
  <pybind11/stl.h>
  <cereal/archives/json.hpp>
  "${PROJECT_SOURCE_DIR}/src/ruvex/python/Binder.h"
  "${PROJECT_SOURCE_DIR}/src/ruvex/python/Local.h"
  "${PROJECT_SOURCE_DIR}/src/ruvex/python/Remote.h"
)

# talvo_binding_pch(<target>): the binding layer's precompiled header for the
# units of <target>. CMake has clang instantiate its templates once, while the
# header is made, instead of in every unit that uses it.
function(talvo_binding_pch target)
  target_precompile_headers(${target} PRIVATE ${TALVO_BINDING_PCH_HEADERS})
endfunction()

# talvo_static_libraries(<out> <target>...): the project's static libraries
# that the targets link, directly or through other libraries, in the order
# they are first met.
function(talvo_static_libraries out)
  set(found)
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending library)
    # A static library's private dependencies reach its users as $<LINK_ONLY:...>.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" library "${library}")
    if(NOT TARGET ${library} OR library IN_LIST found)
      continue()
    endif()
    get_target_property(type ${library} TYPE)
    get_target_property(imported ${library} IMPORTED)
    if(NOT type STREQUAL "STATIC_LIBRARY" OR imported)
      continue()
    endif()
    list(APPEND found ${library})
    get_target_property(direct ${library} LINK_LIBRARIES)
    get_target_property(interface ${library} INTERFACE_LINK_LIBRARIES)
    foreach(next IN LISTS direct interface)
      if(next)
        list(APPEND pending ${next})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
