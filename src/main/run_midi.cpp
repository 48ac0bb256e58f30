/*
 * Sets up the MIDI state block first, then picks the source: a value naming an existing path is
 * played as a MIDI file from the -t position, any other value opens an input port.
 */
#include "src/main/run_midi.hpp"

#include "src/input/midi/file_source.hpp"
#include "src/input/midi/port_source.hpp"
#include "src/main/run.hpp"

namespace lum {

Status start_midi_input(RenderInputs& inputs, const std::optional<std::filesystem::path>& midi, std::uint16_t fps,
                        std::optional<float> time, float beats, const std::atomic<bool>& stop) {
  inputs.midi = kessel::make_midi_input(fps);
  // The state block is set up even without a MIDI value; only the source stays absent.
  if (!midi) return {};
  if (names_existing_path(*midi)) {
    inputs.midi_source = LUM_TRY(input::start_midi_file(inputs.midi, *midi, fps, time.value_or(0.0f), beats));
  } else {
    inputs.midi_source = LUM_TRY(input::open_midi_port(midi->string(), stop));
  }
  return {};
}

}  // namespace lum
