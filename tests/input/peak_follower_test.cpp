/*
 * Tests a level follower built from a sample rate: `feed` moves the level toward a sample's
 * magnitude by the attack coefficient when the magnitude is above the level and by the release
 * coefficient otherwise. Subnormal levels are flushed to zero and the level is clamped at 1.
 */
#include "src/input/audio/peak_follower.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace lum::input {
namespace {

TEST(PeakFollower, CoefficientsAreTheF32NearestToTheDecimals) {
  struct Case {
    std::uint32_t rate;
    float attack, release;
  };
  // The coefficients are compared exactly with float constants for both common rates.
  for (const Case c : {Case{44100, 0.99671489f, 0.99980259f}, Case{48000, 0.99698144f, 0.99981862f}}) {
    const PeakFollower p(c.rate);
    EXPECT_EQ(p.attack_coef(), c.attack) << c.rate;
    EXPECT_EQ(p.release_coef(), c.release) << c.rate;
    EXPECT_EQ(p.level(), 0.f);
  }
}

TEST(PeakFollower, RisesWithAttackAndFallsWithRelease) {
  PeakFollower p(44100);
  float expect = 0.f;
  for (int i = 0; i < 200; ++i) {
    p.feed(i % 2 == 0 ? 1.f : -1.f);  // the magnitude counts, not the sign
    // Each step is level = (level − |x|) · coef + |x|.
    expect = (expect - 1.f) * p.attack_coef() + 1.f;
    ASSERT_EQ(p.level(), expect) << i;
  }
  EXPECT_GT(p.level(), 0.4f);
  for (int i = 0; i < 200; ++i) {
    p.feed(0.f);
    expect = expect * p.release_coef();
    ASSERT_EQ(p.level(), expect) << i;
  }
  // A quieter sample than the level falls with release too.
  const float before = p.level();
  p.feed(0.1f);
  // A magnitude of 0.1 below the level falls toward 0.1 at the release rate.
  EXPECT_EQ(p.level(), (before - 0.1f) * p.release_coef() + 0.1f);
}

TEST(PeakFollower, FlushesSubnormalsAndClamps) {
  PeakFollower p(48000);
  // Twice the smallest normal, scaled by the attack step, lands below the normal range and must
  // read as 0.
  p.feed(std::numeric_limits<float>::min() * 2.f);  // level lands below the smallest normal
  EXPECT_EQ(p.level(), 0.f);
  // Inputs above 1 are held at full scale.
  for (int i = 0; i < 20000; ++i) p.feed(3.f);  // beyond full scale
  EXPECT_EQ(p.level(), 1.f);
  // The loop is bounded at 2,000,000 samples.
  for (int i = 0; i < 2000000 && p.level() != 0.f; ++i) p.feed(0.f);
  EXPECT_EQ(p.level(), 0.f) << "a decaying level must reach exactly 0, not a subnormal";
}

}  // namespace
}  // namespace lum::input
