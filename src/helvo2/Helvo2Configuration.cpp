#include "helvo2/Helvo2Configuration.h"

#include <algorithm>
#include <cstddef>

namespace helvo2 {

namespace {

template <std::size_t N>
bool drawnElsewhere(std::uint64_t cookie, const util::CookieMap<N>& map) {
  return cookie != 0 && std::find(map.cookies.begin(), map.cookies.end(), cookie) == map.cookies.end();
}

bool holdsForeignCookie(const ParameterMap& parameters) {
  return std::any_of(parameters.begin(), parameters.end(), [](const auto& entry) {
    return drawnElsewhere(entry.second._cookie, parameterCookieMap());
  });
}

template <std::size_t N>
bool holdsForeignCookie(const std::array<ParameterMap, N>& maps) {
  return std::any_of(maps.begin(), maps.end(),
                     [](const ParameterMap& map) { return holdsForeignCookie(map); });
}

bool holdsForeignCookie(const Helvo2Chip& chip) {
  const bool inCores = std::any_of(chip.cores.begin(), chip.cores.end(), [](const Helvo2Core& core) {
    return drawnElsewhere(core._cookie, coreCookieMap()) || holdsForeignCookie(core.parameters);
  });
  return inCores || holdsForeignCookie(chip.globalParameters) ||
         holdsForeignCookie(chip.sharedParameters01) || holdsForeignCookie(chip.sharedParameters23) ||
         holdsForeignCookie(chip.sadcGroupParameters01) || holdsForeignCookie(chip.sadcGroupParameters23) ||
         holdsForeignCookie(chip.bioamps.commonParameters) ||
         holdsForeignCookie(chip.bioamps.channelParameters);
}

}  // namespace

void Helvo2Configuration::setNumberOfChips(std::uint32_t count) {
  const std::size_t wanted = std::min<std::uint32_t>(count, MaxChips);
  while (chips.size() < wanted) chips.emplace_back();
}

bool Helvo2Configuration::validate(std::ostream& out) const {
  bool valid = true;
  for (std::size_t i = 0; i < chips.size(); ++i)
    valid = chips[i].validate(static_cast<std::uint32_t>(i), out) && valid;
  return valid;
}

bool Helvo2Configuration::carriesCookiesOfAnotherProcess() const {
  return std::any_of(chips.begin(), chips.end(),
                     [](const Helvo2Chip& chip) { return holdsForeignCookie(chip); });
}

}  // namespace helvo2
