#pragma once
// What parameter expressions read of one MIDI channel; the MIDI input keeps 16 of them.
#include <array>
#include <cstdint>

namespace lum::ruvo {

inline constexpr std::size_t midi_channel_count = 16;
inline constexpr std::size_t controller_count = 120;
inline constexpr std::size_t note_count = 128;

// Controller values before any message: volume, pan, expression, sound controllers
// 71-74 and reverb send as a fresh instrument has them, every other one 0.
constexpr std::array<float, controller_count> default_controller_values() {
  std::array<float, controller_count> cc{};
  cc[7] = 100.0f / 127.0f;
  cc[10] = 64.0f / 127.0f;
  cc[11] = 1.0f;
  for (std::size_t k = 71; k <= 74; ++k) cc[k] = 64.0f / 127.0f;
  cc[91] = 40.0f / 127.0f;
  return cc;
}

struct MidiChannelState {
  // Controllers 0-119 as value / 127.
  std::array<float, controller_count> cc = default_controller_values();
  float pitch_bend = 0.0f;  // semitones
  std::uint8_t program = 0;
  // Velocity (1-127) of each held note; 0 when the note is off.
  std::array<std::uint8_t, note_count> notes{};
};

}  // namespace lum::ruvo
