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
  std::optional<uint32_t> column;  // Mesa's dialect only
  bool operator==(const LogError&) const = default;
};

// The errors of a log in order; empty when it holds none in either dialect.
std::vector<LogError> parse_driver_log(std::string_view log);

// The identifier an error message calls a reserved word: `reserved word "x"` or Mesa's
// "reserved word `x'".
std::optional<std::string> reserved_word_in(std::string_view message);

// Where an error lies in the segment texts (0 header, 1 common, 2 pass, 3 footer): the
// segment and the byte offset at which the reported line begins. The header's lines
// count from its "#line 1 0", two lines into its text.
//
// Mesa keeps the segment number only for errors of its parser; errors found later are
// all reported as segment 0. For those, the segment is the first (pass, common, footer,
// header) whose reported line holds the name the message quotes at the reported column,
// else at a later column.
struct SourcePoint {
  uint32_t segment = 0;
  size_t offset = 0;
  bool operator==(const SourcePoint&) const = default;
};
std::optional<SourcePoint> locate_log_error(const LogError& e, const std::vector<std::string_view>& segments);

// Byte offset at which line `line` (1-based) of `text` begins, when that line exists and
// ends with a line feed.
std::optional<size_t> line_offset(std::string_view text, uint32_t line);

}  // namespace lum::vfx
