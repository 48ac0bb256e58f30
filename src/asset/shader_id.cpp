/*
 * Accepts a plain shader id or the URL of its page and returns the id alone, refusing any id that
 * holds characters other than ASCII letters and digits.
 */
#include "src/asset/shader_id.hpp"

#include <algorithm>
#include <string_view>

namespace lum::asset {

namespace {

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

Result<std::string> parse_shader_id(std::string text) {
  std::string_view id = text;
  if (id.starts_with("http")) {
    id = id.substr(0, id.find_first_of("?#"));
    while (!id.empty() && id.back() == '/') id.remove_suffix(1);
    const auto slash = id.rfind('/');
    if (slash != std::string_view::npos) id.remove_prefix(slash + 1);
    if (id.empty()) return fail("invalid shader id or url");
  }
  if (!std::all_of(id.begin(), id.end(), is_ascii_alnum))
    return fail("invalid shader id/url or non-existent path: " + text);
  return std::string(id);
}

}  // namespace lum::asset
