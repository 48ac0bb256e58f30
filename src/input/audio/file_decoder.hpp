#pragma once
// A WAV or MP3 file, recognised by its content, decoded into interleaved signed 16-bit
// frames (libsndfile's own conversion gives the integers; turning them into floats is
// ours). Other content is refused with "Unrecognized format".
// Float WAVs are the exception: libsndfile hands their samples to a 16-bit read unscaled
// (0.5 becomes 0), so they are read as floats and scaled here.
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "src/util/error.hpp"
#include "src/util/fd.hpp"

namespace lum::input {

class AudioFileDecoder {
 public:
  static Result<AudioFileDecoder> open(const std::filesystem::path& path);

  std::uint16_t channels() const { return channels_; }
  std::uint32_t sample_rate() const { return sample_rate_; }

  // Fills `out` with whole frames (its size is a multiple of the channel count) and
  // returns how many frames it got; fewer only at the end of the file.
  std::size_t read(std::span<std::int16_t> out);
  // Takes up to n frames and discards them; returns how many there were.
  std::uint64_t skip(std::uint64_t n);

 private:
  std::size_t read_float(std::span<std::int16_t> out, std::size_t frames);

  struct CloseSndfile {
    void operator()(SNDFILE* f) const { sf_close(f); }
  };

  Fd fd_;  // libsndfile reads through it; closed after the SNDFILE
  std::unique_ptr<SNDFILE, CloseSndfile> file_;
  std::uint16_t channels_ = 0;
  std::uint32_t sample_rate_ = 0;
  bool float_samples_ = false;
  std::vector<std::int16_t> scratch_;  // for skip
  std::vector<float> float_scratch_;   // for reading float WAVs
};

}  // namespace lum::input
