#pragma once
// A controller event of a song channel, and its wire encoding for the clip loader.
#include <cstdint>

#include "narvo/low_lvl_msg.hpp"

namespace lum::ruvo {

enum class SongControlKind : std::uint8_t {
  PitchBend = 0,             // value: semitones
  ControlChange = 1,         // data1: controller, data2: value
  ProgramChange = 2,         // data1: program
  ChannelAftertouch = 3,     // value: pressure / 127
  PolyphonicAftertouch = 4,  // data1: pitch, value: pressure / 127
};

struct SongControl {
  std::int32_t tick = 0;
  SongControlKind kind = SongControlKind::ControlChange;
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
  float value = 0.0f;
  bool operator==(const SongControl&) const = default;
};

// Encodes with channel nibble 0; the caller supplies the channel.
narvo::LowLvlMsg to_low_lvl(const SongControl& control);

// Semitones to the 14-bit bend value: -12 and below 0, 0 8192, +12 and above 16383.
std::int32_t semitones_to_bend(float semitones);
// Pressure 0-1 to 0-127, rounding half up; negatives 0, 1 and above 127.
std::uint8_t pressure_to_byte(float pressure);

}  // namespace lum::ruvo
