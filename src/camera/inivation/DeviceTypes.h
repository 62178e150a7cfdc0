#pragma once

// The iniVation cameras the device registry knows: their type names and USB
// ids. The two DAVIS models share one device class.

#include <cstdint>

namespace camera::inivation {

inline constexpr const char* DAVIS_240_NAME = "Davis 240";
inline constexpr const char* DAVIS_346_NAME = "Davis 346";
inline constexpr const char* DVX_PLORER_NAME = "DVXplorer";

inline constexpr std::uint16_t INIVATION_VENDOR_ID = 0x152A;
inline constexpr std::uint16_t DAVIS_240_PRODUCT_ID = 0x841B;
inline constexpr std::uint16_t DAVIS_346_PRODUCT_ID = 0x841A;
inline constexpr std::uint16_t DVX_PLORER_PRODUCT_ID = 0x8419;

}  // namespace camera::inivation
