#pragma once
// Camera and video-file inputs of a scene: a reader thread with its ffmpeg, and the
// texture the main thread refreshes from it once per rendered frame.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "src/platform/gl/texture_2d.hpp"
#include "src/util/error.hpp"
#include "src/video/input_reader.hpp"

namespace lum::video {

struct CameraSource {
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 0;  // the camera's own rate
  std::uint8_t idx = 0;   // among cameras of that name
  bool rec = false;       // record into "camrec/"
};

class VideoInput {
 public:
  // Creates the empty RGB texture (on the GL thread), then starts the reader (a failure
  // to start the thread stops the program).
  static Result<VideoInput> open(ReaderSetup setup);

  // Puts a frame into the texture and gives its buffer back: for a lockstep input the
  // next one, waiting for it; else the newest that arrived, if any. An input whose
  // reader has ended keeps its last picture (a lockstep one says so once). False when
  // `stop` cut a lockstep wait short: the texture is a frame behind.
  bool update(const std::atomic<bool>& stop);

  const platform::gl::Texture2D& texture() const { return texture_; }
  const std::string& label() const { return reader_.label(); }

 private:
  VideoInput(platform::gl::Texture2D texture, ReaderSetup setup);

  platform::gl::Texture2D texture_;
  VideoReader reader_;  // after the texture: ends first
  bool told_ended_ = false;
};

// A camera of the camera layer, converted to the run's frame rate. A camera that is not
// there gives an input without frames (its reader says why); only a texture of the
// camera's size that cannot be made is an error.
Result<VideoInput> open_camera_input(const CameraSource& camera, std::uint16_t run_fps);

// A video file, looped, from `ss` plus the run's time offset, at `size` or else its own
// size (ffprobe). Errors: "video file not found" (with what the path is instead), those
// of probe_video_size, and a texture of that size that cannot be made.
Result<VideoInput> open_video_file_input(const std::filesystem::path& path,
                                         std::optional<std::array<std::uint32_t, 2>> size, float ss,
                                         std::uint16_t run_fps, std::optional<float> time_offset);

}  // namespace lum::video
