// Python classes of the shared value types. Configurations that hold them
// would bind them on first need; registering them makes them usable on their
// own too.

#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "util/Vec2.h"
#include "util/tensor/Array.h"

RUVEX_BIND_LOCAL_TYPE(util::tensor::Array<std::int8_t, 2>);
RUVEX_BIND_LOCAL_TYPE(util::tensor::Array<std::int8_t, 4>);
RUVEX_BIND_LOCAL_TYPE(util::tensor::Array<bool, 4>);
RUVEX_BIND_LOCAL_TYPE(util::tensor::Array<std::int16_t, 1>);
RUVEX_BIND_LOCAL_TYPE(util::tensor::Array<bool, 1>);
RUVEX_BIND_LOCAL_TYPE(util::tensor::Array<std::int16_t, 3>);
RUVEX_BIND_LOCAL_TYPE(util::tensor::Array<bool, 3>);
RUVEX_BIND_LOCAL_TYPE(util::Vec2<unsigned int>);
RUVEX_BIND_LOCAL_TYPE(util::Vec2<int>);
RUVEX_BIND_LOCAL_TYPE(util::Vec2<unsigned char>);
RUVEX_BIND_LOCAL_TYPE(util::Vec2<bool>);
