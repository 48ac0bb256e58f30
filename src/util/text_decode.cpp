/*
 * Turns raw bytes into valid UTF-8 text. decode_text picks a decoder by byte-order mark,
 * sanitize_utf8 and is_valid_utf8 walk the input with utf8_sequence_length, and decode_utf16 and
 * sanitize_utf8 build their output through append_utf8. Every malformed unit becomes U+FFFD, so
 * the only error path is reading the file.
 */
#include "src/util/text_decode.hpp"

#include "src/util/regular_file.hpp"

namespace lum {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Length of the valid UTF-8 sequence at s[i], or 0 when it is malformed.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t len;
  // Only the second byte's allowed range depends on the lead byte; narrowing it rejects overlong
  // forms, surrogates and values past U+10FFFF. For example, E0 80 80 fails because 0x80 is below
  // 0xA0.
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input counts as malformed, so the checks below never read
  // past the end.
  if (i + len > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < len; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  return len;
}

}  // namespace

std::string sanitize_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t n = utf8_sequence_length(s, i);
    // There is one U+FFFD for each rejected byte, and decoding resumes at the next byte: a
    // truncated E2 82 at the end gives two replacements.
    if (n == 0) {
      append_utf8(out, replacement);
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

namespace {

std::string decode_utf16(std::string_view s, bool little_endian) {
  std::string out;
  out.reserve(s.size());
  const auto unit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
    return little_endian ? char32_t(a | (b << 8)) : char32_t((a << 8) | b);
  };
  std::size_t i = 0;
  while (i + 1 < s.size()) {
    const char32_t u = unit(i);
    i += 2;
    // A high surrogate combines with a following low one: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600. Otherwise the high surrogate becomes U+FFFD and the next unit is left to be
    // decoded on its own.
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < s.size()) {
        const char32_t v = unit(i);
        if (v >= 0xDC00 && v <= 0xDFFF) {
          i += 2;
          append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
          continue;
        }
      }
      append_utf8(out, replacement);
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      append_utf8(out, replacement);
    } else {
      append_utf8(out, u);
    }
  }
  if (i < s.size()) append_utf8(out, replacement);  // odd trailing byte
  return out;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = utf8_sequence_length(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  // One byte is written below 0x80, two below 0x800, three below 0x10000 and four above; for
  // example, U+FFFD gives EF BF BD.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string decode_text(std::string_view bytes) {
  // The marks are tested before falling back to plain UTF-8, and the mark itself is not part of
  // the result.
  if (bytes.starts_with("\xEF\xBB\xBF")) return sanitize_utf8(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return decode_utf16(bytes.substr(2), true);
  if (bytes.starts_with("\xFE\xFF")) return decode_utf16(bytes.substr(2), false);
  return sanitize_utf8(bytes);
}

Result<std::string> read_text_file(const std::filesystem::path& path) {
  return decode_text(LUM_TRY(read_regular_file(path)));
}

}  // namespace lum
