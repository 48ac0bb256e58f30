/*
 * Builds and runs the capture stream. run_audio_capture chooses a device, builds its stream, sizes
 * the queue's limit and answers the promise. It then starts playback and polls the stream every
 * 100 ms until the stop flag is set. The stream's data callback converts each buffer with
 * on_capture_data for whichever sample type the CaptureData variant holds, so the queue only ever
 * sees floats. Errors before the reply reach the opener through the promise; an error after it
 * only reaches the log.
 */
#include "src/input/audio/live/capture.hpp"

#include <chrono>
#include <thread>

#include "src/input/audio/live/device.hpp"
#include "src/util/log.hpp"

namespace lum::input {
namespace {

namespace pa = platform::audio;

constexpr std::string_view log_target = "lumatrope::input::audio::live::capture";

Result<BuiltStream> build(const pa::Device& device, std::shared_ptr<SampleQueue> queue, const std::atomic<bool>& stop) {
  // The name is queried only when Info logging is on for this target, so a failing name query
  // fails the build only then.
  if (log::enabled(log::Level::Info, log_target)) {
    auto name = device.name();
    if (!name) return std::unexpected(std::move(name).error().context("Could not get default audio device name"));
    LUM_INFO("Capturing audio from: {}", *name);
  }
  auto config = device.default_config();
  if (!config) return std::unexpected(std::move(config).error().context("No default output config found"));
  LUM_INFO("Default audio cfg: {}", pa::describe(*config));
  // Mono values are averages over the channels.
  if (config->channels == 0) return fail("the device's configuration has 0 channels");

  const std::string_view format = pa::sample_format_name(config->format);
  LUM_DEBUG("build_stream {}", format);
  // The callback holds its own share of the queue instead of depending on the caller's pointer.
  auto on_data = [queue = std::move(queue)](pa::CaptureData data) {
    // The visit picks the on_capture_data instance for the buffer's sample type, and each converts
    // through its own sample_to_f32 overload.
    std::visit([&](auto samples) { on_capture_data(samples, *queue); }, data);
  };
  auto stream = pa::build_input_stream(device, config->channels, config->sample_rate, config->format, on_data,
                                       on_capture_stream_error, stop);
  if (!stream) return failf("Error capturing {} audio stream: {}", format, stream.error().joined());
  return BuiltStream{std::move(*stream), {config->channels, config->sample_rate}};
}

}  // namespace

// Example: 0 gives -32768 and -1.0, 32768 gives 0 and 0.0, and 65535 gives 32767 and 1.0.
float sample_to_f32(std::uint16_t v) { return sample_to_f32(static_cast<std::int16_t>(static_cast<int>(v) - 32768)); }

void on_capture_stream_error(std::string_view text) { LUM_ERROR("Error on audio input stream: {}", text); }

Result<BuiltStream> build_capture_stream(const pa::Device& device, std::shared_ptr<SampleQueue> queue,
                                         const std::atomic<bool>& stop) {
  return with_context(build(device, std::move(queue), stop), "Could not capture audio");
}

void run_audio_capture(CaptureStart start) {
  auto device = choose_capture_device(start.device_name, *start.stop);
  if (!device) {
    start.reply.set_value(std::unexpected(std::move(device).error()));
    return;
  }
  auto built = build_capture_stream(*device, start.queue, *start.stop);
  if (!built) {
    start.reply.set_value(std::unexpected(std::move(built).error()));
    return;
  }
  // About a second of audio may wait for the render thread.
  start.queue->set_limit(std::size_t{built->format.sample_rate} * built->format.channels);
  // The reply comes before play, so the opener gets the format even when playback then fails.
  start.reply.set_value(built->format);

  if (auto played = built->stream.play(); !played) {
    // The input exists already and stays silent; nobody else would hear of this.
    LUM_ERROR("{}", played.error().context("stream.play()").joined());
    return;
  }
  LUM_DEBUG("stream is playing");
  // The stream lives in `built` on this stack; returning ends it.
  while (!start.stop->load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    built->stream.poll();
  }
}

}  // namespace lum::input
