/*
 * Holds one process-wide logger with a filter, a colour flag, a mutex and an optional capture
 * string. init_logging fills it from LUM_LOG and LUM_LOG_STYLE. The LUM_ macros call enabled with
 * their file's target and, only when it passes, format the message and call write, which sends the
 * record to the capture string or stderr under the mutex. Filter::parse turns directive text into
 * module and level pairs, and level_for picks the longest matching module prefix.
 */
#include "src/util/log.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "src/util/text_decode.hpp"

namespace lum::log {
namespace {

std::optional<Level> parse_level(std::string_view s) {
  std::string l;
  // ASCII lowercase, so "WARN" and "Warn" both parse as Warn.
  for (char c : s) l += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (l == "off") return Level::Off;
  if (l == "error") return Level::Error;
  if (l == "warn") return Level::Warn;
  if (l == "info") return Level::Info;
  if (l == "debug") return Level::Debug;
  if (l == "trace") return Level::Trace;
  return std::nullopt;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view level_name(Level l) {
  switch (l) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    case Level::Off: break;
  }
  return "";
}

std::string_view level_color(Level l) {
  switch (l) {
    case Level::Error: return "\x1b[31m";
    case Level::Warn: return "\x1b[33m";
    case Level::Info: return "\x1b[32m";
    case Level::Debug: return "\x1b[34m";
    case Level::Trace: return "\x1b[36m";
    case Level::Off: break;
  }
  return "";
}

// The logger: installed once, read-only afterwards except for the test capture.
struct Logger {
  // Until init_logging runs, every target logs at info and above, without colour.
  Filter filter = Filter::parse("info");
  bool color = false;
  std::mutex mutex;
  std::string* capture = nullptr;
};

Logger& logger() {
  // A function-local static, built with thread-safe initialization on first use by any function
  // here.
  static Logger instance;
  return instance;
}

}  // namespace

Filter Filter::parse(std::string_view directives) {
  Filter f;
  while (!directives.empty()) {
    const auto comma = directives.find(',');
    std::string_view part = trim(directives.substr(0, comma));
    directives = comma == std::string_view::npos ? std::string_view() : directives.substr(comma + 1);
    if (part.empty()) continue;
    const auto eq = part.find('=');
    if (eq == std::string_view::npos) {
      // A bare level sets the default for every target, and a bare name that is no level enables
      // trace for that module: "debug,foo" gives {"", Debug} and {"foo", Trace}.
      if (auto lvl = parse_level(part)) {
        f.directives_.push_back({"", *lvl});
      } else {
        f.directives_.push_back({std::string(part), Level::Trace});
      }
      continue;
    }
    const auto module = trim(part.substr(0, eq));
    const auto lvl = parse_level(trim(part.substr(eq + 1)));
    if (!lvl) continue;  // a malformed directive is ignored
    f.directives_.push_back({std::string(module), *lvl});
  }
  return f;
}

Level Filter::level_for(std::string_view target) const {
  const Directive* best = nullptr;
  for (const auto& d : directives_) {
    if (!target.starts_with(d.module)) continue;
    // An empty module prefixes every target and so acts as the default; with >= a later directive
    // of equal length overrides an earlier one. "info,lumatrope::screenshot=debug" gives Debug for
    // that target and Info elsewhere.
    if (!best || d.module.size() >= best->module.size()) best = &d;
  }
  return best ? best->level : Level::Error;
}

bool Filter::enabled(Level level, std::string_view target) const {
  return level != Level::Off && level <= level_for(target);
}

Level Filter::max_level() const {
  // With no directives this matches level_for's Error fallback; otherwise it is the highest
  // directive level.
  Level m = directives_.empty() ? Level::Error : Level::Off;
  for (const auto& d : directives_) m = std::max(m, d.level);
  return m;
}

ColorStyle parse_style(std::string_view text) {
  if (text == "always") return ColorStyle::Always;
  if (text == "never") return ColorStyle::Never;
  return ColorStyle::Auto;
}

void init_logging() {
  const char* value = std::getenv("LUM_LOG");
  // A value that is not text counts as unset.
  if (value == nullptr || !is_valid_utf8(value)) {
    // A missing or non-UTF-8 value is replaced by "info" in the environment as well as here; if
    // that cannot be set the process exits with status 1.
    if (setenv("LUM_LOG", "info", 1) != 0) {
      std::fprintf(stderr, "failed to set the environment variable LUM_LOG\n");
      std::_Exit(1);
    }
    value = "info";
  }
  const char* style = std::getenv("LUM_LOG_STYLE");
  auto& l = logger();
  l.filter = Filter::parse(value);
  switch (parse_style(style ? style : "")) {
    case ColorStyle::Always: l.color = true; break;
    case ColorStyle::Never: l.color = false; break;
    case ColorStyle::Auto: l.color = isatty(STDERR_FILENO) != 0; break;
  }
}

std::string format_record(Level level, std::string_view msg, bool color) {
  std::string out = "[";
  const auto name = level_name(level);
  if (color) out += level_color(level);
  out += name;
  if (color) out += "\x1b[0m";
  // Names are padded to five characters, giving "[INFO ] " and "[ERROR] "; the colour codes do not
  // count toward the width.
  out.append(5 - name.size(), ' ');
  out += "] ";
  for (char c : msg) {
    out += c;
    if (c == '\n') out += "    ";
  }
  out += '\n';
  return out;
}

bool enabled(Level level, std::string_view target) { return logger().filter.enabled(level, target); }

void write(Level level, std::string_view target, std::string_view msg) {
  (void)target;
  auto& l = logger();
  std::lock_guard lock(l.mutex);
  if (l.capture) {
    *l.capture += format_record(level, msg, false);
    return;
  }
  const auto line = format_record(level, msg, l.color);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void set_capture(std::string* sink) {
  auto& l = logger();
  std::lock_guard lock(l.mutex);
  l.capture = sink;
}

}  // namespace lum::log
