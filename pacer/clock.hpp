#pragma once
// Time source and sleeper of the frame loop; tests put a fake in its place.
#include <cstdint>

namespace lum::pacer {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic nanoseconds from an arbitrary origin.
  virtual std::uint64_t now_ns() = 0;
  virtual void sleep_ms(std::uint32_t ms) = 0;
};

// steady_clock and the thread sleep.
class SystemClock final : public Clock {
 public:
  std::uint64_t now_ns() override;
  void sleep_ms(std::uint32_t ms) override;
};

}  // namespace lum::pacer
