// The value kinds that most members have, compiled once for every binding unit.

#include "ruvex/python/ValueKind.h"

namespace ruvex::python {

#define RUVEX_INSTANTIATE_VALUE_KIND(...) template struct ValueKind<__VA_ARGS__>;
RUVEX_VALUE_KINDS(RUVEX_INSTANTIATE_VALUE_KIND)
#undef RUVEX_INSTANTIATE_VALUE_KIND

}  // namespace ruvex::python
