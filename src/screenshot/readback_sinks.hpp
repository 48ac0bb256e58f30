#pragma once
// Where read-back frames go: every frame of a recording to the recorder, or the frame a
// screenshot was asked for to the screenshot saver. Both run on the main thread, once
// per rendered frame, before the buffer swap.
#include <cstdint>
#include <optional>

#include "src/platform/gl/framebuffer.hpp"
#include "src/platform/gl/texture_2d.hpp"
#include "src/screenshot/readback_queue.hpp"
#include "src/screenshot/screenshot.hpp"
#include "src/util/error.hpp"
#include "src/video/output.hpp"

namespace lum::screenshot {

// An offscreen RGBA8 picture of a fixed size with its framebuffer: what a recording
// reads back, so the window's size never decides the size of a recorded frame.
struct FrameTarget {
  platform::gl::Texture2D texture;
  platform::gl::Framebuffer framebuffer;

  static Result<FrameTarget> create(std::uint32_t width, std::uint32_t height);
  std::uint32_t width() const { return texture.width(); }
  std::uint32_t height() const { return texture.height(); }
  // Fills it from the window's back buffer of the given size (scaled when it differs).
  void copy_from_window(std::uint32_t window_width, std::uint32_t window_height) const;
  // Shows it in the window's back buffer of the given size (scaled when it differs).
  void show_in_window(std::uint32_t window_width, std::uint32_t window_height) const;
};

// Every frame to the recorder, as soon as its read-back has finished, with at most
// `bound` in flight. Frames are read in the byte order the driver gives without
// converting; the recorder's writer packs them to rgb24.
class RecordingReadback {
 public:
  explicit RecordingReadback(video::FfmpegOutput recorder, ReadbackBound bound = {});
  // Stays where it was made: its queue asks it for the recorder's spare buffers.
  RecordingReadback(RecordingReadback&&) = delete;
  RecordingReadback& operator=(RecordingReadback&&) = delete;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

  // Starts reading back the frame in `source`, then hands the frames now due to the
  // recorder. A source of another size than the recording is an error and nothing of it
  // is written; so is a recorder that no longer takes frames (its ffmpeg failed).
  Status record(const platform::gl::Framebuffer& source);
  // The same for the window's back buffer, which must have the recording's size.
  Status record_window(std::uint32_t window_width, std::uint32_t window_height);
  // One more frame rendered.
  void next_frame() { queue_.next_frame(); }
  std::uint64_t rendered() const { return queue_.frame(); }

  // The frames still pending go to the recorder in order, then the recorder is
  // finished. When the recorder wrote fewer or more frames than were rendered the
  // program stops ("rendered frames: {}, recorded: {}"). After a failed record() only
  // the recorder is finished and the failure is returned.
  Result<video::FinishedRecording> finish();

 private:
  Status deliver(ReadbackImage image);
  // Starts the read-back with `start`, then hands the frames now due to the recorder.
  template <class Start>
  Status record_with(std::uint32_t width, std::uint32_t height, GLuint framebuffer, Start&& start);

  std::optional<video::FfmpegOutput> recorder_;
  ReadbackQueue queue_;
  std::uint32_t width_, height_;
  std::optional<Error> failure_;
  std::optional<GLuint> layout_of_;  // the framebuffer `layout_` was asked for
  video::FrameLayout layout_ = video::FrameLayout::Rgba;
};

// Screenshots of the window: a request is read back from the window's back buffer at
// its current size and saved as JPEG when due.
class ScreenshotReadback {
 public:
  explicit ScreenshotReadback(std::uint64_t delay = readback_delay) : queue_(delay) {}

  // With `requested` set: clears it and starts reading back the window's back buffer
  // (a window of no size is only logged). Then saves the screenshots now due.
  Status take(bool& requested, std::uint32_t window_width, std::uint32_t window_height);
  void next_frame() { queue_.next_frame(); }
  // Screenshots asked for but not yet due are read now, and every one is written
  // before this returns.
  Status finish();

 private:
  ReadbackQueue queue_;
  ScreenshotSaver saver_;
};

}  // namespace lum::screenshot
