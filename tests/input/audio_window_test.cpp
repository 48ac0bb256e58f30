#include "src/input/audio/audio_input.hpp"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

namespace lum::input {
namespace {

std::array<float, audio_window_len> counting_window() {
  std::array<float, audio_window_len> w{};
  std::iota(w.begin(), w.end(), 0.f);
  return w;
}

// Samples -1, -2, ... so they cannot be mistaken for the old window contents.
float nth_new(std::uint64_t i) { return -1.f - static_cast<float>(i) / 4096.f; }

TEST(AudioWindow, KeepsTheNewestSamplesInTimeOrder) {
  struct Case {
    std::uint64_t n;
    std::uint64_t first_kept;  // index into the new run of the sample at the first written slot
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{735, 0}, Case{2047, 0}, Case{2048, 0}, Case{2205, 157}}) {
    auto w = counting_window();
    PeakFollower peak(44100);
    PeakFollower expect_peak(44100);
    std::vector<std::uint64_t> asked;
    write_window(w, c.n, peak, [&](std::uint64_t i) {
      asked.push_back(i);
      return nth_new(i);
    });
    const std::size_t kept = std::min<std::uint64_t>(c.n, audio_window_len);
    const std::size_t old = audio_window_len - kept;
    for (std::size_t i = 0; i < old; ++i) ASSERT_EQ(w[i], static_cast<float>(i + c.n)) << c.n << " old " << i;
    for (std::size_t i = 0; i < kept; ++i) {
      ASSERT_EQ(w[old + i], nth_new(c.first_kept + i)) << c.n << " new " << i;
      expect_peak.feed(nth_new(c.first_kept + i));
    }
    // Only the written samples were asked for and fed, in time order.
    ASSERT_EQ(asked.size(), kept) << c.n;
    if (kept > 0) {
      EXPECT_EQ(asked.front(), c.first_kept);
      EXPECT_EQ(asked.back(), c.n - 1);
    }
    EXPECT_EQ(peak.level(), expect_peak.level()) << c.n;
  }
}

TEST(AudioWindow, RoomOfAHugeRunDropsAllButTheNewest) {
  auto w = counting_window();
  const WindowRoom room = make_window_room(w, 1'000'000);
  EXPECT_EQ(room.dropped, 1'000'000u - audio_window_len);
  EXPECT_EQ(room.slots.data(), w.data());
  EXPECT_EQ(room.slots.size(), audio_window_len);
}

}  // namespace
}  // namespace lum::input
