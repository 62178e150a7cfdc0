#pragma once

// Whether an output word table serves, where it can. The table tells a
// record's padding from its fields by painting the stack under the decoder it
// is built from. AddressSanitizer's check for stack use after return leaves
// the decoder's temporaries unpainted: it moves stack frames to the heap, out
// of the painted area, and the table then declines and its decoder decodes
// alone. ctest and the whole-program step run the programs of these tests
// without that check (WORD_TABLES in tests/CMakeLists.txt); a test that needs
// the table skips only where it is run with the check by hand. Every other
// build, optimised or not, must serve.

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define TALVO_TESTS_UNDER_ASAN 1
#endif
#endif

namespace testsupport {

inline bool framesLiveOnTheHeap() {
#ifdef TALVO_TESTS_UNDER_ASAN
  return __asan_get_current_fake_stack() != nullptr;
#else
  return false;
#endif
}

}  // namespace testsupport

#define ASSERT_TABLE_SERVES(table)                                                                    \
  do {                                                                                                \
    if (!(table).usable() && testsupport::framesLiveOnTheHeap()) {                                    \
      GTEST_SKIP() << "stack frames live on the heap here (detect_stack_use_after_return): the word " \
                      "table cannot tell padding from fields";                                        \
    }                                                                                                 \
    ASSERT_TRUE((table).usable());                                                                    \
  } while (false)
