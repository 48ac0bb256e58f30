/*
 * Connects the capture thread to the analysis. open_live_audio_input creates the shared queue and
 * stop flag, starts the "capture" thread on run_audio_capture and checks for its reply every 50
 * ms. It gives up on the run's stop or at capture_start_limit. The resulting LiveAudioInput drains
 * the queue each frame, averages each buffer's interleaved frames into mono values written through
 * write_window, and hands the buffers back to the queue's pool for reuse. Its destructor sets the
 * stop flag and closes the queue.
 */
#include "src/input/audio/live/live_input.hpp"

#include <pthread.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "src/input/audio/live/capture.hpp"

namespace lum::input {

LiveAudioInput::LiveAudioInput(std::shared_ptr<SampleQueue> queue, std::size_t channels, std::uint32_t sample_rate,
                               std::shared_ptr<std::atomic<bool>> capture_stop)
    : queue_(std::move(queue)), channels_(channels), sample_rate_(sample_rate), capture_stop_(std::move(capture_stop)) {}

LiveAudioInput::~LiveAudioInput() {
  // The stop comes first so the thread's loop ends; closing frees the queued buffers and makes
  // later pushes and give_backs drop theirs.
  capture_stop_->store(true);
  queue_->close();
}

bool LiveAudioInput::update(std::uint16_t, PeakFollower& peak, AudioWindow window) {
  // The swap hands the queue taken_'s old contents, which the clear at the end of the last call
  // left empty.
  queue_->take_all(taken_);
  for (SampleBuffer& b : taken_) {
    // -0.0 counts as silence, NaN does not.
    const bool silent = std::all_of(b.begin(), b.end(), [](float x) { return x == 0.f; });
    fmt::print("received multi_ch_input_frame of len {}, silent: {}\n", b.size(), silent);
    // A trailing partial frame, when a buffer's size is not a multiple of the channel count, is
    // ignored.
    const std::size_t frames = b.size() / channels_;
    const auto divisor = static_cast<float>(channels_);
    // fps is unused: the pace is what arrived, not the frame clock.
    write_window(window, frames, peak, [&](std::uint64_t f) {
      float sum = 0.f;
      for (std::size_t c = 0; c < channels_; ++c) sum += b[f * channels_ + c];
      return sum / divisor;
    });
    // Returned to the pool so the capture callback can reuse its capacity.
    queue_->give_back(std::move(b));
  }
  taken_.clear();
  return false;
}

Result<std::unique_ptr<LiveAudioInput>> open_live_audio_input(std::optional<std::string> device_name,
                                                              const std::atomic<bool>& run_stop) {
  auto queue = std::make_shared<SampleQueue>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::promise<Result<CaptureFormat>> reply;
  auto replied = reply.get_future();
  std::thread thread;
  try {
    thread = std::thread(
        [](CaptureStart start) {
          // "capture" fits the 15-character limit that pthread names have on Linux.
          pthread_setname_np(pthread_self(), "capture");
          run_audio_capture(std::move(start));
        },
        CaptureStart{std::move(device_name), queue, std::move(reply), stop});
  } catch (const std::system_error&) {
    // A thread that cannot be created ends the run through panic.
    panic("spawn");
  }
  const auto deadline = std::chrono::steady_clock::now() + capture_start_limit;
  // Each 50 ms wake-up checks both the run's stop flag and the deadline.
  while (replied.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    const bool stopped = run_stop.load();
    if (!stopped && std::chrono::steady_clock::now() < deadline) continue;
    // The thread sees its stop flag in its next wait, or stays in SDL's: it is not waited for.
    stop->store(true);
    thread.detach();
    // A stopped run gets an empty pointer, not an error.
    if (stopped) return std::unique_ptr<LiveAudioInput>();
    return failf("the audio device did not start within {} s", capture_start_limit.count());
  }
  Result<CaptureFormat> format = replied.get();
  if (!format) {
    // After an error reply run_audio_capture returns at once, so this join does not wait long.
    thread.join();  // it has ended, or is just about to
    return std::unexpected(std::move(format).error());
  }
  // After success the thread runs until the LiveAudioInput, which shares `stop`, sets the flag.
  thread.detach();
  return std::make_unique<LiveAudioInput>(std::move(queue), format->channels, format->sample_rate, std::move(stop));
}

}  // namespace lum::input
