#pragma once

// The set operations that the Python class of a DVS interface's pixel filter
// offers beyond the ordered set's own: its text, pop and remove with the
// errors a Python set raises.

#include <stdexcept>
#include <string>

#include "helvo2/Helvo2DvsInterface.h"

namespace helvo2 {

// Raised where a Python set raises KeyError.
class FilterKeyError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// "{(3,0), (5,1)}"; "{}" when empty.
std::string Helvo2DvsFilterPyStr(const Helvo2DvsFilter& filter);
// The first pixel, removed; FilterKeyError "pop from an empty set" when empty.
util::Vec2<unsigned> Helvo2DvsFilterPyPop(Helvo2DvsFilter& filter);
// FilterKeyError with the pixel's text when it is not in the set.
void Helvo2DvsFilterPyRemove(Helvo2DvsFilter& filter, const util::Vec2<unsigned>& pixel);

}  // namespace helvo2
