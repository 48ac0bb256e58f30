/*
 * Renders text in the quoted, escaped debug form used by messages and logs, and lists of such
 * texts either on one line or one item per line. Both list forms quote each item through
 * debug_quoted, which asks is_printable about each decoded character.
 */
#include "src/util/debug_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fmt/format.h>

#include <cstdint>

namespace lum {

// By general category: characters that move the cursor, draw nothing or have no glyph yet.
bool is_printable(char32_t c) {
  // Classifies by ICU general category; every category not listed, such as letters, marks, spaces
  // and symbols, counts as printable.
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_UNASSIGNED:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
      return false;
    default:
      return true;
  }
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c = 0;
    // U8_NEXT moves i past one code point and gives a negative c for an ill-formed sequence; start
    // keeps the first byte, so a printable character is copied as its original bytes.
    U8_NEXT(s, i, length, c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // A byte sequence that is not UTF-8 reads as the replacement character.
        if (c < 0)
          out += "\xEF\xBF\xBD";
        else if (is_printable(static_cast<char32_t>(c)))
          out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
        else
          out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
    }
  }
  out += '"';
  return out;
}

std::string debug_list(std::span<const std::string> items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_quoted(items[i]);
  }
  return out + "]";
}

std::string pretty_debug_list(std::span<const std::string> items) {
  if (items.empty()) return "[]";
  std::string out = "[\n";
  for (const std::string& item : items) out += "    " + debug_quoted(item) + ",\n";
  return out + "]";
}

}  // namespace lum
