/*
 * Tests to_high_lvl, which turns a three-byte channel message into a channel number (the low
 * nibble of the status) and a typed message, and to_text, which prints both. Seven-bit values
 * become fractions of 127, for example 100 gives 0.78740156 and 0x40 gives 0.503937. Pitch bend
 * combines both data bytes into a signed bend of up to 12 semitones either way. A status byte that
 * is not a channel message stops the process.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "narvo/high_lvl_msg.hpp"
#include "narvo/msg_text.hpp"

namespace lum::narvo {
namespace {

// Rows cover each channel message kind, channels 0 to 15, and the extremes 0 and 0x7F of each
// value; pitch bend takes its low part from the first data byte and its high part from the second.
TEST(MidiMessages, DecodeTableWithTextForms) {
  struct Case {
    LowLvlMsg in;
    ChanHighLvlMsg want;
    const char* text;
  };
  const Case cases[] = {
      {{0x93, 0x3C, 0x64}, {3, NoteOn{60, 100, std::nullopt}},
       "ChanHighLvlMsg { channel: 3, msg: NoteOn { pitch: 60, vel: 100, len: None } }"},
      // A note-on with velocity 0 is a note-off.
      {{0x90, 0x3C, 0x00}, {0, NoteOff{60, 0}}, "ChanHighLvlMsg { channel: 0, msg: NoteOff { pitch: 60, vel: 0 } }"},
      {{0x8F, 0x7F, 0x40}, {15, NoteOff{127, 64}},
       "ChanHighLvlMsg { channel: 15, msg: NoteOff { pitch: 127, vel: 64 } }"},
      {{0xB1, 0x07, 0x7F}, {1, ControlChange{7, 1.0f}},
       "ChanHighLvlMsg { channel: 1, msg: ControlChange { cc: 7, val: 1.0 } }"},
      {{0xB1, 0x07, 0x00}, {1, ControlChange{7, 0.0f}},
       "ChanHighLvlMsg { channel: 1, msg: ControlChange { cc: 7, val: 0.0 } }"},
      {{0xB0, 0x07, 100}, {0, ControlChange{7, 0.78740156f}},
       "ChanHighLvlMsg { channel: 0, msg: ControlChange { cc: 7, val: 0.78740156 } }"},
      {{0xC5, 0x10, 0x00}, {5, ProgramChange{16}}, "ChanHighLvlMsg { channel: 5, msg: ProgramChange { prog: 16 } }"},
      // Channel pressure comes from the first data byte.
      {{0xD0, 0x40, 0x00}, {0, ChannelAftertouch{0.503937f}},
       "ChanHighLvlMsg { channel: 0, msg: ChannelAftertouch { val: 0.503937 } }"},
      {{0xA2, 0x05, 0x7F}, {2, PolyphonicAftertouch{5, 1.0f}},
       "ChanHighLvlMsg { channel: 2, msg: PolyphonicAftertouch { pitch: 5, val: 1.0 } }"},
      {{0xE0, 0x00, 0x00}, {0, PitchBend{-12.0f}}, "ChanHighLvlMsg { channel: 0, msg: PitchBend { semitones: -12.0 } }"},
      {{0xE0, 0x00, 0x40}, {0, PitchBend{0.0f}}, "ChanHighLvlMsg { channel: 0, msg: PitchBend { semitones: 0.0 } }"},
      {{0xE0, 0x7F, 0x7F}, {0, PitchBend{12.0f}}, "ChanHighLvlMsg { channel: 0, msg: PitchBend { semitones: 12.0 } }"},
  };
  // The trace labels any failure with the row's expected text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ChanHighLvlMsg got = to_high_lvl(c.in);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(to_text(got), c.text);
  }
}

TEST(MidiMessages, PitchBendHalvesHaveTheirOwnSteps) {
  // One step either side of the centre: 8192 steps below, 8191 above.
  const float below = pitch_bend_semitones(0x7F, 0x3F);
  const float above = pitch_bend_semitones(0x01, 0x40);
  EXPECT_NEAR(below, -0.0014648, 1e-7);
  EXPECT_NEAR(above, 0.0014649, 1e-7);
  EXPECT_GT(above, -below);
  // The centre gives positive zero; signbit tells -0.0 apart from 0.0, which compare equal.
  EXPECT_EQ(pitch_bend_semitones(0x00, 0x40), 0.0f);
  EXPECT_FALSE(std::signbit(pitch_bend_semitones(0x00, 0x40)));
}

// A message without its channel prints only the inner form; a clip note's length prints as
// Some(n).
TEST(MidiMessages, TextOfAClipNoteCarriesItsLength) {
  EXPECT_EQ(to_text(HighLvlMsg{NoteOn{60, 100, 4096}}), "NoteOn { pitch: 60, vel: 100, len: Some(4096) }");
  EXPECT_EQ(to_text(HighLvlMsg{PitchBend{-12.0f}}), "PitchBend { semitones: -12.0 }");
}

// A data byte (below 0x80) and a system status (0xF8) both end the process with output containing
// "status".
TEST(MidiMessagesDeathTest, NonChannelStatusIsABrokenInvariant) {
  EXPECT_DEATH(to_high_lvl({0x3C, 0x40, 0x00}), "status");
  EXPECT_DEATH(to_high_lvl({0xF8, 0x00, 0x00}), "status");
}

}  // namespace
}  // namespace lum::narvo
