# One switch for a sanitizer build of the whole tree, so that every library,
# test and tool is instrumented the same way:
#   -DTALVO_SANITIZE=address   AddressSanitizer with UndefinedBehaviorSanitizer
#   -DTALVO_SANITIZE=thread    ThreadSanitizer
# The first finding stops the process (no recovery), so a test that trips a
# sanitizer fails instead of printing a report nobody reads.

# The fuzz build carries UndefinedBehaviorSanitizer too and needs the same
# exceptions for third-party code.
set(_talvo_ignorelist_file "${CMAKE_CURRENT_LIST_DIR}/TalvoSanitizerIgnore.txt")
set(_talvo_ignorelist "-fsanitize-ignorelist=${_talvo_ignorelist_file}")
# The compiler does not list the ignorelist among an object's dependencies, so
# an edited list would leave objects built with the old one: its hash among the
# compile flags rebuilds them all when it changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_talvo_ignorelist_file}")
file(MD5 "${_talvo_ignorelist_file}" _talvo_ignorelist_hash)
set(_talvo_ignorelist_stamp "-DTALVO_SANITIZER_IGNORELIST_MD5=${_talvo_ignorelist_hash}")
unset(_talvo_ignorelist_hash)
if(TALVO_BUILD_FUZZ)
  add_compile_options(${_talvo_ignorelist} ${_talvo_ignorelist_stamp})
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
  unset(_talvo_ignorelist_stamp)
  return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "TALVO_SANITIZE needs clang's sanitizer runtimes")
endif()

if(TALVO_SANITIZE STREQUAL "address")
  set(_talvo_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all ${_talvo_ignorelist})
  add_compile_options(${_talvo_ignorelist_stamp})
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

# Frame pointers keep the sanitizers' stack traces whole at little cost.
add_compile_options(${_talvo_sanitizers} -fno-omit-frame-pointer)
add_link_options(${_talvo_sanitizers})
unset(_talvo_sanitizers)
unset(_talvo_ignorelist)
unset(_talvo_ignorelist_stamp)
