#pragma once
// Texts and lists of texts in the quoted debug form that messages and logs print.
#include <span>
#include <string>
#include <string_view>

namespace lum {

// "\"text\"" with backslash escapes for quotes, backslashes and control characters
// (\n, \r, \t, \0, others as \u{1b}).
std::string debug_quoted(std::string_view text);

// ["a", "b"] on one line.
std::string debug_list(std::span<const std::string> items);

// "[\n    \"a\",\n    \"b\",\n]"; "[]" when empty.
std::string pretty_debug_list(std::span<const std::string> items);

}  // namespace lum
