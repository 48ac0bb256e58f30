#pragma once
// Asynchronous frame read-back: a frame's pixels are copied into a pixel-pack buffer on
// the GL side when it is drawn and fetched a fixed number of frames later, when the copy
// has long finished, so the main thread never waits for the GPU. Main thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "src/platform/gl/buffer.hpp"
#include "src/platform/gl/framebuffer.hpp"
#include "src/screenshot/readback_image.hpp"
#include "src/util/error.hpp"

namespace lum::screenshot {

// Frames between starting a read-back and collecting it.
inline constexpr std::uint64_t readback_delay = 50;

class ReadbackQueue {
 public:
  explicit ReadbackQueue(std::uint64_t delay = readback_delay) : delay_(delay) {}
  ReadbackQueue(ReadbackQueue&&) noexcept = default;
  ReadbackQueue& operator=(ReadbackQueue&&) noexcept = default;

  // Starts reading the whole colour attachment of `source` as RGB bytes; it is due
  // `delay` frames from now. Call before the buffer swap: the image is the frame just
  // drawn into `source`, at the size of `source`.
  Status start(const platform::gl::Framebuffer& source);
  // The same for the window's back buffer of width x height.
  Status start_window(std::uint32_t width, std::uint32_t height);

  // The images of the read-backs due at the current frame, in the order they were started.
  Result<std::vector<ReadbackImage>> take_ready();
  // Counts one more frame as rendered.
  void next_frame() { ++frame_; }
  // The images of every read-back still pending, in order, whatever their due frame.
  Result<std::vector<ReadbackImage>> drain();
  // The oldest pending read-back, whatever its due frame (draining one frame at a time
  // keeps only one image in memory). The queue must not be empty.
  Result<ReadbackImage> pop();

  // Frames that reached the read-back step so far: the run's count of rendered frames.
  std::uint64_t frame() const { return frame_; }
  std::uint64_t delay() const { return delay_; }
  std::size_t pending() const { return pending_.size(); }
  // Pixel buffers made so far (reused once collected); at most delay + 1 while every
  // frame is read back.
  std::size_t buffers_made() const { return buffers_made_; }

 private:
  struct Pending {
    std::uint64_t target_frame = 0;
    platform::gl::Buffer buffer;
    std::uint32_t width = 0, height = 0;
  };

  Result<platform::gl::Buffer> take_buffer(std::size_t bytes);
  void push(platform::gl::Buffer buffer, std::uint32_t width, std::uint32_t height);
  Result<ReadbackImage> read(Pending entry);

  std::uint64_t delay_;
  std::uint64_t frame_ = 0;
  std::deque<Pending> pending_;
  std::vector<platform::gl::Buffer> free_;  // collected buffers, ready for the next read
  std::size_t buffers_made_ = 0;
};

}  // namespace lum::screenshot
