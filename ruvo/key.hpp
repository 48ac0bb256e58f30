#pragma once
// Musical key of a set of notes: a duration-and-velocity weighted pitch-class histogram
// matched against Temperley's major and minor key profiles.
#include <cstdint>
#include <string>
#include <vector>

#include "ruvo/song_note.hpp"

namespace lum::ruvo {

struct Key {
  std::uint32_t root = 0;  // pitch class of the tonic, 0 = C .. 11 = B
  bool major = false;
  bool operator==(const Key&) const = default;
};

// The best major key when it scores strictly above the best minor key, else the best
// minor key (no notes at all give C minor).
Key estimate_key(const std::vector<const std::vector<SongNote>*>& note_lists);

// "Cmaj", "F#min": the sharp note name of the root and the mode.
std::string key_text(const Key& key);

}  // namespace lum::ruvo
