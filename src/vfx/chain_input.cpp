#include "src/vfx/chain_input.hpp"

#include <cmath>
#include <limits>

namespace lum::vfx {
namespace {

// Truncating float-to-unsigned conversion that saturates instead of overflowing.
uint32_t saturate_u32(float v) {
  if (!(v > 0.0f)) return 0;  // NaN too
  if (v >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

uint32_t even(uint32_t v) {
  if (v % 2 == 0) return v;
  // The largest 32-bit value is odd; raising it would wrap to 0.
  return v == std::numeric_limits<uint32_t>::max() ? v - 1 : v + 1;
}

}  // namespace

ChainSize chain_resolution(uint32_t output_width, uint32_t output_height, std::optional<float> scale,
                           float shader_scale) {
  const float s = scale.value_or(1.0f) * shader_scale;
  const float w = static_cast<float>(output_width) * s + 0.5f;
  const float h = static_cast<float>(output_height) * s + 0.5f;
  return {even(saturate_u32(w)), even(saturate_u32(h))};
}

}  // namespace lum::vfx
