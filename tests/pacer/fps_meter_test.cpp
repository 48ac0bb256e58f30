#include <gtest/gtest.h>

#include <cstdint>

#include "pacer/fps_meter.hpp"

namespace lum::pacer {
namespace {

constexpr std::uint64_t s = 1'000'000'000;

TEST(FpsMeter, MeasuresFromTheSecondMarkOn) {
  FpsMeter m;
  // Clock origin is arbitrary: the first tick in a new second only marks.
  EXPECT_FALSE(m.update(100 * s + 10, 0));
  EXPECT_FALSE(m.update(100 * s + s / 2, 15));  // same second
  auto first = m.update(101 * s + 10, 30);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->seconds, 1u);
  EXPECT_DOUBLE_EQ(first->fps, 30.0);
  auto second = m.update(102 * s + s / 2 + 10, 75);  // 45 frames in 1.5 s
  ASSERT_TRUE(second);
  EXPECT_EQ(second->seconds, 2u);
  EXPECT_DOUBLE_EQ(second->fps, 30.0);
}

TEST(FpsMeter, BelowTargetTruncatesAfterAddingATenth) {
  struct Case {
    double measured;
    std::uint32_t target;
    bool below;
  };
  const Case cases[] = {
      {29.95, 30, false},
      {29.85, 30, true},
      {30.0, 30, false},
      {-5.0, 1, true},
      {1e9, 65535, false},
  };
  for (const auto& c : cases) EXPECT_EQ(fps_below_target(c.measured, c.target), c.below) << c.measured;
}

}  // namespace
}  // namespace lum::pacer
