#include "src/platform/audio_driver.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "src/platform/audio_driver_pulse.hpp"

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

constexpr std::string_view pulse = "pulseaudio";

// What SDL's own choice would try, PulseAudio left out: the drivers SDL_AUDIODRIVER
// names, else every driver but those SDL only starts when named (disk, dummy).
std::vector<std::string> drivers_but_pulse() {
  std::vector<std::string> out;
  const char* env = std::getenv("SDL_AUDIODRIVER");
  if (env != nullptr && *env != '\0') {
    std::string_view list = env;
    while (!list.empty()) {
      const std::size_t comma = std::min(list.find(','), list.size());
      if (const std::string_view d = list.substr(0, comma); !d.empty() && d != pulse) out.emplace_back(d);
      list.remove_prefix(std::min(comma + 1, list.size()));
    }
    return out;
  }
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    const std::string_view d = SDL_GetAudioDriver(i);
    if (d != pulse && d != "disk" && d != "dummy") out.emplace_back(d);
  }
  return out;
}

Status pulse_refused() { return fail("audio driver pulseaudio: the PulseAudio server has no sink or no source"); }

}  // namespace

std::unique_lock<std::mutex> lock() { return std::unique_lock(state().mutex); }

std::string current() {
  const char* name = SDL_GetCurrentAudioDriver();
  return name != nullptr ? name : "";
}

Status use(const std::string& name) {
  if (current() == name) return {};
  if (state().open_streams > 0) return failf("audio driver {} is busy with an open stream", current());
  if (name == pulse && pulse_server_lacks_defaults()) return pulse_refused();
  return start(name.c_str());
}

Status use_default() {
  if (state().open_streams > 0) return {};
  if (!pulse_server_lacks_defaults()) return start(nullptr);
  Status started = pulse_refused();
  for (const std::string& d : drivers_but_pulse()) {
    started = start(d.c_str());
    if (started) break;
  }
  return started;
}

void stream_opened() { ++state().open_streams; }

void stream_closed() {
  // The last stream gone, SDL's driver stops too, as an output device would.
  if (--state().open_streams == 0) SDL_AudioQuit();
}

}  // namespace lum::platform::audio::driver
