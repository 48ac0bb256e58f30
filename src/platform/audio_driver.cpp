#include "src/platform/audio_driver.hpp"

#include <SDL.h>

#include <fmt/format.h>

namespace lum::platform::audio::driver {
namespace {

// The counterpart of SDL's own process-wide driver state.
struct State {
  std::mutex mutex;
  int open_streams = 0;
};
State& state() {
  static State s;
  return s;
}

Status start(const char* name) {
  // Monitors of outputs are capture devices only with this hint, read at start.
  SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
  if (SDL_AudioInit(name) == 0) return {};
  return failf("audio driver {}: {}", name != nullptr ? name : "(default)", SDL_GetError());
}

}  // namespace

std::unique_lock<std::mutex> lock() { return std::unique_lock(state().mutex); }

std::string current() {
  const char* name = SDL_GetCurrentAudioDriver();
  return name != nullptr ? name : "";
}

Status use(const std::string& name) {
  if (current() == name) return {};
  if (state().open_streams > 0) return failf("audio driver {} is busy with an open stream", current());
  return start(name.c_str());
}

Status use_default() {
  if (state().open_streams > 0) return {};
  return start(nullptr);
}

void stream_opened() { ++state().open_streams; }

void stream_closed() {
  // The last stream gone, SDL's driver stops too, as an output device would.
  if (--state().open_streams == 0) SDL_AudioQuit();
}

}  // namespace lum::platform::audio::driver
