# One switch for a sanitizer build of the whole tree, so that every library,
# test and tool is instrumented the same way:
#   -DTALVO_SANITIZE=address   AddressSanitizer with UndefinedBehaviorSanitizer
#   -DTALVO_SANITIZE=thread    ThreadSanitizer
# The first finding stops the process (no recovery), so a test that trips a
# sanitizer fails instead of printing a report nobody reads.

# The fuzz build carries UndefinedBehaviorSanitizer too and needs the same
# exceptions for third-party code.
# Neither the compiler's dependency lists nor ccache's hash take in the
# ignorelist's content, so objects built with an older list would stay. The
# list is used through a copy whose name carries its content's hash: an edit
# changes every compile command, which rebuilds the objects and misses the
# cache.
set(_talvo_ignorelist_source "${CMAKE_CURRENT_LIST_DIR}/TalvoSanitizerIgnore.txt")
file(MD5 "${_talvo_ignorelist_source}" _talvo_ignorelist_hash)
set(_talvo_ignorelist_file "${CMAKE_BINARY_DIR}/TalvoSanitizerIgnore-${_talvo_ignorelist_hash}.txt")
configure_file("${_talvo_ignorelist_source}" "${_talvo_ignorelist_file}" COPYONLY)
set(_talvo_ignorelist "-fsanitize-ignorelist=${_talvo_ignorelist_file}")
unset(_talvo_ignorelist_source)
unset(_talvo_ignorelist_hash)
unset(_talvo_ignorelist_file)
if(TALVO_BUILD_FUZZ)
  add_compile_options(${_talvo_ignorelist})
endif()

# Coverage instrumentation for libFuzzer, on or off for the directories added
# after the call (a directory takes its parent's options when it is added).
function(talvo_fuzz_coverage state)
  get_directory_property(options COMPILE_OPTIONS)
  list(REMOVE_ITEM options -fsanitize=fuzzer-no-link)
  if(state)
    list(APPEND options -fsanitize=fuzzer-no-link)
  endif()
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${options}")
endfunction()

set(TALVO_SANITIZE "" CACHE STRING "Sanitizer build of the whole tree: address (with undefined) or thread")
set_property(CACHE TALVO_SANITIZE PROPERTY STRINGS "" address thread)

if(TALVO_SANITIZE STREQUAL "")
  unset(_talvo_ignorelist)
  return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "TALVO_SANITIZE needs clang's sanitizer runtimes")
endif()

if(TALVO_SANITIZE STREQUAL "address")
  set(_talvo_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all ${_talvo_ignorelist})
elseif(TALVO_SANITIZE STREQUAL "thread")
  if(TALVO_BUILD_FUZZ)
    # The fuzz targets carry AddressSanitizer, which cannot share a process
    # with ThreadSanitizer.
    message(FATAL_ERROR "TALVO_SANITIZE=thread cannot be combined with TALVO_BUILD_FUZZ")
  endif()
  set(_talvo_sanitizers -fsanitize=thread)
else()
  message(FATAL_ERROR "TALVO_SANITIZE must be empty, address or thread, not '${TALVO_SANITIZE}'")
endif()

# Frame pointers keep the sanitizers' stack traces whole at little cost. The
# standard library's own checks make an index past a std::array or std::vector
# fail at once: such an index can land inside the same object, where neither
# sanitizer sees it.
add_compile_options(${_talvo_sanitizers} -fno-omit-frame-pointer)
add_compile_definitions(_GLIBCXX_ASSERTIONS)
add_link_options(${_talvo_sanitizers})
unset(_talvo_sanitizers)
unset(_talvo_ignorelist)
