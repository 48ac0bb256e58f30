#pragma once
// ASCII-only case folding, for file extensions, header names and other protocol text
// (user-facing text goes through ICU instead).
#include <string>
#include <string_view>

namespace lum {

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace lum
