/*
 * Checks the command-line value parsers and the help layout. Covered are unsigned integers at
 * three widths, 32-bit floats, the field of view with its range and underflow checks, and the
 * stereo-mode and audio-codec names in both directions. Also checked is the wrapping of option
 * lines in the help table. Most results go through outcome, which turns success and failure into
 * one comparable string, so a wrong success and a wrong error message both show as a text
 * mismatch.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "src/cli/args/table.hpp"
#include "src/cli/args/values.hpp"

namespace lum::cli {
namespace {

// The reason text, or "ok=<value>".
template <class T>
std::string outcome(const Result<T>& r) {
  // On failure the error's text is returned. On success the value goes through std::to_string, so
  // floats appear with six decimals.
  if (!r) return r.error().text();
  return "ok=" + std::to_string(*r);
}

// Each text is parsed at all three widths. The rows at 255, 65535 and 4294967295 show each width's
// largest accepted value, and the next value up is refused as too large. A leading "+" and leading
// zeros are allowed, while a sign without digits, "-0", spaces, hex and decimals are invalid
// digits.
TEST(OptionValues, UnsignedIntegers) {
  struct Case {
    std::string_view text;
    std::string u8, u16, u32;
  };
  const std::string empty = "cannot parse integer from empty string";
  const std::string digit = "invalid digit found in string";
  const std::string large = "number too large to fit in target type";
  // "99999999999999x" already overflows every width, yet reports an invalid digit. The bad
  // character decides the message ahead of the overflow.
  const Case cases[] = {
      {"0", "ok=0", "ok=0", "ok=0"},
      {"+7", "ok=7", "ok=7", "ok=7"},
      {"007", "ok=7", "ok=7", "ok=7"},
      {"255", "ok=255", "ok=255", "ok=255"},
      {"256", large, "ok=256", "ok=256"},
      {"65535", large, "ok=65535", "ok=65535"},
      {"65536", large, large, "ok=65536"},
      {"4294967295", large, large, "ok=4294967295"},
      {"4294967296", large, large, large},
      {"99999999999999999999999", large, large, large},
      {"", empty, empty, empty},
      {"+", digit, digit, digit},
      {"-0", digit, digit, digit},
      {"++1", digit, digit, digit},
      {"1 ", digit, digit, digit},
      {"0x10", digit, digit, digit},
      {"1.0", digit, digit, digit},
      {"99999999999999x", digit, digit, digit},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(parse_u8(c.text)), c.u8) << c.text;
    EXPECT_EQ(outcome(parse_u16(c.text)), c.u16) << c.text;
    EXPECT_EQ(outcome(parse_u32(c.text)), c.u32) << c.text;
  }
}

// 1e-50 underflows and is accepted as 0, while 1e39 lies beyond the float range and is refused.
// Infinities, NaN, hex floats, a comma decimal and surrounding spaces are also refused. Only the
// empty string has its own message.
TEST(OptionValues, Floats) {
  const std::pair<std::string_view, float> good[] = {
      {"0", 0.0f},     {"-1.5", -1.5f},  {"+2", 2.0f},    {".5", 0.5f},  {"5.", 5.0f},
      {"1e3", 1000.f}, {"1E-2", 0.01f},  {"-0.063", -0.063f}, {"3.4e38", 3.4e38f}, {"1e-50", 0.0f},
  };
  for (const auto& [text, want] : good) {
    const auto r = parse_f32(text);
    ASSERT_TRUE(r) << text << ": " << r.error().text();
    // Exact equality is intended: the parsed text must round to the same float as the matching C++
    // literal.
    EXPECT_EQ(*r, want) << text;
  }
  const std::string_view bad[] = {"abc", ".", "-", "1e", "1e+", "e5", "1.2.3", " 1", "1 ",
                                  "0x1p3", "inf", "-infinity", "NaN", "1e39", "1,5"};
  for (auto text : bad) EXPECT_EQ(outcome(parse_f32(text)), "invalid float literal") << text;
  EXPECT_EQ(outcome(parse_f32("")), "cannot parse float from empty string");
}

// 179.9 prints as 179.899994, the nearest float shown by to_string with six decimals. 1e-35 passes
// the underflow check but prints as 0.000000 for the same reason. 0, 180 and values outside the
// range get the range message, and NaN fails earlier as an invalid float.
TEST(OptionValues, FieldOfView) {
  const std::string range = "a field of view must lie above 0 and below 180 degrees";
  const std::pair<std::string_view, std::string> cases[] = {
      {"60", "ok=60.000000"}, {"0.5", "ok=0.500000"}, {"179.9", "ok=179.899994"}, {"0", range},
      {"-1", range},          {"180", range},         {"1e30", range},           {"NaN", "invalid float literal"},
      // Inside the range, but the half-angle's tangent underflows in f32: the view divides by it.
      {"1e-45", "a field of view of 1e-45 degrees is too narrow: the tangent of its half-angle underflows in 32-bit "
                "floats"},
      {"1e-37", "a field of view of 1e-37 degrees is too narrow: the tangent of its half-angle underflows in 32-bit "
                "floats"},
      {"1e-35", "ok=0.000000"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(outcome(parse_fov(text)), want) << text;
}

// Stereo-mode names map both ways and keep the fixed numbers 0 to 4. Codecs accept a short name
// and the ffmpeg name, and to_text always gives the ffmpeg name. Matching is exact and
// case-sensitive, so "Mono", "AAC" and the empty string are refused.
TEST(OptionValues, StereoModesAndAudioCodecs) {
  const std::tuple<std::string_view, StereoMode, int> modes[] = {
      {"mono", StereoMode::Mono, 0},
      {"top-bottom", StereoMode::TopBottom, 1},
      {"left-right", StereoMode::LeftRight, 2},
      {"right-left", StereoMode::RightLeft, 3},
      {"anaglyph", StereoMode::Anaglyph, 4},
  };
  for (const auto& [text, mode, number] : modes) {
    EXPECT_EQ(parse_stereo_mode(text).value(), mode);
    EXPECT_EQ(to_text(mode), text);
    EXPECT_EQ(static_cast<int>(mode), number);
  }
  const std::tuple<std::string_view, AudioCodec, std::string_view> codecs[] = {
      {"aac", AudioCodec::Aac, "aac"},
      {"fdk-aac", AudioCodec::LibfdkAac, "libfdk_aac"},
      {"libfdk_aac", AudioCodec::LibfdkAac, "libfdk_aac"},
      {"s16", AudioCodec::PcmS16le, "pcm_s16le"},
      {"pcm_s16le", AudioCodec::PcmS16le, "pcm_s16le"},
      {"s24", AudioCodec::PcmS24le, "pcm_s24le"},
      {"pcm_s24le", AudioCodec::PcmS24le, "pcm_s24le"},
  };
  for (const auto& [text, codec, form] : codecs) {
    EXPECT_EQ(parse_audio_codec(text).value(), codec) << text;
    EXPECT_EQ(to_text(codec), form);
  }
  for (std::string_view bad : {"Mono", "top_bottom", "", " mono", "stereo"})
    EXPECT_EQ(parse_stereo_mode(bad).error().text(), "Matching variant not found") << bad;
  for (std::string_view bad : {"AAC", "fdk_aac", "s32", "pcm", ""})
    EXPECT_EQ(parse_audio_codec(bad).error().text(), "Matching variant not found") << bad;
}

// A line starts with two spaces, then the names, padded to column 20, then the description wrapped
// at 80 characters. For example, "  x" plus 17 spaces is 20 characters, 57 a's make 77 and " bc"
// makes 80, which fits. " bcd" would make 81, so it wraps.
TEST(HelpLayout, LineGroupsWrapAtEightyCharactersFromColumnTwenty) {
  const std::string pad(20, ' ');
  const std::string w57(57, 'a');  // fills columns 20..76
  struct Case {
    std::string_view names;
    std::string description;
    std::string want;
  };
  const Case cases[] = {
      {"-y, --overwrite", "overwrite", "  -y, --overwrite   overwrite\n"},
      {"--help", "", "  --help\n"},
      // Exactly 80 characters stays on one line; one more wraps.
      {"x", w57 + " bc", "  x" + std::string(17, ' ') + w57 + " bc\n"},
      {"x", w57 + " bcd", "  x" + std::string(17, ' ') + w57 + "\n" + pad + "bcd\n"},
      // Characters, not bytes: "°" counts once.
      {"x", w57 + " 3°", "  x" + std::string(17, ' ') + w57 + " 3°\n"},
      // Names reaching column 20 put the description on its own lines.
      {"--a-very-long-name", "text", "  --a-very-long-name\n" + pad + "text\n"},
      {"-l, --long-name-xyz", "text", "  -l, --long-name-xyz\n" + pad + "text\n"},
      // A word longer than a line still gets one line of its own.
      {"x", "a " + std::string(70, 'b') + " c",
       "  x" + std::string(17, ' ') + "a\n" + pad + std::string(70, 'b') + "\n" + pad + "c\n"},
      // Split at single spaces: a double space survives inside a line.
      {"x", "a  b", "  x" + std::string(17, ' ') + "a  b\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(table::line_group(c.names, c.description), c.want) << c.description;
}

}  // namespace
}  // namespace lum::cli
