/*
 * Decides whether a shader id or a media name uses only the allowed characters; the check_ forms
 * turn a refusal into an error quoting the input.
 */
#include "vitrine/ids.hpp"

#include <algorithm>

namespace lum::vitrine {
namespace {
// ASCII ranges only, independent of locale.
bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
}  // namespace

bool is_shader_id(std::string_view id) { return !id.empty() && std::ranges::all_of(id, alnum); }

Status check_shader_id(std::string_view id) {
  if (!is_shader_id(id)) return failf("invalid shader id `{}`: only ASCII letters and digits are allowed", id);
  return {};
}

bool is_media_name(std::string_view name) {
  // The first character must be a letter or digit, so ".x" and "-x" fail; ".." anywhere fails, as
  // in "a..b", while "a.b" passes.
  if (name.empty() || !alnum(name.front())) return false;
  if (name.find("..") != std::string_view::npos) return false;
  return std::ranges::all_of(name, [](char c) { return alnum(c) || c == '.' || c == '_' || c == '-'; });
}

Status check_media_name(std::string_view name) {
  if (!is_media_name(name)) return failf("invalid media name `{}`", name);
  return {};
}

}  // namespace lum::vitrine
