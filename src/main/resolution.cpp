/*
 * Parses resolution text by first lowercasing it with ICU's root locale. It then reads either a
 * "WxH" pair or an exact preset name from a fixed table.
 */
#include "src/main/resolution.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <limits>
#include <string>
#include <utility>

namespace lum {

namespace {

// Several names share a size, e.g. "st" and "360p" both give 640x360.
constexpr std::array<std::pair<std::string_view, Resolution>, 10> presets{{
    {"st", {640, 360}},
    {"360p", {640, 360}},
    {"sd", {720, 480}},
    {"480p", {720, 480}},
    {"md", {800, 450}},
    {"720p", {1280, 720}},
    {"hd", {1920, 1080}},
    {"4k", {3840, 2160}},
    {"8k", {7680, 4320}},
    {"16k", {15360, 8640}},
}};

std::string to_lower(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// Digits only, after an optional "+".
Result<std::uint32_t> parse_part(std::string_view text, std::string_view part) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return failf("invalid resolution: the {} is empty", part);
  // The value is accumulated in 64 bits and checked after each digit, so overflow is caught before
  // it can wrap. Leading zeros are accepted, e.g. "0720" gives 720.
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return failf("invalid resolution: the {} has an invalid digit", part);
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > std::numeric_limits<std::uint32_t>::max()) return failf("invalid resolution: the {} is too large", part);
  }
  if (v == 0) return failf("invalid resolution: the {} is 0", part);
  return static_cast<std::uint32_t>(v);
}

}  // namespace

Result<Resolution> parse_resolution(std::string_view text) {
  const std::string lower = to_lower(text);
  // The text is split at the first 'x', so any later 'x' falls into the height and fails as an
  // invalid digit, e.g. "1x2x3".
  if (const auto x = lower.find('x'); x != std::string::npos) {
    const std::string_view s = lower;
    const std::uint32_t w = LUM_TRY(parse_part(s.substr(0, x), "width"));
    const std::uint32_t h = LUM_TRY(parse_part(s.substr(x + 1), "height"));
    return Resolution{w, h};
  }
  for (const auto& [name, res] : presets)
    if (name == lower) return res;
  return fail("invalid resolution");
}

}  // namespace lum
