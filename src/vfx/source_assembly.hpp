#pragma once
// Completes a pass's GLSL into fragment sources: a uniform prelude with the channel
// declarations (segment 0), the common code (1), the pass code (2) and a footer with
// main() (3), each segment behind a "#line 1 <n>" marker so driver logs name it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/util/error.hpp"

namespace lum::vfx {

enum class PassType { Image, Buffer, Cubemap };
enum class ChannelType { Texture2D, Cubemap, Volume };

// One input of the pass record as the assembly sees it.
struct ChannelInput {
  int32_t channel = 0;
  ChannelType type = ChannelType::Texture2D;
};

// Segment 0: prelude, one declaration per channel, the mainImage prototype.
Result<std::string> assemble_header(PassType type, const std::vector<ChannelInput>& inputs);

// Header, common code and pass code with their markers, and the footer's marker. The
// version line and the footer itself are added by compilation.
std::string assemble_source(std::string_view header, std::string_view common, std::string_view pass_code);

// The text inserted after the entry point's call: makes the image pass opaque.
std::string_view force_alpha_text(bool force_alpha);

// main() calling `entry(color, gl_FragCoord.xy)`, with `block` (GLSL text) before it.
std::string plain_footer(std::string_view block, std::string_view entry, std::string_view after_call);
// main() casting one ray per pixel through the corners of a cubemap face (or any
// rectangle): `entry(color, rel_coord, ro, rd)`.
std::string ray_footer(std::string_view entry, std::string_view after_call);
// The equirectangular, perspective and stereo views of mainVR (`_mainImageEqui`).
std::string_view vr_block();

// The pass code mentions mainVR as a call or definition would.
bool mentions_main_vr(std::string_view pass_code);

// The footers of one pass's programs (absent: that program is not built).
struct PassFooters {
  std::string main;
  std::optional<std::string> equi;
  std::optional<std::string> vr;
};
PassFooters pass_footers(PassType type, std::string_view pass_code, std::optional<bool> output_cubemap, bool alpha);

}  // namespace lum::vfx
