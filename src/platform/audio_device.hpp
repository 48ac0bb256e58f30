#pragma once
// Audio devices for live capture, on SDL's audio drivers. A host is one of SDL's drivers
// that starts on this machine; its devices are its capture devices, the monitors of its
// outputs included, so capturing "the default output" means capturing its monitor.
// SDL keeps one audio driver per process: a query switches to the host it asks about,
// and is refused while a stream of another host is open (audio_driver.hpp).
// SDL's audio is started only by these calls, never at program start. A call that waits
// on a sound server gives up after a couple of seconds, or once `stop` is set.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "src/util/error.hpp"

namespace lum::platform::audio {

enum class SampleFormat { I16, U16, F32 };
std::string_view sample_format_name(SampleFormat f);

// What a device prefers. buffer_frames 0 leaves the size to the driver.
struct StreamConfig {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint32_t buffer_frames = 0;
  SampleFormat format = SampleFormat::F32;
  bool operator==(const StreamConfig&) const = default;
};

struct ConfigRange {
  std::uint16_t channels = 0;
  std::uint32_t min_rate = 0;
  std::uint32_t max_rate = 0;
  std::uint32_t buffer_frames = 0;
  SampleFormat format = SampleFormat::F32;
};

// "2 channels, 44100 Hz, buffer default, I16"
std::string describe(const StreamConfig& c);
// "2 channels, 44100-48000 Hz, buffer default, I16"
std::string describe(const ConfigRange& c);

// One of SDL's audio drivers, by its name ("pulseaudio").
struct HostId {
  std::string driver;
  bool operator==(const HostId&) const = default;
};
// "Pulseaudio"
std::string host_short_name(const HostId& h);
// "PULSEAUDIO"
std::string host_display_name(const HostId& h);

// Every driver SDL was built with, in SDL's order.
std::vector<HostId> all_hosts();
// The drivers that start here, in SDL's order.
std::vector<HostId> available_hosts(const std::atomic<bool>& stop);
// SDL's own choice (SDL_AUDIODRIVER, else the first driver that starts).
Result<HostId> default_host(const std::atomic<bool>& stop);

// A capture device as its host listed it.
class Device {
 public:
  Device(HostId host, std::string sdl_name, Result<std::string> name, Result<StreamConfig> default_config,
         Result<std::vector<ConfigRange>> supported_configs);

  const HostId& host() const { return host_; }
  Result<std::string> name() const { return name_; }
  // From the device's preferred format; an error when the driver reports none.
  Result<StreamConfig> default_config() const { return default_config_; }
  Result<std::vector<ConfigRange>> supported_configs() const { return supported_; }
  // The name SDL opens it by.
  const std::string& sdl_name() const { return sdl_name_; }

 private:
  HostId host_;
  std::string sdl_name_;
  Result<std::string> name_;
  Result<StreamConfig> default_config_;
  Result<std::vector<ConfigRange>> supported_;
};

// The host's capture devices, in the driver's order.
Result<std::vector<Device>> host_devices(const HostId& h, const std::atomic<bool>& stop);
// The monitor of the output the host plays to by default; none when the host has no
// default output or no monitor of it.
Result<std::optional<Device>> default_output_device(const HostId& h, const std::atomic<bool>& stop);

// Interleaved samples of one delivered buffer, of the stream's sample type.
using CaptureData = std::variant<std::span<const std::int16_t>, std::span<const std::uint16_t>, std::span<const float>>;
// Called on SDL's audio thread.
using DataCallback = std::function<void(CaptureData)>;
using ErrorCallback = std::function<void(std::string_view)>;

// An open capture stream; closing it (dropping it) stops delivery and releases the
// callbacks.
class InputStream {
 public:
  InputStream(InputStream&&) noexcept;
  InputStream& operator=(InputStream&&) noexcept;
  ~InputStream();

  Status play();
  // Reports a lost device to the error callback, once; call it now and then.
  void poll();

 private:
  struct State;
  friend Result<InputStream> build_input_stream(const Device&, std::uint16_t, std::uint32_t, SampleFormat, DataCallback,
                                                ErrorCallback, const std::atomic<bool>&);
  explicit InputStream(std::unique_ptr<State> s);
  std::unique_ptr<State> state_;
};

// Opens a paused capture stream that delivers `channels` x `sample_rate` samples of
// `format` (SDL converts from what the device gives) in buffers of the driver's size.
Result<InputStream> build_input_stream(const Device& d, std::uint16_t channels, std::uint32_t sample_rate,
                                       SampleFormat format, DataCallback on_data, ErrorCallback on_error,
                                       const std::atomic<bool>& stop);

}  // namespace lum::platform::audio
