#pragma once
// The run's live textures that pass channels sample: the audio analysis (512 x 2
// bytes), the MIDI state (128 x 80 floats) and the keyboard (512 x 3 bytes). They are
// created cleared (silence, no MIDI, every key up) and filled by their inputs.
#include "src/platform/gl/texture_2d.hpp"
#include "src/util/error.hpp"
#include "src/vfx/render_inputs.hpp"

namespace lum::input {

class RunTextures {
 public:
  static Result<RunTextures> create();

  platform::gl::Texture2D& audio() { return audio_; }
  platform::gl::Texture2D& midi() { return midi_; }
  platform::gl::Texture2D& keyboard() { return keyboard_; }
  // What the pass renders bind for Audio, Midi and Kbd channels.
  vfx::LiveTextures live() const { return {&audio_, &midi_, &keyboard_}; }

 private:
  platform::gl::Texture2D audio_;
  platform::gl::Texture2D midi_;
  platform::gl::Texture2D keyboard_;
};

}  // namespace lum::input
