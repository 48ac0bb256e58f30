#pragma once
// Live capture as an audio input: what a device delivers drives the analysis window,
// buffer by buffer, as it arrives.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "src/input/audio/audio_input.hpp"
#include "src/input/audio/live/sample_queue.hpp"
#include "src/util/error.hpp"

namespace lum::input {

class LiveAudioInput final : public AudioInput {
 public:
  LiveAudioInput(std::shared_ptr<SampleQueue> queue, std::size_t channels, std::uint32_t sample_rate,
                 std::shared_ptr<std::atomic<bool>> capture_stop);
  // Tells the capture thread to stop; it ends on its own within about 100 ms.
  ~LiveAudioInput() override;
  LiveAudioInput(const LiveAudioInput&) = delete;
  LiveAudioInput& operator=(const LiveAudioInput&) = delete;

  std::uint32_t sample_rate() const override { return sample_rate_; }

  // Applies every buffer queued since the last call, in arrival order, and prints a line
  // for each on stdout. Never ends.
  bool update(std::uint16_t fps, PeakFollower& peak, AudioWindow window) override;

 private:
  std::shared_ptr<SampleQueue> queue_;
  std::size_t channels_;
  std::uint32_t sample_rate_;
  std::shared_ptr<std::atomic<bool>> capture_stop_;
  std::deque<SampleBuffer> taken_;  // reused each frame
};

// Starts the "capture" thread on the named device (none: the monitor of the default
// output) and waits for its stream's configuration; the thread's error otherwise. The
// wait is bounded (capture_start_limit); once `run_stop` is set it ends at once with no
// input (nullptr), and the thread is left to end on its own.
Result<std::unique_ptr<LiveAudioInput>> open_live_audio_input(std::optional<std::string> device_name,
                                                              const std::atomic<bool>& run_stop);

// Every wait of the capture thread on the sound server is bounded by itself; this bounds
// the rest (SDL's own waits, entered only once the server has answered).
constexpr std::chrono::seconds capture_start_limit{8};

}  // namespace lum::input
