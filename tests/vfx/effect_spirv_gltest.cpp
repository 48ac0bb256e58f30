// SPIR-V passes inside an effect, next to GLSL passes: channels, parameters from the
// record, and the output views drawn with the module's own program.
#include <gtest/gtest.h>

#include "src/platform/process.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/vfx/effect_fixture.hpp"

namespace lum::vfx {
namespace {

using namespace testing;
using test::Rgba;

// The temporary folder holds the GLSL input and the SPIR-V output of every module_code call, and
// each call overwrites them.
class EffectSpirv : public test::GlTest {
 protected:
  // "base64:" and the OpenGL SPIR-V module of `glsl`, its main renamed to main_fs.
  std::string module_code(std::string_view glsl) {
    test::write_file(dir / "pass.frag", glsl);
    auto out = platform::run_capture({"glslangValidator", "-G", "-S", "frag", "-e", "main_fs", "--source-entrypoint",
                                      "main", (dir / "pass.frag").string(), "-o", (dir / "pass.spv").string()});
    // The check only records a failure, so the read below still runs and may find no output file.
    EXPECT_TRUE(out && out->status.success()) << (out ? out->out : out.error().joined());
    const std::string bytes = test::read_file(dir / "pass.spv");
    static constexpr char abc[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    // Standard base64 packs each group of three bytes into 24 bits and emits four 6-bit indices;
    // for example, the single byte 0x4D gives v = 0x4D0000, indices 19 and 16, and the text
    // "TQ==".
    for (size_t i = 0; i < bytes.size(); i += 3) {
      uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
      if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
      if (i + 2 < bytes.size()) v |= uint8_t(bytes[i + 2]);
      b64 += abc[v >> 18];
      b64 += abc[(v >> 12) & 63];
      // A short final group pads with '=': one trailing byte gives two pads, and two trailing
      // bytes give one.
      b64 += i + 1 < bytes.size() ? abc[(v >> 6) & 63] : '=';
      b64 += i + 2 < bytes.size() ? abc[v & 63] : '=';
    }
    return "base64:" + b64;
  }
  test::TempDir dir;
};

// Reads Buffer A on channel 0; shows iTime, iResolution.x, the parameter and the buffer.
constexpr std::string_view image_module = R"(#version 450
layout(location = 0) out vec4 outColor;
layout(location = 1) uniform float iTime;
layout(location = 2) uniform vec3 iResolution;
layout(location = 3) uniform float gain;
layout(location = 4) uniform sampler2D iChannel0;
void main() { outColor = vec4(iTime, iResolution.x, gain, texture(iChannel0, vec2(0.5)).r); }
)";

// A VR-flagged record built with alpha and a cube-map output, in which a SPIR-V image pass reads a
// GLSL buffer.
TEST_F(EffectSpirv, ModulePassesDrawBetweenGlslPasses) {
  RenderWorld world;
  RenderPass image = image_pass(module_code(image_module), {buffer_input(0, 0)});
  // The value 3 reaches the module's uniform `gain` at location 3, and it is the single parameter
  // checked below.
  image.params = {{"gain", 3.f}};
  // A GLSL buffer writing 0.75.
  auto effect = build(shader_of({image, buffer_pass(0, "void mainImage(out vec4 c, in vec2 f) { c = vec4(0.75); }")},
                                true),
                      world, 2, 1, with_alpha(true, true));
  const EffectPass& pass = effect.passes[effect.output_pass];
  EXPECT_TRUE(pass.spirv_vr);
  EXPECT_TRUE(pass.spirv_output);
  EXPECT_TRUE(pass.renders_cubemap());
  EXPECT_FALSE(pass.m_main_equi_program);
  ASSERT_EQ(pass.params.size(), 1u);
  world.frame.time = 4.5f;
  // Each channel traces to its source: iTime is the 4.5 set above, iResolution.x is the width of
  // 2, gain is the parameter 3, and 0.75 comes from the GLSL buffer.
  EXPECT_EQ(render_frame(effect, world, rgba32f_target(2, 1)).at(1, 0), (Rgba{4.5f, 2.f, 3.f, 0.75f}));

  // The output view and the cube faces use the module's own program.
  auto pair = LUM_ASSERT_OK(PingPongTexture::new_2d(2, 1, gl::Mipmaps::One, false));
  auto cube = LUM_ASSERT_OK(new_ping_pong_texture(2, gl::Mipmaps::One, false));
  ViewSettings view;
  // Drawn first as a 2D view with view settings, then into the size-2 cube faces; both must give
  // the module's colour.
  ASSERT_TRUE(render_chain_output(&effect, 1, world.inputs(), {}, pair, &cube, false, faces(), &view));
  EXPECT_EQ(test::read_texture(*pair.texture_2d(1)).at(0, 0), (Rgba{4.5f, 2.f, 3.f, 0.75f}));
  ASSERT_TRUE(render_chain_output(&effect, 1, world.inputs(), {}, pair, &cube, true, faces(), nullptr));
  EXPECT_EQ(test::read_cube_face(*cube.texture_cube(1), CubeFace::NegativeZ).at(1, 1), (Rgba{4.5f, 2.f, 3.f, 0.75f}));
}

TEST_F(EffectSpirv, ModuleBufferFeedsAGlslImage) {
  RenderWorld world;
  auto effect = build(shader_of({image_pass("void mainImage(out vec4 c, in vec2 f) { c = texture(iChannel0, vec2(0.5)); }",
                                            {buffer_input(0, 0)}),
                                 buffer_pass(0, module_code(R"(#version 450
layout(location = 0) out vec4 outColor;
layout(location = 1) uniform int iFrame;
void main() { outColor = vec4(float(iFrame), 0.5, 0.25, 1.0); }
)"))}),
                      world, 1, 1);
  // The module writes iFrame as its red channel, so frame 9 reads back as 9.0.
  world.frame.frame = 9;
  EXPECT_EQ(render_frame(effect, world, rgba32f_target(1, 1)).at(0, 0), (Rgba{9.f, 0.5f, 0.25f, 1.f}));
}

}  // namespace
}  // namespace lum::vfx
