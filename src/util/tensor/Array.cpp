// The one place where the tensor arrays in use are compiled; every other
// translation unit sees them as extern templates.

#include "util/tensor/Array.h"

// Instantiating the class covers only its members, so each free function needs its own line. The
// list must match TALVO_TENSOR_ARRAY_EXTERN in the header: a function declared extern there but
// dropped here can fail to link. fillArray and fillVector are instantiated implicitly through
// arrayFromVector and buildList.
#define TALVO_TENSOR_ARRAY_INSTANTIATE(T, N)                                                               \
  template class util::tensor::Array<T, N>;                                                               \
  template std::string util::tensor::describeInconsistency(const util::tensor::Array<T, N>&);             \
  template util::tensor::Array<T, N> util::tensor::arrayFromVector<T, N>(const util::tensor::Nested<T, N>&); \
  template util::tensor::Nested<T, N> util::tensor::buildList(const util::tensor::Array<T, N>&);          \
  template bool util::tensor::checkArray<T, N, N>(util::tensor::Extents<N>, const util::tensor::Nested<T, N>&); \
  template util::tensor::Extents<N> util::tensor::shapeOf<T, N>(const util::tensor::Nested<T, N>&);       \
  template bool util::reportIfDimensionNotMatch(const util::tensor::Array<T, N>&, const util::tensor::Extents<N>&, \
                                                const char*, std::ostream&);
// Both macros run over the same list, so a pair added there is declared and compiled together;
// X(short, 3), for example, yields Array<short, 3>.
TALVO_TENSOR_ARRAY_INSTANCES(TALVO_TENSOR_ARRAY_INSTANTIATE)
