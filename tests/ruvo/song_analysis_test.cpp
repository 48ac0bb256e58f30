#include <gtest/gtest.h>

#include <string>

#include "ruvo/song_analysis.hpp"
#include "src/util/log.hpp"
#include "tests/ruvo/song_files.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum::ruvo {
namespace {

using song_files::file_of;
using song_files::TrackBuilder;
using tenlo::MetaKind;

// Captures the info-level report while alive.
class Report {
 public:
  Report() { log::set_capture(&text_); }
  ~Report() { log::set_capture(nullptr); }
  bool has(const std::string& line) const { return text_.find(line + "\n") != std::string::npos; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

TEST(AnalyzeSong, NotesGoToTheirChannelOnTheCommonTimeBase) {
  // Division 96: 48 file ticks are half a beat, 4096 song ticks.
  auto t = TrackBuilder().note(96, 48, 60, 127, 2).note(97, 10, 64, 64, 2).done();
  const Song s = analyze_song(file_of({t}, 96), "x");
  const auto& ch = s.channels[2];
  ASSERT_EQ(ch.notes.size(), 2u);
  EXPECT_EQ(ch.notes[0], (SongNote{8192, 4096, 1.0f, 60}));
  EXPECT_EQ(ch.notes[1], (SongNote{97 * 8192 / 96, 10 * 8192 / 96, 64 / 127.0f, 64}));
  ASSERT_EQ(ch.note_messages.size(), 4u);
  EXPECT_EQ(ch.note_messages[0].tick, 8192);
  EXPECT_EQ(ch.note_messages[0].msg.status, 0x90);
  EXPECT_EQ(ch.note_messages[0].msg.data2, 127);
  EXPECT_EQ(ch.note_messages[2].msg.status, 0x80);
  EXPECT_EQ(ch.end_tick, 8192 + 4096 + 1);
  EXPECT_EQ(s.end_tick, ch.end_tick);
  // The start is that of each channel's first note to end, not the earliest one.
  EXPECT_EQ(s.start_tick, 97 * 8192 / 96);
  EXPECT_EQ(s.pitch_range, (std::pair<std::int16_t, std::int16_t>{60, 64}));
  EXPECT_EQ(s.track_count, 16u);
  EXPECT_EQ(s.channels.size(), 16u);
  EXPECT_FLOAT_EQ(s.avg_velocity, (127 + 64) / 2.0f / 127.0f);
}

TEST(AnalyzeSong, RepeatedAndRestruckNotes) {
  // Same pitch again 100 ticks into a 500-tick note (from another track): cut to 36.
  auto a = TrackBuilder().note(0, 500, 60).done();
  auto b = TrackBuilder().note(100, 300, 60).done();
  const Song ab = analyze_song(file_of({a, b}), "x");
  const auto& trimmed = ab.channels[1].notes;
  ASSERT_EQ(trimmed.size(), 2u);
  EXPECT_EQ(trimmed[0].duration, 36);
  EXPECT_EQ(trimmed[1].duration, 300);

  // A note-on for a sounding pitch ends it there (a zero-length note is dropped).
  auto t = TrackBuilder()
               .msg(0, {0x91, 60, 100})
               .msg(100, {0x91, 60, 90})
               .msg(500, {0x81, 60, 0})
               .msg(1000, {0x91, 62, 100})
               .msg(1000, {0x91, 62, 80})
               .msg(2000, {0x91, 62, 0})  // note-on with velocity 0 ends it
               .done();
  const Song restruck = analyze_song(file_of({t}), "x");
  const auto& notes = restruck.channels[1].notes;
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0], (SongNote{0, 36, 100 / 127.0f, 60}));  // ended at 100, then trimmed
  EXPECT_EQ(notes[1], (SongNote{100, 400, 90 / 127.0f, 60}));
  EXPECT_EQ(notes[2], (SongNote{1000, 1000, 80 / 127.0f, 62}));

  // Overlapping long notes of one pitch trim down to 0, never below.
  auto u = TrackBuilder().msg(0, {0x91, 50, 100}).msg(0, {0x92, 50, 100}).msg(10, {0x92, 50, 100}).msg(500, {0x92, 50, 0})
               .msg(600, {0x81, 50, 0}).done();
  const auto s = analyze_song(file_of({u}), "x");
  ASSERT_EQ(s.channels[2].notes.size(), 2u);
  EXPECT_EQ(s.channels[2].notes[0].duration, 0);
}

TEST(AnalyzeSong, ProgramsControlsAndPitchBendRange) {
  auto t = TrackBuilder()
               .msg(0, {0xC3, 0})           // already program 0: not recorded
               .msg(0, {0xB3, 7, 90})       // volume
               .msg(0, {0xB3, 3, 1})        // a controller without a name, counted twice
               .msg(0, {0xB3, 3, 2})
               .msg(0, {0xB3, 0, 1})        // bank select: ignored
               .msg(0, {0xB3, 101, 0})      // selects the bend range ...
               .msg(0, {0xB3, 100, 0})
               .msg(0, {0xB3, 6, 12})       // ... 12 semitones, not recorded
               .msg(0, {0xB3, 38, 50})      // ... and 50 cents
               .msg(0, {0xB3, 121, 0})      // channel mode: not recorded
               .msg(10, {0xE3, 0x7F, 0x7F}) // full bend up
               .msg(20, {0xD3, 127})
               .msg(30, {0xA3, 60, 64})
               .note(100, 50, 60, 100, 3)
               .msg(200, {0xC3, 33})
               .msg(200, {0xC9, 5})  // ignored on channel 9
               .note(300, 50, 40, 100, 3)
               .done();
  Report report;
  const Song s = analyze_song(file_of({t}), "x");
  const auto& ch = s.channels[3];
  ASSERT_EQ(ch.controls.size(), 7u);
  // Controls before the first audible note move to its start (tick 100).
  EXPECT_EQ(ch.controls[0], (SongControl{100, SongControlKind::ControlChange, 7, 90, 0.0f}));
  EXPECT_EQ(ch.controls[2], (SongControl{100, SongControlKind::ControlChange, 3, 2, 0.0f}));
  EXPECT_EQ(ch.controls[3].kind, SongControlKind::PitchBend);
  EXPECT_FLOAT_EQ(ch.controls[3].value, 12.5f * 8191.0f / 8192.0f);
  EXPECT_FLOAT_EQ(ch.controls[4].value, 1.0f);
  EXPECT_EQ(ch.controls[5], (SongControl{100, SongControlKind::PolyphonicAftertouch, 60, 0, 64 / 127.0f}));
  EXPECT_EQ(ch.controls[6], (SongControl{200, SongControlKind::ProgramChange, 33, 0, 0.0f}));
  EXPECT_EQ(ch.program, 0);
  EXPECT_EQ(ch.name, ", 0: Acoustic Grand Piano, 33: Electric Bass (finger)");
  EXPECT_TRUE(report.has("[INFO ] track_midi_insts.len() > 1: 3: , [0, 33]")) << report.text();
  // Controllers by count, the most used first.
  EXPECT_NE(report.text().find("[INFO ] cc 3:None, count 2\n[INFO ] cc 7:Some(Volume), count 1\n"), std::string::npos)
      << report.text();
  EXPECT_TRUE(report.has("[INFO ] [(16, Piano)]")) << report.text();
}

TEST(AnalyzeSong, TempoIsTheLongestHeldOne) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> tempos;  // tick, microseconds per quarter
    std::uint32_t bpm;
  };
  const Case cases[] = {
      {"none", {}, 120},
      {"500000 us", {{0, 500000}}, 120},
      {"0 us", {{0, 0}}, 4294967295u},
      {"100 then a longer 140", {{0, 600000}, {40000, 428571}}, 140},
      {"100 then a shorter 140", {{0, 600000}, {60000, 428571}}, 100},
  };
  for (const auto& c : cases) {
    TrackBuilder b;
    for (const auto& [tick, us] : c.tempos) b.tempo(tick, us);
    b.note(0, 90000, 60);
    EXPECT_EQ(analyze_song(file_of({b.done()}), "x").bpm, c.bpm) << c.what;
  }
  // A tempo event shorter than three bytes is passed over.
  auto t = TrackBuilder().meta(0, MetaKind::SetTempo, {0x07, 0xA1}).note(0, 100, 60).done();
  EXPECT_EQ(analyze_song(file_of({t}), "x").bpm, 120u);
}

TEST(AnalyzeSong, DrumsOnlyAndTrackNames) {
  auto drums = TrackBuilder().note(0, 100, 36, 100, 0).note(200, 100, 38, 100, 0).done();
  Report report;
  const Song s = analyze_song(file_of({drums}), "beat");
  EXPECT_EQ(s.channels[0].name, "drums");
  EXPECT_EQ(key_text(s.key), "Cmin");
  EXPECT_EQ(s.avg_velocity, 0.0f);
  EXPECT_TRUE(report.has("[INFO ] song name: beat"));
  EXPECT_TRUE(report.has("[INFO ] song key: Cmin"));

  // A named track names the channel it plays most on (the higher one on ties) ...
  auto named = TrackBuilder().meta(0, MetaKind::TrackName, {'b', 'a', 's', 's'}).note(0, 10, 40, 100, 4)
                   .note(20, 10, 41, 100, 5).done();
  EXPECT_EQ(analyze_song(file_of({named}), "song").channels[5].name, "bass, 0: Acoustic Grand Piano");
  // ... or, as the first track of a song without a name, the song.
  EXPECT_EQ(analyze_song(file_of({named}), "").name, "bass");
  // A track playing mostly on channel 9 names nothing.
  auto perc = TrackBuilder().meta(0, MetaKind::TrackName, {'k', 'i', 't'}).note(0, 10, 36, 100, 9).done();
  EXPECT_EQ(analyze_song(file_of({perc}), "").name, "");
}

TEST(AnalyzeSong, StartsAtTheFirstAudibleNote) {
  auto t = TrackBuilder().note(0, 100, 60, 5, 1).note(500, 100, 62, 6, 2).note(700, 100, 64, 100, 1).done();
  EXPECT_EQ(analyze_song(file_of({t}), "x").start_tick, 500);
  auto quiet = TrackBuilder().note(10, 100, 60, 5, 1).done();
  EXPECT_EQ(analyze_song(file_of({quiet}), "x").start_tick, 0);
}

TEST(LoadSongFile, LogsWhyAFileGivesNoSong) {
  lum::test::TempDir dir;
  lum::test::write_file(dir / "bad.mid", std::string("MThx\0\0\0\6\0\1\0\0\0\x60", 14));
  const auto f2 = tenlo::write_midi_data({tenlo::MidiFileFormat::Format2, {}, 96});
  lum::test::write_file(dir / "f2.mid", std::string(f2.begin(), f2.end()));
  struct Case {
    const char* file;
    const char* line;
  };
  const Case cases[] = {
      {"missing.mid", "[ERROR] couldn't access file metadata"},
      {"bad.mid", "[ERROR] midi file loading failed: InvalidSMFFile(\"Invalid header magic\")"},
      {"f2.mid", "[ERROR] midi file type 0 to 1 conversion failed"},
  };
  for (const auto& c : cases) {
    Report report;
    EXPECT_FALSE(load_song_file(dir / c.file)) << c.file;
    EXPECT_EQ(report.text(), std::string(c.line) + "\n") << c.file;
  }
}

TEST(LoadSongFile, ReadsAFormat0FileUnderItsStem) {
  auto t = TrackBuilder().tempo(0, 500000).note(0, 8192, 60, 100, 1).note(8192, 8192, 64, 100, 2)
               .note(16384, 8192, 67, 100, 3).msg(20000, {0xB1, 7, 100}).done();
  const auto bytes = tenlo::write_midi_data({tenlo::MidiFileFormat::Format0, {t}, 96});
  lum::test::TempDir dir;
  lum::test::write_file(dir / "tune.mid", std::string(bytes.begin(), bytes.end()));
  Report report;
  const auto song = load_song_file(dir / "tune.mid");
  ASSERT_TRUE(song);
  EXPECT_EQ(song->name, "tune");
  EXPECT_EQ(song->channels[2].notes.size(), 1u);
  EXPECT_TRUE(report.has("[INFO ] song name: tune")) << report.text();
  EXPECT_TRUE(report.has("[INFO ] song.pitch_range: (60, 67)")) << report.text();
  EXPECT_TRUE(report.has("[INFO ] song key: Cmaj")) << report.text();
  EXPECT_TRUE(report.has("[INFO ] new song key: Cmaj")) << report.text();
  EXPECT_TRUE(report.has("[INFO ] song.track_count: 16")) << report.text();
  EXPECT_TRUE(report.has("[INFO ] cc 7:Some(Volume), count 1")) << report.text();
}

}  // namespace
}  // namespace lum::ruvo
