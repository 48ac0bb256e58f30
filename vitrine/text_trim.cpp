/*
 * Trims code points with the Unicode White_Space property from both ends, decoding UTF-8 with ICU,
 * and returns a view into the same buffer.
 */
#include "vitrine/text_trim.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace lum::vitrine {

std::string_view trim_white_space(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t len = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < len) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, len, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    begin = next;
  }
  int32_t end = len;
  while (end > begin) {
    int32_t prev = end;
    UChar32 c;
    // The backward step never goes below begin, so a string of only blanks yields an empty view;
    // e.g. NBSP, "ab", space gives begin 2, end 4, "ab".
    U8_PREV(s, begin, prev, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    end = prev;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace lum::vitrine
