/*
 * Measures the frame rate once per clock second from tick times and frame counts, and tells
 * whether a rate falls short of a target.
 */
#include "pacer/fps_meter.hpp"

#include <algorithm>
#include <cmath>

#include "pacer/pacer.hpp"

namespace lum::pacer {

std::optional<FpsSample> FpsMeter::update(std::uint64_t tick_ns, std::uint32_t frame) {
  std::uint64_t s = tick_ns / ns_per_second;
  std::optional<FpsSample> sample;
  if (s > mark_second_) {
    std::uint64_t prev_time = mark_time_ns_;
    std::uint32_t prev_frame = mark_frame_;
    mark_frame_ = frame;
    mark_time_ns_ = tick_ns;
    if (seconds_ > 0) {
      // Unsigned subtraction survives counter wraparound: going from 0xFFFFFFFE to 3 gives 5
      // frames.
      auto frames = static_cast<std::int32_t>(frame - prev_frame);
      double elapsed = static_cast<double>(tick_ns - prev_time) / 1e9;
      sample = FpsSample{seconds_, frames / elapsed};
    }
    ++seconds_;  // the first mark only starts the count
  }
  mark_second_ = s;
  return sample;
}

bool fps_below_target(double measured, std::uint32_t target_fps) {
  // 29.95 becomes 30.05 and truncates to 30, so it is not below a target of 30; NaN counts as 0.
  double shown = measured + 0.1;
  shown = std::isnan(shown) ? 0.0 : std::clamp(shown, 0.0, 65535.0);
  return static_cast<std::uint16_t>(shown) < target_fps;
}

}  // namespace lum::pacer
