#include "src/input/audio/playback.hpp"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <system_error>

#include "src/input/audio/file_input.hpp"
#include "src/platform/audio_output.hpp"
#include "src/util/log.hpp"

namespace lum::input {
namespace {

constexpr std::string_view log_target = "lumatrope::input::audio::playback";

}  // namespace

// Pause states from the event handler to the playback thread, in order.
class PauseChannel {
 public:
  void send(bool paused) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    queue_.push_back(paused);
    ready_.notify_one();
  }
  // The next state; nothing once the channel is closed.
  std::optional<bool> receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !queue_.empty(); });
    if (closed_) return std::nullopt;
    const bool v = queue_.front();
    queue_.pop_front();
    return v;
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }
  // Set once closed; ends the thread's waits on the sound server.
  const std::atomic<bool>& closed() const { return closed_; }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<bool> queue_;
  std::atomic<bool> closed_ = false;
};

void run_audio_playback(AudioFileDecoder decoder, std::shared_ptr<PauseChannel> channel) {
  pthread_setname_np(pthread_self(), "playback");
  // Declared after the decoder: the output is closed (no more pulls) before the decoder goes.
  auto output = platform::audio::AudioOutput::open_default(
      decoder.sample_rate(), decoder.channels(), [&decoder](std::span<std::int16_t> out) { return decoder.read(out); },
      channel->closed());
  if (!output) {
    // Closed while waiting for the server: the run has ended, nobody needs to know.
    if (!channel->closed().load()) LUM_ERROR("audio playback stopped: {}", output.error().joined());
    return;
  }
  while (const auto paused = channel->receive()) output->set_paused(*paused);
}

Result<std::unique_ptr<AudioPlayback>> AudioPlayback::start(const std::filesystem::path& path,
                                                            std::optional<float> start_time) {
  auto decoder = LUM_TRY(AudioFileDecoder::open(path));
  decoder.skip(start_offset_frames(decoder.sample_rate(), start_time));
  std::unique_ptr<AudioPlayback> p(new AudioPlayback());
  p->channel_ = std::make_shared<PauseChannel>();
  std::promise<void> ended;
  p->ended_ = ended.get_future();
  try {
    p->thread_ = std::thread(
        [](AudioFileDecoder d, std::shared_ptr<PauseChannel> c, std::promise<void> e) {
          run_audio_playback(std::move(d), std::move(c));
          e.set_value();
        },
        std::move(decoder), p->channel_, std::move(ended));
  } catch (const std::system_error&) {
    panic("spawn");
  }
  return p;
}

void AudioPlayback::send(bool paused) { channel_->send(paused); }

AudioPlayback::~AudioPlayback() {
  if (channel_ != nullptr) channel_->close();
  if (!thread_.joinable()) return;
  // A sound server that stops answering holds SDL's closing of the output for ever; the
  // thread owns all it uses and is left behind then.
  if (ended_.wait_for(close_limit) == std::future_status::ready) {
    thread_.join();
    return;
  }
  LUM_WARN("the audio output did not close within {} ms; it is left open", close_limit.count());
  thread_.detach();
}

}  // namespace lum::input
