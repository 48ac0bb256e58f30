#pragma once
// The envelope behind the `Peak` expression variable: a one-pole follower of the
// absolute mono sample, fast when the level rises (3 ms), slow when it falls (50 ms).
#include <cstdint>

namespace lum::input {

class PeakFollower {
 public:
  explicit PeakFollower(std::uint32_t sample_rate);

  // One mono sample, in time order; every sample written into the analysis window
  // and no other.
  void feed(float x);

  float level() const { return level_; }
  float attack_coef() const { return attack_coef_; }
  float release_coef() const { return release_coef_; }

  // exp(K / (ms * rate * 0.001)) in f32; K is log10(0.367), not -1.
  static float coefficient(float ms, float sample_rate);

 private:
  static constexpr float attack_ms = 3.f;
  static constexpr float release_ms = 50.f;

  float sample_rate_;
  float attack_coef_;
  float release_coef_;
  float level_ = 0.f;
};

}  // namespace lum::input
