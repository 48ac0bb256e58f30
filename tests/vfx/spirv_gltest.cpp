// SPIR-V passes: modules built with glslangValidator at test time, checked by the
// real spirv-dis and spirv-val, drawn on Mesa.
#include <gtest/gtest.h>

#include <cstdlib>

#include "src/platform/process.hpp"
#include "src/vfx/pass_program.hpp"
#include "src/vfx/spirv.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/vfx/pass_gl.hpp"

namespace lum::vfx {
namespace {

namespace gl = platform::gl;
using test::Rgba;
using testing::draw;

// Standard padded base64. Each 3 bytes become 4 characters. A leftover single byte gives two
// characters plus "==", and two leftover bytes give three plus "=". For example, 40 bytes give 13
// full groups (52 characters) plus one padded group, 56 characters in all.
std::string encode_base64(std::string_view bytes) {
  static constexpr char abc[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Testing `i + 2 < size` instead of `i < size - 2` avoids unsigned wrap when fewer than 3 bytes
  // remain, including the empty input.
  for (; i + 2 < bytes.size(); i += 3) {
    // Going through uint8_t stops bytes at or above 0x80 from sign-extending as negative chars and
    // spilling into the higher bits.
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    out += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], abc[v & 63]};
  }
  if (bytes.size() - i == 1) {
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    out += {abc[v >> 18], abc[(v >> 12) & 63], '=', '='};
  } else if (bytes.size() - i == 2) {
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], '='};
  }
  return out;
}

// Each test gets a fresh TempDir. module_code writes pass.frag and pass.spv into it, overwriting
// between calls.
class SpirvPass : public test::GlTest {
 protected:
  // "base64:" and the fragment module glslangValidator makes of `glsl` for OpenGL, with
  // `main` renamed to `entry`.
  std::string module_code(std::string_view glsl, std::string_view entry = "main_fs") {
    // glslangValidator targets OpenGL with -G. `-e` renames the entry point and
    // `--source-entrypoint main` tells it which GLSL function that is. The module is returned in
    // the "base64:" pass-code form that pass_code_to_program accepts.
    test::write_file(dir / "pass.frag", glsl);
    auto out = platform::run_capture({"glslangValidator", "-G", "-S", "frag", "-e", std::string(entry),
                                      "--source-entrypoint", "main", (dir / "pass.frag").string(), "-o",
                                      (dir / "pass.spv").string()});
    EXPECT_TRUE(out && out->status.success()) << (out ? out->out : out.error().joined());
    return "base64:" + encode_base64(test::read_file(dir / "pass.spv"));
  }
  Result<PassPrograms> build(std::string code, PassType type = PassType::Image, PassProgramOptions options = {}) {
    // The parameters are given out of name order ("b" before "a"), so the tests can see them
    // sorted.
    PassRecord pass{"Image", type, std::move(code), {}, {{"b", 2.f}, {"a", 1.f}}};
    return pass_code_to_program("Sea", pass, "ignored", options);
  }
  test::TempDir dir;
};

// Explicit uniform locations 3 and 7 let the tests check that locations come from the module. The
// gl_FragCoord term is multiplied by zero and adds nothing to the colour.
constexpr std::string_view colour_module = R"(#version 450
layout(location = 0) out vec4 outColor;
layout(location = 3) uniform vec4 tint;
layout(location = 7) uniform float iTime;
void main() { outColor = tint * iTime + vec4(gl_FragCoord.xy, 0., 0.) * 0.; }
)";

TEST_F(SpirvPass, MainFsModuleRendersItsColourWithUniformsByName) {
  auto p = build(module_code(colour_module));
  ASSERT_TRUE(p) << p.error().joined();
  EXPECT_FALSE(p->m_main_equi_program);
  EXPECT_FALSE(p->m_main_vr_program);
  // Parameters come from the record, in name order.
  EXPECT_EQ(p->params, (std::vector<PassParam>{{"a", 1.f}, {"b", 2.f}}));
  EXPECT_FALSE(p->spirv_vr);
  EXPECT_FALSE(p->spirv_output);
  ASSERT_NE(p->m_main_program.uniform("tint"), nullptr);
  // The location is the one decorated in the module (3), found through the uniform's name.
  EXPECT_EQ(p->m_main_program.uniform("tint")->location, 3);

  auto target = test::RenderTarget::create(3, 2);
  target.bind();
  // Uniforms the module does not declare, such as internal_vflip and iResolution, are passed too,
  // as a pass would receive them.
  draw(p->m_main_program, {{"tint", gl::Vec4{0.25f, 0.5f, 1.f, 1.f}},
                           {"iTime", 0.5f},
                           {"internal_vflip", false},
                           {"iResolution", gl::Vec3{3, 2, 1}}});
  const auto img = target.read();
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(img.at(x, y), (Rgba{0.125f, 0.25f, 0.5f, 0.5f}));
}

TEST_F(SpirvPass, FlagsFollowThePassAndTheOutput) {
  const std::string code = module_code(colour_module);
  struct Case {
    PassType type;
    std::optional<bool> output_cubemap;
    bool flag_vr, spirv_vr, spirv_output;
  };
  // From these cases, spirv_vr is true only for an Image pass with the VR flag, and spirv_output
  // is true whenever output_cubemap has a value (nullopt gives false). No case builds a separate
  // VR program.
  for (const Case& c : {Case{PassType::Image, true, true, true, true}, Case{PassType::Image, std::nullopt, true, true, false},
                        Case{PassType::Buffer, false, true, false, true}, Case{PassType::Image, false, false, false, true}}) {
    auto p = build(code, c.type, {c.output_cubemap, false, c.flag_vr, stderr});
    ASSERT_TRUE(p) << p.error().joined();
    EXPECT_EQ(p->spirv_vr, c.spirv_vr);
    EXPECT_EQ(p->spirv_output, c.spirv_output);
    EXPECT_FALSE(p->m_main_vr_program);
  }
}

TEST_F(SpirvPass, FailuresNameTheirCause) {
  struct Case {
    const char* what;
    std::string code;
    // In `chain`, every entry but the last must match exactly.
    std::vector<std::string> chain;  // after "pass_code_to_program: Sea Image"; a prefix of the last entry
  };
  // Padded base64 (40 bytes) broken by a line break after its 40th character.
  const std::string wrapped = encode_base64(std::string(40, '\x07'));
  // Offsets in the byte errors count from after "base64:". In "AAAA AAAA" the blank is character
  // 4, and the wrapped string breaks at character 40.
  const Case cases[] = {
      {"nothing after the prefix", "base64:", {"can't determine SPIR-V entry points", "spirv-dis failed"}},
      {"not base64", "base64:AAAA AAAA", {"invalid byte 0x20 at offset 4"}},
      {"a line break", "base64:" + wrapped.substr(0, 40) + "\n" + wrapped.substr(40), {"invalid byte 0x0a at offset 40"}},
      {"not a module", "base64:" + encode_base64("not a SPIR-V module"),
       {"can't determine SPIR-V entry points", "spirv-dis failed"}},
      {"entry point named main", module_code(colour_module, "main"), {"missing entry point: main_fs"}},
      {"invalid for OpenGL", module_code(R"(#version 450
layout(location = 0) out vec4 outColor;
layout(location = 1) uniform bool flag;
void main() { outColor = flag ? vec4(1.) : vec4(0.); }
)"),
       {"invalid SPIR-V module", "error: "}},
  };
  for (const Case& c : cases) {
    auto p = build(c.code);
    ASSERT_FALSE(p) << c.what;
    const auto chain = p.error().chain();
    // The error chain is one longer than `c.chain` because of the leading pass_code_to_program
    // context entry.
    ASSERT_EQ(chain.size(), c.chain.size() + 1) << c.what << ": " << p.error().joined();
    EXPECT_EQ(chain[0], "pass_code_to_program: Sea Image") << c.what;
    for (size_t i = 0; i + 1 < c.chain.size(); ++i) EXPECT_EQ(chain[i + 1], c.chain[i]) << c.what;
    EXPECT_TRUE(chain.back().starts_with(c.chain.back())) << c.what << ": " << chain.back();
  }
}

// Only Fragment entry points are listed, so the Vertex one is dropped. Only UniformConstant
// variables count as uniforms, so outColor is left out despite its Location 0.
TEST(SpirvListing, EntryPointsAndUniformLocations) {
  const auto l = parse_spirv_listing(R"(
               OpEntryPoint Fragment %main_fs "main_fs" %outColor
               OpEntryPoint Fragment %main_fs2 "main_fs2" %outColor
               OpEntryPoint Vertex %main "main"
               OpName %tint "tint"
               OpName %outColor "outColor"
               OpDecorate %outColor Location 0
               OpDecorate %tint Location 3
       %tint = OpVariable %_ptr_UniformConstant_v4float UniformConstant
   %outColor = OpVariable %_ptr_Output_v4float Output
)");
  EXPECT_EQ(l.fragment_entry_points, (std::vector<std::string>{"main_fs", "main_fs2"}));
  EXPECT_EQ(l.uniform_locations, (std::vector<std::pair<std::string, int>>{{"tint", 3}}));
}

TEST(SpirvListing, TheBuiltInVertexModuleIsTheFixedVertexShader) {
  // The module is 1160 bytes, measured with size_bytes on the span. The listing below then
  // confirms its entry point and its two location-0 decorations.
  EXPECT_EQ(builtin_vertex_module().size_bytes(), 1160u);
  const auto listing = disassemble_spirv(std::as_bytes(builtin_vertex_module()));
  ASSERT_TRUE(listing) << listing.error().joined();
  EXPECT_NE(listing->find("OpEntryPoint Vertex %main \"main\""), std::string::npos);
  EXPECT_NE(listing->find("OpDecorate %internal_vflip Location 0"), std::string::npos);
  EXPECT_NE(listing->find("OpDecorate %position Location 0"), std::string::npos);
}

}  // namespace
}  // namespace lum::vfx
