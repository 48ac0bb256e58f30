#pragma once
// One note of a song channel, at 8192 ticks per beat.
#include <cstdint>

namespace lum::ruvo {

struct SongNote {
  std::int32_t start = 0;
  std::int32_t duration = 0;
  float velocity = 0.0f;  // MIDI velocity / 127
  std::int16_t pitch = 0;
  bool operator==(const SongNote&) const = default;
};

}  // namespace lum::ruvo
