#pragma once
// The recorder: raw rgb24 frames (bottom row first) go over a bounded channel to a
// writer thread that feeds them into the standard input of an ffmpeg child.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/platform/ctrl_c.hpp"
#include "src/util/error.hpp"
#include "src/video/frame_channel.hpp"
#include "src/video/frame_layout.hpp"

namespace lum::video {

struct RecordingSettings {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t fps = 30;
  std::uint8_t crf = 18;
  bool h265 = false;  // ignored when lossless
  bool lossless = false;
  std::optional<std::filesystem::path> audio;  // taken in only when lossless
  std::optional<float> time;                   // offset into the audio file, seconds
  // How long ffmpeg may show no sign of work (taking frames, using CPU, growing its
  // file) while the writer waits on it before it counts as stuck and is ended.
  std::chrono::milliseconds stall_limit{10000};
};

// Frames queued between the caller and the writer before write_frame waits.
inline constexpr std::size_t frame_queue_capacity = 10;

// The wanted output path with the extension the recording gets: "mkv" when lossless,
// else "mp4" (replacing any other extension).
std::filesystem::path recording_name(const std::filesystem::path& wanted, bool lossless);

// ffmpeg's arguments (without the program name) for recording into `out`.
std::vector<std::string> recorder_args(const RecordingSettings& s, const std::filesystem::path& out);

struct FinishedRecording {
  std::uint64_t frames = 0;
  std::filesystem::path path;
};

class FfmpegOutput {
 public:
  // Starts a recording for `rec`: checks the size, names the file (recording_name, then
  // the first free numbered name, whatever `overwrite` says), creates its folder, starts
  // ffmpeg with its messages in "ffmpeg.log" and the writer thread.
  static Result<FfmpegOutput> create(std::uint32_t width, std::uint32_t height, std::uint16_t fps,
                                     std::uint8_t crf, bool h265, const std::filesystem::path& out,
                                     bool overwrite, bool lossless,
                                     const std::optional<std::filesystem::path>& audio,
                                     std::optional<float> time);

  // A camera's own recording into "camrec/<name>.mp4" (H.264, crf 18). Its ffmpeg log
  // lies beside it ("camrec/<name>.ffmpeg.log"), so cameras and `rec` never share a log.
  static Result<FfmpegOutput> create_camera_recording(std::string_view camera_name, std::uint32_t width,
                                                      std::uint32_t height, std::uint16_t fps);

  // The common start: `wanted` gets recording_name and a free name; ffmpeg's messages go
  // to `log_path` (created or truncated).
  static Result<FfmpegOutput> start(const RecordingSettings& settings, const std::filesystem::path& wanted,
                                    const std::filesystem::path& log_path);

  FfmpegOutput(FfmpegOutput&&) noexcept;
  FfmpegOutput& operator=(FfmpegOutput&&) noexcept;
  // Releases a recording that was not finished, which happens only on a failure. With
  // frames sent, ffmpeg is given the end of its input to complete the file (errors
  // logged), but is ended when it is stuck or the stop flag is set; with none, ffmpeg
  // is ended at once and the file removed.
  ~FfmpegOutput();

  // The run's stop flag: a Ctrl-C while a failed recording is being released ends its
  // ffmpeg instead of waiting for it.
  void stop_on(platform::StopFlag stop);

  // Hands one frame of width × height × 3 bytes to the writer, waiting while the queue
  // is full. A frame of another size is refused and not written. Fails, with the reason
  // as finish gives it, once ffmpeg has stopped taking frames.
  Status write_frame(FrameBuffer&& frame);
  Status write_frame(std::span<const std::uint8_t> frame);
  // A frame in another layout: four-byte pixels are packed to rgb24 by the writer.
  Status write_frame(FrameBuffer&& frame, FrameLayout layout);
  // As above for a frame read back at width × height: a frame of other dimensions is
  // refused even when its byte count happens to match (a window turned on its side).
  Status write_frame(FrameBuffer&& frame, std::uint32_t width, std::uint32_t height,
                     FrameLayout layout = FrameLayout::Rgb);
  // A buffer the writer has finished with, to fill with the next frame (empty when none
  // is free yet).
  FrameBuffer spare_buffer();
  // How much memory of finished buffers the writer keeps for spare_buffer (none until
  // this is called: an owner that never asks would only hold on to them).
  void keep_spare_buffers(std::size_t max_bytes);

  // Closes the queue, waits until the writer has written every frame and ffmpeg has
  // completed the file (a stuck ffmpeg is ended). An ffmpeg that failed gives an error
  // with its reason: its log when that holds anything, else a full disk, else how it
  // ended. The file is removed when no frame reached it.
  Result<FinishedRecording> finish() &&;

  const std::filesystem::path& path() const;
  const std::filesystem::path& log_path() const;
  std::uint64_t frames_sent() const;
  std::uint32_t width() const;
  std::uint32_t height() const;

  struct Impl;

 private:
  explicit FfmpegOutput(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace lum::video
