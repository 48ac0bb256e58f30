/*
 * Plays native-endian 16-bit samples on SDL's default output, filling each buffer on SDL's audio
 * thread from the pull callback. open_default starts the default driver, or keeps the one already
 * running, under the lock, opens the device with 1024-frame buffers, counts the stream and
 * unpauses it at once. The heap State holds the callback and the device id, and its destructor
 * closes the device and counts it closed.
 */
#include "src/platform/audio_output.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "src/platform/audio_driver.hpp"

namespace lum::platform::audio {

struct AudioOutput::State {
  PullFrames pull;
  std::uint16_t channels = 0;
  SDL_AudioDeviceID device = 0;

  ~State() {
    if (device == 0) return;
    const auto lock = driver::lock();
    SDL_CloseAudioDevice(device);  // waits for a running callback
    driver::stream_closed();
  }

  static void callback(void* self, Uint8* stream, int len) {
    auto& s = *static_cast<State*>(self);
    const std::span<std::int16_t> out(reinterpret_cast<std::int16_t*>(stream),
                                      static_cast<std::size_t>(len) / sizeof(std::int16_t));
    // Only whole frames go to pull: with 2 channels and 1023 samples, pull is offered 1022.
    const std::size_t whole = out.size() - out.size() % s.channels;
    // pull returns the frames it wrote, capped at the frames offered; the rest of the buffer is
    // zeroed. Pulling 300 of 512 stereo frames zeroes samples 600 onward.
    const std::size_t got = std::min(s.pull(out.first(whole)), whole / s.channels);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(got * s.channels), out.end(), std::int16_t{0});
  }
};

Result<AudioOutput> AudioOutput::open_default(std::uint32_t sample_rate, std::uint16_t channels, PullFrames pull,
                                              const std::atomic<bool>& stop) {
  auto s = std::make_unique<State>();
  s->pull = std::move(pull);
  s->channels = channels;
  const auto lock = driver::lock();
  if (auto started = driver::use_default(stop); !started)
    return std::unexpected(Error("default_output_device").caused_by(started.error().joined()));

  SDL_AudioSpec want{};
  want.freq = static_cast<int>(sample_rate);
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(std::min<std::uint16_t>(channels, 255));
  want.samples = 1024;
  want.callback = &State::callback;
  want.userdata = s.get();
  // Counts above 255 were clamped to fit the 8-bit field, so the mismatch refuses them.
  if (want.channels != channels)
    return std::unexpected(Error("build_output_stream failed with all supported formats")
                               .caused_by(fmt::format("{} channels", channels)));
  // No changes allowed: SDL converts our format to whatever the device plays.
  SDL_AudioSpec have{};
  s->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  // The State is dropped with device 0, so nothing is closed or counted.
  if (s->device == 0)
    return std::unexpected(Error("build_output_stream failed with all supported formats").caused_by(SDL_GetError()));
  driver::stream_opened();
  // Playback starts right away; set_paused stops and resumes it under the lock.
  SDL_PauseAudioDevice(s->device, 0);
  return AudioOutput(std::move(s));
}

AudioOutput::AudioOutput(std::unique_ptr<State> s) : state_(std::move(s)) {}
AudioOutput::AudioOutput(AudioOutput&&) noexcept = default;
AudioOutput& AudioOutput::operator=(AudioOutput&&) noexcept = default;
AudioOutput::~AudioOutput() = default;

void AudioOutput::set_paused(bool paused) {
  const auto lock = driver::lock();
  SDL_PauseAudioDevice(state_->device, paused ? 1 : 0);
}

}  // namespace lum::platform::audio
