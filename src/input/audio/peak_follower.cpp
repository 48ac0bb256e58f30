/*
 * Tracks the loudness of a mono signal one sample at a time: each absolute sample pulls the level
 * toward itself by a one-pole step, with the attack coefficient when the sample is above the level
 * and the release coefficient otherwise, and the result is kept within 0 to 1.
 */
#include "src/input/audio/peak_follower.hpp"

#include <cmath>
#include <limits>

namespace lum::input {
namespace {

constexpr float k_log10_0367 = -0.43533394f;

}  // namespace

float PeakFollower::coefficient(float ms, float sample_rate) {
  // The denominator is the time in samples: 3 ms at 48000 Hz gives 144, so a longer time or a
  // higher rate brings the coefficient closer to 1 and the level moves more slowly.
  return std::exp(k_log10_0367 / ((ms * sample_rate) * 0.001f));
}

PeakFollower::PeakFollower(std::uint32_t sample_rate)
    : sample_rate_(static_cast<float>(sample_rate)),
      attack_coef_(coefficient(attack_ms, sample_rate_)),
      release_coef_(coefficient(release_ms, sample_rate_)) {}

void PeakFollower::feed(float x) {
  const float a = std::fabs(x);
  const float coef = level_ < a ? attack_coef_ : release_coef_;
  // Equals coef * level + (1 - coef) * a, a step from the old level toward the new sample.
  float level = (level_ - a) * coef + a;
  // Denormals would make every later sample slow on some CPUs.
  constexpr float tiny = std::numeric_limits<float>::min();
  if (level > -tiny && level < tiny) level = 0.f;
  if (level < 0.f) level = 0.f;
  if (level > 1.f) level = 1.f;
  level_ = level;
}

}  // namespace lum::input
