#pragma once

// Random numbers drawn once per process, one per index. Objects that must stay
// tied to the index they were made for keep the cookie of that index; state
// written by another run (whose map holds other cookies) or an object whose
// index was changed afterwards then no longer matches.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <limits>
#include <random>

namespace util {

// Selects cookies drawn from the system's entropy source, so that two
// processes started in the same second never share them.
struct DrawnFromRandomDevice {};

template <std::size_t N>
struct CookieMap {
  std::array<std::uint64_t, N> cookies{};

  // Seeded with the calendar time in whole seconds: maps built in the same
  // second agree index by index.
  CookieMap() {
    std::mt19937_64 generator(static_cast<std::uint64_t>(std::time(nullptr)));
    std::uniform_int_distribution<std::uint64_t> distribution(0, std::numeric_limits<std::int64_t>::max());
    for (auto& cookie : cookies) cookie = distribution(generator);
  }

  explicit CookieMap(DrawnFromRandomDevice) {
    std::random_device device;
    const std::uint64_t seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    std::mt19937_64 generator(seed);
    std::uniform_int_distribution<std::uint64_t> distribution(0, std::numeric_limits<std::int64_t>::max());
    for (auto& cookie : cookies) cookie = distribution(generator);
  }
};

extern template struct CookieMap<4>;
extern template struct CookieMap<384>;

}  // namespace util
