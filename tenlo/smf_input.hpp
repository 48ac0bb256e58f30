#pragma once
// The reader's byte source: a file read through a buffer, or bytes in memory.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "tenlo/smf_error.hpp"

namespace lum::tenlo {

class SmfInput {
 public:
  explicit SmfInput(std::span<const std::uint8_t> bytes) : data_(bytes) {}
  // Reads from an open descriptor (not owned); size is known for regular files.
  SmfInput(int fd, std::optional<std::uint64_t> size);

  // One byte; the end of the input fails with invalid data carrying end_text.
  std::expected<std::uint8_t, IoError> byte(const char* end_text = file_ends_early) {
    if (pos_ == data_.size()) {
      auto more = refill();
      if (!more) return std::unexpected(std::move(more).error());
      if (!*more) return std::unexpected(invalid_data(end_text));
    }
    return data_[pos_++];
  }

  // Appends exactly n bytes to out; the end of the input fails with end_text. Reserves
  // no more than the input can still supply.
  std::expected<void, IoError> append(std::vector<std::uint8_t>& out, std::uint64_t n, const char* end_text);

  // Bytes left when the input's size is known.
  std::optional<std::uint64_t> remaining() const;

 private:
  // Loads the next block of a file; false at its end.
  std::expected<bool, IoError> refill();

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  int fd_ = -1;
  std::optional<std::uint64_t> size_;
  std::uint64_t consumed_ = 0;  // file bytes before the current block
  std::vector<std::uint8_t> block_;
};

}  // namespace lum::tenlo
