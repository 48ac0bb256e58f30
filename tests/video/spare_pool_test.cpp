// The recorder's pool of finished frame buffers: bounded by the memory it keeps.
#include <gtest/gtest.h>

#include "src/video/frame_channel.hpp"

namespace lum::video {
namespace {

FrameBuffer bytes(std::size_t n) { return FrameBuffer(n, 7); }

TEST(SparePool, KeepsBuffersOnlyWithinItsByteBound) {
  SparePool pool(10);
  EXPECT_TRUE(pool.give(bytes(4)));
  EXPECT_TRUE(pool.give(bytes(4)));
  EXPECT_FALSE(pool.give(bytes(4)));   // 12 bytes would not fit
  EXPECT_TRUE(pool.give(bytes(2)));    // a smaller one still does
  EXPECT_FALSE(pool.give(bytes(11)));  // nor does one larger than the bound
  EXPECT_FALSE(pool.give({}));         // nothing to keep
  EXPECT_EQ(pool.bytes(), 10u);

  // What is counted is the memory held, not the size in use.
  SparePool reserved(10);
  FrameBuffer big;
  big.reserve(16);
  big.push_back(1);
  EXPECT_FALSE(reserved.give(std::move(big)));

  // Taken back with their contents; then none is left.
  std::size_t taken = 0;
  for (FrameBuffer b = pool.take(); !b.empty(); b = pool.take()) {
    EXPECT_EQ(b.front(), 7);
    taken += b.size();
  }
  EXPECT_EQ(taken, 10u);
  EXPECT_EQ(pool.bytes(), 0u);

  // A pool not told to keep anything keeps nothing.
  SparePool none;
  EXPECT_FALSE(none.give(bytes(1)));
  EXPECT_TRUE(none.take().empty());
}

TEST(SparePool, LoweringTheBoundFreesWhatNoLongerFits) {
  SparePool pool(12);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.give(bytes(4)));
  pool.set_max_bytes(5);
  EXPECT_EQ(pool.bytes(), 4u);
  EXPECT_FALSE(pool.give(bytes(4)));
  pool.set_max_bytes(0);
  EXPECT_EQ(pool.bytes(), 0u);
  EXPECT_TRUE(pool.take().empty());
}

}  // namespace
}  // namespace lum::video
