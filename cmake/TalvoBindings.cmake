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
