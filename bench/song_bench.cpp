// Loading and analysing a MIDI file of 10,000 notes on 16 tracks (goal: under 20 ms),
// and the same file through to its clip.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kessel/clip.hpp"
#include "ruvo/song_analysis.hpp"
#include "src/util/log.hpp"
#include "tenlo/smf_writer.hpp"

namespace {

using namespace lum;

// 16 tracks, one per channel, 625 notes each with a controller and a bend between notes.
std::filesystem::path write_song() {
  // Format 1 at 480 ticks a beat; only the first track carries the tempo.
  tenlo::MidiFile file{tenlo::MidiFileFormat::Format1, {}, 480};
  for (std::uint8_t c = 0; c < 16; ++c) {
    tenlo::MidiTrack t;
    t.events.push_back(tenlo::meta_event(0, tenlo::MetaKind::TrackName, {'t', static_cast<std::uint8_t>('a' + c)}));
    if (c == 0) t.events.push_back(tenlo::meta_event(0, tenlo::MetaKind::SetTempo, {0x07, 0xA1, 0x20}));
    // One program change per channel, program c * 8, so the programs run from 0 to 120.
    t.events.push_back(tenlo::message_event(0, {static_cast<std::uint8_t>(0xC0 | c), static_cast<std::uint8_t>(c * 8)}));
    // Each note cycle is 320 ticks: the note-on comes 120 ticks after the previous note-off (0 for
    // the first), the note-off 200 ticks later, then controller 74 and a bend at the note-off's
    // tick. 16 tracks × 625 notes gives the 10,000 notes, and each track ends at tick 199,880.
    for (int i = 0; i < 625; ++i) {
      // Pitches stay in 36..95; for example, i = 1 and c = 2 give 36 + 17 = 53.
      const auto pitch = static_cast<std::uint8_t>(36 + (i * 7 + c * 5) % 60);
      t.events.push_back(tenlo::message_event(i == 0 ? 0 : 120, {static_cast<std::uint8_t>(0x90 | c), pitch, 96}));
      t.events.push_back(tenlo::message_event(200, {static_cast<std::uint8_t>(0x80 | c), pitch, 0}));
      t.events.push_back(tenlo::message_event(0, {static_cast<std::uint8_t>(0xB0 | c), 74, static_cast<std::uint8_t>(i % 128)}));
      t.events.push_back(tenlo::message_event(0, {static_cast<std::uint8_t>(0xE0 | c), 0, static_cast<std::uint8_t>(i % 128)}));
    }
    t.events.push_back(tenlo::meta_event(0, tenlo::MetaKind::EndOfTrack, {}));
    file.tracks.push_back(std::move(t));
  }
  const auto bytes = tenlo::write_midi_data(file);
  const auto path = std::filesystem::temp_directory_path() / ("lum_song_bench_" + std::to_string(::getpid()) + ".mid");
  // The process id in the name keeps concurrent runs from writing the same file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

template <class F>
void run_on_song(benchmark::State& state, F&& load) {
  // The file is written before the timed loop, so only loading is measured.
  const auto path = write_song();
  std::string report;
  // Loader messages go to report instead of the log; clearing it on each iteration keeps it from
  // growing over the run.
  log::set_capture(&report);
  for (auto _ : state) {
    report.clear();
    benchmark::DoNotOptimize(load(path));
  }
  log::set_capture(nullptr);
  std::filesystem::remove(path);
}

void BM_LoadAndAnalyzeSong(benchmark::State& state) {
  // Each lambda returns a value taken from the result, so DoNotOptimize has something to keep.
  run_on_song(state, [](const std::filesystem::path& p) { return ruvo::load_song_file(p)->end_tick; });
}
BENCHMARK(BM_LoadAndAnalyzeSong)->Unit(benchmark::kMillisecond);

void BM_LoadSongIntoClip(benchmark::State& state) {
  run_on_song(state, [](const std::filesystem::path& p) { return (*kessel::load_midi_file_clip(p))->events.size(); });
}
BENCHMARK(BM_LoadSongIntoClip)->Unit(benchmark::kMillisecond);

}  // namespace
