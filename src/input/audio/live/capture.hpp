#pragma once
// The capture side of live audio: the "capture" thread that opens the device's stream and
// keeps it alive, and the callbacks that turn each delivered buffer into float samples.
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/input/audio/file_input.hpp"
#include "src/input/audio/live/sample_queue.hpp"
#include "src/platform/audio_device.hpp"
#include "src/util/error.hpp"

namespace lum::input {

// A device sample as a float in -1..1. 16-bit samples convert as the file input's do
// (sample_to_f32(std::int16_t)); unsigned ones are offset by 32768 first.
float sample_to_f32(std::uint16_t v);
inline float sample_to_f32(float v) { return v; }

// One delivered buffer: refills a recycled buffer (or a new one) and queues it.
template <class T>
void on_capture_data(std::span<const T> samples, SampleQueue& queue) {
  SampleBuffer b = queue.take_empty(samples.size());
  for (T v : samples) b.push_back(sample_to_f32(v));
  queue.push(std::move(b));
}

void on_capture_stream_error(std::string_view text);

struct CaptureFormat {
  std::uint16_t channels;
  std::uint32_t sample_rate;
};

struct BuiltStream {
  platform::audio::InputStream stream;
  CaptureFormat format;
};

// Opens the device's stream in its default configuration, delivering into `queue`.
Result<BuiltStream> build_capture_stream(const platform::audio::Device& device, std::shared_ptr<SampleQueue> queue,
                                         const std::atomic<bool>& stop);

// What the capture thread is given.
struct CaptureStart {
  std::optional<std::string> device_name;  // none: the monitor of the default output
  std::shared_ptr<SampleQueue> queue;
  // The configuration once the stream is built, or why there is none.
  std::promise<Result<CaptureFormat>> reply;
  std::shared_ptr<std::atomic<bool>> stop;
};

// The body of the "capture" thread: chooses the device, builds the stream, replies,
// plays it and keeps it until `stop` is set (checked every 100 ms). A wait on the sound
// server before the reply also ends once `stop` is set.
void run_audio_capture(CaptureStart start);

}  // namespace lum::input
