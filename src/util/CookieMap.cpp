/*
 * Provides the single instantiation that the header's extern template declarations rely on.
 */
#include "util/CookieMap.h"

template struct util::CookieMap<4>;
template struct util::CookieMap<384>;
