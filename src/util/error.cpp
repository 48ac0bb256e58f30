/*
 * Turns an Error's cause chain into one line or into the multi-line top-level report, and stops
 * the process on a fatal error.
 */
#include "src/util/error.hpp"

#include <cstdio>
#include <cstdlib>

namespace lum {

std::string Error::joined(std::string_view sep) const {
  std::string out;
  for (size_t i = 0; i < chain_.size(); ++i) {
    if (i) out += sep;
    out += chain_[i];
  }
  return out;
}

namespace {
// Further lines of a multi-line text are indented to sit under the first.
std::string indent_lines(std::string_view text, std::string_view indent) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}
}  // namespace

std::string format_error_report(const Error& e) {
  std::string out = "Error: " + e.text();
  const auto causes = e.causes();
  if (!causes.empty()) {
    out += "\n\nCaused by:";
    if (causes.size() == 1) {
      out += "\n    " + indent_lines(causes[0], "    ");
    } else {
      // Several causes are numbered from 0, right-aligned in five columns; their further lines get
      // seven spaces to sit under the text after "    0: ".
      for (size_t i = 0; i < causes.size(); ++i)
        out += fmt::format("\n{:>5}: {}", i, indent_lines(causes[i], "       "));
    }
  }
  out += "\n";
  return out;
}

void panic_with_error(const Error& e) {
  std::fflush(stdout);
  std::fprintf(stderr, "fatal: %s\n", e.joined().c_str());
  std::fflush(stderr);
  // _Exit skips atexit handlers and static destructors; stdout was flushed first so earlier output
  // comes before the message.
  std::_Exit(101);
}

void panic(std::string_view text) { panic_with_error(Error(std::string(text))); }

}  // namespace lum
