#pragma once
// Reading GLSL compiler logs. Two dialects are understood:
//   "0(12) : error C0000: message"   (segment(line), with an error code)
//   "0:12(3): error: message"        (segment:line(column), Mesa)
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lum::vfx {

struct LogError {
  uint32_t segment = 0;
  uint32_t line = 0;
  std::optional<std::string> code;
  std::string message;
  bool operator==(const LogError&) const = default;
};

// The errors of a log in order; empty when it holds none in either dialect.
std::vector<LogError> parse_driver_log(std::string_view log);

// The identifier an error message calls a reserved word: `reserved word "x"` or Mesa's
// "reserved word `x'".
std::optional<std::string> reserved_word_in(std::string_view message);

// Byte offset at which line `line` (1-based) of `text` begins, when that line exists and
// ends with a line feed.
std::optional<size_t> line_offset(std::string_view text, uint32_t line);

}  // namespace lum::vfx
