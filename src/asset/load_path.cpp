/*
 * Reads a shader record from a filesystem path. A folder or a .ron file goes to the folder reader,
 * while a .json file is streamed through BomFileSource into the JSON reader. BomFileSource pulls
 * raw 8192-byte blocks from the descriptor, settles the encoding once from the first bytes, and
 * converts each block into UTF-8 in out_. read() then hands out_ out in pieces of the caller's
 * size. Bytes that cannot be decoded yet, such as half a code unit or a high surrogate at a
 * block's end, wait in pending_ for the next block.
 */
#include "src/asset/load_path.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "src/asset/folder_reader.hpp"
#include "src/asset/shader_files.hpp"
#include "src/util/fd.hpp"
#include "src/util/regular_file.hpp"
#include "src/util/text_decode.hpp"
#include "vitrine/json_reader.hpp"

namespace lum::asset {

namespace {

// A file's bytes as UTF-8 in 8192-byte blocks: a UTF-8 mark is dropped, a UTF-16
// mark selects that encoding; unpaired surrogates become U+FFFD.
class BomFileSource final : public vitrine::JsonSource {
 public:
  explicit BomFileSource(Fd fd) : fd_(std::move(fd)) {}

  // Fills until the caller's buffer can be filled or the file ends, so a short count, and 0 in
  // particular, only happens at the end. Output is dropped once all of it has been handed out,
  // which keeps out_ from growing over the whole file.
  Result<std::size_t> read(std::span<char> buf) override {
    while (out_.size() - out_pos_ < buf.size() && !eof_) LUM_TRY(fill());
    std::size_t n = std::min(buf.size(), out_.size() - out_pos_);
    std::memcpy(buf.data(), out_.data() + out_pos_, n);
    out_pos_ += n;
    if (out_pos_ == out_.size()) out_.clear(), out_pos_ = 0;
    return n;
  }

 private:
  enum class Encoding { Unknown, Utf8, Utf16Le, Utf16Be };

  // One raw block per call. A zero-byte read marks the end, and after that pending_ is flushed
  // with whatever is left.
  Status fill() {
    std::array<char, 8192> raw;
    ssize_t n;
    do n = ::read(fd_.get(), raw.data(), raw.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) return fail(std::strerror(errno));
    if (n == 0) eof_ = true;
    pending_.append(raw.data(), static_cast<std::size_t>(n));
    // The encoding is chosen once, from at least three bytes unless the file is shorter. b() reads
    // missing bytes as 0, so a one- or two-byte file falls through to UTF-8.
    if (enc_ == Encoding::Unknown) {
      if (pending_.size() < 3 && !eof_) return {};
      auto b = [&](std::size_t i) { return i < pending_.size() ? static_cast<unsigned char>(pending_[i]) : 0u; };
      if (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) enc_ = Encoding::Utf8, pending_.erase(0, 3);
      else if (b(0) == 0xFF && b(1) == 0xFE) enc_ = Encoding::Utf16Le, pending_.erase(0, 2);
      else if (b(0) == 0xFE && b(1) == 0xFF) enc_ = Encoding::Utf16Be, pending_.erase(0, 2);
      else enc_ = Encoding::Utf8;
    }
    if (enc_ == Encoding::Utf8) {
      out_ += pending_;
      pending_.clear();
      return {};
    }
    decode_utf16();
    return {};
  }

  // Converts whole code units from pending_ and leaves an incomplete tail for the next block
  // unless the file has ended. Example: the little-endian bytes 3D D8 00 DE are the units D83D and
  // DE00, giving 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
  void decode_utf16() {
    std::size_t i = 0;
    auto unit = [&](std::size_t at) {
      auto lo = static_cast<unsigned char>(pending_[at]), hi = static_cast<unsigned char>(pending_[at + 1]);
      return enc_ == Encoding::Utf16Le ? static_cast<char16_t>(lo | hi << 8) : static_cast<char16_t>(hi | lo << 8);
    };
    while (i + 2 <= pending_.size()) {
      char16_t u = unit(i);
      if (u >= 0xD800 && u <= 0xDBFF) {
        if (i + 4 > pending_.size()) {
          if (!eof_) break;  // the low half may be in the next block
          append_utf8(out_, 0xFFFD);
          i += 2;
          continue;
        }
        char16_t l = unit(i + 2);
        if (l >= 0xDC00 && l <= 0xDFFF) {
          append_utf8(out_, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(l) - 0xDC00));
          i += 4;
        } else {
          // A high half that is not followed by a low half becomes U+FFFD, and the following unit
          // is then read on its own.
          append_utf8(out_, 0xFFFD);
          i += 2;
        }
        continue;
      }
      // A low half with no high half before it is also replaced.
      append_utf8(out_, (u >= 0xDC00 && u <= 0xDFFF) ? char32_t(0xFFFD) : char32_t(u));
      i += 2;
    }
    pending_.erase(0, i);
    if (eof_ && !pending_.empty()) {  // an odd last byte
      append_utf8(out_, 0xFFFD);
      pending_.clear();
    }
  }

  Fd fd_;
  Encoding enc_ = Encoding::Unknown;
  bool eof_ = false;
  std::string pending_;
  std::string out_;
  std::size_t out_pos_ = 0;
};

}  // namespace

Result<vitrine::Shader> load_json_shader_file(const std::filesystem::path& path) {
  const std::string ctx = fmt::format("failed to load json shader from `{}`", path.string());
  // The same context prefixes both a failure to open and a failure to parse.
  Fd fd = LUM_TRY_CTX(open_regular_file(path), ctx);
  BomFileSource source(std::move(fd));
  return with_context(vitrine::read_json_shader(source), ctx);
}

Result<vitrine::Shader> load_shader(const std::filesystem::path& path, bool log_pass_files) {
  std::error_code ec;
  auto st = std::filesystem::status(path, ec);
  // A status error, such as denied permission, is reported the same way as a missing path.
  if (ec || !std::filesystem::exists(st)) return failf("shader not found: {}", path.string());
  if (std::filesystem::is_directory(st)) return read_shader_folder(path, log_pass_files);
  // The extension is compared lowercased, so "X.JSON" and "x.json" both load as JSON.
  const std::string ext = lower_extension(path);
  if (ext == "json") return load_json_shader_file(path);
  if (ext == "ron") {
    // A .ron path names its folder. A bare "shader.ron" has an empty parent, which means the
    // working folder.
    std::filesystem::path folder = path.parent_path();
    return read_shader_folder(folder.empty() ? std::filesystem::path(".") : folder, log_pass_files);
  }
  return failf("invalid shader file extension: {}", ext);
}

}  // namespace lum::asset
