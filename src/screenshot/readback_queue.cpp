#include "src/screenshot/readback_queue.hpp"

#include <algorithm>
#include <utility>

#include "src/util/log.hpp"

namespace lum::screenshot {
namespace {
constexpr std::string_view log_target = "lumatrope::screenshot::readback";

namespace gl = platform::gl;

gl::PixelFormat pixel_format(video::FrameLayout layout) {
  switch (layout) {
    case video::FrameLayout::Rgb: return gl::PixelFormat::Rgb;
    case video::FrameLayout::Rgba: return gl::PixelFormat::Rgba;
    case video::FrameLayout::Bgra: return gl::PixelFormat::Bgra;
  }
  return gl::PixelFormat::Rgb;
}

std::size_t image_bytes(std::uint32_t w, std::uint32_t h, video::FrameLayout layout) {
  return std::size_t{w} * h * video::bytes_per_pixel(layout);
}
}  // namespace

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
  if (!source.created() || w == 0 || h == 0) return fail("read-back of a framebuffer without an attachment");
  gl::Buffer buffer = LUM_TRY_CTX(take_buffer(image_bytes(w, h, layout)), "read-back buffer");
  LUM_TRY_CTX(source.read_pixels_into(buffer, 0, 0, 0, w, h, pixel_format(layout), gl::PixelType::U8),
              "starting a read-back");
  push(std::move(buffer), w, h, layout);
  return {};
}

Status ReadbackQueue::start_window(std::uint32_t width, std::uint32_t height, video::FrameLayout layout) {
  if (width == 0 || height == 0) return failf("read-back of a window of {}x{}", width, height);
  gl::Buffer buffer = LUM_TRY_CTX(take_buffer(image_bytes(width, height, layout)), "read-back buffer");
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  buffer.bind();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), gl::to_gl(pixel_format(layout)),
               GL_UNSIGNED_BYTE, nullptr);
  gl::Buffer::unbind(gl::BufferKind::PixelPack);
  push(std::move(buffer), width, height, layout);
  return {};
}

void ReadbackQueue::push(gl::Buffer buffer, std::uint32_t width, std::uint32_t height, video::FrameLayout layout) {
  pending_bytes_ += buffer.size();
  pending_.push_back({frame_ + delay_, std::move(buffer), gl::Fence::create(), width, height, layout});
}

bool ReadbackQueue::due(const Pending& front) const {
  if (!bounded_) return front.target_frame <= frame_;  // `<=`: nothing is ever left behind at the front
  // Beyond the bound the oldest is due whether or not its copy has finished (pop waits).
  const bool over = pending_.size() > 1 && (pending_.size() > bound_.frames || pending_bytes_ > bound_.bytes);
  return over || front.fence.signalled();
}

Result<std::vector<ReadbackImage>> ReadbackQueue::take_ready(const ImageBufferSource& buffers) {
  std::vector<ReadbackImage> out;
  while (!pending_.empty() && due(pending_.front())) out.push_back(LUM_TRY(pop(buffers ? buffers() : std::vector<std::uint8_t>{})));
  return out;
}

Result<ReadbackImage> ReadbackQueue::pop(std::vector<std::uint8_t> into) {
  if (pending_.empty()) panic("read-back of an empty queue");
  Pending entry = std::move(pending_.front());
  pending_.pop_front();
  pending_bytes_ -= entry.buffer.size();
  ReadbackImage image;
  image.width = entry.width;
  image.height = entry.height;
  image.layout = entry.layout;
  image.pixels = std::move(into);
  image.pixels.resize(image.expected_size());  // a recycled buffer has the size already
  LUM_TRY_CTX(entry.fence.wait(), "reading back a frame");
  LUM_TRY_CTX(entry.buffer.read(0, std::as_writable_bytes(std::span(image.pixels))), "reading back a frame");
  free_.push_back(std::move(entry.buffer));
  return image;
}

Result<std::vector<ReadbackImage>> ReadbackQueue::drain() {
  std::vector<ReadbackImage> out;
  out.reserve(pending_.size());
  while (!pending_.empty()) out.push_back(LUM_TRY(pop()));
  return out;
}

}  // namespace lum::screenshot
