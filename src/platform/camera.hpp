#pragma once
// Cameras, as the video input and the camera commands see them: capture devices chosen
// by name (and the index among devices of that name), read by ffmpeg. On Linux these are
// the v4l2 capture devices (/dev/videoN), named by their card name.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/util/error.hpp"

namespace lum::platform {

struct CameraDevice {
  std::string name;            // the card name
  std::filesystem::path path;  // the device node
  bool operator==(const CameraDevice&) const = default;
};

// The video capture devices, by device number.
std::vector<CameraDevice> list_camera_devices();

// The idx-th device named `name` (0 is the first), if there is one.
std::optional<CameraDevice> find_camera(std::span<const CameraDevice> devices, std::string_view name,
                                        std::uint8_t idx);

// ffmpeg's input arguments reading a camera at its own size and frame rate.
std::vector<std::string> camera_input_args(const CameraDevice& device, std::uint32_t width, std::uint32_t height,
                                           std::uint32_t fps);

// ffmpeg listing a camera's formats (program first).
std::vector<std::string> camera_formats_argv(const CameraDevice& device);

// The format lines of ffmpeg's report on one camera, joined with "\n". A report without
// any format is an error: ffmpeg's own lines, else its last line.
Result<std::string> parse_camera_formats(std::string_view report);

// The names of the cameras whose formats can be listed, in device order.
Result<std::vector<std::string>> list_cameras();

// The formats (pixel formats, sizes) the first camera of that name offers. Errors:
// "ffmpeg" (cannot run), "could not find video device with name `<name>`", or ffmpeg's
// report when it lists no format.
Result<std::string> list_camera_options(std::string_view name);

}  // namespace lum::platform
