/*
 * Produces RON text. The constructor writes a fixed header and a line end. Callers then emit each
 * value with value(), or open a nested construct with begin or begin_variant_struct and close it
 * with end. Inside a construct, each member is introduced by entry (a named field or map key) or
 * by item, which indent by the nesting depth. Each value inside a construct is followed by a comma
 * and a line end. quote_string and format_f32 produce the text for strings and floats.
 */
#include "src/util/ron/writer.hpp"

#include <unicode/uchar.h>

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <cmath>

#include "src/util/text_decode.hpp"

namespace lum::ron {

namespace {

// Decodes the UTF-8 sequence at s[i] (valid input assumed; a stray byte is taken alone).
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length. A continuation byte or a truncated sequence is returned as its
  // own byte value. The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for
  // three and 0x07 for four.
  const std::size_t len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
  if (len == 1 || i + len > s.size()) {
    ++i;
    return b0;
  }
  char32_t cp = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

bool needs_escape(char32_t c) {
  if (c == ' ') return false;
  const auto cat = u_charType(static_cast<UChar32>(c));
  switch (cat) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    default:
      // Characters with the Grapheme_Extend property, such as combining accents, are escaped as
      // well.
      return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND) != 0;
  }
}

}  // namespace

std::string quote_string(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = next_code_point(text, i);
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (needs_escape(c)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          // Characters that need no escape are copied as their original bytes.
          out.append(text.substr(start, i - start));
        }
    }
  }
  out += '"';
  return out;
}

std::string format_f32(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest round-trip digits come in scientific form ("-1.25e+02"); spell them out.
  char buf[64];
  // Examples: 125 gives `1.25e+02`, digits 125 and point 3, so the output is `125.0`. 0.0125 gives
  // `1.25e-02` and point -1, so the output is `0.0125`. 12.5 comes out as `12.5`, and zero as
  // `0.0`.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  const std::size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  const int exponent = std::stoi(std::string(sci.substr(e + 1)));
  std::string out;
  if (mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  // The value is 0.digits * 10^(exponent + 1).
  const int point = exponent + 1;
  if (point <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

Writer::Writer() {
  out_ += implicit_some_header;
  out_ += line_end;
}

// The first member of a frame first breaks the line after the opening bracket; an empty construct
// never does, so it closes on the same line, as in `[]`.
void Writer::start_line() {
  if (stack_.empty()) return;
  Frame& f = stack_.back();
  if (f.empty) {
    out_ += line_end;
    f.empty = false;
  }
  out_.append(stack_.size(), '\t');
}

void Writer::entry(std::string_view name_or_key) {
  start_line();
  out_ += name_or_key;
  out_ += ": ";
}

void Writer::item() { start_line(); }

void Writer::after_value() {
  // Values at the top level get no comma.
  if (stack_.empty()) return;
  out_ += ',';
  out_ += line_end;
}

void Writer::value(std::string_view text) {
  out_ += text;
  after_value();
}

void Writer::begin(std::string_view open, std::string_view close) {
  out_ += open;
  stack_.push_back(Frame{std::string(close)});
}

void Writer::begin_variant_struct(std::string_view variant) {
  out_ += variant;
  begin("((", "))");
}

void Writer::end() {
  Frame f = std::move(stack_.back());
  stack_.pop_back();
  // Only a non-empty frame puts its closer on its own line, indented one level less than its
  // members.
  if (!f.empty) out_.append(stack_.size(), '\t');
  out_ += f.close;
  after_value();
}

}  // namespace lum::ron
