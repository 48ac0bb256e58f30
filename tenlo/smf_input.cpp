/*
 * Supplies the SMF reader's bytes, either from a span in memory or from a descriptor read into a
 * reused 64 KiB block. byte() and append() call refill() only when the current block is used up.
 * remaining() adds the bytes of earlier blocks to the position in the current one and checks the
 * sum against a size known beforehand, so callers can cap what they reserve.
 */
#include "tenlo/smf_input.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace lum::tenlo {

namespace {
constexpr std::size_t block_size = 64 * 1024;
}

SmfInput::SmfInput(int fd, std::optional<std::uint64_t> size) : fd_(fd), size_(size) {}

std::expected<bool, IoError> SmfInput::refill() {
  // A memory input has only its span, so its end is final.
  if (fd_ < 0) return false;
  if (block_.empty()) block_.resize(block_size);
  for (;;) {
    const ssize_t n = ::read(fd_, block_.data(), block_.size());
    // A read interrupted by a signal is retried instead of failing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(os_error(errno));
    // The block being replaced is counted as consumed before data_ points at the new bytes.
    consumed_ += data_.size();
    data_ = std::span<const std::uint8_t>(block_.data(), static_cast<std::size_t>(n));
    pos_ = 0;
    // A read of 0 leaves data_ empty and reports the end.
    return n > 0;
  }
}

std::optional<std::uint64_t> SmfInput::remaining() const {
  const std::uint64_t in_block = data_.size() - pos_;
  if (fd_ < 0) return in_block;
  if (!size_) return std::nullopt;
  const std::uint64_t at = consumed_ + pos_;
  // Clamped at 0, so a file that grew past its stated size never yields a wrapped count.
  return *size_ > at ? *size_ - at : 0;
}

std::expected<void, IoError> SmfInput::append(std::vector<std::uint8_t>& out, std::uint64_t n, const char* end_text) {
  // A declared length of 2^40 in a 100-byte file reserves at most 100 bytes, then fails with
  // end_text.
  if (const auto left = remaining()) out.reserve(out.size() + static_cast<std::size_t>(std::min(n, *left)));
  while (n > 0) {
    if (pos_ == data_.size()) {
      auto more = refill();
      if (!more) return std::unexpected(std::move(more).error());
      if (!*more) return std::unexpected(invalid_data(end_text));
    }
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(n, data_.size() - pos_));
    out.insert(out.end(), data_.begin() + static_cast<std::ptrdiff_t>(pos_),
               data_.begin() + static_cast<std::ptrdiff_t>(pos_ + take));
    pos_ += take;
    n -= take;
  }
  return {};
}

}  // namespace lum::tenlo
