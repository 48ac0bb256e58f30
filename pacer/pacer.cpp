#include "pacer/pacer.hpp"

namespace lum::pacer {

std::uint32_t period_ns(std::uint32_t fps) { return static_cast<std::uint32_t>(ns_per_second) / fps; }

Result<Pacer> Pacer::create(std::uint32_t fps, Clock& clock) {
  if (fps == 0) return fail("frame rate must be at least 1");
  return Pacer(period_ns(fps), clock);
}

void Pacer::start() { next_ = clock_->now_ns(); }

std::uint64_t Pacer::wait() {
  std::uint64_t now = clock_->now_ns();
  std::uint64_t late = now > next_ ? now - next_ : 0;
  if (late > resync_after_ns) {
    base_ = now;  // too far behind: drop the backlog
  } else {
    if (late < period_) {
      // Whole milliseconds only; the catch-up absorbs the remainder.
      auto ms = static_cast<std::uint32_t>((period_ - late) / 1'000'000);
      if (ms > 0) clock_->sleep_ms(ms);
    }
    base_ = next_;
  }
  return clock_->now_ns();
}

}  // namespace lum::pacer
