/*
 * Implements ReadbackQueue. start and start_window bind the read framebuffer and hand off to
 * read_bound. read_bound either reads straight into an image, or copies into a pixel-pack buffer
 * with a fence. take_ready, pop and drain remove entries from the front, in start order. A
 * buffered entry is read into an image at that point, and its buffer goes back to free_ for reuse.
 * next_frame advances frame_, which sets and tests each entry's target frame.
 */
#include "src/screenshot/readback_queue.hpp"

#include <algorithm>
#include <utility>

#include "src/platform/gl/capabilities.hpp"
#include "src/util/log.hpp"

namespace lum::screenshot {
namespace {
constexpr std::string_view log_target = "lumatrope::screenshot::readback";

namespace gl = platform::gl;

// A value outside the three cases falls back to RGB.
gl::PixelFormat pixel_format(video::FrameLayout layout) {
  switch (layout) {
    case video::FrameLayout::Rgb: return gl::PixelFormat::Rgb;
    case video::FrameLayout::Rgba: return gl::PixelFormat::Rgba;
    case video::FrameLayout::Bgra: return gl::PixelFormat::Bgra;
  }
  return gl::PixelFormat::Rgb;
}

}  // namespace

// Frames of 1920x1080x4 = 8,294,400 bytes reuse each other's buffers. A frame of another size
// clears free_ and creates a new buffer, counted in buffers_made_.
Result<gl::Buffer> ReadbackQueue::take_buffer(std::size_t bytes) {
  // Reuse a buffer of the same size; a size that changed retires the old ones.
  auto same = std::find_if(free_.begin(), free_.end(), [&](const gl::Buffer& b) { return b.size() == bytes; });
  if (same != free_.end()) {
    gl::Buffer b = std::move(*same);
    free_.erase(same);
    return b;
  }
  free_.clear();
  ++buffers_made_;
  LUM_TRACE("pixel buffer {} of {} bytes", buffers_made_, bytes);
  return gl::Buffer::create(gl::BufferKind::PixelPack, bytes, gl::BufferUsage::Stream);
}

Status ReadbackQueue::start(const gl::Framebuffer& source, video::FrameLayout layout) {
  const std::uint32_t w = source.width(), h = source.height();
  // A framebuffer that is not created or has a zero side fails before any GL call.
  if (!source.created() || w == 0 || h == 0) return fail("read-back of a framebuffer without an attachment");
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source.id());
  return with_context(read_bound(w, h, layout), "starting a read-back");
}

Status ReadbackQueue::start_window(std::uint32_t width, std::uint32_t height, video::FrameLayout layout) {
  if (width == 0 || height == 0) return failf("read-back of a window of {}x{}", width, height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // The back buffer holds the frame drawn but not yet swapped.
  glReadBuffer(GL_BACK);
  return with_context(read_bound(width, height, layout), "starting a read-back");
}

Status ReadbackQueue::read_bound(std::uint32_t width, std::uint32_t height, video::FrameLayout layout) {
  // Decided at the first read and then kept. Only a bounded queue reads at once: when
  // pixel_buffers is false, or, unset, when the renderer runs on the CPU. A delayed queue always
  // goes through pixel buffers.
  if (!at_once_) at_once_ = bounded_ && !bound_.pixel_buffers.value_or(!gl::renders_on_cpu());
  Pending entry;
  // A delay of 50 started at frame 10 is due at frame 60. A bounded queue has delay 0, and due
  // does not look at the target frame then.
  entry.target_frame = frame_ + delay_;
  entry.image.width = width;
  entry.image.height = height;
  entry.image.layout = layout;
  const GLenum format = gl::to_gl(pixel_format(layout));
  // Rows are packed without padding, so 3-byte RGB rows of any width match expected_size.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (*at_once_) {
    entry.image.pixels = image_buffer();
    entry.image.pixels.resize(entry.image.expected_size());  // a recycled buffer has the size already
    // With no pack buffer bound, glReadPixels writes into client memory and has finished on
    // return. The entry has no buffer, so due counts it as ready.
    gl::Buffer::unbind(gl::BufferKind::PixelPack);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), format, GL_UNSIGNED_BYTE,
                 entry.image.pixels.data());
  } else {
    entry.buffer = LUM_TRY_CTX(take_buffer(entry.image.expected_size()), "read-back buffer");
    entry.buffer.bind();
    // With the pack buffer bound, the null pointer is offset 0 into it, and the copy may still be
    // running on return; the fence marks its end.
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), format, GL_UNSIGNED_BYTE, nullptr);
    gl::Buffer::unbind(gl::BufferKind::PixelPack);
    entry.fence = gl::Fence::create();
  }
  // Entries read at once count too, so the byte budget in due covers them.
  pending_bytes_ += entry.image.expected_size();
  pending_.push_back(std::move(entry));
  return {};
}

bool ReadbackQueue::due(const Pending& front) const {
  if (!bounded_) return front.target_frame <= frame_;  // `<=`: nothing is ever left behind at the front
  // Beyond the bound the oldest is due whether or not its copy has finished (pop waits).
  const bool over = pending_.size() > 1 && (pending_.size() > bound_.frames || pending_bytes_ > bound_.bytes);
  // With frames = 3 and four entries pending, the oldest is due even before its fence signals. A
  // single entry is not forced, whatever its size.
  return over || !front.buffer.created() || front.fence.signalled();
}

// due is checked again after each pop as the queue shrinks. The loop stops at the first entry not
// due, keeping start order even if a later copy has finished.
Result<std::vector<ReadbackImage>> ReadbackQueue::take_ready() {
  std::vector<ReadbackImage> out;
  while (!pending_.empty() && due(pending_.front())) out.push_back(LUM_TRY(pop()));
  return out;
}

Result<ReadbackImage> ReadbackQueue::pop() {
  if (pending_.empty()) panic("read-back of an empty queue");
  Pending entry = std::move(pending_.front());
  pending_.pop_front();
  pending_bytes_ -= entry.image.expected_size();
  if (entry.buffer.created()) {
    entry.image.pixels = image_buffer();
    entry.image.pixels.resize(entry.image.expected_size());  // a recycled buffer has the size already
    // Waits for the copy if it is still running.
    LUM_TRY_CTX(entry.fence.wait(), "reading back a frame");
    LUM_TRY_CTX(entry.buffer.read(0, std::as_writable_bytes(std::span(entry.image.pixels))), "reading back a frame");
    // The buffer goes back to free_ for take_buffer to reuse.
    free_.push_back(std::move(entry.buffer));
  }
  return std::move(entry.image);
}

Result<std::vector<ReadbackImage>> ReadbackQueue::drain() {
  std::vector<ReadbackImage> out;
  // Every entry is taken, whatever its target frame or fence.
  out.reserve(pending_.size());
  while (!pending_.empty()) out.push_back(LUM_TRY(pop()));
  return out;
}

}  // namespace lum::screenshot
