/*
 * Finds "//! PARAM" lines in pass code and rewrites each one into a uniform declaration,
 * collecting its name and default value. parse_param_lines copies every other line through
 * unchanged. parse_param splits a parameter line at '=', at the first space and at ';', and
 * accepts only the float type. trim_white_space, which the INPUT parser also uses, strips one-byte
 * and multi-byte UTF-8 white space from both ends.
 */
#include "src/vfx/params.hpp"

#include <charconv>
#include <cmath>
#include <optional>

namespace lum::vfx {
namespace {

// Length of the White_Space character at the front of `s`, or 0.
size_t leading_space(std::string_view s) {
  if (s.empty()) return 0;
  const auto c = static_cast<unsigned char>(s[0]);
  // One-byte white space: the space and the control range 0x09-0x0d.
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  const auto starts = [&](std::string_view p) { return s.starts_with(p); };
  if (starts("\xc2\x85") || starts("\xc2\xa0")) return 2;
  if (starts("\xe1\x9a\x80") || starts("\xe2\x80\xa8") || starts("\xe2\x80\xa9") || starts("\xe2\x80\xaf") ||
      starts("\xe2\x81\x9f") || starts("\xe3\x80\x80"))
    return 3;
  if (s.size() >= 3 && c == 0xe2 && static_cast<unsigned char>(s[1]) == 0x80 &&
      static_cast<unsigned char>(s[2]) >= 0x80 && static_cast<unsigned char>(s[2]) <= 0x8a)
    return 3;  // U+2000..U+200A
  return 0;
}

// Length of the White_Space character at the end of `s`, or 0.
size_t trailing_space(std::string_view s) {
  // Tries suffix lengths 1, 2 and 3, and takes the first whose bytes form exactly one white-space
  // character.
  for (size_t n : {size_t{1}, size_t{2}, size_t{3}})
    if (s.size() >= n && leading_space(s.substr(s.size() - n)) == n) return n;
  return 0;
}

// The usual text form of a float: sign, digits, point, exponent; nothing after it.
std::optional<float> parse_float(std::string_view s) {
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    // from_chars takes no leading plus, so one is stripped here; a second sign after it, as in
    // "+-1", is rejected.
    if (s.starts_with('+') || s.starts_with('-')) return std::nullopt;
  }
  float v = 0.f;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Trailing characters, as in "0.5f", reject the value.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::pair<std::string_view, std::optional<std::string_view>> split_once(std::string_view s, char c) {
  const size_t at = s.find(c);
  if (at == std::string_view::npos) return {s, std::nullopt};
  return {s.substr(0, at), s.substr(at + 1)};
}

std::optional<PassParam> parse_param(std::string_view line, std::string& type) {
  // "float gain = 0.5; //! PARAM" gives type "float", name "gain" and value "0.5", with the marker
  // left after ';'.
  const auto [left, right] = split_once(line, '=');
  if (!right) return std::nullopt;
  const auto [type_part, name_part] = split_once(trim_white_space(left), ' ');
  if (!name_part) return std::nullopt;
  const auto [value_part, rest] = split_once(trim_white_space(*right), ';');
  // A missing ';' rejects the line even when the value would parse.
  if (!rest) return std::nullopt;
  const auto value = parse_float(trim_white_space(value_part));
  if (!value) return std::nullopt;
  // type is written before the float check; it is the out-parameter the caller puts into the
  // rewritten uniform line.
  type = std::string(trim_white_space(type_part));
  if (type != "float") return std::nullopt;
  return PassParam{std::string(trim_white_space(*name_part)), *value};
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (size_t n = leading_space(text)) text.remove_prefix(n);
  while (size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

Result<ParamLines> parse_param_lines(std::string_view code) {
  ParamLines out;
  // The extra byte is room for the line feed added after a last line that has none.
  out.code.reserve(code.size() + 1);
  while (!code.empty()) {
    const size_t nl = code.find('\n');
    std::string_view line = code.substr(0, nl);
    // The loop ends once code is empty, so a final line feed adds no empty line.
    code = nl == std::string_view::npos ? std::string_view() : code.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view trimmed = trim_white_space(line);
    // A line counts only if it ends with the marker and is not itself a comment; other lines keep
    // their own spacing.
    if (!trimmed.ends_with("//! PARAM") || trimmed.starts_with("//")) {
      out.code += line;
      out.code += '\n';
      continue;
    }
    std::string type;
    auto param = parse_param(trimmed, type);
    if (!param) return failf("invalid param decl: {}", trimmed);
    // One line in, one line out, so every later line keeps its position in the source.
    out.code += fmt::format("uniform {} {}; // PARAM\n", type, param->name);
    out.params.push_back(std::move(*param));
  }
  return out;
}

}  // namespace lum::vfx
