/*
 * Estimates a key by adding each note's duration times velocity to its pitch class. It then scores
 * all 12 rotations of each mode's profile against that histogram with a dot product. The best root
 * of each mode competes, and key_text turns the winner into a name.
 */
#include "ruvo/key.hpp"

#include <algorithm>
#include <array>

namespace lum::ruvo {

namespace {

// Weights by interval above the tonic (Temperley 1999).
constexpr std::array<float, 12> major_profile{5.0f, 2.0f, 3.5f, 2.0f, 4.5f, 4.0f, 2.0f, 4.5f, 2.0f, 3.5f, 1.5f, 4.0f};
constexpr std::array<float, 12> minor_profile{5.0f, 2.0f, 3.5f, 4.5f, 2.0f, 4.0f, 2.0f, 4.5f, 3.5f, 2.0f, 1.5f, 4.0f};
constexpr std::array<const char*, 12> note_names{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

struct Scored {
  std::uint32_t root;
  float score;
};

// The first root of the highest score (a stable sort's first entry).
Scored best(const std::array<float, 12>& histogram, const std::array<float, 12>& profile) {
  Scored top{0, 0.0f};
  for (std::uint32_t k = 0; k < 12; ++k) {
    float score = 0.0f;
    // Index (i - k) mod 12 is pitch class i's interval above root k: root 7 with pitch class 11
    // reads profile[4], which is 4.5 in major.
    for (std::uint32_t i = 0; i < 12; ++i) score += histogram[i] * profile[(i + 12 - k) % 12];
    if (k == 0 || score > top.score) top = {k, score};
  }
  return top;
}

}  // namespace

Key estimate_key(const std::vector<const std::vector<SongNote>*>& note_lists) {
  std::array<float, 12> histogram{};
  for (const auto* list : note_lists) {
    for (const auto& n : *list) {
      // The double modulo maps negative pitches into 0..11, e.g. -1 to 11.
      const int pitch_class = ((n.pitch % 12) + 12) % 12;
      histogram[static_cast<std::size_t>(pitch_class)] += static_cast<float>(n.duration) * n.velocity;
    }
  }
  const Scored maj = best(histogram, major_profile);
  const Scored min = best(histogram, minor_profile);
  if (maj.score > min.score) return {maj.root, true};
  return {min.root, false};
}

std::string key_text(const Key& key) {
  return std::string(note_names[key.root % 12]) + (key.major ? "maj" : "min");
}

}  // namespace lum::ruvo
