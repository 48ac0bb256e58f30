/*
 * Provides the two FrameSink implementations: one serves screenshots for live runs, the other
 * feeds every frame to a recorder. Both read from the window's drawable between drawing and
 * swapping, and both advance their readback in next_frame. The recording factory checks that the
 * recorder's size matches the run's size.
 */
#include "src/main/render_frame_sink.hpp"

#include "src/screenshot/readback_sinks.hpp"
#include "src/util/log.hpp"

namespace lum {
namespace {

constexpr std::string_view log_target = "lumatrope::main::render_frame_sink";

// The requested frame is read back from the window asynchronously and saved when due.
class ScreenshotSink final : public FrameSink {
 public:
  bool recording() const override { return false; }

  Status take_frame(const platform::Display& display, bool& screenshot_requested) override {
    const auto size = display.drawable_size();
    // The request flag is passed by reference so the readback can see it and clear it once served.
    return readback_.take(screenshot_requested, size.width, size.height);
  }

  void next_frame() override { readback_.next_frame(); }

  Result<std::optional<video::FinishedRecording>> finish() override {
    LUM_TRY(readback_.finish());
    return std::optional<video::FinishedRecording>{};
  }

 private:
  screenshot::ScreenshotReadback readback_;
};

// Every frame is read back at the recording size for the recorder: from the window
// itself while it has that size, else from an offscreen target it is copied into.
class RecordingSink final : public FrameSink {
 public:
  explicit RecordingSink(video::FfmpegOutput recorder) : readback_(std::move(recorder)) {}

  bool recording() const override { return true; }

  Status take_frame(const platform::Display& display, bool&) override {
    const auto size = display.drawable_size();
    // A window that already has the recording size is read directly. Otherwise, e.g. a 1280x720
    // window for a 1920x1080 recording, the offscreen target is created on first need and the
    // window is copied into it each frame.
    if (size.width == readback_.width() && size.height == readback_.height())
      return readback_.record_window(size.width, size.height);
    if (!target_) target_ = LUM_TRY(screenshot::FrameTarget::create(readback_.width(), readback_.height()));
    target_->copy_from_window(size.width, size.height);
    return readback_.record(target_->framebuffer);
  }

  void next_frame() override { readback_.next_frame(); }

  Result<std::optional<video::FinishedRecording>> finish() override {
    // A second call returns an empty result, so the recorder is finished at most once.
    if (finished_) return std::optional<video::FinishedRecording>{};
    finished_ = true;
    return std::optional<video::FinishedRecording>{LUM_TRY(readback_.finish())};
  }

 private:
  screenshot::RecordingReadback readback_;
  std::optional<screenshot::FrameTarget> target_;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<FrameSink> make_screenshot_sink() { return std::make_unique<ScreenshotSink>(); }

std::unique_ptr<FrameSink> make_recording_sink(video::FfmpegOutput recorder, std::uint32_t width,
                                               std::uint32_t height) {
  // A size mismatch ends the program rather than returning an error.
  if (recorder.width() != width || recorder.height() != height)
    panic(fmt::format("a recorder of {}x{} for a run of {}x{}", recorder.width(), recorder.height(), width, height));
  return std::make_unique<RecordingSink>(std::move(recorder));
}

}  // namespace lum
