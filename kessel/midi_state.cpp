/*
 * Builds the default state, folds raw channel messages into it, and derives the messages that
 * carry one state to another. The diff starts from reset_midi_state's output or any state built
 * with apply_low_lvl.
 */
#include "kessel/midi_state.hpp"

namespace lum::kessel {

MidiState reset_midi_state() {
  RawChannelState ch;
  auto& cc = ch.controllers;
  cc[7] = 100;
  cc[10] = 64;
  cc[11] = 127;
  for (std::size_t k = 71; k <= 78; ++k) cc[k] = 64;
  cc[91] = 40;
  cc[100] = 127;
  cc[101] = 127;
  MidiState s;
  // Copies the one prepared channel into all 16.
  s.fill(ch);
  return s;
}

void apply_low_lvl(MidiState& state, std::uint8_t channel, narvo::LowLvlMsg msg) {
  // Out-of-range channels and pitches index nothing; no caller makes them.
  if (channel >= state.size()) return;
  RawChannelState& ch = state[channel];
  const std::uint8_t d1 = msg.data1;
  const std::uint8_t d2 = msg.data2;
  // The high nibble picks the message kind. A note-on with velocity 0 stores 0, so it reads as
  // silent, the same as a note-off.
  switch (msg.status >> 4) {
    case 0x8:
      if (d1 < ch.notes.size()) ch.notes[d1] = 0;
      break;
    case 0x9:
      if (d1 < ch.notes.size()) ch.notes[d1] = d2;
      break;
    case 0xB:
      if (d1 < raw_controller_count) ch.controllers[d1] = d2;
      break;
    case 0xC: ch.program = d1; break;
    // Rebuilds the 14-bit value from two 7-bit bytes: d1 0 and d2 64 give 8192, the centre.
    case 0xE: ch.pitch_bend = int{d2} * 128 + int{d1}; break;
    default: break;
  }
}

std::vector<narvo::LowLvlMsg> midi_state_diff(const MidiState& from, const MidiState& to) {
  std::vector<narvo::LowLvlMsg> out;
  // If both states hold no notes and are otherwise equal, the result is empty.
  for (std::uint8_t c = 0; c < 16; ++c) {
    const RawChannelState& f = from[c];
    const RawChannelState& t = to[c];
    for (std::uint8_t k = 0; k < raw_controller_count; ++k)
      if (f.controllers[k] != t.controllers[k]) out.push_back({static_cast<std::uint8_t>(0xB0 | c), k, t.controllers[k]});
    if (f.program != t.program) out.push_back({static_cast<std::uint8_t>(0xC0 | c), t.program, 0});
    if (f.pitch_bend != t.pitch_bend)
      out.push_back({static_cast<std::uint8_t>(0xE0 | c), static_cast<std::uint8_t>(t.pitch_bend & 0x7F),
                     static_cast<std::uint8_t>(t.pitch_bend >> 7)});
    // A note sounding in both states is struck again, so its set-up note-on is never lost.
    for (std::uint8_t p = 0; p < 128; ++p) {
      // A pitch held in both states yields a note-off followed by a note-on, in that order.
      if (f.notes[p] != 0) out.push_back({static_cast<std::uint8_t>(0x80 | c), p, 0});
      if (t.notes[p] != 0) out.push_back({static_cast<std::uint8_t>(0x90 | c), p, t.notes[p]});
    }
  }
  return out;
}

}  // namespace lum::kessel
