#pragma once
// Texts in the quoted list forms that scene messages print.
#include <span>
#include <string>
#include <string_view>

namespace lum::rendering {

// "\"text\"" with backslash escapes for quotes, backslashes and control characters.
std::string debug_quoted(std::string_view text);

// ["a", "b"] on one line.
std::string debug_list(std::span<const std::string> items);

// "[\n    \"a\",\n    \"b\",\n]"; "[]" when empty.
std::string pretty_debug_list(std::span<const std::string> items);

}  // namespace lum::rendering
