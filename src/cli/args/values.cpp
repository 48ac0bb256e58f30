/*
 * Turns option texts into typed values and back: table lookups for stereo modes and audio codecs,
 * a digit-by-digit reader for unsigned integers bounded by the target type, and a float reader
 * that checks a decimal grammar before converting in the "C" locale. The field-of-view check runs
 * on the parsed float. Failures come back as error results carrying the reason text, while to_text
 * panics on an enum value it has no entry for.
 */
#include "src/cli/args/values.hpp"

#include <array>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>
#include <utility>

namespace lum::cli {
namespace {

constexpr std::string_view no_variant = "Matching variant not found";

// Serves both to_text and parse_stereo_mode, so each mode has exactly one text and the two
// round-trip.
constexpr std::array<std::pair<std::string_view, StereoMode>, 5> stereo_texts{{
    {"mono", StereoMode::Mono},
    {"top-bottom", StereoMode::TopBottom},
    {"left-right", StereoMode::LeftRight},
    {"right-left", StereoMode::RightLeft},
    {"anaglyph", StereoMode::Anaglyph},
}};

// Three codecs have two spellings each; to_text answers with the long form, which this table also
// accepts, so parsing to_text's output gives the codec back.
constexpr std::array<std::pair<std::string_view, AudioCodec>, 7> codec_texts{{
    {"aac", AudioCodec::Aac},
    {"fdk-aac", AudioCodec::LibfdkAac},
    {"libfdk_aac", AudioCodec::LibfdkAac},
    {"s16", AudioCodec::PcmS16le},
    {"pcm_s16le", AudioCodec::PcmS16le},
    {"s24", AudioCodec::PcmS24le},
    {"pcm_s24le", AudioCodec::PcmS24le},
}};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// All characters are checked before any arithmetic, so "12x" reports an invalid digit rather than
// an overflow; leading zeros pass ("007" gives 7), and "-1" is an invalid digit.
Result<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) {
  if (text.empty()) return fail("cannot parse integer from empty string");
  // Only one plus sign is taken off: "++1" fails, and "+" alone leaves nothing and fails.
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return fail("invalid digit found in string");
  for (char c : text)
    if (!is_digit(c)) return fail("invalid digit found in string");
  std::uint64_t value = 0;
  for (char c : text) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so value never exceeds max*10+9, which fits in 64 bits for every
    // caller's max; "256" against 255 stops at 256.
    if (value > max) return fail("number too large to fit in target type");
  }
  return value;
}

// [+-] (digits [. digits] | . digits) [(e|E) [+-] digits]
bool is_decimal_literal(std::string_view s) {
  // Accepts "1.", ".5" and "-2e+3" but refuses ".", "1e", whitespace, "inf", "nan" and hex forms,
  // all of which strtof would otherwise read.
  size_t i = 0;
  auto digits = [&] {
    const size_t start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i - start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // Counts digits on both sides of the point, so a lone point or a bare sign is refused.
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

// strtof in the "C" locale, so the decimal point never depends on the user's settings.
class CLocale {
 public:
  // newlocale can return null, so parse_f32 checks get() before use; copying is deleted so the
  // locale is freed once.
  CLocale() : loc_(newlocale(LC_ALL_MASK, "C", nullptr)) {}
  ~CLocale() {
    if (loc_) freelocale(loc_);
  }
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;
  locale_t get() const { return loc_; }

 private:
  locale_t loc_;
};

}  // namespace

std::string_view to_text(StereoMode mode) {
  for (const auto& [text, m] : stereo_texts)
    if (m == mode) return text;
  panic("unknown stereo mode");
}

std::string_view to_text(AudioCodec codec) {
  switch (codec) {
    case AudioCodec::Aac: return "aac";
    case AudioCodec::LibfdkAac: return "libfdk_aac";
    case AudioCodec::PcmS16le: return "pcm_s16le";
    case AudioCodec::PcmS24le: return "pcm_s24le";
  }
  panic("unknown audio codec");
}

Result<StereoMode> parse_stereo_mode(std::string_view text) {
  for (const auto& [t, m] : stereo_texts)
    if (t == text) return m;
  return fail(std::string(no_variant));
}

Result<AudioCodec> parse_audio_codec(std::string_view text) {
  for (const auto& [t, c] : codec_texts)
    if (t == text) return c;
  return fail(std::string(no_variant));
}

Result<std::uint8_t> parse_u8(std::string_view text) {
  auto v = LUM_TRY(parse_unsigned(text, std::numeric_limits<std::uint8_t>::max()));
  return static_cast<std::uint8_t>(v);
}

Result<std::uint16_t> parse_u16(std::string_view text) {
  auto v = LUM_TRY(parse_unsigned(text, std::numeric_limits<std::uint16_t>::max()));
  return static_cast<std::uint16_t>(v);
}

Result<std::uint32_t> parse_u32(std::string_view text) {
  auto v = LUM_TRY(parse_unsigned(text, std::numeric_limits<std::uint32_t>::max()));
  return static_cast<std::uint32_t>(v);
}

Result<float> parse_f32(std::string_view text) {
  if (text.empty()) return fail("cannot parse float from empty string");
  if (!is_decimal_literal(text)) return fail("invalid float literal");
  const CLocale c_locale;
  if (!c_locale.get()) return fail("invalid float literal");
  // strtof_l needs a null-terminated string, which a string_view does not promise.
  const std::string s(text);
  errno = 0;
  const float v = strtof_l(s.c_str(), nullptr, c_locale.get());
  // Underflow gives zero or a subnormal, which is fine; overflow would give infinity.
  if (!std::isfinite(v)) return fail("invalid float literal");
  return v;
}

std::optional<std::string> fov_problem(float degrees) {
  if (!(degrees > 0.f && degrees < 180.f)) return "must lie above 0 and below 180 degrees";
  // As the run converts it (degrees to radians in f32) and the view halves it.
  const float half = degrees * 0.017453292f * 0.5f;
  // Example: 90 degrees gives a half-angle near 0.785 rad and a tangent near 1, which is normal;
  // 1e-45 degrees gives a half-angle of 0 and a tangent of 0, which is refused.
  if (!std::isnormal(std::tan(half)))
    return fmt::format("of {} degrees is too narrow: the tangent of its half-angle underflows in 32-bit floats",
                       degrees);
  return std::nullopt;
}

bool is_valid_fov(float degrees) { return !fov_problem(degrees); }

Result<float> parse_fov(std::string_view text) {
  const float v = LUM_TRY(parse_f32(text));
  if (auto problem = fov_problem(v)) return fail("a field of view " + *problem);
  return v;
}

}  // namespace lum::cli
