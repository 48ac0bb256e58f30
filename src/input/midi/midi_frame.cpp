/*
 * Applies a frame's messages to the MIDI state in order, copies the state's values into the
 * texture's single float channel when the texture exists, and then advances the note timers; a
 * failed upload ends the program.
 */
#include "src/input/midi/midi_frame.hpp"

namespace lum::input {

void update_midi_input(kessel::MidiInput& midi, std::span<const narvo::ChanHighLvlMsg> messages,
                       platform::gl::Texture2D& texture) {
  for (const auto& m : messages) kessel::apply_midi_message(midi, m);
  if (texture.created()) {
    // The whole values array goes up as raw bytes, one float per texel.
    const auto bytes = std::as_bytes(std::span(midi.input.values));
    if (auto st = texture.upload(0, platform::gl::PixelFormat::Red, platform::gl::PixelType::F32, bytes); !st)
      panic_with_error(std::move(st).error().context("uploading the MIDI texture"));
  }
  kessel::advance_note_timers(midi);
}

}  // namespace lum::input
