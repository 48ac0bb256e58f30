/*
 * Paces file decoding to the frame clock. `open` checks the sample rate and skips the start offset
 * by decoding and discarding frames. Each `update` takes the frames due for one rendered frame
 * from frames_due, carrying the remainder in frame_fraction_. It then asks make_window_room which
 * frames to drop and which window slots to fill, skips the dropped ones, and reads the rest as
 * mono floats into their slots while feeding each to the PeakFollower. chunk_ carries up to 1024
 * decoded frames between the decoder and the window.
 */
#include "src/input/audio/file_input.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lum::input {
namespace {

constexpr std::size_t chunk_frames = 1024;

}  // namespace

std::uint64_t saturating_count(double x) {
  if (!(x > 0.0)) return 0;  // negatives and NaN
  // 2^64 is exact as a double; any value from it up would overflow the cast.
  if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

std::uint64_t start_offset_frames(std::uint32_t sample_rate, std::optional<float> time) {
  // Example: 48000 Hz with a time of 2.5 gives 120000 frames; a negative time goes to 0 through
  // saturating_count.
  return saturating_count(static_cast<double>(sample_rate) * static_cast<double>(time.value_or(0.f)));
}

std::uint64_t frames_due(std::uint32_t sample_rate, std::uint16_t fps, double& fraction) {
  // Example: 44100 Hz at 60 fps gives 735 each time; 48000 Hz at 144 fps gives about 333.33, so
  // the carried fraction makes about every third frame take 334.
  const double due = static_cast<double>(sample_rate) / static_cast<double>(fps) + fraction;
  const std::uint64_t n = saturating_count(due);
  fraction = due - static_cast<double>(n);
  return n;
}

float sample_to_f32(std::int16_t s) {
  return s < 0 ? static_cast<float>(s) / 32768.f : static_cast<float>(s) / 32767.f;
}

float mono_of_frame(std::span<const std::int16_t> frame) {
  float sum = 0.f;
  for (const std::int16_t s : frame) sum += sample_to_f32(s);
  // The decoder only opens files with at least one channel, so the count here is never zero.
  return sum / static_cast<float>(frame.size());
}

AudioFileInput::AudioFileInput(AudioFileDecoder decoder)
    : decoder_(std::move(decoder)), chunk_(chunk_frames * decoder_.channels()) {}

Result<AudioFileInput> AudioFileInput::open(const std::filesystem::path& path, std::optional<float> start_time) {
  auto decoder = LUM_TRY(AudioFileDecoder::open(path));
  const std::uint32_t rate = decoder.sample_rate();
  // Example: a 22050 Hz file fails with the text "22050".
  if (rate != 44100 && rate != 48000) return failf("{}", rate);
  // An offset past the end leaves the decoder exhausted, and the first update then reports the
  // end.
  decoder.skip(start_offset_frames(rate, start_time));
  return AudioFileInput(std::move(decoder));
}

bool AudioFileInput::update(std::uint16_t fps, PeakFollower& peak, AudioWindow window) {
  const std::uint64_t n = frames_due(decoder_.sample_rate(), fps, frame_fraction_);
  // At rates above the sample rate some frames are due nothing; that is not an end.
  if (n == 0) return false;
  const WindowRoom room = make_window_room(window, n);
  // The dropped frames are skipped first, so the slots receive the frames that follow them in file
  // order.
  skip_frames(room.dropped);
  return read_frames(room.slots, peak);
}

bool AudioFileInput::read_frames(std::span<float> positions, PeakFollower& peak) {
  const std::size_t channels = decoder_.channels();
  std::size_t delivered = 0;
  while (delivered < positions.size()) {
    // At most chunk_frames, so the requested span never exceeds chunk_.
    const std::size_t want = std::min(positions.size() - delivered, chunk_frames);
    const std::size_t got = decoder_.read(std::span(chunk_).first(want * channels));
    for (std::size_t f = 0; f < got; ++f) {
      const float x = mono_of_frame(std::span(chunk_).subspan(f * channels, channels));
      positions[delivered + f] = x;
      peak.feed(x);
    }
    delivered += got;
    // A short read is the end of the file.
    if (got < want) break;
  }
  // A partial last read still counts as progress; the next update, finding nothing, reports the
  // end.
  return delivered == 0;
}

}  // namespace lum::input
