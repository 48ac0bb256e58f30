/*
 * Tests the MIDI input state. It is a flat array of 16 channels × 5 rows × 128 columns, alongside
 * per-channel states, the frame step and the clip tick rate. `apply_midi_message` writes a message
 * into its row and column and into the channel state. `advance_note_timers` adds `frame_dt` to the
 * note-time and gate rows each frame.
 */
#include <gtest/gtest.h>

#include "kessel/midi_input.hpp"

namespace lum::kessel {
namespace {

using narvo::ChanHighLvlMsg;

TEST(MidiInputState, InitialRowsAndLayout) {
  const MidiInput m = make_midi_input(60);
  // 16 · 5 · 128 = 10240 values, and a channel spans 5 · 128 = 640 of them.
  EXPECT_EQ(m.input.values.size(), 10240u);
  EXPECT_EQ(MidiInputState::index(3, 2, 7), 3u * 640 + 2 * 128 + 7);
  for (std::size_t c = 0; c < 16; ++c)
    for (std::size_t k = 0; k < 128; k += 31) {
      // At the start, velocity is 0, note time 101, gate 100, and controller and channel rows are
      // 0. The loop samples every 31st column.
      EXPECT_EQ(m.input.at(c, 0, k), 0.0f);
      EXPECT_EQ(m.input.at(c, 1, k), 101.0f);
      EXPECT_EQ(m.input.at(c, 2, k), 100.0f);
      EXPECT_EQ(m.input.at(c, 3, k), 0.0f);
      EXPECT_EQ(m.input.at(c, 4, k), 0.0f);
    }
  EXPECT_EQ(m.frame_dt, 1.0f / 60.0f);
  // A rate of zero means no clip rate, so note lengths are ignored.
  EXPECT_EQ(m.ticks_per_second, 0.0f);
}

// Each message against the elements and channel fields it must set.
TEST(MidiInputState, ElementTable) {
  // Rows are 0 velocity, 1 note time, 2 gate, 3 controllers by number and 4 channel fields.
  // Velocity 9 times 1/127 gives 0.07086614. The program number is stored as given. Pressure on
  // pitch 3 lands in row 4 column 3, while pressure on pitch 2 leaves column 2 at 0.
  struct Case {
    const char* name;
    ChanHighLvlMsg msg;
    std::size_t row, column;
    float element;
  };
  const Case cases[] = {
      {"velocity 9 is multiplied, not divided", {2, narvo::NoteOn{64, 9, std::nullopt}}, 0, 64, 0.07086614f},
      {"note-on gate without length", {2, narvo::NoteOn{64, 9, std::nullopt}}, 2, 64, 1.0f},
      {"note-on resets note time", {2, narvo::NoteOn{64, 9, std::nullopt}}, 1, 64, 0.0f},
      {"note-off gate", {2, narvo::NoteOff{64, 30}}, 2, 64, 0.0f},
      {"note-off keeps note time", {2, narvo::NoteOff{64, 30}}, 1, 64, 101.0f},
      {"control change", {2, narvo::ControlChange{7, 0.5f}}, 3, 7, 0.5f},
      {"controller 120 reaches the texture", {2, narvo::ControlChange{120, 0.25f}}, 3, 120, 0.25f},
      {"program not divided", {2, narvo::ProgramChange{5}}, 4, 0, 5.0f},
      {"pitch bend", {2, narvo::PitchBend{-3.5f}}, 4, 1, -3.5f},
      {"channel pressure", {2, narvo::ChannelAftertouch{0.75f}}, 4, 2, 0.75f},
      {"poly pressure on pitch 3", {2, narvo::PolyphonicAftertouch{3, 0.5f}}, 4, 3, 0.5f},
      {"poly pressure on pitch 2 is dropped", {2, narvo::PolyphonicAftertouch{2, 0.5f}}, 4, 2, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MidiInput m = make_midi_input(60);
    apply_midi_message(m, c.msg);
    EXPECT_EQ(m.input.at(2, c.row, c.column), c.element);
    // No other channel moves.
    EXPECT_EQ(m.input.at(1, c.row, c.column), MidiInput{}.input.at(1, c.row, c.column));
  }
}

// The channel state keeps the note velocity and controller values, including controller 120.
// Untouched controllers keep their defaults, and a note-off resets the note to 0.
TEST(MidiInputState, ChannelStatesFollowTheMessages) {
  MidiInput m = make_midi_input(60);
  const ruvo::MidiChannelState defaults;
  apply_midi_message(m, {4, narvo::NoteOn{60, 100, std::nullopt}});
  apply_midi_message(m, {4, narvo::ControlChange{1, 1.0f}});
  apply_midi_message(m, {4, narvo::ControlChange{120, 1.0f}});
  apply_midi_message(m, {4, narvo::ProgramChange{5}});
  apply_midi_message(m, {4, narvo::PitchBend{2.0f}});
  apply_midi_message(m, {4, narvo::ChannelAftertouch{1.0f}});
  const auto& ch = m.channels[4];
  EXPECT_EQ(ch.notes[60], 100);
  EXPECT_EQ(ch.cc[1], 1.0f);
  EXPECT_EQ(ch.program, 5);
  EXPECT_EQ(ch.pitch_bend, 2.0f);
  EXPECT_EQ(ch.cc[7], defaults.cc[7]);
  apply_midi_message(m, {4, narvo::NoteOff{60, 0}});
  EXPECT_EQ(m.channels[4].notes[60], 0);
}

// Channel 16, pitches 128 and −1, controller 128 and poly pitch 200 each write nothing.
TEST(MidiInputState, OutOfRangeStoresAreSkipped) {
  MidiInput m = make_midi_input(60);
  const MidiInput before = m;
  apply_midi_message(m, {16, narvo::NoteOn{60, 100, std::nullopt}});
  apply_midi_message(m, {0, narvo::NoteOn{128, 100, std::nullopt}});
  apply_midi_message(m, {0, narvo::NoteOff{-1, 0}});
  apply_midi_message(m, {0, narvo::ControlChange{128, 1.0f}});
  apply_midi_message(m, {0, narvo::PolyphonicAftertouch{200, 1.0f}});
  EXPECT_EQ(m.input.values, before.input.values);
}

TEST(MidiInputState, GateArithmetic) {
  // A clip note of one beat at 120 bpm: half a second left, counted down at 60 fps.
  MidiInput m = make_midi_input(60);
  // 8192 ticks at 16384 ticks per second is 0.5 s, so the gate holds −0.5 and grows by 1/60 each
  // frame. After 29 frames it is still about −0.017, and the 30th frame leaves a rounding residue
  // below 1e-6.
  m.ticks_per_second = 16384.0f;
  apply_midi_message(m, {0, narvo::NoteOn{60, 100, 8192}});
  EXPECT_EQ(m.input.at(0, 2, 60), -0.5f);
  for (int i = 0; i < 29; ++i) advance_note_timers(m);
  EXPECT_LT(m.input.at(0, 2, 60), 0.0f);
  advance_note_timers(m);
  EXPECT_GT(m.input.at(0, 2, 60), 0.0f);
  EXPECT_LT(m.input.at(0, 2, 60), 1e-6f);

  // Without a clip rate a length is ignored; the gate then grows from 1.0.
  MidiInput port = make_midi_input(50);
  apply_midi_message(port, {0, narvo::NoteOn{60, 100, 8192}});
  advance_note_timers(port);
  EXPECT_EQ(port.input.at(0, 2, 60), 1.0f + 0.02f);
  EXPECT_EQ(port.input.at(0, 1, 60), 0.02f);
  // Untouched notes grow too.
  EXPECT_EQ(port.input.at(15, 1, 127), 101.0f + 0.02f);
  EXPECT_EQ(port.input.at(15, 2, 127), 100.0f + 0.02f);
}

}  // namespace
}  // namespace lum::kessel
