// The live input without a device: buffers go straight into its queue.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numeric>

#include "src/input/audio/live/capture.hpp"
#include "src/input/audio/live/live_input.hpp"

namespace lum::input {
namespace {

TEST(LiveSamples, ConvertWithBothEndsExact) {
  // Negative values are divided by 32768 and positive ones by 32767, so both ends land on exactly
  // -1 and 1. 16384 therefore gives 16384 / 32767, not 0.5.
  const std::pair<std::int16_t, float> i16[] = {
      {-32768, -1.f}, {0, 0.f}, {32767, 1.f}, {-16384, -0.5f}, {16384, 16384.f / 32767.f}};
  for (auto [v, want] : i16) EXPECT_EQ(sample_to_f32(v), want) << v;
  // Unsigned samples are first shifted down by 32768: 16384 becomes -16384, which gives -0.5.
  const std::pair<std::uint16_t, float> u16[] = {
      {0, -1.f}, {32768, 0.f}, {65535, 1.f}, {16384, -0.5f}, {49152, 16384.f / 32767.f}};
  for (auto [v, want] : u16) EXPECT_EQ(sample_to_f32(v), want) << v;
  EXPECT_EQ(sample_to_f32(0.25f), 0.25f);

  SampleQueue q;
  const std::array<std::uint16_t, 3> delivered{0, 32768, 65535};
  // One delivered buffer becomes one converted SampleBuffer in the queue.
  on_capture_data(std::span<const std::uint16_t>(delivered), q);
  std::deque<SampleBuffer> got;
  q.take_all(got);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (SampleBuffer{-1.f, 0.f, 1.f}));
}

class LiveUpdate : public ::testing::Test {
 protected:
  // The window is filled with 1 to 2048 so that every shift shows in the values.
  LiveUpdate() { std::iota(window_.begin(), window_.end(), 1.f); }

  // Runs one update and gives what it printed.
  std::string update(LiveAudioInput& in) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(in.update(60, peak_, window_));
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
  // The input shares queue_ and stop_ with the fixture, so a test can push samples and watch the
  // stop flag.
  LiveAudioInput input(std::size_t channels) { return LiveAudioInput(queue_, channels, 48000, stop_); }

  std::shared_ptr<SampleQueue> queue_ = std::make_shared<SampleQueue>();
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  PeakFollower peak_{48000};
  std::array<float, audio_window_len> window_;
};

TEST_F(LiveUpdate, WholeFramesAreAveragedIntoTheWindow) {
  LiveAudioInput in = input(2);
  // With two channels, frames (0.5, 0.3) and (-1, 1) average to 0.4 and 0. Two frames shift the
  // old contents left by two.
  queue_->push({0.5f, 0.3f, -1.f, 1.f, 0.2f});  // the trailing half frame is ignored
  // The printed length counts raw samples, 5 here, not frames.
  EXPECT_EQ(update(in), "received multi_ch_input_frame of len 5, silent: false\n");
  EXPECT_EQ(window_[0], 3.f);  // shifted left by two
  EXPECT_EQ(window_[2045], 2048.f);
  EXPECT_EQ(window_[2046], 0.4f);
  EXPECT_EQ(window_[2047], 0.f);
  PeakFollower want(48000);
  want.feed(0.4f);
  want.feed(0.f);
  EXPECT_EQ(peak_.level(), want.level());

  // Nothing queued: nothing changes and nothing is printed.
  const auto before = window_;
  EXPECT_EQ(update(in), "");
  EXPECT_EQ(window_, before);
  EXPECT_EQ(peak_.level(), want.level());
}

TEST_F(LiveUpdate, ALongBufferFillsTheWholeWindowWithItsNewestFrames) {
  LiveAudioInput in = input(1);
  // 2148 mono frames: only the newest 2048 fit, so the first 100 (all 1.0) are dropped.
  SampleBuffer b(audio_window_len + 100);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = i < 100 ? 1.f : static_cast<float>(i) * 1e-4f;
  queue_->push(b);
  update(in);
  PeakFollower want(48000);
  for (std::size_t i = 0; i < audio_window_len; ++i) {
    ASSERT_EQ(window_[i], b[100 + i]) << i;
    want.feed(b[100 + i]);
  }
  EXPECT_EQ(peak_.level(), want.level());  // the first 100 frames were never fed
}

TEST_F(LiveUpdate, EveryQueuedBufferIsAppliedInOrderAndReported) {
  LiveAudioInput in = input(1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  queue_->push({0.f, 0.f});
  queue_->push({0.f, -0.f, 0.f});
  queue_->push({0.f, nan});
  queue_->push({});
  queue_->push({0.25f});
  // A buffer counts as silent when every sample is zero; -0 counts as zero, and NaN does not.
  EXPECT_EQ(update(in),
            "received multi_ch_input_frame of len 2, silent: true\n"
            "received multi_ch_input_frame of len 3, silent: true\n"
            "received multi_ch_input_frame of len 2, silent: false\n"
            "received multi_ch_input_frame of len 0, silent: true\n"
            "received multi_ch_input_frame of len 1, silent: false\n");
  EXPECT_EQ(window_[2047], 0.25f);
  EXPECT_TRUE(std::isnan(window_[2046]));
  // The eight frames come from 2 + 3 + 2 + 0 + 1. The old last value 2048 therefore moves from
  // index 2047 to 2039.
  EXPECT_EQ(window_[2040], 0.f);
  EXPECT_EQ(window_[2039], 2048.f);  // 8 frames in all; the empty buffer moved nothing

}

TEST_F(LiveUpdate, ReadBuffersAreRefilledAndReleaseStopsTheCapture) {
  {
    LiveAudioInput in = input(1);
    SampleBuffer b(64, 0.5f);
    const float* storage = b.data();
    queue_->push(std::move(b));
    update(in);
    // The buffer taken by update comes back cleared, with its storage and a capacity of at least
    // 64 even though only 32 was asked for.
    SampleBuffer again = queue_->take_empty(32);
    EXPECT_EQ(again.data(), storage);
    EXPECT_TRUE(again.empty());
    EXPECT_GE(again.capacity(), 64u);
    // With no recycled buffer waiting, a new buffer with the asked capacity is made.
    EXPECT_EQ(queue_->take_empty(16).capacity(), 16u);  // none waiting: a new one of that size
    EXPECT_FALSE(stop_->load());
  }
  EXPECT_TRUE(stop_->load());
  // Once the input is gone, pushed buffers are discarded.
  queue_->push({1.f});  // the input is gone: dropped
  std::deque<SampleBuffer> left;
  queue_->take_all(left);
  EXPECT_TRUE(left.empty());
}

// Undrained (a paused run), the queue keeps about a second: the oldest buffers go back to
// the pool, the newest always stays.
TEST(SampleQueue, DropsTheOldestBuffersBeyondItsLimit) {
  // Three buffers of 4 samples exceed the limit of 10, so the oldest is dropped and 8 samples
  // remain.
  SampleQueue q(10);
  std::vector<const float*> storage;
  for (float v : {1.f, 2.f, 3.f}) {
    SampleBuffer b(4, v);
    storage.push_back(b.data());
    q.push(std::move(b));
  }
  std::deque<SampleBuffer> got;
  q.take_all(got);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0][0], 2.f);
  EXPECT_EQ(got[1][0], 3.f);
  // The dropped buffer went back to the pool, so its storage is handed out again.
  EXPECT_EQ(q.take_empty(4).data(), storage[0]);

  // A single buffer larger than the limit is still kept, because the newest always stays.
  q.push(SampleBuffer(25, 1.f));
  got.clear();
  q.take_all(got);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), 25u);
}

// Devices that cannot be captured are refused before any stream is opened.
TEST(CaptureStream, DevicesItCannotCaptureAreRefused) {
  namespace pa = platform::audio;
  const pa::StreamConfig stereo{2, 48000, 0, pa::SampleFormat::F32};
  const pa::StreamConfig none{0, 48000, 0, pa::SampleFormat::F32};
  struct Case {
    Result<std::string> name;
    Result<pa::StreamConfig> config;
    std::string error;
  };
  // Each case fails at a different step, and every error starts with "Could not capture audio:".
  const Case cases[] = {
      {fail("gone"), stereo, "Could not capture audio: Could not get default audio device name: gone"},
      {"Mic", fail("no format"), "Could not capture audio: No default output config found: no format"},
      {"Mic", none, "Could not capture audio: the device's configuration has 0 channels"},
  };
  for (const Case& c : cases) {
    // The device is built from the given name and config results, so no real device is touched.
    const pa::Device device({"dummy"}, "Mic", c.name, c.config, std::vector<pa::ConfigRange>{});
    const std::atomic<bool> never(false);
    auto built = build_capture_stream(device, std::make_shared<SampleQueue>(), never);
    ASSERT_FALSE(built) << c.error;
    EXPECT_EQ(built.error().joined(), c.error);
  }
}

}  // namespace
}  // namespace lum::input
