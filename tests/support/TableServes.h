#pragma once

// Whether an output word table serves, where it can. The table tells a
// record's padding from its fields by painting the stack under the decoder it
// is built from. Two places leave the decoder's temporaries unpainted, and the
// table then declines and its decoder decodes alone: AddressSanitizer's check
// for stack use after return moves stack frames to the heap, out of the
// painted area; and code built without optimisation keeps a record's
// temporaries where the painting function kept its own frame, which it cannot
// paint. A test that needs the table skips there instead of failing.

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define TALVO_TESTS_UNDER_ASAN 1
#endif
#endif

namespace testsupport {

#ifdef __OPTIMIZE__
inline constexpr bool builtWithoutOptimisation = false;
#else
inline constexpr bool builtWithoutOptimisation = true;
#endif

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
    if (!(table).usable() && testsupport::builtWithoutOptimisation) {                                 \
      GTEST_SKIP() << "built without optimisation, the decoder's temporaries lie where the table "    \
                      "could not paint the stack: it cannot tell padding from fields";                \
    }                                                                                                 \
    ASSERT_TRUE((table).usable());                                                                    \
  } while (false)
