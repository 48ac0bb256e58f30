#pragma once
// Asynchronous frame read-back: a frame's pixels are copied into a pixel-pack buffer on
// the GL side when it is drawn and fetched later, when the copy has finished, so the main
// thread does not wait for the GPU. Two rules say when an entry is fetched: a fixed number
// of frames later (screenshots), or as soon as its fence has signalled, with a bound on
// what may be in flight (recording). On a renderer that runs on the CPU a recording reads
// straight into the image instead: the CPU does the copy inside glReadPixels either way,
// and a pixel buffer would only add a second one. Main thread only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "src/platform/gl/buffer.hpp"
#include "src/platform/gl/fence.hpp"
#include "src/platform/gl/framebuffer.hpp"
#include "src/screenshot/readback_image.hpp"
#include "src/util/error.hpp"

namespace lum::screenshot {

// Frames between starting a screenshot's read-back and collecting it.
inline constexpr std::uint64_t readback_delay = 50;

// What a recording keeps in flight at most: a few frames, and never more than a memory
// budget (one frame always, however large).
struct ReadbackBound {
  std::size_t frames = 3;
  std::size_t bytes = std::size_t{256} << 20;
  // Through pixel buffers and fences; unset: unless the renderer runs on the CPU.
  std::optional<bool> pixel_buffers;

  // What the budget leaves, with as many frames of `frame_bytes` in flight as it lets
  // through, for buffers kept to be read into again: frames in flight and kept buffers
  // together stay within `bytes`.
  std::size_t spare_bytes(std::size_t frame_bytes) const {
    const std::size_t fit = frame_bytes == 0 ? frames : bytes / frame_bytes;
    const std::size_t in_flight = std::max<std::size_t>(1, std::min(frames, fit)) * frame_bytes;
    return bytes > in_flight ? bytes - in_flight : 0;
  }
};

// Gives the buffer an image is read into (a recycled one, or empty to allocate).
using ImageBufferSource = std::function<std::vector<std::uint8_t>()>;

class ReadbackQueue {
 public:
  // Each read-back is due `delay` frames after it was started.
  explicit ReadbackQueue(std::uint64_t delay = readback_delay) : delay_(delay) {}
  // Each read-back is due once its copy has finished; beyond the bound the oldest is
  // waited for. Images are read into the buffers `buffers` gives (recycled ones).
  explicit ReadbackQueue(ReadbackBound bound, ImageBufferSource buffers = {})
      : bounded_(true), bound_(bound), buffers_(std::move(buffers)) {}
  ReadbackQueue(ReadbackQueue&&) noexcept = default;
  ReadbackQueue& operator=(ReadbackQueue&&) noexcept = default;

  // Starts reading the whole colour attachment of `source` in `layout`. Call before the
  // buffer swap: the image is the frame just drawn into `source`, at the size of `source`.
  Status start(const platform::gl::Framebuffer& source, video::FrameLayout layout = video::FrameLayout::Rgb);
  // The same for the window's back buffer of width x height.
  Status start_window(std::uint32_t width, std::uint32_t height, video::FrameLayout layout = video::FrameLayout::Rgb);

  // The images of the read-backs due now, in the order they were started.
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
  std::size_t pending() const { return pending_.size(); }
  // Pixel buffers made so far (reused once collected).
  std::size_t buffers_made() const { return buffers_made_; }

 private:
  // A read-back in a pixel buffer, or one read already (`buffer` not created).
  struct Pending {
    std::uint64_t target_frame = 0;
    platform::gl::Buffer buffer;
    platform::gl::Fence fence;
    ReadbackImage image;  // size and layout; the pixels once read
  };

  Result<platform::gl::Buffer> take_buffer(std::size_t bytes);
  // Reads `width` x `height` of the bound read framebuffer in `layout` into a new entry.
  Status read_bound(std::uint32_t width, std::uint32_t height, video::FrameLayout layout);
  bool due(const Pending& front) const;
  std::vector<std::uint8_t> image_buffer() const { return buffers_ ? buffers_() : std::vector<std::uint8_t>{}; }

  bool bounded_ = false;
  std::uint64_t delay_ = 0;
  ReadbackBound bound_{};
  ImageBufferSource buffers_;
  std::optional<bool> at_once_;  // read straight into the image (a CPU renderer), known at the first read
  std::uint64_t frame_ = 0;
  std::deque<Pending> pending_;
  std::size_t pending_bytes_ = 0;
  std::vector<platform::gl::Buffer> free_;  // collected buffers, ready for the next read
  std::size_t buffers_made_ = 0;
};

}  // namespace lum::screenshot
