/*
 * Builds the default song and finds the pitch span over every channel's notes.
 */
#include "ruvo/song.hpp"

#include <algorithm>
#include <limits>

namespace lum::ruvo {

Song new_song() {
  Song s;
  s.name = "none";
  s.channels.resize(song_channel_count);
  for (auto& c : s.channels) {
    // Infinity marks a channel without computed scores.
    c.lead_score = std::numeric_limits<float>::infinity();
    c.avg_pitch = std::numeric_limits<float>::infinity();
  }
  s.avg_velocity = std::numeric_limits<float>::infinity();
  return s;
}

std::pair<std::int16_t, std::int16_t> song_pitch_range(const Song& song) {
  // Starting here makes a song without notes report the inverted range (127, 0).
  std::int16_t lo = 127, hi = 0;
  for (const auto& c : song.channels) {
    for (const auto& n : c.notes) {
      lo = std::min(lo, n.pitch);
      hi = std::max(hi, n.pitch);
    }
  }
  return {lo, hi};
}

}  // namespace lum::ruvo
