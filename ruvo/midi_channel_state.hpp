#pragma once
// What parameter expressions read of one MIDI channel. The MIDI inputs fill it;
// until they exist every value stays zero.
#include <array>
#include <cstdint>

namespace lum::ruvo {

inline constexpr std::size_t midi_channel_count = 16;
inline constexpr std::size_t controller_count = 120;
inline constexpr std::size_t note_count = 128;

struct MidiChannelState {
  // Controllers 0-119 as value / 127.
  std::array<float, controller_count> cc{};
  // Velocity (1-127) of each held note; 0 when the note is off.
  std::array<std::uint8_t, note_count> notes{};
};

}  // namespace lum::ruvo
