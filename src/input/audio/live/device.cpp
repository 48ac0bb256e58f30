/*
 * Lists the platform's audio hosts and their devices, and picks one for capture.
 * list_audio_devices walks the available hosts in order. list_host_devices keeps each device whose
 * default configuration can be read and logs names, supported configuration ranges and defaults at
 * debug level. choose_capture_device either searches that list for an exact name or asks the
 * default host for its default output device. The host queries pass the stop flag along, so they
 * can end early.
 */
#include "src/input/audio/live/device.hpp"

#include <fmt/format.h>

#include "src/util/debug_text.hpp"
#include "src/util/log.hpp"

namespace lum::input {
namespace {

namespace pa = platform::audio;

constexpr std::string_view log_target = "lumatrope::input::audio::live::device";

// Guards work done only for the log, such as name queries.
bool debug_on() { return log::enabled(log::Level::Debug, log_target); }

// "[Pulseaudio, Alsa]"
std::string short_names(const std::vector<pa::HostId>& hosts) {
  // An empty host list gives "[]".
  std::string out = "[";
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (i > 0) out += ", ";
    out += pa::host_short_name(hosts[i]);
  }
  return out + "]";
}

void log_default_output(const pa::HostId& host, const std::atomic<bool>& stop) {
  // A failure here is only logged; it never changes what the listing returns.
  const auto device = pa::default_output_device(host, stop);
  if (!device) {
    LUM_DEBUG("  Default Output Device:\n    Error: {}", device.error().joined());
    return;
  }
  // "none" means the host answered but has no default output device.
  std::string name = "none";
  if (*device) {
    const auto n = (*device)->name();
    name = n ? debug_quoted(*n) : "Error: " + n.error().joined();
  }
  LUM_DEBUG("  Default Output Device:\n    {}", name);
}

}  // namespace

std::vector<pa::Device> list_host_devices(const pa::HostId& host, const std::atomic<bool>& stop) {
  LUM_DEBUG("{}", pa::host_display_name(host));
  // Only with debug logging on, since it is an extra query to the host.
  if (debug_on()) log_default_output(host, stop);
  auto devices = pa::host_devices(host, stop);
  if (!devices) {
    LUM_DEBUG("Error: {}", devices.error().joined());
    // A failing host adds no devices instead of failing the whole listing.
    return {};
  }
  LUM_DEBUG("  Devices: ");
  std::vector<pa::Device> out;
  // i counts every device, including those left out later, so the log numbers follow the host's
  // own order.
  std::size_t i = 0;
  for (pa::Device& d : *devices) {
    ++i;
    if (debug_on()) {
      const auto name = d.name();
      LUM_DEBUG("  {}. {}", i, name ? debug_quoted(*name) : "Error: " + name.error().joined());
    }
    const auto ranges = d.supported_configs();
    if (!ranges) {
      LUM_DEBUG("Error: {}", ranges.error().joined());
      // A device whose configuration ranges cannot be read is left out even if it has a default
      // configuration.
      continue;
    }
    if (!ranges->empty()) {
      LUM_DEBUG("    All supported output stream configs:");
      std::size_t j = 0;
      for (const pa::ConfigRange& r : *ranges) LUM_DEBUG("      {}.{}. {}", i, ++j, pa::describe(r));
    }
    const auto config = d.default_config();
    // Devices without a default configuration are logged but not returned.
    if (!config) continue;
    LUM_DEBUG("    Default output stream config:\n      {}", pa::describe(*config));
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<pa::Device> list_audio_devices(const std::atomic<bool>& stop) {
  LUM_DEBUG("Supported hosts:\n  {}", short_names(pa::all_hosts()));
  const auto hosts = pa::available_hosts(stop);
  LUM_DEBUG("Available hosts:\n  {}", short_names(hosts));
  std::vector<pa::Device> out;
  for (const pa::HostId& h : hosts)
    for (pa::Device& d : list_host_devices(h, stop)) out.push_back(std::move(d));
  return out;
}

std::vector<pa::Device> list_audio_devices() {
  // A flag that is never set, for callers that have no stop of their own.
  const std::atomic<bool> never(false);
  return list_audio_devices(never);
}

Result<pa::Device> choose_capture_device(const std::optional<std::string>& name, const std::atomic<bool>& stop) {
  std::optional<pa::Device> chosen;
  if (name) {
    for (pa::Device& d : list_audio_devices(stop)) {
      const auto n = d.name();
      // A device whose name query fails never matches; when names repeat, the first one wins.
      if (n && *n == *name) {
        chosen = std::move(d);
        break;
      }
    }
    if (!chosen) return fail("audio device not found");
  } else {
    LUM_INFO("Available audio APIs: {}", short_names(pa::available_hosts(stop)));
    auto host = pa::default_host(stop);
    if (!host) return std::unexpected(std::move(host).error().context("no default audio device"));
    LUM_INFO("Default audio API: {}", pa::host_display_name(*host));
    auto device = pa::default_output_device(*host, stop);
    if (!device) return std::unexpected(std::move(device).error().context("no default audio device"));
    // The outer result tells whether the query succeeded, the inner optional whether the host has
    // a default output at all.
    if (!*device) return fail("no default audio device");
    chosen = std::move(**device);
  }
  LUM_DEBUG("Try capturing system audio");
  // Both branches that reach this line have set `chosen`.
  return std::move(*chosen);
}

}  // namespace lum::input
