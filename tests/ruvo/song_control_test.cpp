/*
 * Checks the MIDI bytes that to_low_lvl gives for each SongControl kind, all on channel 0. Bend
 * semitones within ±12 and aftertouch levels within 0..1 are scaled and clamped, while control and
 * program numbers pass through unchanged.
 */
#include <gtest/gtest.h>

#include "ruvo/song_control.hpp"

namespace lum::ruvo {
namespace {

TEST(ToLowLvl, EncodesEachKindWithItsClamps) {
  struct Case {
    SongControl control;
    std::uint8_t status, data1, data2;
  };
  using K = SongControlKind;
  // Bend maps 0 to the centre 8192 (data1 0, data2 0x40) and clamps to 0..16383. For example, 6.0
  // gives 8192 + 6/12·8192 = 12288, split into low and high seven bits. Channel aftertouch is
  // scaled by 127 and rounded, so 0.004 gives 1 and 0.5 gives 64, while -0.1 and 1.5 clamp to 0
  // and 127.
  const Case cases[] = {
      {{0, K::PitchBend, 0, 0, 12.0f}, 0xE0, 0x7F, 0x7F},
      {{0, K::PitchBend, 0, 0, 13.0f}, 0xE0, 0x7F, 0x7F},
      {{0, K::PitchBend, 0, 0, -12.0f}, 0xE0, 0x00, 0x00},
      {{0, K::PitchBend, 0, 0, -13.0f}, 0xE0, 0x00, 0x00},
      {{0, K::PitchBend, 0, 0, 0.0f}, 0xE0, 0x00, 0x40},
      {{0, K::PitchBend, 0, 0, 6.0f}, 0xE0, 12288 & 0x7F, 12288 >> 7},
      {{0, K::PitchBend, 0, 0, 11.99f}, 0xE0, 16377 & 0x7F, 16377 >> 7},
      {{0, K::ControlChange, 7, 99, 0.0f}, 0xB0, 7, 99},
      {{0, K::ProgramChange, 41, 0, 0.0f}, 0xC0, 41, 0},
      {{0, K::ChannelAftertouch, 0, 0, -0.1f}, 0xD0, 0, 0},
      {{0, K::ChannelAftertouch, 0, 0, 0.004f}, 0xD0, 1, 0},
      {{0, K::ChannelAftertouch, 0, 0, 0.5f}, 0xD0, 64, 0},
      {{0, K::ChannelAftertouch, 0, 0, 0.99f}, 0xD0, 126, 0},
      {{0, K::ChannelAftertouch, 0, 0, 1.5f}, 0xD0, 127, 0},
      {{0, K::PolyphonicAftertouch, 60, 0, 1.0f}, 0xA0, 60, 127},
  };
  for (const auto& c : cases) {
    const auto m = to_low_lvl(c.control);
    EXPECT_EQ(m.status, c.status) << static_cast<int>(c.control.kind) << " " << c.control.value;
    EXPECT_EQ(m.data1, c.data1) << static_cast<int>(c.control.kind) << " " << c.control.value;
    EXPECT_EQ(m.data2, c.data2) << static_cast<int>(c.control.kind) << " " << c.control.value;
  }
}

}  // namespace
}  // namespace lum::ruvo
