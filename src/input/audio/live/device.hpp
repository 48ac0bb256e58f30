#pragma once
// Which audio devices live capture can use, and the choice of one of them.
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "src/platform/audio_device.hpp"
#include "src/util/error.hpp"

namespace lum::input {

// Every device of the available hosts (in host order) that has a default configuration;
// writes a report of all hosts and devices to the log at debug level. A sound server
// that does not answer within a couple of seconds (or before `stop`) lists nothing.
std::vector<platform::audio::Device> list_audio_devices(const std::atomic<bool>& stop);
std::vector<platform::audio::Device> list_audio_devices();

// The host's devices that have a default configuration.
std::vector<platform::audio::Device> list_host_devices(const platform::audio::HostId& host,
                                                       const std::atomic<bool>& stop);

// A named device: the first listed device whose name equals `name` exactly ("audio device
// not found" otherwise). No name: the monitor of the default host's default output ("no
// default audio device" without one).
Result<platform::audio::Device> choose_capture_device(const std::optional<std::string>& name,
                                                     const std::atomic<bool>& stop);

}  // namespace lum::input
