#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "pacer/pacer.hpp"

namespace lum::pacer {
namespace {

constexpr std::uint64_t ms = 1'000'000;

// A clock that moves only when slept on or told to; records every sleep.
class FakeClock final : public Clock {
 public:
  std::uint64_t now_ns() override { return now; }
  void sleep_ms(std::uint32_t n) override {
    sleeps.push_back(n);
    now += n * ms;
  }
  std::uint64_t now = 5'000 * ms;
  std::vector<std::uint32_t> sleeps;
};

struct Tick {
  std::uint64_t t;
  std::size_t sleeps_before;
};

// Runs `work.size()` ticks; tick i takes work[i] ns of clock time.
std::vector<Tick> run_ticks(Pacer& p, FakeClock& clock, const std::vector<std::uint64_t>& work) {
  std::atomic<bool> stop{false};
  std::vector<Tick> ticks;
  p.run(stop, [&](std::uint64_t t) {
    ticks.push_back({t, clock.sleeps.size()});
    clock.now += work[ticks.size() - 1];
    if (ticks.size() == work.size()) stop = true;
  });
  return ticks;
}

TEST(Pacer, Period) {
  EXPECT_EQ(period_ns(30), 33333333u);
  EXPECT_EQ(period_ns(60), 16666666u);
  EXPECT_EQ(period_ns(1), 1000000000u);
  FakeClock clock;
  EXPECT_FALSE(Pacer::create(0, clock));
  EXPECT_EQ(Pacer::create(30, clock)->period(), 33333333u);
}

TEST(Pacer, OnTimeSleepsOffTheRestOfThePeriod) {
  FakeClock clock;
  auto p = Pacer::create(30, clock);
  std::uint64_t start = clock.now;
  auto ticks = run_ticks(*p, clock, {0, 0, 0});
  // The first frame comes about one period after the start.
  EXPECT_EQ(clock.sleeps, (std::vector<std::uint32_t>{33, 33, 33, 33}));
  ASSERT_EQ(ticks.size(), 3u);
  EXPECT_EQ(ticks[0].t, start + 33 * ms);
  EXPECT_EQ(ticks[1].t, start + 66 * ms);
}

TEST(Pacer, WakingLateSleepsLessAndKeepsTheSchedule) {
  FakeClock clock;
  auto p = Pacer::create(30, clock);
  // First tick at 33 ms; its work makes the next cycle wake 5.33 ms after its
  // due time (33.33 ms): it sleeps 28 ms, 28.33 rounded down.
  auto ticks = run_ticks(*p, clock, {5 * ms + 333'333, 0});
  ASSERT_GE(clock.sleeps.size(), 2u);
  EXPECT_EQ(clock.sleeps[1], 28u);
}

TEST(Pacer, CatchesUpWithoutSleepingWhenBehind) {
  FakeClock clock;
  auto p = Pacer::create(60, clock);  // 16666666 ns
  std::uint64_t start = clock.now;
  // The first tick (at 16 ms) takes 50.67 ms: the next cycles are behind.
  auto ticks = run_ticks(*p, clock, {50 * ms + 666'666, 0, 0, 0, 0});
  // Sleep before tick 0, then ticks 1-3 back to back, then a regular sleep.
  EXPECT_EQ(ticks[1].sleeps_before, 1u);
  EXPECT_EQ(ticks[2].sleeps_before, 1u);
  EXPECT_EQ(ticks[3].sleeps_before, 1u);
  EXPECT_EQ(ticks[4].sleeps_before, 2u);
  EXPECT_EQ(ticks[1].t, start + 16 * ms + 50 * ms + 666'666);
  EXPECT_EQ(ticks[3].t, ticks[1].t);
}

TEST(Pacer, ResynchronisesAfterMoreThanASecond) {
  FakeClock clock;
  auto p = Pacer::create(60, clock);
  // A 1.5 s stall in the first tick: the schedule restarts at the current time,
  // with no burst of frames afterwards.
  auto ticks = run_ticks(*p, clock, {1500 * ms, 0, 0, 0});
  EXPECT_EQ(ticks[1].sleeps_before, 1u);  // the resync cycle itself does not sleep
  EXPECT_EQ(ticks[2].sleeps_before, 2u);
  EXPECT_EQ(ticks[3].sleeps_before, 3u);
  EXPECT_EQ(ticks[2].t - ticks[1].t, 16 * ms);
  // Exactly one second late is still caught up: the cycles after it keep
  // running back to back instead of restarting the schedule.
  FakeClock c2;
  auto p2 = Pacer::create(60, c2);
  auto t2 = run_ticks(*p2, c2, {1000 * ms + 666'666, 0, 0});
  EXPECT_EQ(t2[1].sleeps_before, 1u);
  EXPECT_EQ(t2[2].sleeps_before, 1u);
}

TEST(Pacer, StopIsSeenBeforeTheNextTick) {
  FakeClock clock;
  auto p = Pacer::create(30, clock);
  std::atomic<bool> stop{true};
  int ticks = 0;
  p->run(stop, [&](std::uint64_t) { ++ticks; });
  EXPECT_EQ(ticks, 0);
}

TEST(Pacer, RealClockRuns) {
  SystemClock clock;
  auto p = Pacer::create(1000, clock);
  std::atomic<bool> stop{false};
  std::uint64_t last = 0;
  int ticks = 0;
  p->run(stop, [&](std::uint64_t t) {
    EXPECT_GE(t, last);
    last = t;
    if (++ticks == 3) stop = true;
  });
  EXPECT_EQ(ticks, 3);
}

}  // namespace
}  // namespace lum::pacer
