/*
 * Builds ffmpeg command lines for its dshow input and reads its reports. collect_group1 pulls
 * group 1 of every match of the device or option pattern. The two report parsers turn those lists
 * into device names or joined option text, or into errors.
 */
#include "src/platform/camera_dshow.hpp"

#include <re2/re2.h>

namespace lum::platform::dshow {
namespace {

const RE2& device_line() {
  // Compiled once, on first use, and shared by every later call.
  static const RE2 re{std::string(device_line_pattern)};
  return re;
}

const RE2& option_line() {
  static const RE2 re{std::string(option_line_pattern)};
  return re;
}

// Group 1 of each match in turn; the text before a match's start is context, so "^"
// still means a line start.
std::vector<std::string> collect_group1(const RE2& re, std::string_view text) {
  std::vector<std::string> out;
  const re2::StringPiece whole(text.data(), text.size());
  re2::StringPiece groups[2];
  size_t pos = 0;
  // pos may equal text.size() so that a pattern matching the empty string at the very end is still
  // tried.
  while (pos <= text.size() && re.Match(whole, pos, text.size(), RE2::UNANCHORED, groups, 2)) {
    out.emplace_back(groups[1].data(), groups[1].size());
    const size_t end = static_cast<size_t>(groups[0].data() - text.data()) + groups[0].size();
    // An empty match ends where it started, so stepping one byte keeps the loop from finding it
    // again forever.
    pos = end > pos ? end : pos + 1;
  }
  return out;
}

}  // namespace

std::vector<std::string> list_devices_argv() {
  return {"ffmpeg", "-list_devices", "true", "-f", "dshow", "-i", "dummy"};
}

std::vector<std::string> list_options_argv(std::string_view camera_name) {
  return {"ffmpeg", "-f", "dshow", "-list_options", "true", "-i", "video=" + std::string(camera_name)};
}

std::vector<std::string> camera_input_args(std::string_view name, std::uint8_t idx, std::uint32_t width,
                                           std::uint32_t height, std::uint32_t fps) {
  return {"-f", "dshow", "-video_device_number", fmt::format("{}", idx), "-video_size",
          fmt::format("{}x{}", width, height), "-framerate", fmt::format("{}", fps), "-i",
          "video=" + std::string(name)};
}

std::vector<std::string> collect_dshow_devices(std::string_view text) { return collect_group1(device_line(), text); }

std::vector<std::string> collect_dshow_options(std::string_view text) { return collect_group1(option_line(), text); }

Result<std::vector<std::string>> parse_device_report(std::string_view report) {
  constexpr std::string_view header = "DirectShow video devices";
  const size_t at = report.find(header);
  // The whole report goes into the error, since it shows why the header is absent.
  if (at == std::string_view::npos) return failf("failed to parse ffmpeg output: {}", report);
  // Only the text after the header is searched, so dshow lines logged before it are not taken as
  // devices.
  return collect_dshow_devices(report.substr(at + header.size()));
}

Result<std::string> parse_option_report(std::string_view report) {
  std::string joined;
  for (const std::string& line : collect_dshow_options(report)) {
    if (!joined.empty()) joined += '\n';
    joined += line;
  }
  // Only the start of the joined text is checked, so the unknown-camera message counts only as the
  // first dshow line.
  if (joined.starts_with("Could not find video device with name")) return fail(std::move(joined));
  return joined;
}

}  // namespace lum::platform::dshow
