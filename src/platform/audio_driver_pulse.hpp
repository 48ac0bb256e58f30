#pragma once
// SDL 2.26's PulseAudio driver copies the server's default sink and source names without
// looking, and crashes on a server that has no sink (or no source). Such a server is
// asked first, directly, so that the driver is never started on it.

namespace lum::platform::audio::driver {

// True only when a PulseAudio server answers and names no default sink or no default
// source. No server (none is spawned for the question) gives false: SDL then fails, or
// spawns one of its own, without crashing.
bool pulse_server_lacks_defaults();

}  // namespace lum::platform::audio::driver
