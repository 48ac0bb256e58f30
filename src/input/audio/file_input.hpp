#pragma once
// The audio-file input: decodes a WAV or MP3 file exactly at the pace of the frame
// clock, so the analysis follows the file's own time, not the wall clock.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "src/input/audio/audio_input.hpp"
#include "src/input/audio/file_decoder.hpp"
#include "src/util/error.hpp"

namespace lum::input {

// Truncates toward zero; negative and NaN give 0, 2^64 and above the largest count.
std::uint64_t saturating_count(double x);

// Sample frames before the start offset `-t` (absent or negative: none).
std::uint64_t start_offset_frames(std::uint32_t sample_rate, std::optional<float> time);

// One rendered frame's share of sample frames: rate / fps plus the carried fraction,
// whose new value is left in `fraction`.
std::uint64_t frames_due(std::uint32_t sample_rate, std::uint16_t fps, double& fraction);

// A 16-bit sample as f32: negatives over 32768, the rest over 32767, so both ends give
// exactly -1 and 1.
float sample_to_f32(std::int16_t s);
// The mean of a frame's converted samples, summed in channel order.
float mono_of_frame(std::span<const std::int16_t> frame);

class AudioFileInput final : public AudioInput {
 public:
  // Only 44100 and 48000 Hz are taken; another rate fails with the bare rate as text.
  static Result<AudioFileInput> open(const std::filesystem::path& path, std::optional<float> start_time);

  std::uint32_t sample_rate() const override { return decoder_.sample_rate(); }
  bool update(std::uint16_t fps, PeakFollower& peak, AudioWindow window) override;

  std::uint64_t skip_frames(std::uint64_t n) { return decoder_.skip(n); }
  // Fills `positions` with the next frames, in order, feeding each mono sample to
  // `peak`. True when not a single frame was left; positions past the end keep what
  // they held.
  bool read_frames(std::span<float> positions, PeakFollower& peak);

 private:
  explicit AudioFileInput(AudioFileDecoder decoder);

  AudioFileDecoder decoder_;
  double frame_fraction_ = 0.0;
  std::vector<std::int16_t> chunk_;  // decoded frames on their way into the window
};

}  // namespace lum::input
