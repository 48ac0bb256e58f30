/*
 * Builds ffmpeg command lines that end in raw rgb24 frames on standard output, and turns camera
 * names into file stems safe for recordings.
 */
#include "src/video/input_commands.hpp"

#include <fmt/format.h>

#include "src/video/ffmpeg.hpp"

namespace lum::video {

namespace {

// What follows the input: the run's rate, turned over, as raw frames on stdout.
void append_raw_output(std::vector<std::string>& argv) {
  // -an drops any audio, and "-" sends the frames to stdout for the reader's pipe.
  argv.insert(argv.end(), {"-an", "-f", "image2pipe", "-pix_fmt", "rgb24", "-vcodec", "rawvideo", "-"});
}

}  // namespace

std::vector<std::string> camera_reader_argv(std::span<const std::string> input_args, std::uint16_t run_fps) {
  std::vector<std::string> argv = {"ffmpeg", "-loglevel", "warning", "-nostdin"};
  argv.insert(argv.end(), input_args.begin(), input_args.end());
  // The frame rate is converted before the vertical flip.
  argv.insert(argv.end(), {"-vf", fmt::format("fps=fps={}, vflip", run_fps)});
  append_raw_output(argv);
  return argv;
}

std::vector<std::string> video_file_reader_argv(const std::filesystem::path& path, std::uint32_t width,
                                                std::uint32_t height, float start, std::uint16_t run_fps) {
  // -stream_loop before -i loops the input endlessly; -ss after -i starts the output at `start`;
  // scaling happens before rate conversion.
  std::vector<std::string> argv = {"ffmpeg", "-loglevel", "warning", "-nostdin", "-stream_loop", "-1",
                                   "-i", path_arg(path), "-ss", seconds_arg(start), "-vf",
                                   fmt::format("scale={}:{}, fps=fps={}, vflip", width, height, run_fps)};
  append_raw_output(argv);
  return argv;
}

std::string camera_recording_stem(std::string_view camera_name) {
  std::string name(camera_name);
  // Slashes and control bytes become '_', so the name cannot reach into another folder.
  for (char& c : name)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  // Only the last extension is dropped, e.g. "cam.v2.front" becomes "cam.v2".
  std::string stem = std::filesystem::path(name).stem().string();
  // An empty name, or one whose stem is "." or "..", records as "camera".
  if (stem.empty() || stem == "." || stem == "..") stem = "camera";
  return stem;
}

}  // namespace lum::video
