/*
 * Implements the offscreen recording target and the two read-back sinks. RecordingReadback checks
 * each frame's size against the recorder and picks the byte order once per framebuffer. It then
 * starts a read-back and hands the images now due to the recorder. Its first failure is kept in
 * failure_ and returned by every later record call and by finish. ScreenshotReadback starts a
 * read-back when asked and gives due images to the saver.
 */
#include "src/screenshot/readback_sinks.hpp"

#include <epoxy/gl.h>

#include <utility>

#include "src/util/log.hpp"

namespace lum::screenshot {
namespace {
constexpr std::string_view log_target = "lumatrope::screenshot::readback";

namespace gl = platform::gl;
}  // namespace

// A single-level RGBA8 texture as colour attachment 0 of a new framebuffer.
Result<FrameTarget> FrameTarget::create(std::uint32_t width, std::uint32_t height) {
  FrameTarget t;
  t.texture = LUM_TRY_CTX(gl::Texture2D::create(width, height, gl::TextureFormat::Rgba8, gl::Mipmaps::One),
                          "recording target");
  t.framebuffer = gl::Framebuffer::create();
  LUM_TRY_CTX(t.framebuffer.attach(t.texture, 0), "recording target");
  return t;
}

void FrameTarget::copy_from_window(std::uint32_t window_width, std::uint32_t window_height) const {
  // Framebuffer 0, the window, is the source; this target is the destination.
  gl::blit_colour(0, window_width, window_height, framebuffer.id(), width(), height());
}

void FrameTarget::show_in_window(std::uint32_t window_width, std::uint32_t window_height) const {
  gl::blit_colour(framebuffer.id(), width(), height(), 0, window_width, window_height);
}

// queue_ reads recorder_ through this each time it is called, so it sees the recorder as it is
// then. width_ and height_ come after recorder_ in the class, so it is set when they read it.
RecordingReadback::RecordingReadback(video::FfmpegOutput recorder, ReadbackBound bound)
    : recorder_(std::move(recorder)),
      // Images are read into the buffers the recorder's writer is done with.
      queue_(bound, [this] { return recorder_ ? recorder_->spare_buffer() : video::FrameBuffer{}; }),
      width_(recorder_->width()),
      height_(recorder_->height()) {
  // Frames are read with four bytes a pixel; the buffers kept for them share the queue's
  // budget, so a large recording keeps few of them.
  recorder_->keep_spare_buffers(bound.spare_bytes(std::size_t{width_} * height_ * 4));
}

Status RecordingReadback::deliver(ReadbackImage image) {
  auto st = recorder_->write_frame(std::move(image.pixels), image.width, image.height, image.layout);
  // A failed write is kept, so later record calls and finish return it.
  if (!st) failure_ = st.error();
  return st;
}

template <class Start>
Status RecordingReadback::record_with(std::uint32_t width, std::uint32_t height, GLuint framebuffer, Start&& start) {
  // A kept failure ends every call here before anything is read.
  if (failure_) return std::unexpected(*failure_);
  if (width != width_ || height != height_) {
    failure_ = Error(fmt::format("frame of {}x{} for a recording of {}x{}", width, height, width_, height_));
    return std::unexpected(*failure_);
  }
  // native_rgba_order is asked only when the framebuffer id changes (0 is the window); otherwise
  // the cached layout is used.
  if (layout_of_ != framebuffer) {
    layout_of_ = framebuffer;
    layout_ = gl::native_rgba_order(framebuffer) == gl::PixelFormat::Bgra ? video::FrameLayout::Bgra
                                                                          : video::FrameLayout::Rgba;
  }
  if (auto st = start(layout_); !st) {
    failure_ = st.error();
    return st;
  }
  auto ready = queue_.take_ready();
  if (!ready) {
    failure_ = ready.error();
    return std::unexpected(ready.error());
  }
  // deliver stores its failure before LUM_TRY returns it; images after it in this batch are
  // dropped.
  for (ReadbackImage& image : *ready) LUM_TRY(deliver(std::move(image)));
  return {};
}

Status RecordingReadback::record(const gl::Framebuffer& source) {
  return record_with(source.width(), source.height(), source.id(),
                     [&](video::FrameLayout layout) { return queue_.start(source, layout); });
}

Status RecordingReadback::record_window(std::uint32_t window_width, std::uint32_t window_height) {
  return record_with(window_width, window_height, 0, [&](video::FrameLayout layout) {
    return queue_.start_window(window_width, window_height, layout);
  });
}

Result<video::FinishedRecording> RecordingReadback::finish() {
  if (!recorder_) panic("the recording was finished already");
  // Taken before draining; the draining does not count frames.
  const std::uint64_t rendered = queue_.frame();
  // One image at a time: the recorder's queue is the only buffer in between.
  while (!failure_ && queue_.pending() > 0) {
    auto image = queue_.pop();
    if (!image) {
      failure_ = image.error();
      break;
    }
    (void)deliver(std::move(*image));
  }
  // The recorder is moved out and recorder_ is reset, so the queue's buffer source then gives
  // empty buffers and a second finish panics.
  video::FfmpegOutput recorder = std::move(*recorder_);
  recorder_.reset();
  auto done = std::move(recorder).finish();
  if (failure_) return std::unexpected(*failure_);
  if (!done) return std::unexpected(std::move(done).error());
  // Reached only without a failure: every frame counted by next_frame must have been written.
  if (done->frames != rendered) panic(fmt::format("rendered frames: {}, recorded: {}", rendered, done->frames));
  LUM_DEBUG("recorded {} frames into {}", done->frames, done->path.string());
  return done;
}

Status ScreenshotReadback::take(bool& requested, std::uint32_t window_width, std::uint32_t window_height) {
  if (requested) {
    // Cleared even when the start fails, so a failed request is not retried every frame.
    requested = false;
    // A screenshot that cannot be taken (a window of no size) is reported; the run goes on.
    if (auto st = queue_.start_window(window_width, window_height); !st)
      LUM_ERROR("screenshot: {}", st.error().joined());
  }
  for (ReadbackImage& image : LUM_TRY_CTX(queue_.take_ready(), "screenshot")) saver_.save(std::move(image));
  return {};
}

Status ScreenshotReadback::finish() {
  auto rest = queue_.drain();
  if (rest)
    for (ReadbackImage& image : *rest) saver_.save(std::move(image));
  // Earlier saves are waited for even when the drain failed; its error is returned only after
  // that.
  saver_.wait_all();
  if (!rest) return std::unexpected(std::move(rest).error().context("screenshot"));
  return {};
}

}  // namespace lum::screenshot
