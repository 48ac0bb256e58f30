/*
 * Turns a song controller event into a three-byte MIDI channel message with channel nibble 0,
 * scaling bend semitones and aftertouch pressure into the MIDI data ranges.
 */
#include "ruvo/song_control.hpp"

#include <algorithm>
#include <cmath>

namespace lum::ruvo {

std::int32_t semitones_to_bend(float semitones) {
  const float y = semitones / 12.0f;
  if (y < -1.0f) return 0;
  // Example: +6 semitones gives y 0.5 and 0.5*8192+8192 = 12288; +12 gives 16384, which the clamp
  // lowers to 16383.
  const float scaled = std::min(1.0f, y) * 8192.0f + 8192.0f;
  // NaN and values beyond the integer range give 0 before the clamp.
  if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return 0;
  return std::clamp(static_cast<std::int32_t>(scaled), 0, 16383);
}

std::uint8_t pressure_to_byte(float pressure) {
  if (pressure < 0.0f) return 0;
  // Adding 0.5 before truncation rounds half up: 0.5 gives 64, and 1.0 gives 127.5, which
  // truncates to 127.
  const float scaled = std::clamp(std::min(1.0f, pressure) * 127.0f + 0.5f, 0.0f, 255.0f);
  return static_cast<std::uint8_t>(scaled);
}

narvo::LowLvlMsg to_low_lvl(const SongControl& c) {
  switch (c.kind) {
    case SongControlKind::PitchBend: {
      const auto v = semitones_to_bend(c.value);
      // Pitch bend sends the low 7 bits first, then the high 7; 8192 becomes 0x00, 0x40.
      return {0xE0, static_cast<std::uint8_t>(v & 0x7F), static_cast<std::uint8_t>(v >> 7)};
    }
    case SongControlKind::ControlChange: return {0xB0, c.data1, c.data2};
    case SongControlKind::ProgramChange: return {0xC0, c.data1, 0};
    case SongControlKind::ChannelAftertouch: return {0xD0, pressure_to_byte(c.value), 0};
    case SongControlKind::PolyphonicAftertouch: return {0xA0, c.data1, pressure_to_byte(c.value)};
  }
  return {0xB0, c.data1, c.data2};
}

}  // namespace lum::ruvo
