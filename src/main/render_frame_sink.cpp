#include "src/main/render_frame_sink.hpp"

#include <epoxy/gl.h>

#include "src/screenshot/screenshot.hpp"
#include "src/util/log.hpp"

namespace lum {
namespace {

constexpr std::string_view log_target = "lumatrope::main::render_frame_sink";

// The window's back buffer as RGB rows, bottom row first.
screenshot::ReadbackImage read_window(std::uint32_t width, std::uint32_t height) {
  screenshot::ReadbackImage img;
  img.width = width;
  img.height = height;
  img.pixels.resize(img.expected_size());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGB, GL_UNSIGNED_BYTE,
               img.pixels.data());
  return img;
}

class ScreenshotSink final : public FrameSink {
 public:
  bool recording() const override { return false; }

  Status take_frame(const platform::Display& display, bool& screenshot_requested) override {
    if (!screenshot_requested) return {};
    screenshot_requested = false;
    const auto size = display.drawable_size();
    saver_.save(read_window(size.width, size.height));
    return {};
  }

  void next_frame() override {}

  Result<std::optional<video::FinishedRecording>> finish() override {
    saver_.wait_all();
    return std::optional<video::FinishedRecording>{};
  }

 private:
  screenshot::ScreenshotSaver saver_;
};

class RecordingSink final : public FrameSink {
 public:
  RecordingSink(video::FfmpegOutput recorder, std::uint32_t width, std::uint32_t height)
      : recorder_(std::move(recorder)), width_(width), height_(height) {}

  bool recording() const override { return true; }

  Status take_frame(const platform::Display&, bool&) override {
    auto img = read_window(width_, height_);
    auto st = recorder_->write_frame(std::move(img.pixels), width_, height_);
    if (!st) failed_ = true;
    return st;
  }

  void next_frame() override { ++rendered_; }

  Result<std::optional<video::FinishedRecording>> finish() override {
    if (!recorder_) return std::optional<video::FinishedRecording>{};
    video::FfmpegOutput recorder = std::move(*recorder_);
    recorder_.reset();
    auto done = LUM_TRY(std::move(recorder).finish());
    // After a refused frame the run ends with that error instead.
    if (!failed_ && done.frames != rendered_) panic(fmt::format("rendered frames: {}, recorded: {}", rendered_, done.frames));
    return std::optional<video::FinishedRecording>{std::move(done)};
  }

 private:
  std::optional<video::FfmpegOutput> recorder_;
  std::uint32_t width_, height_;
  std::uint64_t rendered_ = 0;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<FrameSink> make_screenshot_sink() { return std::make_unique<ScreenshotSink>(); }

std::unique_ptr<FrameSink> make_recording_sink(video::FfmpegOutput recorder, std::uint32_t width,
                                               std::uint32_t height) {
  return std::make_unique<RecordingSink>(std::move(recorder), width, height);
}

}  // namespace lum
