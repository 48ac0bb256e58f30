/*
 * Opens a file through a descriptor from open_regular_file, lets libsndfile recognise its content,
 * and keeps only WAV, WAVEX or MPEG containers with 1 to 65535 channels and a positive sample
 * rate. `read` then hands out whole interleaved 16-bit frames, sending float and double subformats
 * through `read_float`, which reads floats into a scratch vector and scales them with
 * float_to_i16. `skip` discards frames by decoding them in chunks of 4096 frames into a second
 * scratch vector.
 */
#include "src/input/audio/file_decoder.hpp"

#include <algorithm>
#include <cmath>

#include "src/util/regular_file.hpp"

namespace lum::input {
namespace {

// Frames per read while skipping; the skip scratch holds this many frames of every channel.
constexpr std::size_t skip_chunk_frames = 4096;

// Only the container bits count here; the subformat is masked away and judged by float_subformat.
bool taken_format(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_MPEG:
      return true;
    default:
      return false;
  }
}

// Doubles take the same path as floats, through read_float.
bool float_subformat(int format) {
  const int sub = format & SF_FORMAT_SUBMASK;
  return sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
}

// Full scale either way, so that 1.0 and -1.0 come back exactly from the 16-bit samples;
// louder samples are clipped, NaN is silence.
std::int16_t float_to_i16(float x) {
  // x == x is false only for NaN.
  if (!(x == x)) return 0;
  // Example: 1.0 gives 32767, -1.0 gives -32768, 0.5 gives 16383.5, which lrint rounds to 16384
  // under the default rounding mode.
  const float scaled = x < 0.f ? x * 32768.f : x * 32767.f;
  // Clamping first keeps the rounded value inside int16; 2.0 scales to 65534 and becomes 32767.
  return static_cast<std::int16_t>(std::lrint(std::clamp(scaled, -32768.f, 32767.f)));
}

}  // namespace

Result<AudioFileDecoder> AudioFileDecoder::open(const std::filesystem::path& path) {
  AudioFileDecoder d;
  // A folder gives the system's "Is a directory"; a FIFO is refused instead of waited on.
  d.fd_ = LUM_TRY(open_regular_file(path));

  SF_INFO info{};
  // With SF_FALSE libsndfile leaves the descriptor open, so fd_ alone closes it.
  d.file_.reset(sf_open_fd(d.fd_.get(), SFM_READ, &info, SF_FALSE));
  // A null handle means libsndfile did not recognise the content; the channel cap matches the
  // 16-bit channels_ field.
  if (d.file_ == nullptr || !taken_format(info.format) || info.channels < 1 || info.channels > 0xffff ||
      info.samplerate < 1)
    return fail("Unrecognized format");
  d.channels_ = static_cast<std::uint16_t>(info.channels);
  d.sample_rate_ = static_cast<std::uint32_t>(info.samplerate);
  d.float_samples_ = float_subformat(info.format);
  return d;
}

std::size_t AudioFileDecoder::read(std::span<std::int16_t> out) {
  // Rounds down to whole frames: 1001 samples of stereo ask for 500 frames, and a span shorter
  // than one frame returns 0 without reading.
  const sf_count_t want = static_cast<sf_count_t>(out.size() / channels_);
  if (want == 0) return 0;
  if (float_samples_) return read_float(out, static_cast<std::size_t>(want));
  const sf_count_t got = sf_readf_short(file_.get(), out.data(), want);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::size_t AudioFileDecoder::read_float(std::span<std::int16_t> out, std::size_t frames) {
  float_scratch_.resize(frames * channels_);
  const sf_count_t got = sf_readf_float(file_.get(), float_scratch_.data(), static_cast<sf_count_t>(frames));
  if (got <= 0) return 0;
  const auto n = static_cast<std::size_t>(got);
  // Only the n * channels_ samples actually read are converted; the rest of `out` keeps what it
  // held.
  std::transform(float_scratch_.begin(), float_scratch_.begin() + static_cast<std::ptrdiff_t>(n * channels_), out.begin(),
                 float_to_i16);
  return n;
}

std::uint64_t AudioFileDecoder::skip(std::uint64_t n) {
  if (n == 0) return 0;
  // Allocated on the first non-zero skip and kept for later ones.
  if (scratch_.empty()) scratch_.resize(skip_chunk_frames * channels_);
  std::uint64_t done = 0;
  while (done < n) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, skip_chunk_frames));
    const std::size_t got = read(std::span(scratch_).first(chunk * channels_));
    done += got;
    // A short read is the end of the file: skipping 10000 frames of a 6000-frame file reads 4096,
    // then 1904, and returns 6000.
    if (got < chunk) break;
  }
  return done;
}

}  // namespace lum::input
