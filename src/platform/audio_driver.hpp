#pragma once
// SDL runs one audio driver per process. Capture (audio_device) and playback
// (audio_output) share it through here: every call into SDL's audio happens under
// lock(), and a driver with open streams is never switched or stopped under them.
#include <atomic>
#include <mutex>
#include <string>

#include "src/util/error.hpp"

namespace lum::platform::audio::driver {

std::unique_lock<std::mutex> lock();

// The rest needs the lock held. A driver is started only after its server answered
// (waits end within a couple of seconds, or once `stop` is set): SDL's own waits on a
// server have no limit.
std::string current();
// Starts the named driver unless it already runs.
Status use(const std::string& name, const std::atomic<bool>& stop);
// SDL's own choice (SDL_AUDIODRIVER, else the first driver that starts); with streams
// open, the driver they run on.
Status use_default(const std::atomic<bool>& stop);
void stream_opened();
void stream_closed();

}  // namespace lum::platform::audio::driver
