// How a recording's read-back budget is shared between frames in flight and the
// buffers kept to read into again.
#include <gtest/gtest.h>

#include "src/screenshot/readback_queue.hpp"

namespace lum::screenshot {
namespace {

TEST(ReadbackBound, KeptBuffersAndFramesInFlightShareTheBudget) {
  constexpr std::size_t mib = std::size_t{1} << 20;
  const ReadbackBound bound;  // 3 frames, 256 MiB
  struct Case {
    const char* name;
    std::size_t frame_bytes;
    std::size_t spare;
  };
  const std::size_t uhd = std::size_t{3840} * 2160 * 4, hd = std::size_t{1280} * 720 * 4;
  const Case cases[] = {
      {"1280x720: three in flight, the rest kept", hd, 256 * mib - 3 * hd},
      {"3840x2160: three in flight, five kept", uhd, 256 * mib - 3 * uhd},
      {"7680x4320: two fit in flight, what is left holds no frame", 4 * uhd, 256 * mib - 8 * uhd},
      {"larger than the budget: one in flight all the same, none kept", 300 * mib, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bound.spare_bytes(c.frame_bytes), c.spare);
  }
  EXPECT_EQ((256 * mib - 3 * uhd) / uhd, 5u);
}

}  // namespace
}  // namespace lum::screenshot
