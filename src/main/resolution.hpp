#pragma once
// Output resolutions: a preset name or "WxH".
#include <cstdint>
#include <string_view>

#include "src/util/error.hpp"

namespace lum {

struct Resolution {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Resolution&) const = default;
};

// Case-insensitive: "hd", "4K", "1920x1080", "1280X720". A width or height of 0 is refused.
Result<Resolution> parse_resolution(std::string_view text);

}  // namespace lum
