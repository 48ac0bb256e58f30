#pragma once
// The raw state of the 16 MIDI channels in MIDI units. The clip loader finds with it
// the state a song has reached at the clip start and the messages that set it up.
#include <array>
#include <cstdint>
#include <vector>

#include "narvo/low_lvl_msg.hpp"

namespace lum::kessel {

inline constexpr std::size_t raw_controller_count = 120;

struct RawChannelState {
  std::int32_t pitch_bend = 8192;  // 14-bit, 8192 = centre
  std::array<std::uint8_t, raw_controller_count> controllers{};
  std::uint8_t program = 0;
  std::array<std::uint8_t, 128> notes{};  // velocity of each sounding pitch; 0 = silent

  friend bool operator==(const RawChannelState&, const RawChannelState&) = default;
};

using MidiState = std::array<RawChannelState, 16>;

// Every channel at the controller defaults of a fresh instrument: volume 100, pan 64,
// expression 127, sound controllers 71-78 at 64, reverb send 40, RPN 127/127.
MidiState reset_midi_state();

// Applies a message to channel `channel` (the status's own channel nibble is not used).
// Note on/off set or clear the velocity, controllers 120-127 and aftertouch are ignored.
void apply_low_lvl(MidiState& state, std::uint8_t channel, narvo::LowLvlMsg msg);

// The messages that turn `from` into `to`, channel by channel: controllers, program,
// pitch bend, then per pitch a note-off where `from` sounds and a note-on where `to` does.
std::vector<narvo::LowLvlMsg> midi_state_diff(const MidiState& from, const MidiState& to);

}  // namespace lum::kessel
