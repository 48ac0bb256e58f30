#include "src/input/audio/file_decoder.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lum::input {
namespace {

constexpr std::size_t skip_chunk_frames = 4096;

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

}  // namespace

Result<AudioFileDecoder> AudioFileDecoder::open(const std::filesystem::path& path) {
  AudioFileDecoder d;
  d.fd_ = Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!d.fd_) return fail(std::strerror(errno));
  // A folder opens on Linux; reading it is what fails, so say so now.
  struct stat st{};
  if (::fstat(d.fd_.get(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(std::strerror(EISDIR));

  SF_INFO info{};
  d.file_.reset(sf_open_fd(d.fd_.get(), SFM_READ, &info, SF_FALSE));
  if (d.file_ == nullptr || !taken_format(info.format) || info.channels < 1 || info.channels > 0xffff ||
      info.samplerate < 1)
    return fail("Unrecognized format");
  d.channels_ = static_cast<std::uint16_t>(info.channels);
  d.sample_rate_ = static_cast<std::uint32_t>(info.samplerate);
  return d;
}

std::size_t AudioFileDecoder::read(std::span<std::int16_t> out) {
  const sf_count_t want = static_cast<sf_count_t>(out.size() / channels_);
  if (want == 0) return 0;
  const sf_count_t got = sf_readf_short(file_.get(), out.data(), want);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::uint64_t AudioFileDecoder::skip(std::uint64_t n) {
  if (n == 0) return 0;
  if (scratch_.empty()) scratch_.resize(skip_chunk_frames * channels_);
  std::uint64_t done = 0;
  while (done < n) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, skip_chunk_frames));
    const std::size_t got = read(std::span(scratch_).first(chunk * channels_));
    done += got;
    if (got < chunk) break;
  }
  return done;
}

}  // namespace lum::input
