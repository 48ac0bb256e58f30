#pragma once
// The PulseAudio server, asked directly, before and beside SDL's driver for it:
// - SDL 2.26's driver copies the server's default sink and source names without
//   looking, and crashes on a server that has no sink (or no source);
// - it waits without a limit on a server that stopped answering.
// Every wait here ends within answer_limit, or as soon as `stop` is set.
#include <atomic>
#include <chrono>

namespace lum::platform::audio::driver {

constexpr std::chrono::seconds answer_limit{2};

enum class PulseServer {
  none,           // nothing to connect to (none is spawned for the question)
  ready,          // answers, with a default sink and source
  lacks_defaults, // answers, and names no default sink or no default source
  silent,         // accepted the connection and said nothing within answer_limit
  stopped,        // `stop` was set before it answered
};

PulseServer pulse_server(const std::atomic<bool>& stop);

}  // namespace lum::platform::audio::driver
