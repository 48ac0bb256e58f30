#pragma once
// Trimming by the Unicode White_Space property (not only ASCII blanks).
#include <string_view>

namespace lum::vitrine {

// `text` without leading and trailing White_Space characters; invalid UTF-8 stops the trim.
std::string_view trim_white_space(std::string_view text);

}  // namespace lum::vitrine
