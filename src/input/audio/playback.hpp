#pragma once
// Playback of the audio file in a live run: a second decoder of the file, at the same
// start offset as the analysis, played on the default output by the thread "playback".
// The run pauses and resumes it with the rendering; nothing else ties the two together.
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "src/input/audio/file_decoder.hpp"
#include "src/util/error.hpp"

namespace lum::input {

class PauseChannel;

class AudioPlayback {
 public:
  // Opens the file again (the system's error, or "Unrecognized format"), skips to the
  // start offset and starts the thread. Failures of the thread itself (no output
  // device) are logged there; the run goes on without sound.
  static Result<std::unique_ptr<AudioPlayback>> start(const std::filesystem::path& path,
                                                      std::optional<float> start_time);

  // True pauses, false resumes; ignored once the thread has ended.
  void send(bool paused);

  // Closes the channel and waits for the thread, at most close_limit: the sound stops,
  // also mid-file.
  ~AudioPlayback();
  static constexpr std::chrono::milliseconds close_limit{1000};
  AudioPlayback(const AudioPlayback&) = delete;
  AudioPlayback& operator=(const AudioPlayback&) = delete;

 private:
  AudioPlayback() = default;
  std::shared_ptr<PauseChannel> channel_;
  std::future<void> ended_;
  std::thread thread_;
};

// The thread body: plays `decoder` until the channel closes.
void run_audio_playback(AudioFileDecoder decoder, std::shared_ptr<PauseChannel> channel);

}  // namespace lum::input
