#include "src/main/render_frame_sink.hpp"

#include "src/screenshot/readback_sinks.hpp"

namespace lum {
namespace {

class ScreenshotSink final : public FrameSink {
 public:
  bool recording() const override { return false; }

  Status take_frame(const platform::Display& display, bool& screenshot_requested) override {
    const auto size = display.drawable_size();
    return screenshots_.take(screenshot_requested, size.width, size.height);
  }

  void next_frame() override { screenshots_.next_frame(); }

  Result<std::optional<video::FinishedRecording>> finish() override {
    LUM_TRY(screenshots_.finish());
    return std::optional<video::FinishedRecording>{};
  }

 private:
  screenshot::ScreenshotReadback screenshots_;
};

// The window's picture is copied into a target of the recording's size first, so a
// resized or fullscreen window never changes the size of a recorded frame.
class RecordingSink final : public FrameSink {
 public:
  RecordingSink(screenshot::FrameTarget target, video::FfmpegOutput recorder)
      : target_(std::move(target)), readback_(std::move(recorder)) {}

  bool recording() const override { return true; }

  Status take_frame(const platform::Display& display, bool&) override {
    const auto size = display.drawable_size();
    target_.copy_from_window(size.width, size.height);
    return readback_.record(target_.framebuffer);
  }

  void next_frame() override { readback_.next_frame(); }

  Result<std::optional<video::FinishedRecording>> finish() override {
    return std::optional<video::FinishedRecording>{LUM_TRY(readback_.finish())};
  }

 private:
  screenshot::FrameTarget target_;
  screenshot::RecordingReadback readback_;
};

}  // namespace

std::unique_ptr<FrameSink> make_screenshot_sink() { return std::make_unique<ScreenshotSink>(); }

Result<std::unique_ptr<FrameSink>> make_recording_sink(video::FfmpegOutput recorder, std::uint32_t width,
                                                       std::uint32_t height) {
  auto target = LUM_TRY(screenshot::FrameTarget::create(width, height));
  return std::make_unique<RecordingSink>(std::move(target), std::move(recorder));
}

}  // namespace lum
