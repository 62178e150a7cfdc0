/*
 * Works directly on the caller's ordered set, so text and pop follow the set's sort order, and a
 * failed pop or remove leaves it unchanged.
 */
#include "helvo2/DvsFilterSet.h"

namespace helvo2 {

std::string Helvo2DvsFilterPyStr(const Helvo2DvsFilter& filter) {
  std::string text = "{";
  for (auto pixel = filter.begin(); pixel != filter.end(); ++pixel) {
    if (pixel != filter.begin()) text += ", ";
    text += pixel->toString();
  }
  return text + "}";
}

util::Vec2<unsigned> Helvo2DvsFilterPyPop(Helvo2DvsFilter& filter) {
  if (filter.empty()) throw FilterKeyError("pop from an empty set");
  // Copied first, because erase destroys the element.
  const auto first = *filter.begin();
  filter.erase(filter.begin());
  return first;
}

void Helvo2DvsFilterPyRemove(Helvo2DvsFilter& filter, const util::Vec2<unsigned>& pixel) {
  // erase returns 0 or 1 for a set, so one lookup both removes and detects absence.
  if (filter.erase(pixel) == 0) throw FilterKeyError(pixel.toString());
}

}  // namespace helvo2
