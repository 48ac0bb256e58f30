/*
 * Turns a Diagnostic into terminal text and writes it out. render_diagnostic prints a severity
 * headline, then for each label a location line, the source line and a caret row. Every name,
 * message and source line goes through harmless first, so control bytes show as escapes. locate
 * maps a label's byte offset to its line number, column and line text. DiagnosticWriter owns the
 * source files that labels index into, fixes the colour choice at construction, and renders,
 * writes and flushes one diagnostic per emit call.
 */
#include "src/vfx/diagnostics.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lum::vfx {
namespace {

constexpr std::string_view reset = "\x1b[0m";
constexpr std::string_view bold_red = "\x1b[1;31m";
constexpr std::string_view bold_yellow = "\x1b[1;33m";
constexpr std::string_view bold_blue = "\x1b[1;34m";
constexpr std::string_view bold = "\x1b[1m";

// C0 controls (but tab), DEL and the C1 controls of UTF-8 become "\xNN" / "\u{NN}".
std::string harmless(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Tabs widen to four blanks here, and render_diagnostic pads the caret row to the width of the
    // escaped prefix, so the caret stays under its column.
    if (c == '\t') {
      out += "    ";
    } else if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\x{:02x}", c);
    } else if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
      out += fmt::format("\\u{{{:02x}}}", static_cast<unsigned char>(s[i + 1]));
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

struct Position {
  size_t line;  // 1-based
  size_t column;  // 1-based, in bytes
  std::string_view text;  // the whole line, without its line feed
};

Position locate(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t start = 0;
  if (offset > 0) {
    const size_t nl = text.rfind('\n', offset - 1);
    start = nl == std::string_view::npos ? 0 : nl + 1;
  }
  size_t end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  const auto line = static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(start), '\n')) + 1;
  std::string_view line_text = text.substr(start, end - start);
  // A carriage return before the line feed is dropped, so CRLF files print without it.
  if (line_text.ends_with('\r')) line_text.remove_suffix(1);
  return {line, offset - start + 1, line_text};
}

}  // namespace

std::string render_diagnostic(const std::vector<SourceFile>& files, const Diagnostic& d, bool color) {
  const auto paint = [color](std::string_view style, std::string_view text) {
    return color ? fmt::format("{}{}{}", style, text, reset) : std::string(text);
  };
  const bool error = d.severity == Severity::Error;
  std::string head(error ? "error" : "warning");
  if (d.code) head += fmt::format("[{}]", harmless(*d.code));
  std::string out = paint(error ? bold_red : bold_yellow, head) + paint(bold, ": " + harmless(d.message)) + "\n";
  for (const Label& l : d.labels) {
    // Labels naming a file that was never added are skipped silently.
    if (l.file >= files.size()) continue;
    const SourceFile& f = files[l.file];
    const Position p = locate(f.text, l.start);
    const std::string number = std::to_string(p.line);
    const std::string pad(number.size(), ' ');
    out += fmt::format("{}{} {}:{}:{}\n", pad, paint(bold_blue, "-->"), harmless(f.name), p.line, p.column);
    out += fmt::format("{} {}\n", pad, paint(bold_blue, "|"));
    // The caret sits under the column; tabs before it are shown as four blanks.
    const std::string before = harmless(p.text.substr(0, std::min(p.column - 1, p.text.size())));
    // The caret run covers the label but stops at the line's length counted from start. A point
    // label, with end equal to start, still gets one caret.
    const size_t width = std::max<size_t>(1, std::min(l.end, l.start + p.text.size()) - l.start);
    out += fmt::format("{} {} {}\n", paint(bold_blue, number), paint(bold_blue, "|"), harmless(p.text));
    out += fmt::format("{} {} {}{}\n", pad, paint(bold_blue, "|"), std::string(before.size(), ' '),
                       paint(error ? bold_red : bold_yellow, std::string(width, '^')));
  }
  out += "\n";
  return out;
}

bool stream_wants_color(std::FILE* stream) {
  if (stream == nullptr || !::isatty(::fileno(stream))) return false;
  // A NO_COLOR that is set but empty does not turn colour off.
  if (const char* nc = std::getenv("NO_COLOR"); nc != nullptr && *nc != '\0') return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term) != "dumb";
}

DiagnosticWriter::DiagnosticWriter(std::FILE* stream) : DiagnosticWriter(stream, stream_wants_color(stream)) {}

size_t DiagnosticWriter::add_file(std::string name, std::string text) {
  files_.push_back({std::move(name), std::move(text)});
  return files_.size() - 1;
}

Status DiagnosticWriter::emit(const Diagnostic& d) {
  const std::string text = render_diagnostic(files_, d, color_);
  if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size() || std::fflush(stream_) != 0)
    return failf("writing diagnostics: {}", std::strerror(errno));
  return {};
}

}  // namespace lum::vfx
