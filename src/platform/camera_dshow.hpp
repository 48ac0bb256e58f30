#pragma once
// The DirectShow side of the camera layer, kept for a Windows backend: ffmpeg's command
// lines for its "dshow" input and the readers of its device and option reports.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/util/error.hpp"

namespace lum::platform::dshow {

// A device line: the dshow log prefix, then a name in double quotes that ends the line.
inline constexpr std::string_view device_line_pattern = R"re((?m)^\[dshow @ .+?\]\s+"(.+)"\s*$)re";
// Any line with the dshow log prefix; group 1 is the rest of the line.
inline constexpr std::string_view option_line_pattern = R"re((?m)^\[dshow @ .+?\]\s+(.+)\s*$)re";

std::vector<std::string> list_devices_argv();
std::vector<std::string> list_options_argv(std::string_view camera_name);
// ffmpeg's input arguments reading a camera at its own size and frame rate.
std::vector<std::string> camera_input_args(std::string_view name, std::uint8_t idx, std::uint32_t width,
                                           std::uint32_t height, std::uint32_t fps);

// Group 1 of every match of the device or option pattern, in order.
std::vector<std::string> collect_dshow_devices(std::string_view text);
std::vector<std::string> collect_dshow_options(std::string_view text);

// The quoted names after "DirectShow video devices" (an audio section that follows
// included). Error: "failed to parse ffmpeg output: <report>".
Result<std::vector<std::string>> parse_device_report(std::string_view report);

// The option lines joined with "\n"; an unknown camera ("Could not find video device
// with name ...") is an error whose text is that joined text.
Result<std::string> parse_option_report(std::string_view report);

}  // namespace lum::platform::dshow
