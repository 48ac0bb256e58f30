#pragma once
// Option value kinds of the command line and their parsers. A parser's error text is
// the reason shown after "Error parsing option '<name>' with value '<value>': ".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/util/error.hpp"

namespace lum::cli {

// Stereo rendering mode; the number is also the value of the uStereoMode uniform.
enum class StereoMode : std::uint8_t { Mono = 0, TopBottom = 1, LeftRight = 2, RightLeft = 3, Anaglyph = 4 };

// Audio codec of a finalized video; the text form is the codec name handed to ffmpeg.
enum class AudioCodec : std::uint8_t { Aac = 0, LibfdkAac = 1, PcmS16le = 2, PcmS24le = 3 };

// "mono", "top-bottom", "left-right", "right-left", "anaglyph".
std::string_view to_text(StereoMode mode);
// "aac", "libfdk_aac", "pcm_s16le", "pcm_s24le".
std::string_view to_text(AudioCodec codec);

// Exact lower-case texts only; otherwise "Matching variant not found".
Result<StereoMode> parse_stereo_mode(std::string_view text);
// "aac", "fdk-aac"/"libfdk_aac", "s16"/"pcm_s16le", "s24"/"pcm_s24le".
Result<AudioCodec> parse_audio_codec(std::string_view text);

// Decimal digits with an optional leading "+", within the type's range.
Result<std::uint8_t> parse_u8(std::string_view text);
Result<std::uint16_t> parse_u16(std::string_view text);
Result<std::uint32_t> parse_u32(std::string_view text);

// Decimal notation: optional sign, digits, optional fraction, optional exponent. Texts
// that name or overflow to a non-finite value are refused.
Result<float> parse_f32(std::string_view text);

// A horizontal field of view in degrees that a perspective can use: above 0 and below
// 180, and wide enough that the tangent of its half-angle, in f32 as the view computes
// it, is a normal number (the view divides by it; 1e-45° gives tan(0)).
bool is_valid_fov(float degrees);
// Why a field of view cannot be used, or nothing: "must lie above 0 and below 180
// degrees", or "is too narrow: ..." for one whose half-angle tangent is 0 or subnormal.
std::optional<std::string> fov_problem(float degrees);
// parse_f32, then the fov check ("a field of view <problem>").
Result<float> parse_fov(std::string_view text);

}  // namespace lum::cli
