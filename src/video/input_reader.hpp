#pragma once
// The reader of a camera or video-file input: a thread that runs ffmpeg and takes raw
// frames of width × height × 3 bytes from its output into recycled buffers. One frame
// can wait for the main thread. A lockstep reader (a video file) waits until its frame
// is taken; any other (a camera) drops frames that arrive while one waits.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "src/util/error.hpp"
#include "src/video/frame_channel.hpp"

namespace lum::video {

// A camera that records what it delivers into "camrec/".
struct CameraRecording {
  std::string camera_name;
  std::uint16_t fps = 30;
};

struct ReaderSetup {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool lockstep = false;
  // ffmpeg's argv; an error instead ends the reader at once with it.
  Result<std::vector<std::string>> command;
  std::string label;  // the thread's name, "input: <name>"
  std::optional<CameraRecording> recording;
};

class VideoReader {
 public:
  // Starts the thread (a failure to start it stops the program).
  explicit VideoReader(ReaderSetup setup);
  VideoReader(VideoReader&&) noexcept = default;
  VideoReader& operator=(VideoReader&&) = delete;
  // Ends the input: waiting frames are dropped, ffmpeg is killed (so neither a blocked
  // hand-over nor a stalled ffmpeg holds the thread) and the thread is joined.
  ~VideoReader();

  // Lockstep: waits for the next frame; nothing once the reader has ended, or once `stop`
  // is set while no frame is there (ffmpeg can take minutes to seek into a looped clip,
  // and the run must still stop). Otherwise: the newest frame that arrived, or nothing,
  // without waiting.
  std::optional<FrameBuffer> next_frame(const std::atomic<bool>& stop);
  // Gives a frame's buffer back for reuse.
  void recycle(FrameBuffer&& buffer);
  // True once the reader has ended and no frame waits.
  bool ended() const;
  bool lockstep() const { return lockstep_; }
  const std::string& label() const { return label_; }

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  bool lockstep_ = false;
  std::string label_;
};

}  // namespace lum::video
