#pragma once
// The ffmpeg command lines of camera and video-file inputs: raw rgb24 frames, bottom row
// first, at the run's frame rate on standard output.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lum::video {

// ffmpeg reading a camera through its input arguments (those of the camera layer),
// converted to the run's frame rate (program first).
std::vector<std::string> camera_reader_argv(std::span<const std::string> input_args, std::uint16_t run_fps);

// ffmpeg reading a video file from `start` seconds, looped without end, scaled to
// width × height and converted to the run's frame rate (program first).
std::vector<std::string> video_file_reader_argv(const std::filesystem::path& path, std::uint32_t width,
                                                std::uint32_t height, float start, std::uint16_t run_fps);

// The file stem a camera records under in "camrec/": the name as one safe file-name
// component, its last "." and what follows taken as an extension and dropped
// ("USB2.0 Camera" records as "USB2").
std::string camera_recording_stem(std::string_view camera_name);

}  // namespace lum::video
