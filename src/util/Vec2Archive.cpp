// The binary and JSON forms of the two-dimensional vectors in use, compiled once.

#include "util/Vec2Archive.h"

#define TALVO_VEC2_SERIALIZE(Archive, T) template void util::serialize(Archive&, util::Vec2<T>&);
#define TALVO_VEC2_SERIALIZE_ALL(T) TALVO_VEC2_ARCHIVES(TALVO_VEC2_SERIALIZE, T)
TALVO_VEC2_INSTANCES(TALVO_VEC2_SERIALIZE_ALL)
