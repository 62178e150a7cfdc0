# Compiler settings shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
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
