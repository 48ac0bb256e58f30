#include "src/platform/audio_driver.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "src/platform/audio_driver_pulse.hpp"
#include "src/util/log.hpp"

namespace lum::platform::audio::driver {
namespace {

constexpr std::string_view log_target = "lumatrope::platform::audio_driver";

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

// What SDL's own choice would try: the drivers SDL_AUDIODRIVER names, else every driver
// but those SDL only starts when named (disk, dummy).
std::vector<std::string> default_drivers() {
  std::vector<std::string> out;
  const char* env = std::getenv("SDL_AUDIODRIVER");
  if (env != nullptr && *env != '\0') {
    std::string_view list = env;
    while (!list.empty()) {
      const std::size_t comma = std::min(list.find(','), list.size());
      if (const std::string_view d = list.substr(0, comma); !d.empty()) out.emplace_back(d);
      list.remove_prefix(std::min(comma + 1, list.size()));
    }
    return out;
  }
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    const std::string_view d = SDL_GetAudioDriver(i);
    if (d != "disk" && d != "dummy") out.emplace_back(d);
  }
  return out;
}

PulseServer ask_pulse(const std::atomic<bool>& stop) {
  LUM_DEBUG("asking the PulseAudio server");
  return pulse_server(stop);
}

// Why SDL's PulseAudio driver must not start on such a server; nothing when it may.
std::optional<Error> refusal(PulseServer server) {
  switch (server) {
    case PulseServer::none:
    case PulseServer::ready: return std::nullopt;
    case PulseServer::lacks_defaults:
      return Error("audio driver pulseaudio: the PulseAudio server has no sink or no source");
    case PulseServer::silent: {
      // SDL would wait for it for ever: the server is passed over.
      Error e(fmt::format("audio driver pulseaudio: the PulseAudio server did not answer within {} s",
                          answer_limit.count()));
      LUM_WARN("{}", e.joined());
      return e;
    }
    case PulseServer::stopped: break;
  }
  return Error("audio driver pulseaudio: stopped while waiting for the PulseAudio server");
}

}  // namespace

std::unique_lock<std::mutex> lock() { return std::unique_lock(state().mutex); }

std::string current() {
  const char* name = SDL_GetCurrentAudioDriver();
  return name != nullptr ? name : "";
}

Status use(const std::string& name, const std::atomic<bool>& stop) {
  if (current() == name) return {};
  if (state().open_streams > 0) return failf("audio driver {} is busy with an open stream", current());
  if (name == pulse)
    if (auto refused = refusal(ask_pulse(stop))) return std::unexpected(std::move(*refused));
  return start(name.c_str());
}

Status use_default(const std::atomic<bool>& stop) {
  if (state().open_streams > 0) return {};
  std::vector<std::string> drivers = default_drivers();
  const auto with_pulse = std::find(drivers.begin(), drivers.end(), pulse);
  if (with_pulse == drivers.end()) return start(nullptr);
  const PulseServer server = ask_pulse(stop);
  auto refused = refusal(server);
  if (!refused) return start(nullptr);
  // Only a server without a sink or source is passed over for the next driver: one that
  // does not answer would hold ALSA's default device (often routed to it) all the same.
  if (server != PulseServer::lacks_defaults) return std::unexpected(std::move(*refused));
  drivers.erase(with_pulse);
  Status started = std::unexpected(std::move(*refused));
  for (const std::string& d : drivers) {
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
