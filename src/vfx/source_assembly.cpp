/*
 * Produces the GLSL text around a pass's own code: a header declaring the shader uniforms and the
 * four channel samplers, the joined header, common and pass code with segment markers, and the
 * main() footers that call the pass's entry point. pass_footers picks which footers a pass gets
 * from its type, whether its code mentions mainVR and whether the output goes to a cube map.
 * assemble_header checks every channel index before writing any text.
 */
#include "src/vfx/source_assembly.hpp"

#include <array>

namespace lum::vfx {
namespace {

constexpr std::string_view prelude =
    "\n"
    "#line 1 0\n"
    // The service defines it for every pass; records test it to pick their full-quality path.
    "#define HW_PERFORMANCE 1\n"
    "uniform vec3  iResolution;\n"
    "uniform float iTime;\n"
    "uniform vec4  iMouse;\n"
    "uniform vec4  iDate;\n"
    "uniform float iSampleRate;\n"
    "uniform int   iFrame;\n"
    "uniform float iTimeDelta;\n"
    "uniform float iFrameRate;\n"
    "uniform float iChannelTime[4];\n"
    "uniform vec3  iChannelResolution0;\n"
    "uniform vec3  iChannelResolution1;\n"
    "uniform vec3  iChannelResolution2;\n"
    "uniform vec3  iChannelResolution3;\n"
    // Shadertoy code indexes iChannelResolution; main() fills it from the four uniforms.
    "vec3 iChannelResolution[4];\n";

std::string_view sampler_type(ChannelType t) {
  switch (t) {
    case ChannelType::Cubemap: return "samplerCube";
    case ChannelType::Volume: return "sampler3D";
    case ChannelType::Texture2D: return "sampler2D";
  }
  return "sampler2D";
}

// Image passes also get the iCh<n> struct, which uses the same sampler type as iChannel<n>.
void declare_channel(std::string& out, int channel, ChannelType type, bool with_struct) {
  const std::string_view s = sampler_type(type);
  out += fmt::format("uniform {} iChannel{};\n", s, channel);
  if (with_struct)
    out += fmt::format("uniform struct {{\n  {} sampler;\n  vec3 size;\n  float time;\n  int loaded;\n}}iCh{};\n", s,
                       channel);
}

}  // namespace

Result<std::string> assemble_header(PassType type, const std::vector<ChannelInput>& inputs) {
  // A channel named by several inputs is declared once, where it first appears, with
  // the kind of its last input: the one whose binding the pass uses.
  std::array<std::optional<ChannelType>, 4> kind;
  // This first loop only validates and records kinds, so an out-of-range channel fails before any
  // text is built. Example: inputs (2, Cubemap), (0, Texture2D), (2, Volume) declare iChannel2
  // first as sampler3D, then iChannel0, then iChannel1 and iChannel3 as sampler2D.
  for (const ChannelInput& in : inputs) {
    if (in.channel < 0 || in.channel > 3) return failf("input on iChannel {} out of range (0-3)", in.channel);
    kind[static_cast<size_t>(in.channel)] = in.type;
  }
  const bool image = type == PassType::Image;
  std::string out(prelude);
  std::array<bool, 4> declared{};
  for (const ChannelInput& in : inputs) {
    const auto c = static_cast<size_t>(in.channel);
    if (declared[c]) continue;
    declared[c] = true;
    declare_channel(out, in.channel, *kind[c], image);
  }
  // Every channel 0 to 3 is declared even when no input names it, so code that samples an unbound
  // channel still compiles.
  for (int c = 0; c < 4; ++c)
    if (!declared[static_cast<size_t>(c)]) declare_channel(out, c, ChannelType::Texture2D, image);
  out += "void mainImage(out vec4 c, in vec2 f);\n\n\n\n";
  return out;
}

std::string assemble_source(std::string_view header, std::string_view common, std::string_view pass_code) {
  std::string s;
  s.reserve(header.size() + common.size() + pass_code.size() + 40);
  s += header;
  s += "#line 1 1\n";
  s += common;
  s += "#line 1 2\n";
  s += pass_code;
  s += "#line 1 3\n";
  return s;
}

std::string_view force_alpha_text(bool force_alpha) { return force_alpha ? "color.w = 1.0;" : ""; }

std::string plain_footer(std::string_view block, std::string_view entry, std::string_view after_call) {
  // color starts as opaque black, and after_call runs between the entry call and the write to
  // outColor, so a forced alpha overrides whatever the entry left in w.
  return fmt::format(
      "\n\n\n{}"
      "\n"
      "out vec4 outColor;\n"
      "\n"
      "void main() {{\n"
      "    iChannelResolution = vec3[](iChannelResolution0, iChannelResolution1, iChannelResolution2, "
      "iChannelResolution3);\n"
      "    vec4 color = vec4(0., 0., 0., 1.);\n"
      "    {}(color, gl_FragCoord.xy);\n"
      "    {}\n"
      "    outColor = color;\n"
      "}}\n"
      "\t\t\t\t\t",
      block, entry, after_call);
}

std::string ray_footer(std::string_view entry, std::string_view after_call) {
  // uv is measured from unViewport.xy over its width and height. At uv (0, 0) the ray points
  // toward unCorners0, at (1, 0) toward unCorners1, at (1, 1) toward unCorners2 and at (0, 1)
  // toward unCorners3; the ray origin stays at zero.
  return fmt::format(
      "\n\n\n\n"
      "uniform vec4 unViewport;\n"
      "// uniform vec3 unCorners[5];\n"
      "// uniform mat4 corners;\n"
      "uniform vec3 unCorners0;\n"
      "uniform vec3 unCorners1;\n"
      "uniform vec3 unCorners2;\n"
      "uniform vec3 unCorners3;\n"
      "\n"
      "// in vec3 unCorners[5];\n"
      "out vec4 outColor;\n"
      "\n"
      "void main() {{\n"
      "    iChannelResolution = vec3[](iChannelResolution0, iChannelResolution1, iChannelResolution2, "
      "iChannelResolution3);\n"
      "    // vec3 ro = unCorners[4];\n"
      "    vec3 ro = vec3(0.);\n"
      "    vec2 rel_coord = gl_FragCoord.xy - unViewport.xy;\n"
      "    vec2 uv = rel_coord / unViewport.zw;\n"
      "    vec3 rd = normalize(\n"
      "        /*mix(mix(unCorners[0], unCorners[1], uv.x),\n"
      "        mix(unCorners[3], unCorners[2], uv.x), uv.y) - ro*/\n"
      "        /*mix(mix(corners[0].xyz, corners[1].xyz, uv.x),\n"
      "        mix(corners[3].xyz, corners[2].xyz, uv.x), uv.y) - ro*/\n"
      "        mix(mix(unCorners0, unCorners1, uv.x),\n"
      "        mix(unCorners3, unCorners2, uv.x), uv.y) - ro\n"
      "    );\n"
      "    vec4 color = vec4(0., 0., 0., 1.);\n"
      "    {}(color, rel_coord, ro, rd);\n"
      "    {}\n"
      "    outColor = color;\n"
      "}}\n",
      entry, after_call);
}

// A plain text search for "mainVR" followed by "(" after zero, one or two spaces, wherever it
// appears, comments included.
bool mentions_main_vr(std::string_view pass_code) {
  return pass_code.find("mainVR(") != std::string_view::npos || pass_code.find("mainVR (") != std::string_view::npos ||
         pass_code.find("mainVR  (") != std::string_view::npos;
}

PassFooters pass_footers(PassType type, std::string_view pass_code, std::optional<bool> output_cubemap, bool alpha) {
  const bool image = type == PassType::Image;
  // Only an image pass without alpha is forced opaque; every other pass gets an empty string.
  const std::string_view w = force_alpha_text(image && !alpha);
  const bool has_main_vr = image && mentions_main_vr(pass_code);
  PassFooters f;
  // A cube-map pass casts rays through face corners with mainCubemap; image and buffer passes call
  // mainImage per pixel.
  f.main = type == PassType::Cubemap ? ray_footer("mainCubemap", w) : plain_footer("", "mainImage", w);
  // The equirect footer exists only when output_cubemap holds a value. It uses the mainVR block
  // only when that value is true and the image code mentions mainVR; otherwise it calls mainImage.
  if (output_cubemap)
    f.equi = *output_cubemap && has_main_vr ? plain_footer(vr_block(), "_mainImageEqui", w)
                                            : plain_footer("", "mainImage", w);
  if (has_main_vr) f.vr = ray_footer("mainVR", w);
  return f;
}

}  // namespace lum::vfx
