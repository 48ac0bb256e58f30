/*
 * Real clock of the pacer: steady_clock nanoseconds, which never decrease, and a blocking sleep of
 * the calling thread.
 */
#include "pacer/clock.hpp"

#include <chrono>
#include <thread>

namespace lum::pacer {

std::uint64_t SystemClock::now_ns() {
  auto d = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

void SystemClock::sleep_ms(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace lum::pacer
