#pragma once
// The once-a-second frame-rate measurement of the paced loop's tick.
#include <cstdint>
#include <optional>

namespace lum::pacer {

struct FpsSample {
  std::uint32_t seconds = 0;  // whole seconds measured before this one
  double fps = 0.0;
};

class FpsMeter {
 public:
  // Called with every tick time and the frame counter at that tick. At the
  // first tick of each new clock second it sets a mark; from the second mark on
  // it returns the rate since the previous mark.
  std::optional<FpsSample> update(std::uint64_t tick_ns, std::uint32_t frame);

 private:
  std::uint64_t mark_second_ = 0;
  std::uint64_t mark_time_ns_ = 0;
  std::uint32_t mark_frame_ = 0;
  std::uint32_t seconds_ = 0;
};

// Whether the visuals lag: measured + 0.1, clamped to [0, 65535] and truncated,
// below the target.
bool fps_below_target(double measured, std::uint32_t target_fps);

}  // namespace lum::pacer
