#pragma once
// Texts and lists of texts in the quoted debug form that messages and logs print.
#include <span>
#include <string>
#include <string_view>

namespace lum {

// "\"text\"" with backslash escapes for quotes and backslashes, \n, \r and \t, and every
// other character that is not printable (control, format, separator of lines or paragraphs,
// unassigned, surrogate, private use) as \u{hex}, such as \u{0}, \u{1b} or \u{2028}.
std::string debug_quoted(std::string_view text);

// False for the characters debug_quoted writes as \u{hex}: control, format, line and
// paragraph separators, unassigned, surrogates and private use.
bool is_printable(char32_t c);

// ["a", "b"] on one line.
std::string debug_list(std::span<const std::string> items);

// "[\n    \"a\",\n    \"b\",\n]"; "[]" when empty.
std::string pretty_debug_list(std::span<const std::string> items);

}  // namespace lum
