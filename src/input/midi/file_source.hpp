#pragma once
// A MIDI file's clip played on the beat clock (8192 ticks a beat, four beats a bar):
// every frame moves the position on by the ticks of one frame, the fraction carried,
// and gives the events it passed. It never seeks, loops or resets.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "kessel/clip.hpp"
#include "kessel/midi_input.hpp"
#include "src/input/midi/midi_source.hpp"
#include "src/util/error.hpp"

namespace lum::input {

class MidiFileSource final : public MidiSource {
 public:
  MidiFileSource(kessel::MidiClip clip, double ticks_per_frame, std::int32_t start_tick);

  // The events of [tick, tick + this frame's ticks), in list order.
  std::vector<narvo::ChanHighLvlMsg> update() override;
  float midi_beat() const override;
  float midi_bar() const override;
  float bar_time() const override;

  std::int32_t tick() const { return tick_; }

 private:
  kessel::MidiClip clip_;
  double carry_ = 0.0;
  double ticks_per_frame_;
  std::int32_t tick_;
};

// Plays the MIDI file at `path` from `seconds` and `beats` in: every clip event before
// that position is applied to `midi` at once (as held notes of unknown length), then
// `midi` learns the clip's rate. No source for a file too short to have a clip. Errors:
// "error loading midi file".
Result<std::unique_ptr<MidiFileSource>> start_midi_file(kessel::MidiInput& midi, const std::filesystem::path& path,
                                                        std::uint16_t fps, float seconds, float beats);

}  // namespace lum::input
