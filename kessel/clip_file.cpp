/*
 * Turns a loaded song into a bar-aligned clip range and a MIDI clip, and converts a tempo and a
 * start offset into clip ticks. round_bar feeds clip_range, which load_midi_file_clip uses to cut
 * the clip, while the last two helpers serve playback.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "kessel/clip.hpp"
#include "ruvo/song_analysis.hpp"
#include "src/util/log.hpp"

namespace lum::kessel {

namespace {
constexpr std::string_view log_target = "lumatrope::input::midi";

// NaN maps to 0, and anything outside int32 is clamped to the nearer end before the truncating
// cast.
std::int32_t saturate(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::clamp<double>(v, std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

std::int32_t round_bar(std::int32_t tick) {
  const std::int64_t bar = ruvo::ticks_per_bar;
  std::int64_t rounded = tick / bar * bar;
  // Integer division truncates toward zero, so a negative tick has a negative remainder and never
  // rounds up. A remainder of exactly half a bar also rounds down, because the threshold is bar /
  // 2 + 1.
  if (tick % bar >= bar / 2 + 1) rounded += bar;
  return saturate(static_cast<double>(rounded));
}

std::optional<ClipRange> clip_range(const ruvo::Song& song) {
  const ClipRange r{round_bar(song.start_tick), round_bar(song.end_tick)};
  if (r.start >= r.end) return std::nullopt;
  return r;
}

Result<std::optional<MidiClip>> load_midi_file_clip(const std::filesystem::path& path) {
  const auto song = ruvo::load_song_file(path);
  if (!song) return fail("error loading midi file");
  const auto range = clip_range(*song);
  if (!range) {
    LUM_WARN("midi file too short to play (less than half a bar of notes): running without midi input");
    return std::optional<MidiClip>();
  }
  // All 16 flags are set true.
  std::array<bool, 16> all;
  all.fill(true);
  return std::optional<MidiClip>(load_midi_clip(*song, all, range->start, range->end));
}

// At 120 bpm: 120 / 60 = 2 beats a second, times 8192 ticks a beat, gives 16384 ticks a second.
double clip_ticks_per_second(std::uint32_t bpm) { return bpm / 60.0 * ruvo::ticks_per_beat; }

std::int32_t clip_start_position(double ticks_per_second, float seconds, float beats) {
  return saturate(seconds * ticks_per_second + static_cast<double>(beats) * ruvo::ticks_per_beat);
}

}  // namespace lum::kessel
