#include "src/screenshot/readback_sinks.hpp"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/platform/process.hpp"
#include "tests/support/gl/headless_gl.hpp"
#include "tests/support/temp_dir.hpp"

namespace lum::screenshot {
namespace {

namespace fs = std::filesystem;

class RecordingReadbackGl : public test::GlTest {
 protected:
  void SetUp() override {
    test::GlTest::SetUp();
    old_ = fs::current_path();
    fs::current_path(dir_.path());  // ffmpeg.log goes here
  }
  void TearDown() override {
    fs::current_path(old_);
    test::GlTest::TearDown();
  }

  static video::FfmpegOutput lossless_recorder(std::uint32_t w, std::uint32_t h) {
    auto r = video::FfmpegOutput::create(w, h, 30, 18, false, "out.mkv", false, true, std::nullopt, std::nullopt);
    if (!r) throw std::runtime_error(r.error().joined());
    return std::move(*r);
  }

  // Frame i: red = i, green = i / 256 (exact through a lossless recording).
  static void draw(const FrameTarget& t, std::uint32_t i) {
    t.framebuffer.clear((i % 256) / 255.0f, (i / 256) / 255.0f, 0.0f, 1.0f);
  }

  static std::string decoded(const fs::path& file) {
    auto r = platform::run_capture({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "rawvideo", "-pix_fmt",
                                    "rgb24", "-"});
    EXPECT_TRUE(r && r->status.success());
    return r ? r->out : std::string();
  }

  test::TempDir dir_;
  fs::path old_;
};

// Every rendered frame reaches the file once and in order, the last 50 through the
// drain at the end.
TEST_F(RecordingReadbackGl, WritesEveryFrameInOrder) {
  const std::uint32_t w = 16, h = 8, frames = 70;  // FFV1's 24 slices need some size
  const FrameTarget target = LUM_ASSERT_OK(FrameTarget::create(w, h));
  RecordingReadback rec(lossless_recorder(w, h));
  for (std::uint32_t i = 0; i < frames; ++i) {
    draw(target, i);
    ASSERT_TRUE(rec.record(target.framebuffer).has_value());
    rec.next_frame();
  }
  EXPECT_EQ(rec.rendered(), frames);
  const video::FinishedRecording done = LUM_ASSERT_OK(rec.finish());
  EXPECT_EQ(done.frames, frames);
  const std::string rgb = decoded(done.path);
  ASSERT_EQ(rgb.size(), std::size_t{frames} * w * h * 3);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + std::size_t{i} * w * h * 3;
    EXPECT_EQ(p[0], i % 256) << "frame " << i;
    EXPECT_EQ(p[1], i / 256) << "frame " << i;
  }
}

// A frame of another size than the recording is refused and never written; the run's
// end then finishes the file and reports the refusal instead of a count mismatch.
TEST_F(RecordingReadbackGl, FrameOfAnotherSizeIsRefused) {
  const FrameTarget right = LUM_ASSERT_OK(FrameTarget::create(16, 8));
  const FrameTarget wrong = LUM_ASSERT_OK(FrameTarget::create(8, 16));  // same byte count
  RecordingReadback rec(lossless_recorder(16, 8));
  draw(right, 0);
  ASSERT_TRUE(rec.record(right.framebuffer).has_value());
  rec.next_frame();
  const auto refused = rec.record(wrong.framebuffer);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "frame of 8x16 for a recording of 16x8");
  rec.next_frame();
  const auto done = rec.finish();
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().text(), "frame of 8x16 for a recording of 16x8");
  EXPECT_TRUE(fs::exists("out.mkv"));
}

TEST_F(RecordingReadbackGl, ShortRecordingIsWrittenAtTheEnd) {
  const FrameTarget target = LUM_ASSERT_OK(FrameTarget::create(16, 8));
  RecordingReadback rec(lossless_recorder(16, 8));
  for (std::uint32_t i = 0; i < 3; ++i) {
    draw(target, i);
    ASSERT_TRUE(rec.record(target.framebuffer).has_value());
    rec.next_frame();
  }
  EXPECT_EQ(LUM_ASSERT_OK(rec.finish()).frames, 3u);
}

// A request the window cannot serve (no size) is used up and logged; the run goes on.
TEST_F(RecordingReadbackGl, ScreenshotOfAWindowWithoutSizeIsSkipped) {
  ScreenshotReadback shots;
  bool requested = true;
  EXPECT_TRUE(shots.take(requested, 0, 0).has_value());
  EXPECT_FALSE(requested);
  shots.next_frame();
  EXPECT_TRUE(shots.finish().has_value());
  EXPECT_FALSE(fs::exists("screenshot.jpg"));
}

}  // namespace
}  // namespace lum::screenshot
