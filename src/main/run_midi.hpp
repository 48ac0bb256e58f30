#pragma once
// The run's MIDI input: a value naming an existing path is a MIDI file played on the
// beat clock from the start position, any other value names an input port.
#include <atomic>
#include <filesystem>
#include <optional>

#include "src/main/run_state.hpp"
#include "src/util/error.hpp"

namespace lum {

// Sets up the MIDI state block (frame duration; for a file its clip rate and the events
// before the start position, applied at once) and the run's MIDI source.
// `time` is -t; `beats` is -d, else the project's shift_midi_beats. A stop asked for
// while a MIDI server is waited for leaves the run without a MIDI source.
Status start_midi_input(RenderInputs& inputs, const std::optional<std::filesystem::path>& midi, std::uint16_t fps,
                        std::optional<float> time, float beats, const std::atomic<bool>& stop);

}  // namespace lum
