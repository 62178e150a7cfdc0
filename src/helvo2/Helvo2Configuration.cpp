/*
 * Grows the chip list and checks it chip by chip.
 */
#include "helvo2/Helvo2Configuration.h"

#include <algorithm>

namespace helvo2 {

void Helvo2Configuration::setNumberOfChips(std::uint32_t count) {
  const std::size_t wanted = std::min<std::uint32_t>(count, MaxChips);
  while (chips.size() < wanted) chips.emplace_back();
}

bool Helvo2Configuration::validate(std::ostream& out) const {
  bool valid = true;
  // The chip's own check stands left of &&, so it still runs and reports after an earlier chip has
  // failed.
  for (std::size_t i = 0; i < chips.size(); ++i)
    valid = chips[i].validate(static_cast<std::uint32_t>(i), out) && valid;
  return valid;
}

}  // namespace helvo2
