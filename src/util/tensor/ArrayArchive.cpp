// The binary and JSON forms of the tensor arrays in use, compiled once.

#include "util/tensor/ArrayArchive.h"

#define TALVO_TENSOR_ARRAY_SERIALIZE(Archive, T, N) \
  template void util::tensor::serialize(Archive&, util::tensor::Array<T, N>&);
#define TALVO_TENSOR_ARRAY_SERIALIZE_ALL(T, N) TALVO_TENSOR_ARRAY_ARCHIVES(TALVO_TENSOR_ARRAY_SERIALIZE, T, N)
TALVO_TENSOR_ARRAY_INSTANCES(TALVO_TENSOR_ARRAY_SERIALIZE_ALL)
