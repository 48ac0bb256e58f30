#include "src/vfx/driver_log.hpp"

#include <re2/re2.h>

#include <charconv>

namespace lum::vfx {
namespace {

const RE2& glsl_error_re() {
  // The first alternative is the form other drivers print ("0(12) : error C0000: ..."),
  // the second is Mesa's. Every match ends with a line feed.
  static const RE2 re(
      R"((?i)(?:(\d+)\((\d+)\)\s*: error (\w+): (.*)\n)|(?:(\d+):(\d+)\((\d+)\): error: (.*)\n))");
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
  re2::StringPiece seg, line, code, msg, m_seg, m_line, m_col, m_msg;
  while (RE2::FindAndConsume(&input, glsl_error_re(), &seg, &line, &code, &msg, &m_seg, &m_line, &m_col, &m_msg)) {
    const bool first = !seg.empty();
    const auto s = to_u32(first ? seg : m_seg);
    const auto l = to_u32(first ? line : m_line);
    if (!s || !l) continue;  // numbers too long for 32 bits
    LogError e{*s, *l, std::nullopt, std::string(first ? msg : m_msg)};
    if (first) e.code = std::string(code);
    else e.column = to_u32(m_col);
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

std::optional<SourcePoint> locate_log_error(const LogError& e, const std::vector<std::string_view>& segments) {
  constexpr uint32_t header_lines_before_marker = 2;
  const auto point = [&](uint32_t s) -> std::optional<SourcePoint> {
    if (s >= segments.size()) return std::nullopt;
    const auto at = line_offset(segments[s], s == 0 ? e.line + header_lines_before_marker : e.line);
    if (!at) return std::nullopt;
    return SourcePoint{s, *at};
  };
  if (e.segment != 0 || !e.column) return point(e.segment);

  static const RE2 quoted_re(R"re([`'"](\w+)['"])re");
  std::string name;
  if (RE2::PartialMatch(e.message, quoted_re, &name) && *e.column > 0) {
    // The name right at the column first; then anywhere after it, since the column
    // may point at the start of the expression that holds the name.
    for (const bool exact : {true, false}) {
      for (uint32_t s : {2u, 1u, 3u, 0u}) {
        const auto p = point(s);
        if (!p) continue;
        const std::string_view rest = segments[s].substr(p->offset);
        const std::string_view text = rest.substr(0, rest.find('\n'));
        if (*e.column - 1 >= text.size()) continue;
        const size_t at = text.find(name, *e.column - 1);
        if (at != std::string_view::npos && (!exact || at == *e.column - 1)) return p;
      }
    }
  }
  return point(0);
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
