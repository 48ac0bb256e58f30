#pragma once
// Fixed-rate frame loop: sleeps off the rest of each period, renders missed
// frames back to back while at most a second late, and restarts its schedule
// from the current time when later than that.
#include <atomic>
#include <cstdint>

#include "pacer/clock.hpp"
#include "src/util/error.hpp"

namespace lum::pacer {

inline constexpr std::uint64_t ns_per_second = 1'000'000'000;
inline constexpr std::uint64_t resync_after_ns = ns_per_second;

// 10^9 / fps in 32-bit integer division (30 fps: 33333333 ns); fps >= 1.
std::uint32_t period_ns(std::uint32_t fps);

class Pacer {
 public:
  // Fails for a frame rate of 0, which has no period.
  static Result<Pacer> create(std::uint32_t fps, Clock& clock);

  std::uint32_t period() const { return period_; }

  // Calls tick(t) once per period with the tick time t (ns of the clock) until
  // `stop` is set; the flag is read before every tick.
  template <class Tick>
  void run(const std::atomic<bool>& stop, Tick&& tick) {
    start();
    while (true) {
      std::uint64_t t = wait();
      if (stop.load()) return;
      tick(t);
      advance();
    }
  }

  // The steps of run(), for callers that drive the loop themselves:
  // start() once, then per cycle wait() -> tick -> advance().
  void start();
  // Sleeps until the cycle is due (or not at all when behind) and returns the
  // clock read after the sleep.
  std::uint64_t wait();
  void advance() { next_ = base_ + period_; }

 private:
  Pacer(std::uint32_t period, Clock& clock) : period_(period), clock_(&clock) {}

  std::uint32_t period_;
  Clock* clock_;
  std::uint64_t next_ = 0;
  std::uint64_t base_ = 0;
};

}  // namespace lum::pacer
