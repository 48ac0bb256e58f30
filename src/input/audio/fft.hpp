#pragma once
// The audio analyser: turns the run's audio input into the 512 x 2 audio texture bytes
// (row 0 the spectrum, row 1 the waveform, as the Web Audio analyser computes its byte
// data with its default settings) and the peak level read as `Peak`.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "src/input/audio/audio_input.hpp"
#include "src/input/audio/peak_follower.hpp"
#include "src/platform/gl/texture_2d.hpp"
#include "src/util/error.hpp"

namespace lum::input {

inline constexpr std::size_t audio_texture_width = 512;
using AudioTextureBytes = std::array<std::uint8_t, 2 * audio_texture_width>;

// The periodic Blackman window (denominator 2048), in f32 exactly as the byte data needs.
float blackman(std::size_t i);
// One bin's exponential smoothing: 0.2 of the new magnitude, 0.8 of the old.
float smooth_magnitude(float smoothed, float magnitude);
// A smoothed magnitude on the -100..-30 dB scale as a byte; silence and NaN give 0.
std::uint8_t spectrum_byte(float smoothed);
// A sample in -1..1 as a byte around 128.
std::uint8_t waveform_byte(float sample);

class AudioFft {
 public:
  // Without an input there is no analysis: the texture is never written and `Peak`
  // reads 0.
  AudioFft();
  AudioFft(std::unique_ptr<AudioInput> input, std::uint16_t fps);
  ~AudioFft();
  AudioFft(AudioFft&&) noexcept;
  AudioFft& operator=(AudioFft&&) noexcept;

  // One rendered frame: advances the input and computes the bytes. False when there is
  // nothing to upload (no input).
  bool analyse();
  // `analyse`, then the bytes into the run's audio texture (when it exists).
  Status step(platform::gl::Texture2D& texture);

  const AudioTextureBytes& texture_bytes() const;
  float peak() const;
  bool ended() const { return ended_; }
  bool has_input() const { return analysis_ != nullptr; }

 private:
  struct Analysis;
  std::unique_ptr<Analysis> analysis_;
  bool ended_ = false;
};

}  // namespace lum::input
