#pragma once
// The window icon: a 32 x 32 picture with 24-bit colour, drawn in code at compile time.
#include <array>
#include <cstdint>

namespace lum::platform {

inline constexpr int icon_size = 32;
using IconPixels = std::array<uint8_t, icon_size * icon_size * 3>;  // RGB rows, top first

const IconPixels& icon_pixels();

}  // namespace lum::platform
