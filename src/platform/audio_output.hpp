#pragma once
// Sound out of the default output device, on SDL's audio. The caller's source is pulled
// on SDL's audio thread in its own rate and channel count; SDL converts to the device's.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "src/util/error.hpp"

namespace lum::platform::audio {

// Fills interleaved 16-bit frames and returns how many it gave; fewer (or 0) once the
// source is exhausted, after which the output plays silence.
using PullFrames = std::function<std::size_t(std::span<std::int16_t>)>;

class AudioOutput {
 public:
  // Opens the default output and starts playing at once. Fails with
  // "default_output_device" when no audio driver starts (a sound server that does not
  // answer within a couple of seconds, or before `stop` is set, starts none), and with
  // "build_output_stream failed with all supported formats" when the device cannot be
  // opened.
  static Result<AudioOutput> open_default(std::uint32_t sample_rate, std::uint16_t channels, PullFrames pull,
                                          const std::atomic<bool>& stop);

  AudioOutput(AudioOutput&&) noexcept;
  AudioOutput& operator=(AudioOutput&&) noexcept;
  // Closes the device: the sound stops; `pull` is not called afterwards.
  ~AudioOutput();

  // Paused, the source is not pulled and the device plays silence.
  void set_paused(bool paused);

 private:
  struct State;
  explicit AudioOutput(std::unique_ptr<State> s);
  std::unique_ptr<State> state_;
};

}  // namespace lum::platform::audio
