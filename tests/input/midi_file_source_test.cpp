#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>

#include "src/input/midi/file_source.hpp"
#include "src/util/fd.hpp"
#include "src/util/log.hpp"
#include "tests/ruvo/song_files.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unreadable_files.hpp"

namespace lum::input {
namespace {

using narvo::ChanHighLvlMsg;

kessel::ClipEvent note_at(std::int32_t tick, std::int16_t pitch) {
  return {tick, {0, narvo::NoteOn{pitch, 100, 100}}};
}

// One note every 91 ticks from tick 0 (its pitch the tick mod 128): three to a frame of
// 273 ticks.
kessel::MidiClip every_91_ticks() {
  kessel::MidiClip clip;
  clip.bpm = 120;
  for (std::int32_t t = 0; t < 20 * 273; t += 91) clip.events.push_back(note_at(t, static_cast<std::int16_t>(t % 128)));
  clip.length = 20 * 273;
  return clip;
}

std::vector<std::int32_t> pitches_of(const std::vector<ChanHighLvlMsg>& msgs) {
  std::vector<std::int32_t> out;
  for (const auto& m : msgs) out.push_back(std::get<narvo::NoteOn>(m.msg).pitch);
  return out;
}

TEST(MidiFileSource, TicksCarryAcrossFrames) {
  // 120 bpm at 60 fps: 16384 / 60 = 273.0666... ticks a frame.
  MidiFileSource src(every_91_ticks(), 16384.0 / 60.0, 0);
  std::vector<std::int32_t> steps;
  for (int i = 0; i < 16; ++i) {
    const std::int32_t before = src.tick();
    src.update();
    steps.push_back(src.tick() - before);
  }
  for (int i = 0; i < 15; ++i) EXPECT_EQ(steps[i], 273) << i;
  EXPECT_EQ(steps[15], 274);
}

TEST(MidiFileSource, ConsecutiveFramesCoverConsecutiveRanges) {
  const std::int32_t p = 91;  // starts on an event
  MidiFileSource src(every_91_ticks(), 16384.0 / 60.0, p);
  // [91, 364), [364, 637), [637, 910): events 91, 182, 273 / 364, 455, 546 / 637, 728, 819.
  EXPECT_EQ(pitches_of(src.update()), (std::vector<std::int32_t>{91, 182 % 128, 273 % 128}));
  EXPECT_EQ(pitches_of(src.update()), (std::vector<std::int32_t>{364 % 128, 455 % 128, 546 % 128}));
  EXPECT_EQ(pitches_of(src.update()), (std::vector<std::int32_t>{637 % 128, 728 % 128, 819 % 128}));
  // Past the last event nothing comes while the position moves on.
  for (int i = 0; i < 30; ++i) src.update();
  EXPECT_TRUE(src.update().empty());
  EXPECT_GT(src.tick(), 20 * 273);
}

TEST(MidiFileSource, PositionsOnTheBeatClock) {
  struct Case {
    std::int32_t tick;
    float beat, bar, bar_time;
  };
  for (const Case c : {Case{40960, 0.0f, 0.25f, 1.25f}, Case{-1, -0.00012207031f, -0.000030517578f, -0.000030517578f},
                       Case{0, 0.0f, 0.0f, 0.0f}, Case{4096, 0.5f, 0.125f, 0.125f}, Case{-40960, 0.0f, -0.25f, -1.25f}}) {
    SCOPED_TRACE(c.tick);
    const MidiFileSource src(kessel::MidiClip{}, 0.0, c.tick);
    EXPECT_EQ(src.midi_beat(), c.beat);
    EXPECT_EQ(src.midi_bar(), c.bar);
    EXPECT_EQ(src.bar_time(), c.bar_time);
  }
}

TEST(MidiFileSource, OddTicksPerFrameSaturate) {
  MidiFileSource nan(every_91_ticks(), std::nan(""), 5);
  EXPECT_TRUE(nan.update().empty());
  EXPECT_EQ(nan.tick(), 5);
  MidiFileSource huge(every_91_ticks(), 1e300, 0);
  EXPECT_EQ(huge.update().size(), every_91_ticks().events.size());
  EXPECT_EQ(huge.tick(), std::numeric_limits<std::int32_t>::max());
  huge.update();  // stays at the end instead of overflowing
  EXPECT_EQ(huge.tick(), std::numeric_limits<std::int32_t>::max());
}

// Two bars at 120 bpm on channel 0 (file ticks are clip ticks): note 60 held from 0 to
// 49152, note 62 from 8192 to 16384, controller 7 at 80 from 0, note 64 from 40960 for a
// beat, note 65 up to the end of the second bar.
class MidiFileStart : public ::testing::Test {
 protected:
  void SetUp() override {
    using ruvo::song_files::TrackBuilder;
    TrackBuilder t;
    t.tempo(0, 500000).msg(0, {0xB0, 7, 80}).note(0, 49152, 60, 100, 0).note(8192, 8192, 62, 90, 0);
    t.note(40960, 8192, 64, 70, 0).note(57344, 8192, 65, 60, 0);
    const auto bytes = tenlo::write_midi_data(ruvo::song_files::file_of({t.done()}));
    test::write_file(song, std::string(bytes.begin(), bytes.end()));
    log::set_capture(&logged);  // the song report
  }
  void TearDown() override { log::set_capture(nullptr); }

  test::TempDir dir;
  std::filesystem::path song = dir / "song.mid";
  std::string logged;
  kessel::MidiInput midi = kessel::make_midi_input(60);
};

TEST_F(MidiFileStart, EventsBeforeTheStartAreAppliedAtOnce) {
  // -t 2 s is one bar in.
  auto src = start_midi_file(midi, song, 60, 2.0f, 0.0f);
  ASSERT_TRUE(src) << src.error().joined();
  ASSERT_TRUE(*src);
  EXPECT_EQ((*src)->tick(), 32768);
  EXPECT_EQ((*src)->bar_time(), 1.0f);
  EXPECT_EQ(midi.ticks_per_second, 16384.0f);
  // The held note looks struck now with unknown length; the ended one is released.
  EXPECT_EQ(midi.channels[0].notes[60], 100);
  EXPECT_EQ(midi.channels[0].notes[62], 0);
  EXPECT_EQ(midi.channels[0].cc[7], 80.0f / 127.0f);
  EXPECT_EQ(midi.input.at(0, 2, 60), 1.0f);
  EXPECT_EQ(midi.input.at(0, 1, 60), 0.0f);
  EXPECT_EQ(midi.input.at(0, 2, 62), 0.0f);

  // The frames then bring note 64 at 40960 (frame 31 covers [41233 - 273, 41233)) with
  // its length, which applied gives minus half a second.
  std::vector<ChanHighLvlMsg> got;
  int frame = 0;
  for (; frame < 40 && got.empty(); ++frame) got = (*src)->update();
  EXPECT_EQ(frame, 31);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (ChanHighLvlMsg{0, narvo::NoteOn{64, 70, 8192}}));
  kessel::apply_midi_message(midi, got[0]);
  EXPECT_EQ(midi.input.at(0, 2, 64), -0.5f);
}

TEST_F(MidiFileStart, BeatsShiftTheStartAndANegativeStartAppliesNothing) {
  auto shifted = start_midi_file(midi, song, 30, 0.0f, 1.5f);
  ASSERT_TRUE(shifted && *shifted);
  EXPECT_EQ((*shifted)->tick(), 12288);
  EXPECT_EQ(midi.channels[0].notes[62], 90);  // struck at 8192, still held

  kessel::MidiInput fresh = kessel::make_midi_input(30);
  auto early = start_midi_file(fresh, song, 30, -1.0f, 0.0f);
  ASSERT_TRUE(early && *early);
  EXPECT_EQ((*early)->tick(), -16384);
  EXPECT_LT((*early)->bar_time(), 0.0f);
  EXPECT_EQ(fresh.channels[0].notes[60], 0);
  EXPECT_EQ(fresh.channels[0].cc[7], ruvo::MidiChannelState{}.cc[7]);
}

TEST_F(MidiFileStart, AFileThatIsNoMidiFails) {
  test::write_file(song, "MThd but not really");
  const auto src = start_midi_file(midi, song, 60, 0.0f, 0.0f);
  ASSERT_FALSE(src);
  EXPECT_EQ(src.error().joined(), "error loading midi file");
}

// A FIFO (or a device) is refused at once: reading it would hold the start-up, deaf to
// Ctrl-C, until a writer came. The reason is in the song loader's report.
TEST_F(MidiFileStart, AFileThatIsNotRegularIsRefusedAtOnce) {
  for (const auto kind : {test::Unreadable::Fifo, test::Unreadable::DevZeroLink}) {
    SCOPED_TRACE(test::name_of(kind));
    test::plant_unreadable(kind, song);
    logged.clear();
    auto started = std::async(std::launch::async, [&] { return start_midi_file(midi, song, 60, 0.0f, 0.0f); });
    if (started.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "still waiting for a writer";
      Fd writer(::open(song.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));  // lets it go
    }
    const auto src = started.get();
    ASSERT_FALSE(src);
    EXPECT_EQ(src.error().joined(), "error loading midi file");
    EXPECT_NE(logged.find("[ERROR] midi file loading failed: Error(Io { kind: InvalidData, message: \"" +
                          test::unreadable_error(kind, song) + "\" })\n"),
              std::string::npos)
        << logged;
  }
}

}  // namespace
}  // namespace lum::input
