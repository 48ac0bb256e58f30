// The service's uniforms as a pass sees them, read back as exact floats.
#include <gtest/gtest.h>

#include "src/asset/media_texture.hpp"
#include "tests/asset/media_files.hpp"
#include "tests/vfx/effect_fixture.hpp"

namespace lum::vfx {
namespace {

using namespace testing;
using test::Rgba;

class RenderUniforms : public test::GlTest {};

// Pixel x of the bottom row shows one group of uniforms.
constexpr const char* uniform_probe = R"(
uniform int uRenderMode;
float gain = 0.5; //! PARAM
void mainImage(out vec4 c, in vec2 f) {
  int x = int(f.x);
  if (f.y > 1.0) { c = vec4(-7.0); return; }
  if (x == 0) c = vec4(iResolution, iTime);
  else if (x == 1) c = iMouse;
  else if (x == 2) c = iDate;
  else if (x == 3) c = vec4(iSampleRate, float(iFrame), iTimeDelta, iFrameRate);
  else if (x == 4) c = vec4(iChannelTime[0], iChannelTime[1], iChannelTime[2], iChannelTime[3]);
  else if (x == 5) c = vec4(iChannelResolution[0], iChannelResolution[1].x);
  else if (x == 6) c = vec4(gain, float(uRenderMode), texture(iChannel0, vec2(0.5)).rg);
  else c = texture(iChannel1, vec2(0.5));
}
)";

TEST_F(RenderUniforms, EveryValueReachesThePass) {
  RenderWorld world;
  auto png = test::solid_png(3, 2, {255, 51, 0, 255});
  world.assets.add_texture("/media/a/t.png", false,
                           LUM_ASSERT_OK(asset::texture_from_image(LUM_ASSERT_OK(asset::decode_image(png, false)))));
  auto effect = build(shader_of({image_pass(uniform_probe, {media_input(InputType::Texture, 0, "/media/a/t.png")})}),
                      world, 8, 2, with_alpha());
  ASSERT_EQ(effect.passes[0].params.size(), 1u);
  effect.passes[0].params[0].value = 2.5f;  // as a layer binding would

  world.frame = {.time = 12.25f,
                 .time_delta = 0.0625f,
                 .frame = 77,
                 .frame_rate = 59.5f,
                 .mouse_click = {3.f, 4.f},
                 .mouse_pos = {1.f, 2.f},
                 .z_pressed = true,
                 .w_pressed = true};
  const auto target = rgba32f_target(8, 2);
  const auto img = render_frame(effect, world, target);
  EXPECT_EQ(img.at(0, 0), (Rgba{8.f, 2.f, 1.f, 12.25f}));
  EXPECT_EQ(img.at(1, 0), (Rgba{1.f, 2.f, 3.f, 4.f}));
  // The date and the sample rate are fixed, whatever the clock and the audio input.
  EXPECT_EQ(img.at(2, 0), (Rgba{2020.f, 6.f, 1.f, 0.f}));
  EXPECT_EQ(img.at(3, 0), (Rgba{44100.f, 77.f, 0.0625f, 59.5f}));
  EXPECT_EQ(img.at(4, 0), (Rgba{12.25f, 12.25f, 12.25f, 12.25f}));
  // Channel 0 holds a 3 x 2 texture; channel 1 is empty and has no resolution.
  EXPECT_EQ(img.at(5, 0), (Rgba{3.f, 2.f, 1.f, 0.f}));
  // A parameter's current value; uRenderMode -1 for a 2D target without a view.
  EXPECT_TRUE(near_rgba(img.at(6, 0), Rgba{2.5f, -1.f, 1.f, 0.2f}));
  // An empty channel reads opaque black.
  EXPECT_EQ(img.at(7, 0), (Rgba{0.f, 0.f, 0.f, 1.f}));
}

TEST_F(RenderUniforms, MouseClickIsNegatedWhileNotPressed) {
  RenderWorld world;
  auto effect = build(shader_of({image_pass(uniform_probe)}), world, 8, 2, with_alpha());
  const auto target = rgba32f_target(8, 2);
  struct Case {
    bool z, w;
    Rgba mouse;
  };
  for (const Case& c : {Case{false, false, {10, 20, -30, -40}}, Case{true, false, {10, 20, 30, -40}},
                        Case{false, true, {10, 20, -30, 40}}, Case{true, true, {10, 20, 30, 40}}}) {
    world.frame.mouse_pos = {10.f, 20.f};
    world.frame.mouse_click = {30.f, 40.f};
    world.frame.z_pressed = c.z;
    world.frame.w_pressed = c.w;
    EXPECT_EQ(render_frame(effect, world, target).at(1, 0), c.mouse) << "z " << c.z << " w " << c.w;
  }
}

// An R8 or R32F texture of two texels.
gl::Texture2D two_texels(gl::TextureFormat format, std::vector<std::byte> data) {
  auto t = gl::Texture2D::create(2, 1, format, gl::Mipmaps::One);
  EXPECT_TRUE(t);
  const auto type = format == gl::TextureFormat::R32F ? gl::PixelType::F32 : gl::PixelType::U8;
  EXPECT_TRUE(t->upload(0, gl::PixelFormat::Red, type, data));
  return std::move(*t);
}

TEST_F(RenderUniforms, LiveTexturesUseTheirOwnSamplers) {
  // Audio: clamp and linear, so u = 0 reads texel 0 alone. MIDI and keyboard: clamp and
  // nearest, so u = 0.7 reads texel 1. The bindings ask for repeat and mipmaps in vain.
  RenderWorld world;
  const auto audio = two_texels(gl::TextureFormat::R8, {std::byte{0}, std::byte{255}});
  const auto keyboard = two_texels(gl::TextureFormat::R8, {std::byte{0}, std::byte{255}});
  const float midi_values[2] = {0.25f, 0.75f};
  const auto midi = two_texels(gl::TextureFormat::R32F, std::vector<std::byte>(reinterpret_cast<const std::byte*>(midi_values),
                                                                                reinterpret_cast<const std::byte*>(midi_values) + 8));
  world.live = {&audio, &midi, &keyboard};
  auto effect = build(
      shader_of({image_pass("void mainImage(out vec4 c, in vec2 f) {\n"
                            "  c = vec4(texture(iChannel0, vec2(0.0, 0.5)).r, texture(iChannel1, vec2(0.7, 0.5)).r,\n"
                            "           texture(iChannel2, vec2(0.7, 0.5)).r, iChannelResolution[2].x);\n}",
                            {media_input(InputType::Mic, 0, "", false, Filter::Mipmap),
                             media_input(InputType::Keyboard, 1, "", false, Filter::Mipmap),
                             media_input(InputType::Music, 2, std::string(midi_music_path), false, Filter::Mipmap)})}),
      world, 1, 1, with_alpha());
  EXPECT_EQ(render_frame(effect, world, rgba32f_target(1, 1)).at(0, 0), (Rgba{0.f, 1.f, 0.75f, 2.f}));
  // Without the run's textures those channels are empty.
  world.live = {};
  const Rgba empty = render_frame(effect, world, rgba32f_target(1, 1)).at(0, 0);
  EXPECT_EQ((std::array<float, 3>{empty[0], empty[1], empty[2]}), (std::array<float, 3>{0.f, 0.f, 0.f}));
}

}  // namespace
}  // namespace lum::vfx
