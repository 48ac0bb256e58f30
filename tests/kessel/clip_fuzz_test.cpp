// Mutated files through the whole road from bytes to clip: the analysis and the clip
// loader must take whatever the reader accepts (wrapping ticks, pitches above 127,
// zero-length songs) without crashing or overflowing.
#include <gtest/gtest.h>

#include "kessel/clip.hpp"
#include "ruvo/song_analysis.hpp"
#include "src/util/log.hpp"
#include "tenlo/smf_reader.hpp"
#include "tests/tenlo/smf_mutations.hpp"

namespace lum::kessel {
namespace {

TEST(ClipFuzz, MutatedFilesBecomeSongsAndClips) {
  const auto base = tenlo::smf_bytes::seeds();
  std::mt19937 rng(16);
  std::string logged;
  log::set_capture(&logged);
  testing::internal::CaptureStdout();
  std::size_t clips = 0;
  std::array<bool, 16> all;
  all.fill(true);
  for (int i = 0; i < 4000; ++i) {
    auto b = base[rng() % base.size()];
    const int n = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < n; ++k) tenlo::smf_bytes::mutate(b, rng);
    logged.clear();
    auto file = tenlo::read_midi_data(b);
    if (!file) continue;
    auto f1 = tenlo::smf_to_format1(*file);
    if (!f1) continue;
    const auto song = ruvo::analyze_song(*f1, "fuzz");
    const auto range = clip_range(song);
    // Also the whole song from tick 0, which keeps more of the mutated content.
    const auto clip = load_midi_clip(song, all, 0, std::max(song.end_tick, 1));
    ASSERT_TRUE(std::is_sorted(clip.events.begin(), clip.events.end(),
                               [](const ClipEvent& x, const ClipEvent& y) { return x.tick < y.tick; }))
        << "case " << i;
    if (range) {
      load_midi_clip(song, all, range->start, range->end);
      ++clips;
    }
  }
  testing::internal::GetCapturedStdout();
  log::set_capture(nullptr);
  EXPECT_GT(clips, 100u);
}

}  // namespace
}  // namespace lum::kessel
