// Per-frame MIDI work for a dense 16-channel file at 120 bpm and 60 fps: the file
// source's advance, marking the changed variables, applying the messages to the channel
// states and the texture floats and advancing the note timers; the texture upload is
// left out (goal: under 20 us a frame).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kessel/clip.hpp"
#include "src/input/midi/file_source.hpp"
#include "src/rendering/param_eval.hpp"
#include "src/util/log.hpp"
#include "tenlo/smf_writer.hpp"

namespace {

using namespace lum;

constexpr int bars = 64;

// Every channel: a 32nd note and a controller change every 128 ticks of 8192 a beat,
// a pitch bend every beat; about 40 messages a frame in all.
kessel::MidiClip dense_clip() {
  tenlo::MidiFile file{tenlo::MidiFileFormat::Format1, {}, 8192};
  for (std::uint8_t c = 0; c < 16; ++c) {
    tenlo::MidiTrack t;
    if (c == 0) t.events.push_back(tenlo::meta_event(0, tenlo::MetaKind::SetTempo, {0x07, 0xA1, 0x20}));
    std::uint64_t delta = 0;
    for (int step = 0; step < bars * 4 * 64; ++step) {
      const auto u = static_cast<std::uint8_t>(step % 128);
      if (step % 8 == 0) {
        t.events.push_back(tenlo::message_event(delta, {static_cast<std::uint8_t>(0x90 | c), static_cast<std::uint8_t>(36 + (step / 8 + c) % 60), 100}));
        delta = 0;
      }
      t.events.push_back(tenlo::message_event(delta, {static_cast<std::uint8_t>(0xB0 | c), static_cast<std::uint8_t>(c + 1), u}));
      if (step % 64 == 0) t.events.push_back(tenlo::message_event(0, {static_cast<std::uint8_t>(0xE0 | c), 0, u}));
      delta = 128;
      if (step % 8 == 7) {
        t.events.push_back(tenlo::message_event(delta, {static_cast<std::uint8_t>(0x80 | c), static_cast<std::uint8_t>(36 + (step / 8 + c) % 60), 0}));
        delta = 0;
      }
    }
    t.events.push_back(tenlo::meta_event(delta, tenlo::MetaKind::EndOfTrack, {}));
    file.tracks.push_back(std::move(t));
  }
  const auto bytes = tenlo::write_midi_data(file);
  const auto path = std::filesystem::temp_directory_path() / ("lum_midi_bench_" + std::to_string(::getpid()) + ".mid");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::string report;
  log::set_capture(&report);
  auto clip = kessel::load_midi_file_clip(path);
  log::set_capture(nullptr);
  std::filesystem::remove(path);
  if (!clip || !*clip) std::abort();
  return std::move(**clip);
}

void BM_MidiFrame(benchmark::State& state) {
  const kessel::MidiClip clip = dense_clip();
  const double ticks_per_frame = kessel::clip_ticks_per_second(clip.bpm) / 60.0;
  auto src = std::make_unique<input::MidiFileSource>(clip, ticks_per_frame, 0);
  kessel::MidiInput midi = kessel::make_midi_input(60);
  midi.ticks_per_second = static_cast<float>(kessel::clip_ticks_per_second(clip.bpm));
  std::vector<rendering::ParamVar> changed;
  std::size_t messages = 0, frames = 0;
  for (auto _ : state) {
    const auto msgs = src->update();
    rendering::mark_changed_vars(changed, msgs);
    for (const auto& m : msgs) kessel::apply_midi_message(midi, m);
    kessel::advance_note_timers(midi);
    changed.clear();
    messages += msgs.size();
    ++frames;
    benchmark::DoNotOptimize(midi.input.values.data());
    if (src->tick() >= clip.length) {
      state.PauseTiming();
      src = std::make_unique<input::MidiFileSource>(clip, ticks_per_frame, 0);
      state.ResumeTiming();
    }
  }
  state.counters["msgs_per_frame"] = static_cast<double>(messages) / static_cast<double>(frames);
}
BENCHMARK(BM_MidiFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
