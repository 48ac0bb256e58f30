#include "src/vfx/driver_log.hpp"

#include <re2/re2.h>

#include <charconv>

namespace lum::vfx {
namespace {

const RE2& glsl_error_re() {
  // The first alternative is the driver form of the original design, kept as it was;
  // the second is Mesa's. Every match ends with a line feed.
  static const RE2 re(
      R"((?i)(?:(\d+)\((\d+)\)\s*: error (\w+): (.*)\n)|(?:(\d+):(\d+)\(\d+\): error: (.*)\n))");
  return re;
}

const RE2& reserved_word_re() {
  static const RE2 re(R"re(reserved word (?:"(\w+)"|`(\w+)'))re");
  return re;
}

std::optional<uint32_t> to_u32(std::string_view s) {
  uint32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::vector<LogError> parse_driver_log(std::string_view log) {
  std::string text(log);
  // A last line without its line feed still counts.
  if (!text.empty() && text.back() != '\n') text += '\n';
  std::vector<LogError> out;
  re2::StringPiece input(text);
  re2::StringPiece seg, line, code, msg, m_seg, m_line, m_msg;
  while (RE2::FindAndConsume(&input, glsl_error_re(), &seg, &line, &code, &msg, &m_seg, &m_line, &m_msg)) {
    const bool first = !seg.empty();
    const auto s = to_u32(first ? seg : m_seg);
    const auto l = to_u32(first ? line : m_line);
    if (!s || !l) continue;  // numbers too long for 32 bits
    LogError e{*s, *l, std::nullopt, std::string(first ? msg : m_msg)};
    if (first) e.code = std::string(code);
    if (e.message.ends_with('\r')) e.message.pop_back();
    out.push_back(std::move(e));
  }
  return out;
}

std::optional<std::string> reserved_word_in(std::string_view message) {
  re2::StringPiece a, b;
  if (!RE2::PartialMatch(message, reserved_word_re(), &a, &b)) return std::nullopt;
  return std::string(a.empty() ? b : a);
}

std::optional<size_t> line_offset(std::string_view text, uint32_t line) {
  if (line == 0) return std::nullopt;
  size_t offset = 0;
  for (uint32_t l = 1; l < line; ++l) {
    const size_t nl = text.find('\n', offset);
    if (nl == std::string_view::npos) return std::nullopt;
    offset = nl + 1;
  }
  if (text.find('\n', offset) == std::string_view::npos) return std::nullopt;
  return offset;
}

}  // namespace lum::vfx
