/*
 * Lists SDL's capture devices for each audio driver and opens capture streams on them. The queries
 * and stream calls take driver::lock() before touching SDL's audio, and switch SDL to the asked
 * host with driver::use, so work on different hosts cannot interleave. devices_locked records each
 * device's preferred spec both as its default config and as its single supported range. The
 * default output is found as the capture device that monitors it: by PulseAudio's own report for
 * that driver, and by a "Monitor of" name otherwise. A stream keeps its callbacks in a heap State
 * that SDL's audio thread reads, and destroying that State closes the device and tells the driver.
 */
#include "src/platform/audio_device.hpp"

#include <SDL.h>

#include "src/platform/audio_driver.hpp"
#include "src/platform/audio_driver_pulse.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

namespace lum::platform::audio {
namespace {

std::string sdl_error(std::string_view what) { return fmt::format("{}: {}", what, SDL_GetError()); }

// Only the native-endian 16-bit and float formats map; any other gives nullopt, which
// preferred_config replaces with F32.
std::optional<SampleFormat> sample_format(SDL_AudioFormat f) {
  switch (f) {
    case AUDIO_S16SYS: return SampleFormat::I16;
    case AUDIO_U16SYS: return SampleFormat::U16;
    case AUDIO_F32SYS: return SampleFormat::F32;
    default: return std::nullopt;
  }
}

// F32 and any unlisted value fall through to the final return, so a format is always returned.
SDL_AudioFormat sdl_format(SampleFormat f) {
  switch (f) {
    case SampleFormat::I16: return AUDIO_S16SYS;
    case SampleFormat::U16: return AUDIO_U16SYS;
    case SampleFormat::F32: break;
  }
  return AUDIO_F32SYS;
}

// The second argument 1 asks for the capture side. A 2-channel, 48000 Hz, AUDIO_S16SYS spec with
// 1024 samples becomes {2, 48000, 1024, I16}.
Result<StreamConfig> preferred_config(int index) {
  SDL_AudioSpec preferred{};
  if (SDL_GetAudioDeviceSpec(index, 1, &preferred) != 0) return fail(sdl_error("SDL_GetAudioDeviceSpec"));
  // Drivers that know nothing of the device leave the format zeroed.
  if (preferred.freq == 0 && preferred.channels == 0) return fail("the audio driver reports no preferred format");
  return StreamConfig{.channels = preferred.channels,
                      .sample_rate = static_cast<std::uint32_t>(preferred.freq),
                      .buffer_frames = preferred.samples,
                      // Other formats are converted by SDL into this one.
                      .format = sample_format(preferred.format).value_or(SampleFormat::F32)};
}

// Needs the lock held and h's driver already current: it lists whatever driver SDL runs and tags
// each device with h. A device whose name SDL cannot give still appears, with an error as its name
// and an empty sdl_name, which build_input_stream opens as SDL's default capture device.
std::vector<Device> devices_locked(const HostId& h) {
  std::vector<Device> out;
  const int n = SDL_GetNumAudioDevices(1);
  for (int i = 0; i < n; ++i) {
    const char* raw = SDL_GetAudioDeviceName(i, 1);
    Result<std::string> name = raw != nullptr ? Result<std::string>(raw) : fail(sdl_error("SDL_GetAudioDeviceName"));
    Result<StreamConfig> config = preferred_config(i);
    // SDL names one preferred format per device and nothing more.
    std::vector<ConfigRange> ranges;
    // A device without a preferred format gets an empty range list, not an error; its
    // default_config carries the error.
    if (config)
      ranges.push_back({.channels = config->channels,
                        .min_rate = config->sample_rate,
                        .max_rate = config->sample_rate,
                        .buffer_frames = config->buffer_frames,
                        .format = config->format});
    out.emplace_back(h, name.value_or(""), std::move(name), std::move(config), std::move(ranges));
  }
  return out;
}

// SDL names PulseAudio's sources by description in the server's order, the k-th alike "<description> (k)".
std::optional<std::string> sdl_source_name(const driver::PulseDefaultMonitor& m) {
  // Finds the default sink's monitor by its PulseAudio name; a monitor missing from the list gives
  // no name.
  const auto own = std::ranges::find(m.sources, m.name, &driver::PulseSource::name);
  if (own == m.sources.end()) return std::nullopt;
  // Counts earlier sources with the same description. With sources A "Foo", B "Foo", C "Bar" and B
  // as the monitor, alike is 1 and the name is "Foo (2)"; the first of its kind keeps the bare
  // description.
  const auto alike =
      std::count_if(m.sources.begin(), own, [&](const auto& s) { return s.description == own->description; });
  return alike == 0 ? own->description : fmt::format("{} ({})", own->description, alike + 1);
}

std::string buffer_text(std::uint32_t frames) {
  // 0 leaves the size to the driver and shows as "default"; 512 shows as "512 frames".
  return frames == 0 ? std::string("default") : fmt::format("{} frames", frames);
}

}  // namespace

std::string_view sample_format_name(SampleFormat f) {
  switch (f) {
    case SampleFormat::I16: return "I16";
    case SampleFormat::U16: return "U16";
    case SampleFormat::F32: break;
  }
  return "F32";
}

std::string describe(const StreamConfig& c) {
  return fmt::format("{} channels, {} Hz, buffer {}, {}", c.channels, c.sample_rate, buffer_text(c.buffer_frames),
                     sample_format_name(c.format));
}

std::string describe(const ConfigRange& c) {
  return fmt::format("{} channels, {}-{} Hz, buffer {}, {}", c.channels, c.min_rate, c.max_rate,
                     buffer_text(c.buffer_frames), sample_format_name(c.format));
}

std::string host_short_name(const HostId& h) {
  std::string s = h.driver;
  // The cast keeps bytes above 127 from reaching toupper as negative values. "alsa" gives "Alsa";
  // an empty name stays empty.
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

std::string host_display_name(const HostId& h) {
  std::string s = h.driver;
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<HostId> all_hosts() {
  std::vector<HostId> out;
  // Reads SDL's built-in driver list, which needs no running driver, so no lock is taken here.
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) out.push_back({SDL_GetAudioDriver(i)});
  return out;
}

std::vector<HostId> available_hosts(const std::atomic<bool>& stop) {
  const auto lock = driver::lock();
  std::vector<HostId> out;
  // Each successful use leaves that driver running, so afterwards SDL runs the last driver that
  // started. While a stream is open, use refuses every other driver, so only the current one is
  // listed.
  for (HostId& h : all_hosts())
    if (driver::use(h.driver, stop)) out.push_back(std::move(h));
  return out;
}

Result<HostId> default_host(const std::atomic<bool>& stop) {
  const auto lock = driver::lock();
  // With streams open, use_default changes nothing, so the result is the driver those streams run
  // on.
  LUM_TRY(driver::use_default(stop));
  return HostId{driver::current()};
}

Device::Device(HostId host, std::string sdl_name, Result<std::string> name, Result<StreamConfig> default_config,
               Result<std::vector<ConfigRange>> supported_configs)
    : host_(std::move(host)),
      sdl_name_(std::move(sdl_name)),
      name_(std::move(name)),
      default_config_(std::move(default_config)),
      supported_(std::move(supported_configs)) {}

Result<std::vector<Device>> host_devices(const HostId& h, const std::atomic<bool>& stop) {
  const auto lock = driver::lock();
  // Asking for another host while a stream is open fails here, before anything is listed.
  LUM_TRY(driver::use(h.driver, stop));
  return devices_locked(h);
}

Result<std::optional<Device>> default_output_device(const HostId& h, const std::atomic<bool>& stop) {
  const auto lock = driver::lock();
  LUM_TRY(driver::use(h.driver, stop));
  if (h.driver == "pulseaudio") {
    // By the default sink's own monitor: descriptions alone may name two.
    const auto monitor = LUM_TRY(driver::pulse_default_monitor(stop));
    // No monitor, or a monitor missing from the source list, means no default device rather than
    // an error; only a server that cannot be asked is an error.
    const auto name = monitor ? sdl_source_name(*monitor) : std::nullopt;
    if (!name) return std::optional<Device>();
    for (Device& d : devices_locked(h))
      if (d.name() && *d.name() == *name) return std::optional<Device>(std::move(d));
    return std::optional<Device>();
  }
  char* raw = nullptr;
  SDL_AudioSpec preferred{};
  // The final 0 asks for the default output; having none, or no name for it, means no device.
  if (SDL_GetDefaultAudioInfo(&raw, &preferred, 0) != 0 || raw == nullptr) return std::optional<Device>();
  // Other drivers: a monitor described the way PulseAudio describes one.
  const std::string monitor = std::string("Monitor of ") + raw;
  // The name SDL returned is freed only after it has been copied into monitor.
  SDL_free(raw);
  for (Device& d : devices_locked(h))
    if (d.name() && *d.name() == monitor) return std::optional<Device>(std::move(d));
  return std::optional<Device>();
}

// Kept on the heap behind InputStream, so the address handed to SDL as userdata stays fixed when
// the stream is moved.
struct InputStream::State {
  SDL_AudioDeviceID id = 0;
  SampleFormat format = SampleFormat::F32;
  DataCallback on_data;
  ErrorCallback on_error;
  bool playing = false;
  // Once set, poll neither checks the device again nor reports the loss a second time.
  bool lost = false;

  ~State() {
    // id 0 means opening never succeeded, so nothing is closed and the open-stream count is left
    // alone.
    if (id == 0) return;
    const auto lock = driver::lock();
    SDL_CloseAudioDevice(id);  // waits for a callback in progress
    // Pairs with stream_opened in build_input_stream; after the last close the driver stops SDL's
    // audio.
    driver::stream_closed();
  }

  // Runs on SDL's audio thread without the driver lock. len counts bytes: 4096 bytes become 1024
  // floats for F32, or 2048 samples for I16 and U16.
  static void deliver(void* user, Uint8* bytes, int len) {
    auto* s = static_cast<State*>(user);
    const auto n = static_cast<std::size_t>(len);
    switch (s->format) {
      case SampleFormat::I16:
        s->on_data(std::span<const std::int16_t>(reinterpret_cast<const std::int16_t*>(bytes), n / 2));
        break;
      case SampleFormat::U16:
        s->on_data(std::span<const std::uint16_t>(reinterpret_cast<const std::uint16_t*>(bytes), n / 2));
        break;
      case SampleFormat::F32:
        s->on_data(std::span<const float>(reinterpret_cast<const float*>(bytes), n / 4));
        break;
    }
  }
};

InputStream::InputStream(std::unique_ptr<State> s) : state_(std::move(s)) {}
InputStream::InputStream(InputStream&&) noexcept = default;
InputStream& InputStream::operator=(InputStream&&) noexcept = default;
InputStream::~InputStream() = default;

Status InputStream::play() {
  const auto lock = driver::lock();
  SDL_PauseAudioDevice(state_->id, 0);
  // SDL_PauseAudioDevice reports nothing, so the status is read back to see whether playback
  // actually began.
  if (SDL_GetAudioDeviceStatus(state_->id) != SDL_AUDIO_PLAYING) return fail(sdl_error("SDL_PauseAudioDevice"));
  state_->playing = true;
  return {};
}

void InputStream::poll() {
  if (!state_->playing || state_->lost) return;
  {
    const auto lock = driver::lock();
    // An opened device that SDL reports as stopped is taken as gone.
    state_->lost = SDL_GetAudioDeviceStatus(state_->id) == SDL_AUDIO_STOPPED;
  }
  // The error callback runs on the polling thread, after the lock is released.
  if (state_->lost) state_->on_error("the audio device was disconnected");
}

Result<InputStream> build_input_stream(const Device& d, std::uint16_t channels, std::uint32_t sample_rate,
                                       SampleFormat format, DataCallback on_data, ErrorCallback on_error,
                                       const std::atomic<bool>& stop) {
  // channels must fit SDL_AudioSpec's 8-bit field and the rate its int, so 256 channels or 2^31 Hz
  // are refused before anything opens.
  if (channels == 0 || channels > 255) return failf("{} channels cannot be captured", channels);
  if (sample_rate == 0 || sample_rate > 0x7fffffff) return failf("{} Hz cannot be captured", sample_rate);
  auto state = std::make_unique<InputStream::State>();
  state->format = format;
  state->on_data = std::move(on_data);
  state->on_error = std::move(on_error);

  SDL_AudioSpec want{};
  want.freq = static_cast<int>(sample_rate);
  want.format = sdl_format(format);
  want.channels = static_cast<Uint8>(channels);
  want.samples = 0;  // the driver's choice
  want.callback = &InputStream::State::deliver;
  // The State outlives the device, because its destructor closes the device before it goes away.
  want.userdata = state.get();

  // The lock is held from switching drivers through stream_opened, so no other call can change the
  // driver between use and open.
  const auto lock = driver::lock();
  LUM_TRY(driver::use(d.host().driver, stop));
  // No obtained format: SDL converts to exactly what was asked for.
  const char* name = d.sdl_name().empty() ? nullptr : d.sdl_name().c_str();
  state->id = SDL_OpenAudioDevice(name, 1, &want, nullptr, 0);
  // On failure the State is dropped with id 0, so its destructor neither closes a device nor
  // changes the count.
  if (state->id == 0) return fail(SDL_GetError());
  driver::stream_opened();
  return InputStream(std::move(state));
}

}  // namespace lum::platform::audio
