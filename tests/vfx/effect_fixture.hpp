/*
 * Builds vitrine shader records for effect tests: input and pass constructors with fixed output
 * ids per pass kind, and shader_of to wrap the passes in a record. RenderWorld bundles the frame
 * uniforms, asset manager and live textures that every render needs, and exposes them through
 * inputs(). build turns a record into an Effect and stops the test on failure. render_frame then
 * draws one frame into a caller's target and reads it back, and near_rgba compares the pixels it
 * returns.
 */
#pragma once
// Shader records and one-frame renders for effect tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/asset/manager.hpp"
#include "src/vfx/effect.hpp"
#include "src/vfx/render.hpp"
#include "tests/support/gl/headless_gl.hpp"
#include "vitrine/model.hpp"

namespace lum::vfx::testing {

using vitrine::Filter;
using vitrine::Input;
using vitrine::InputType;
using vitrine::PassType;
using vitrine::RenderPass;
using vitrine::Shader;
using vitrine::Wrap;

// Indexed by buffer number b, 0 to 3 with no bounds check, by both buffer_pass and buffer_input,
// so buffer_input(ch, b) reads exactly what buffer_pass(b) writes.
inline constexpr const char* buffer_output_ids[] = {"4dXGR8", "XsXGR8", "4sXGR8", "XdfGR8"};

// Defaults are linear filtering, vertical flip and clamp wrapping.
inline vitrine::Sampler sampler(Filter f = Filter::Linear, bool vflip = true, Wrap w = Wrap::Clamp) {
  return {f, w, vflip, false, "byte"};
}

// Buffer b (0 = A) read on `channel`.
inline Input buffer_input(int channel, int b, Filter f = Filter::Linear, bool vflip = true) {
  // The path carries b as well; for example, b = 2 gives "/media/previz/buffer02.png".
  return {buffer_output_ids[b], "/media/previz/buffer0" + std::to_string(b) + ".png", InputType::Buffer, channel,
          sampler(f, vflip)};
}
inline Input cubemap_pass_input(int channel, Filter f = Filter::Linear) {
  // Cube-map pass reads are never flipped, whatever the caller passes.
  return {"4dX3Rr", "/media/previz/cubemap00.png", InputType::Cubemap, channel, sampler(f, false)};
}
inline Input media_input(InputType type, int channel, std::string path, bool vflip = false,
                         Filter f = Filter::Linear) {
  // Media inputs use repeat wrapping and are unflipped unless asked, unlike buffer reads.
  return {"media", std::move(path), type, channel, sampler(f, vflip, Wrap::Repeat)};
}

inline RenderPass image_pass(std::string code, std::vector<Input> inputs = {}) {
  // Its output id is the one the construction tests misuse on a cube-map pass; the name "Image"
  // appears in error texts.
  return {PassType::Image, "Image", "", std::move(inputs), {{"4dfGRr", 0}}, std::move(code), {}};
}
// Buffer b (0 = A).
inline RenderPass buffer_pass(int b, std::string code, std::vector<Input> inputs = {}) {
  // The name is built from the letter: b = 1 gives "Buffer B", as in the expected compile error.
  return {PassType::Buffer,        std::string("Buffer ") + char('A' + b), "", std::move(inputs), {{buffer_output_ids[b], 0}},
          std::move(code), {}};
}
inline RenderPass cubemap_pass(std::string code, std::vector<Input> inputs = {}) {
  return {PassType::Cubemap, "Cubemap A", "", std::move(inputs), {{"4dX3Rr", 0}}, std::move(code), {}};
}
inline RenderPass common_pass(std::string code) {
  // A common pass has neither inputs nor outputs.
  return {PassType::Common, "Common", "", {}, {}, std::move(code), {}};
}

// flag_vr sets the Vr flag, as the SPIR-V test's VR pass requires.
inline Shader shader_of(std::vector<RenderPass> passes, bool flag_vr = false) {
  Shader s;
  s.ver = "0.1";
  s.info.id = "test";
  s.info.name = "Test";
  s.renderpass = std::move(passes);
  if (flag_vr) s.flags[vitrine::ShaderFlag::Vr] = true;
  return s;
}

// Leaving output_cubemap empty passes no choice to the effect.
inline EffectOptions with_alpha(bool alpha = true, std::optional<bool> output_cubemap = std::nullopt) {
  EffectOptions o;
  o.alpha = alpha;
  o.output_cubemap = output_cubemap;
  return o;
}

// What a render needs besides the effect, with a frame's uniforms that tests change.
struct RenderWorld {
  FrameUniforms frame;
  asset::AssetManager assets;
  LiveTextures live;
  RenderInputs inputs() const { return {frame, assets, live}; }
};

inline const CubemapFaces& faces() {
  // A function-local static, built on the first call and shared by every later test in the
  // process.
  static const CubemapFaces f = make_cubemap_faces();
  return f;
}

// Builds the effect or fails the test.
inline Effect build(Shader shader, const RenderWorld& world, uint32_t w, uint32_t h, EffectOptions options = {}) {
  auto e = instantiate_effect("Test (t)", w, h, std::move(shader), world.assets, options);
  EXPECT_TRUE(e) << (e ? "" : e.error().joined());
  // The exception ends the test after the EXPECT has recorded the joined error; gtest reports it
  // as a failure.
  if (!e) throw std::runtime_error("effect construction failed");
  return std::move(*e);
}

// Renders one frame with the output pass into `target` and reads the target back.
inline test::RgbaImage render_frame(Effect& effect, const RenderWorld& world, const platform::gl::Texture2D& target,
                                    const InputSources& sources = {}) {
  const auto r = render_effect(effect, world.inputs(), sources, TargetTexture::of(target), faces(), true);
  EXPECT_TRUE(r) << (r ? "" : r.error().joined());
  return test::read_texture(target);
}

inline platform::gl::Texture2D rgba32f_target(uint32_t w, uint32_t h) {
  // A float target with one mip level, so values such as 0.75 or 4.5 come back unrounded and
  // unclamped.
  auto t = platform::gl::Texture2D::create(w, h, platform::gl::TextureFormat::Rgba32F, platform::gl::Mipmaps::One);
  EXPECT_TRUE(t);
  return std::move(*t);
}

// Passes when every channel is within tol (default 1e-4), and prints both colours otherwise.
inline ::testing::AssertionResult near_rgba(const test::Rgba& got, const test::Rgba& want, float tol = 1e-4f) {
  if (test::near(got, want, tol)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << test::to_string(got) << ", want " << test::to_string(want);
}

}  // namespace lum::vfx::testing
