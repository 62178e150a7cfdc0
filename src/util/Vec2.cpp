// The two-dimensional vectors in use, compiled once.

#include "util/Vec2.h"

#define TALVO_VEC2_INSTANTIATE(T) template struct util::Vec2<T>;
TALVO_VEC2_INSTANCES(TALVO_VEC2_INSTANTIATE)
