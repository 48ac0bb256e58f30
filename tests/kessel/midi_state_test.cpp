/*
 * Checks the raw per-channel MIDI state and the messages that turn one state into another.
 * reset_midi_state gives the defaults, apply_low_lvl folds one low-level message into one channel,
 * and midi_state_diff lists the messages that lead from one state to another. The last test joins
 * them: replaying a diff onto its start must give its target.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kessel/midi_input.hpp"
#include "kessel/midi_state.hpp"

namespace lum::kessel {
namespace {

using narvo::LowLvlMsg;
using Msgs = std::vector<LowLvlMsg>;

TEST(MidiState, DefaultsOfRawAndExpressionStatesDiffer) {
  const MidiState raw = reset_midi_state();
  const ruvo::MidiChannelState expr;
  for (const auto& ch : raw) {
    EXPECT_EQ(ch.pitch_bend, 8192);
    EXPECT_EQ(ch.program, 0);
    for (std::size_t k = 0; k < raw_controller_count; ++k) {
      SCOPED_TRACE(k);
      std::uint8_t want = 0;
      if (k == 7) want = 100;
      if (k == 10 || (k >= 71 && k <= 78)) want = 64;
      if (k == 11 || k == 100 || k == 101) want = 127;
      if (k == 91) want = 40;
      EXPECT_EQ(ch.controllers[k], want);
      // The expression state takes over only 7, 10, 11, 71-74 and 91.
      const bool shared = k == 7 || k == 10 || k == 11 || (k >= 71 && k <= 74) || k == 91;
      // Shared controllers start at the raw default scaled by 1/127, so 64 becomes 0.50393701;
      // every other controller starts at 0 in the expression state.
      EXPECT_EQ(expr.cc[k], shared ? static_cast<float>(want) / 127.0f : 0.0f);
    }
  }
  EXPECT_FLOAT_EQ(expr.cc[7], 0.78740156f);
  EXPECT_FLOAT_EQ(expr.cc[91], 0.31496063f);
}

TEST(MidiState, ApplyLowLevelUsesTheGivenChannel) {
  MidiState s = reset_midi_state();
  // The first status byte carries channel 15, but apply_low_lvl takes the channel from its
  // argument, so the note lands on channel 2 and s[15] stays clear. The bend bytes are least then
  // most significant: 0x00 + 0x60 x 128 = 12288.
  const Msgs msgs{{0x9F, 60, 90}, {0xB0, 7, 80}, {0xB0, 120, 5}, {0xC0, 12, 0}, {0xE0, 0x00, 0x60},
                  {0xA0, 60, 10},  {0xD0, 10, 0}};
  for (auto m : msgs) apply_low_lvl(s, 2, m);
  EXPECT_EQ(s[2].notes[60], 90);
  EXPECT_EQ(s[15].notes[60], 0);
  EXPECT_EQ(s[2].controllers[7], 80);
  EXPECT_EQ(s[2].program, 12);
  EXPECT_EQ(s[2].pitch_bend, 0x60 * 128);
  apply_low_lvl(s, 2, {0x90, 60, 0});  // velocity 0 clears too
  EXPECT_EQ(s[2].notes[60], 0);
  apply_low_lvl(s, 2, {0x90, 61, 5});
  apply_low_lvl(s, 2, {0x80, 61, 64});
  EXPECT_EQ(s[2].notes[61], 0);
  // Everything else as the defaults left it (controller 120 and aftertouch ignored).
  MidiState want = reset_midi_state();
  want[2].controllers[7] = 80;
  want[2].program = 12;
  want[2].pitch_bend = 0x60 * 128;
  EXPECT_EQ(s, want);
}

TEST(MidiState, DiffTable) {
  const MidiState base = reset_midi_state();
  MidiState held = base;
  held[0].notes[60] = 90;
  MidiState held_loud = held;
  held_loud[0].controllers[7] = 80;
  MidiState many = base;
  many[3].program = 5;
  many[3].pitch_bend = 16383;
  many[3].controllers[0] = 1;
  many[3].controllers[119] = 2;
  many[1].notes[127] = 1;

  struct Case {
    const char* name;
    const MidiState& from;
    const MidiState& to;
    Msgs want;
  };
  // A note held in both states is still sent again as note-off then note-on. Within a channel
  // controllers come before notes, channels go in rising order, and a bend of 16383 splits into
  // 0x7F, 0x7F (127 + 127 x 128).
  const Case cases[] = {
      {"same defaults", base, base, {}},
      {"a held note is struck again", held, held, {{0x80, 60, 0}, {0x90, 60, 90}}},
      {"controllers before notes", base, held_loud, {{0xB0, 7, 80}, {0x90, 60, 90}}},
      {"back to the defaults", held_loud, base, {{0xB0, 7, 100}, {0x80, 60, 0}}},
      {"channel order, then controller, program, bend",
       base,
       many,
       {{0x91, 127, 1}, {0xB3, 0, 1}, {0xB3, 119, 2}, {0xC3, 5, 0}, {0xE3, 0x7F, 0x7F}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(midi_state_diff(c.from, c.to), c.want);
  }
}

TEST(MidiState, DiffReplayedOntoItsStartGivesTheTarget) {
  MidiState to = reset_midi_state();
  to[9].notes[36] = 127;
  to[4].pitch_bend = 1;
  to[4].controllers[64] = 127;
  MidiState s = reset_midi_state();
  // Each message's channel comes from the low nibble of its status byte, for example 0x94 gives 4,
  // because apply_low_lvl uses the channel it is given.
  for (auto m : midi_state_diff(s, to)) apply_low_lvl(s, m.status & 0x0F, m);
  EXPECT_EQ(s, to);
}

}  // namespace
}  // namespace lum::kessel
