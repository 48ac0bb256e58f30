/*
 * Tests clip building from analysed songs. `round_bar` and `clip_range` snap a song's start and
 * end to bars of 32768 ticks. `load_midi_clip` cuts the chosen channels to that range, with ticks
 * made relative to the clip start. It sets up the state reached before the start, pairs unmatched
 * notes and moves each channel's first program change to tick 0. `clip_start_position` turns
 * seconds and beats into ticks, and `load_midi_file_clip` reads a written file through the whole
 * chain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kessel/clip.hpp"
#include "src/util/log.hpp"
#include "tenlo/smf_writer.hpp"
#include "tests/ruvo/song_files.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum::kessel {
namespace {

using narvo::ChanHighLvlMsg;
using narvo::ControlChange;
using narvo::NoteOff;
using narvo::NoteOn;
using narvo::ProgramChange;
using ruvo::SongControl;
using ruvo::SongControlKind;

constexpr std::array<bool, 16> all_channels{true, true, true, true, true, true, true, true,
                                            true, true, true, true, true, true, true, true};

// A negative tick leaves out that half of the note. The stable sort keeps insertion order among
// messages on the same tick.
void add_note(ruvo::Song& s, std::size_t c, std::int32_t on, std::int32_t off, std::uint8_t pitch, std::uint8_t vel) {
  auto& m = s.channels[c].note_messages;
  if (on >= 0) m.push_back({on, {0x90, pitch, vel}});
  if (off >= 0) m.push_back({off, {0x80, pitch, 0}});
  std::stable_sort(m.begin(), m.end(), [](const auto& a, const auto& b) { return a.tick < b.tick; });
}

// Builds an expected event with its channel.
ClipEvent ev(std::int32_t tick, std::uint8_t channel, narvo::HighLvlMsg msg) { return {tick, {channel, msg}}; }

// A bar is 32768 ticks. 212992 lies exactly halfway between 196608 and 229376 and rounds down,
// while 212993 rounds up. Negative ticks give 0, and the int32 maximum is returned unchanged.
TEST(RoundBar, RoundsToTheNearestBarWithHalfDown) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {40000, 32768}, {200000, 196608}, {212992, 196608}, {212993, 229376}, {16384, 0}, {16385, 32768},
      {0, 0},         {-20000, 0},      {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()},
  };
  for (const auto& [tick, bar] : cases) EXPECT_EQ(round_bar(tick), bar) << tick;

  auto song = ruvo::new_song();
  song.start_tick = 40000;
  song.end_tick = 200000;
  // Start 40000 rounds to 32768 and end 200000 to 196608.
  const auto r = clip_range(song);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->start, 32768);
  EXPECT_EQ(r->end, 196608);
  song.end_tick = 48000;  // rounds to the same bar as the start
  EXPECT_FALSE(clip_range(song));
}

// The clip covers ticks 32768 to 65536. Controls before the start appear at tick 0, the program
// before the controller. The note sounding across the start becomes a note-on at 0 whose length is
// 40000 − 32768 = 7232. At 7232 the control change precedes the note-off, and events past the end
// are dropped.
TEST(LoadMidiClip, SetsUpTheStateReachedAtTheClipStart) {
  auto song = ruvo::new_song();
  song.bpm = 97;
  song.channels[1].controls = {{1000, SongControlKind::ControlChange, 7, 80, 0.0f},
                               {2000, SongControlKind::ProgramChange, 5, 0, 0.0f},
                               {40000, SongControlKind::ControlChange, 1, 127, 0.0f},
                               {70000, SongControlKind::ControlChange, 1, 0, 0.0f}};  // past the end
  add_note(song, 1, 30000, 40000, 60, 90);  // sounds across the start
  add_note(song, 1, 1000, 2000, 50, 90);    // over before the start
  const MidiClip clip = load_midi_clip(song, all_channels, 32768, 65536);
  EXPECT_EQ(clip.bpm, 97u);
  EXPECT_EQ(clip.length, 32768);
  const std::vector<ClipEvent> expected{
      ev(0, 1, ProgramChange{5}),
      ev(0, 1, ControlChange{7, 80 / 127.0f}),
      ev(0, 1, NoteOn{60, 90, 7232}),
      ev(7232, 1, ControlChange{1, 1.0f}),
      ev(7232, 1, NoteOff{60, 0}),
  };
  EXPECT_EQ(clip.events, expected);
}

// The note-on at 7232 has its note-off beyond the clip, so it gets a note-off at 32767, the last
// tick inside the clip, and a warning is printed. The lone note-off at 5000 gets a note-on at 0
// with velocity 100 and length 5000.
TEST(LoadMidiClip, UnpairedNotesGetTheirPartner) {
  auto song = ruvo::new_song();
  add_note(song, 1, 40000 - 32768, 70000, 64, 100);  // its note-off lies past the clip end
  add_note(song, 2, -1, 5000, 40, 0);                // a note-off without its note-on
  testing::internal::CaptureStdout();
  const MidiClip clip = load_midi_clip(song, all_channels, 0, 32768);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "missing NoteOff: NoteOn { pitch: 64, vel: 100, len: None }\n");
  const std::vector<ClipEvent> expected{
      ev(0, 2, NoteOn{40, 100, 5000}),
      ev(5000, 2, NoteOff{40, 0}),
      ev(7232, 1, NoteOn{64, 100, 32768 - 7232}),
      ev(32767, 1, NoteOff{64, 0}),
  };
  EXPECT_EQ(clip.events, expected);
}

// Channel 4's only program change moves from 65536 to 0, and channel 3's second one stays at
// 65536. Channel 5 is left out entirely. The note-on lengths are off − on, for example 65600 −
// 65536 = 64.
TEST(LoadMidiClip, FirstProgramChangeOfEachChannelMovesToTheStart) {
  auto song = ruvo::new_song();
  song.channels[3].controls = {{0, SongControlKind::ProgramChange, 1, 0, 0.0f},
                               {65536, SongControlKind::ProgramChange, 2, 0, 0.0f}};
  song.channels[4].controls = {{65536, SongControlKind::ProgramChange, 9, 0, 0.0f}};
  add_note(song, 3, 0, 100, 60, 100);
  add_note(song, 3, 65536, 65600, 62, 100);
  add_note(song, 5, 65536, 65600, 62, 100);  // channel 5 is not taken
  std::array<bool, 16> channels = all_channels;
  channels[5] = false;
  const MidiClip clip = load_midi_clip(song, channels, 0, 98304);
  const std::vector<ClipEvent> expected{
      ev(0, 3, ProgramChange{1}),
      ev(0, 4, ProgramChange{9}),
      ev(0, 3, NoteOn{60, 100, 100}),
      ev(100, 3, NoteOff{60, 0}),
      ev(65536, 3, ProgramChange{2}),
      ev(65536, 3, NoteOn{62, 100, 64}),
      ev(65600, 3, NoteOff{62, 0}),
  };
  EXPECT_EQ(clip.events, expected);
}

TEST(ClipStartPosition, SecondsAndBeatsAtTheSongTempo) {
  // At 120 bpm a beat lasts half a second, so 16384 ticks per second gives 8192 ticks a beat.
  const double tps = clip_ticks_per_second(120);
  EXPECT_EQ(tps, 16384.0);
  struct Case {
    float seconds, beats;
    std::int32_t tick;
  };
  // 2 s gives 32768, and adding one beat gives 40960. Results saturate at the int32 limits, and
  // NaN gives 0.
  const Case cases[] = {
      {2.0f, 1.0f, 40960},
      {2.0f, 0.0f, 32768},
      {-1.0f, 0.0f, -16384},
      {0.0f, 0.5f, 4096},
      {1e9f, 0.0f, std::numeric_limits<std::int32_t>::max()},
      {-1e9f, 0.0f, std::numeric_limits<std::int32_t>::min()},
      {std::nanf(""), 0.0f, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(clip_start_position(tps, c.seconds, c.beats), c.tick) << c.seconds;
}

TEST(LoadMidiFileClip, ReadsARealTwoTrackFile) {
  using ruvo::song_files::TrackBuilder;
  // Tempo 500000 µs per quarter note is 120 bpm.
  auto conductor = TrackBuilder().meta(0, tenlo::MetaKind::TrackName, {'d', 'e', 'm', 'o'}).tempo(0, 500000).done();
  auto lead = TrackBuilder().meta(0, tenlo::MetaKind::TrackName, {'l', 'e', 'a', 'd'}).msg(0, {0xC1, 81})
                  .msg(0, {0xB1, 74, 30});
  const std::uint8_t triad[] = {60, 64, 67};
  // Eight notes one quarter apart at 96 ticks per quarter make eight beats, which is two bars.
  for (int i = 0; i < 8; ++i) lead.note(96u * i, 90, triad[i % 3], 100, 1);
  const auto bytes = tenlo::write_midi_data({tenlo::MidiFileFormat::Format1, {conductor, lead.done()}, 96});
  lum::test::TempDir dir;
  lum::test::write_file(dir / "song.mid", std::string(bytes.begin(), bytes.end()));
  std::string logged;
  log::set_capture(&logged);
  auto clip = load_midi_file_clip(dir / "song.mid");
  log::set_capture(nullptr);
  ASSERT_TRUE(clip) << clip.error().joined();
  ASSERT_TRUE(*clip);
  EXPECT_EQ((*clip)->bpm, 120u);
  EXPECT_EQ((*clip)->length, 2 * 32768);  // eight beats
  EXPECT_EQ((*clip)->events.front(), ev(0, 1, ProgramChange{81}));
  EXPECT_NE(logged.find("[INFO ] song key: Cmaj\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find("[INFO ] cc 74:Some(FilterFreq), count 1\n"), std::string::npos) << logged;

  // A song of less than half a bar runs without a clip; a bad file is an error.
  const auto tiny = tenlo::write_midi_data(
      {tenlo::MidiFileFormat::Format1, {TrackBuilder().note(0, 10, 60, 100, 1).done()}, 96});
  lum::test::write_file(dir / "tiny.mid", std::string(tiny.begin(), tiny.end()));
  lum::test::write_file(dir / "bad.mid", "RIFF");
  logged.clear();
  log::set_capture(&logged);
  auto none = load_midi_file_clip(dir / "tiny.mid");
  auto bad = load_midi_file_clip(dir / "bad.mid");
  log::set_capture(nullptr);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_NE(logged.find("[WARN ] midi file too short to play"), std::string::npos) << logged;
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().joined(), "error loading midi file");
  EXPECT_NE(logged.find("[ERROR] midi file loading failed: Error(Io { kind: InvalidData, message: \"file ends before it "
                        "should\" })"),
            std::string::npos)
      << logged;
}

}  // namespace
}  // namespace lum::kessel
