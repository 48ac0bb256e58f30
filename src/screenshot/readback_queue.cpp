#include "src/screenshot/readback_queue.hpp"

#include <algorithm>
#include <utility>

#include "src/util/log.hpp"

namespace lum::screenshot {
namespace {
constexpr std::string_view log_target = "lumatrope::screenshot::readback";

namespace gl = platform::gl;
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

Status ReadbackQueue::start(const gl::Framebuffer& source) {
  const std::uint32_t w = source.width(), h = source.height();
  if (!source.created() || w == 0 || h == 0) return fail("read-back of a framebuffer without an attachment");
  const std::size_t bytes = std::size_t{w} * h * 3;
  gl::Buffer buffer = LUM_TRY_CTX(take_buffer(bytes), "read-back buffer");
  LUM_TRY_CTX(source.read_pixels_into(buffer, 0, 0, 0, w, h, gl::PixelFormat::Rgb, gl::PixelType::U8),
              "starting a read-back");
  push(std::move(buffer), w, h);
  return {};
}

Status ReadbackQueue::start_window(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return failf("read-back of a window of {}x{}", width, height);
  gl::Buffer buffer = LUM_TRY_CTX(take_buffer(std::size_t{width} * height * 3), "read-back buffer");
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  buffer.bind();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  gl::Buffer::unbind(gl::BufferKind::PixelPack);
  push(std::move(buffer), width, height);
  return {};
}

void ReadbackQueue::push(gl::Buffer buffer, std::uint32_t width, std::uint32_t height) {
  pending_.push_back({frame_ + delay_, std::move(buffer), width, height});
}

Result<ReadbackImage> ReadbackQueue::read(Pending entry) {
  ReadbackImage image;
  image.width = entry.width;
  image.height = entry.height;
  image.pixels.resize(image.expected_size());
  // Waits for the copy if it is still running; by the due frame it has finished.
  LUM_TRY_CTX(entry.buffer.read(0, std::as_writable_bytes(std::span(image.pixels))), "reading back a frame");
  free_.push_back(std::move(entry.buffer));
  return image;
}

Result<std::vector<ReadbackImage>> ReadbackQueue::take_ready() {
  std::vector<ReadbackImage> out;
  // `<=` rather than `==`: an entry can never be left behind at the front.
  while (!pending_.empty() && pending_.front().target_frame <= frame_) out.push_back(LUM_TRY(pop()));
  return out;
}

Result<ReadbackImage> ReadbackQueue::pop() {
  if (pending_.empty()) panic("read-back of an empty queue");
  Pending entry = std::move(pending_.front());
  pending_.pop_front();
  return read(std::move(entry));
}

Result<std::vector<ReadbackImage>> ReadbackQueue::drain() {
  std::vector<ReadbackImage> out;
  out.reserve(pending_.size());
  while (!pending_.empty()) out.push_back(LUM_TRY(pop()));
  return out;
}

}  // namespace lum::screenshot
