// The size a chain renders at.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "src/vfx/chain_input.hpp"

namespace lum::vfx {
namespace {

// Each case turns an image size, an optional user scale and a shader scale into an even ChainSize.
// For example, 1366 x 0.5 is 683, which is odd and raised to 684, while 768 x 0.5 is 384. An
// unscaled 1365x767 becomes 1366x768, and 2.0 times 0.5 leaves 1600x900 unchanged. A zero,
// negative or NaN scale gives 0x0.
TEST(ChainResolution, ScalesRoundsAndEvens) {
  struct Case {
    uint32_t w, h;
    std::optional<float> scale;
    float shader_scale;
    ChainSize want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const uint32_t max = std::numeric_limits<uint32_t>::max();
  const Case cases[] = {
      {1920, 1080, std::nullopt, 1.0f, {1920, 1080}},
      {1920, 1080, 0.333f, 1.0f, {640, 360}},  // 639.86 truncates to 639, raised to 640
      {1366, 768, 0.5f, 1.0f, {684, 384}},
      {1365, 767, std::nullopt, 1.0f, {1366, 768}},
      {1600, 900, 2.0f, 0.5f, {1600, 900}},  // both factors apply
      {1600, 900, 0.0f, 1.0f, {0, 0}},
      {1600, 900, -1.0f, 1.0f, {0, 0}},
      {1600, 900, nan, 1.0f, {0, 0}},
      {1600, 900, 1e30f, 1.0f, {max - 1, max - 1}},  // saturates, stays even
  };
  for (const Case& c : cases) {
    const ChainSize got = chain_resolution(c.w, c.h, c.scale, c.shader_scale);
    // value_or(1.0f) is used only to print the case.
    EXPECT_EQ(got, c.want) << c.w << "x" << c.h << " scale " << c.scale.value_or(1.0f) << " -> " << got.width << "x"
                           << got.height;
  }
}

}  // namespace
}  // namespace lum::vfx
