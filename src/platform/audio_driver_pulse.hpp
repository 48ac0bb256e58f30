#pragma once
// The PulseAudio server, asked directly, before and beside SDL's driver for it:
// - SDL 2.26's driver copies the server's default sink and source names without
//   looking, and crashes on a server that has no sink (or no source);
// - it waits without a limit on a server that stopped answering;
// - it names devices by description only, so two sinks described alike are told apart
//   only by their order.
// Every wait here ends within answer_limit, or as soon as `stop` is set.
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "src/util/error.hpp"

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

// A source as the server lists it.
struct PulseSource {
  std::string name;
  std::string description;
};

struct PulseDefaultMonitor {
  std::string name;                  // the default sink's monitor source, "<sink>.monitor"
  std::vector<PulseSource> sources;  // every source, in the server's order
};

// The monitor of the default sink; none when the server has no default sink (or it has
// no monitor). An error when the server cannot be asked.
Result<std::optional<PulseDefaultMonitor>> pulse_default_monitor(const std::atomic<bool>& stop);

}  // namespace lum::platform::audio::driver
