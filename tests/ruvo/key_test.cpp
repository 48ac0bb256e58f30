/*
 * Each case feeds its notes to estimate_key as the first of two note lists, with the second empty,
 * and compares key_text of the result. The cases cover ties, a negative pitch, low octaves, zero
 * velocity and no notes.
 */
#include <gtest/gtest.h>

#include "ruvo/key.hpp"

namespace lum::ruvo {
namespace {

TEST(EstimateKey, MatchesTheBestProfileAndPrefersMinorOnTies) {
  struct Case {
    const char* what;
    std::vector<SongNote> notes;
    const char* key;
  };
  // Every note starts at tick 0, and only pitch, duration and velocity vary.
  auto n = [](std::int16_t pitch, std::int32_t duration = 1000, float vel = 0.8f) {
    return SongNote{0, duration, vel, pitch};
  };
  const Case cases[] = {
      {"C E G", {n(60), n(64), n(67)}, "Cmaj"},
      {"A C E", {n(57), n(60), n(64)}, "Amin"},
      {"a single D ties both modes", {n(62, 5)}, "Dmin"},
      {"pitch -1 is a B", {n(-1)}, "Bmin"},
      {"F# A# C# in low octaves", {n(6), n(10), n(13)}, "F#maj"},
      {"velocity 0 weighs nothing", {n(65, 100000, 0.0f), n(57), n(60)}, "Amin"},
      {"no notes", {}, "Cmin"},
  };
  for (const auto& c : cases) {
    const std::vector<SongNote> empty;
    EXPECT_EQ(key_text(estimate_key({&c.notes, &empty})), c.key) << c.what;
  }
}

}  // namespace
}  // namespace lum::ruvo
