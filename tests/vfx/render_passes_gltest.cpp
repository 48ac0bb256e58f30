// Multi-pass effects on a real context: feedback and drawing order, the cube-map pass,
// flipped inputs, the alpha rule and the clear colours.
#include <gtest/gtest.h>

#include <cstring>

#include "src/asset/media_texture.hpp"
#include "tests/asset/media_files.hpp"
#include "tests/vfx/effect_fixture.hpp"

namespace lum::vfx {
namespace {

using namespace testing;
using test::Rgba;

class RenderPasses : public test::GlTest {};

// Buffer A counts frames in r and keeps last frame's Buffer B in g; Buffer B copies this
// frame's Buffer A; the image shows (A.r, A.g, B.r).
Shader feedback_shader() {
  return shader_of({
      image_pass("void mainImage(out vec4 c, in vec2 f) {\n"
                 "  c = vec4(texture(iChannel0, vec2(0.5)).rg, texture(iChannel1, vec2(0.5)).r, 1.0);\n}",
                 {buffer_input(0, 0), buffer_input(1, 1)}),
      buffer_pass(1, "void mainImage(out vec4 c, in vec2 f) { c = vec4(texture(iChannel0, vec2(0.5)).r, 0, 0, 1); }",
                  {buffer_input(0, 0)}),
      common_pass("float first_frame() { return iFrame == 0 ? 1.0 : 0.0; }"),
      buffer_pass(0,
                  "void mainImage(out vec4 c, in vec2 f) {\n"
                  "  vec4 self = texture(iChannel0, vec2(0.5));\n"
                  "  vec4 b = texture(iChannel1, vec2(0.5));\n"
                  "  c = first_frame() > 0.5 ? vec4(1, -1, 0, 1) : vec4(self.r + 1.0, b.r, 0, 1);\n}",
                  {buffer_input(0, 0), buffer_input(1, 1)}),
  });
}

TEST_F(RenderPasses, PassesReadThisFrameFromEarlierPassesAndLastFrameFromThemselvesAndLaterOnes) {
  RenderWorld world;
  auto effect = build(feedback_shader(), world, 2, 2);
  // Drawing order: Buffer A, Buffer B, image; the common code reached both buffers.
  ASSERT_EQ(effect.passes.size(), 3u);
  EXPECT_EQ(effect.passes[0].pass.name, "Buffer A");
  EXPECT_EQ(effect.passes[1].pass.name, "Buffer B");
  EXPECT_EQ(effect.output_pass, 2u);
  const auto target = rgba32f_target(2, 2);
  const Rgba expected[] = {{1, -1, 1, 1}, {2, 1, 2, 1}, {3, 2, 3, 1}};
  for (int frame = 0; frame < 3; ++frame) {
    world.frame.frame = frame;
    EXPECT_EQ(render_frame(effect, world, target).at(1, 1), expected[frame]) << "frame " << frame;
  }
  // Each buffer pair was drawn three times: it flipped to 1, 0, 1.
  EXPECT_EQ(effect.textures[0].current(), 1);
  EXPECT_EQ(effect.textures[1].current(), 1);
  EXPECT_EQ(effect.textures[2].current(), 0);

  // Without the output pass the buffers still advance and the target stays untouched.
  world.frame.frame = 3;
  ASSERT_TRUE(render_effect(effect, world.inputs(), {}, {}, faces(), false));
  EXPECT_EQ(effect.textures[0].current(), 0);
  EXPECT_EQ(test::read_texture(target).at(0, 0), (Rgba{3, 2, 3, 1}));
  EXPECT_EQ(test::read_texture(*effect.textures[0].texture_2d(0)).at(0, 0), (Rgba{4, 3, 0, 1}));
}

TEST_F(RenderPasses, CommonPassesJoinInRecordOrderEachEndedByALineFeed) {
  // The first ends in a line comment without a line feed; the second calls the first.
  RenderWorld world;
  auto effect = build(shader_of({common_pass("float a() { return 0.25; } // first"),
                                 image_pass("void mainImage(out vec4 c, in vec2 f) { c = vec4(b()); }"),
                                 common_pass("float b() { return a() * 2.0; }")}),
                      world, 1, 1, with_alpha());
  EXPECT_EQ(render_frame(effect, world, rgba32f_target(1, 1)).at(0, 0), (Rgba{0.5f, 0.5f, 0.5f, 0.5f}));
}

TEST_F(RenderPasses, CubemapPassRoundTrip) {
  // The cube-map pass writes each texel's ray direction; the image samples the cube along
  // +X, -X, +Y, -Y, +Z, -Z in its pixels 0-5 and must get the directions back.
  RenderWorld world;
  auto effect = build(
      shader_of({image_pass("const vec3 dirs[6] = vec3[](vec3(1,0,0), vec3(-1,0,0), vec3(0,1,0), vec3(0,-1,0),\n"
                            "                            vec3(0,0,1), vec3(0,0,-1));\n"
                            "void mainImage(out vec4 c, in vec2 f) {\n"
                            "  c = vec4(normalize(texture(iChannel0, dirs[int(f.x)]).xyz), iResolution.x);\n}",
                            {cubemap_pass_input(0)}),
                 cubemap_pass("void mainCubemap(out vec4 c, in vec2 f, in vec3 ro, in vec3 rd) {\n"
                              "  c = vec4(rd, iResolution.x);\n}")}),
      world, 6, 1, with_alpha());
  ASSERT_TRUE(effect.cubemap_textures[0]);
  EXPECT_FALSE(effect.cubemap_textures[1]);
  // Faces of the larger side.
  EXPECT_EQ(effect.cubemap_textures[0]->texture_cube(0)->size(), 6u);
  const auto target = rgba32f_target(6, 1);
  const auto img = render_frame(effect, world, target);
  const Rgba dirs[6] = {{1, 0, 0, 6}, {-1, 0, 0, 6}, {0, 1, 0, 6}, {0, -1, 0, 6}, {0, 0, 1, 6}, {0, 0, -1, 6}};
  for (uint32_t x = 0; x < 6; ++x) EXPECT_TRUE(near_rgba(img.at(x, 0), dirs[x], 1e-3f)) << "direction " << x;
  // iResolution of a cube face is the face size.
  const auto face = test::read_cube_face(*effect.cubemap_textures[0]->texture_cube(1), CubeFace::PositiveY);
  EXPECT_EQ(face.at(0, 0)[3], 6.f);
}

TEST_F(RenderPasses, DiscardedPixelsKeepTheClearColourOfTheirTarget) {
  RenderWorld world;
  const std::string discard_all = "void mainImage(out vec4 c, in vec2 f) { discard; }\n";
  auto effect = build(shader_of({image_pass(discard_all, {cubemap_pass_input(0)}),
                                 cubemap_pass("void mainCubemap(out vec4 c, in vec2 f, in vec3 o, in vec3 d) {\n"
                                              "  discard;\n}")}),
                      world, 2, 2);
  const auto target = rgba32f_target(2, 2);
  EXPECT_EQ(render_frame(effect, world, target).at(0, 0), (Rgba{0, 0, 0, 0}));
  for (int f = 0; f < 6; ++f)
    EXPECT_EQ(test::read_cube_face(*effect.cubemap_textures[0]->texture_cube(1), static_cast<CubeFace>(f)).at(1, 1),
              (Rgba{0, 0, 0, 1}));
}

TEST_F(RenderPasses, ImageAlphaIsKeptOnlyWhenTheLayerAsks) {
  RenderWorld world;
  const std::string code =
      "void mainImage(out vec4 c, in vec2 f) { c = vec4(0.5, 0.5, 0.5, 0.25); }\n";
  const auto target = rgba32f_target(1, 1);
  for (const bool alpha : {false, true}) {
    auto effect = build(shader_of({image_pass(code), buffer_pass(0, code)}), world, 1, 1, with_alpha(alpha));
    EXPECT_EQ(render_frame(effect, world, target).at(0, 0)[3], alpha ? 0.25f : 1.f) << "alpha " << alpha;
    // Buffers always keep theirs.
    EXPECT_EQ(test::read_texture(*effect.textures[0].texture_2d(1)).at(0, 0)[3], 0.25f);
  }
}

TEST_F(RenderPasses, FlippedReadersGetUprightBuffersAndFlippedMedia) {
  // A 1 x 2 picture: red on top, green at the bottom, as stored in the file.
  const auto png = test::encode_png(1, 2, 3, {255, 0, 0, 0, 255, 0});
  RenderWorld world;
  for (const bool vflip : {false, true})
    world.assets.add_texture("/media/a/p.png", vflip,
                             LUM_ASSERT_OK(asset::texture_from_image(LUM_ASSERT_OK(asset::decode_image(png, vflip)))));
  const auto target = rgba32f_target(1, 4);
  for (const bool vflip : {false, true}) {
    SCOPED_TRACE(vflip);
    // Buffer A writes its own row height; the image shows it and the picture's lower half.
    auto effect = build(
        shader_of({buffer_pass(0, "void mainImage(out vec4 c, in vec2 f) { c = vec4(f.y / iResolution.y); }"),
                   image_pass("void mainImage(out vec4 c, in vec2 f) {\n"
                              "  vec2 uv = f / iResolution.xy;\n"
                              "  c = vec4(texture(iChannel0, uv).r, texture(iChannel1, vec2(0.5, 0.25)).rg, 1);\n}",
                              {buffer_input(0, 0, Filter::Nearest, vflip),
                               media_input(InputType::Texture, 1, "/media/a/p.png", vflip, Filter::Nearest)})}),
        world, 1, 4);
    EXPECT_EQ(effect.textures[0].vflip(), vflip);
    EXPECT_EQ(effect.textures[1].vflip(), false);
    const auto img = render_frame(effect, world, target);
    for (uint32_t y = 0; y < 4; ++y) EXPECT_EQ(img.at(0, y)[0], (float(y) + 0.5f) / 4.f) << "row " << y;
    // v = 0.25 lies in the first data row: the file's top row, or its bottom row when flipped.
    EXPECT_EQ(img.at(0, 0)[1], vflip ? 0.f : 1.f);
    EXPECT_EQ(img.at(0, 0)[2], vflip ? 1.f : 0.f);
  }
}

TEST_F(RenderPasses, MediaCubemapFacesAndVolumes) {
  // A media cube map whose face i is grey i * 40 (flipped: the top and bottom faces
  // trade places) and volumes of one and four channels, in bytes and floats.
  RenderWorld world;
  for (const bool vflip : {false, true}) {
    auto cube = LUM_ASSERT_OK(asset::build_cubemap(
        [](size_t i) { return asset::decode_image(test::solid_png(2, 2, {uint8_t(i * 40), 0, 0, 255}), false); },
        vflip));
    world.assets.add_cubemap(vflip ? "/media/a/up.png" : "/media/a/c.png", vflip, std::move(cube));
  }
  const float f1 = 0.75f;
  std::vector<std::byte> floats4(16 * 8);
  for (size_t v = 0; v < 8; ++v)
    for (size_t c = 0; c < 4; ++c) {
      const float value = float(c + 1) * 0.125f;
      std::memcpy(floats4.data() + (v * 4 + c) * 4, &value, 4);
    }
  std::vector<std::byte> f1bytes(4 * 8);
  for (size_t v = 0; v < 8; ++v) std::memcpy(f1bytes.data() + v * 4, &f1, 4);
  world.assets.add_volume("/media/a/u8.bin", LUM_ASSERT_OK(asset::load_volume(test::volume_file(
                                                 2, 2, 2, 1, 0, std::vector<std::byte>(8, std::byte{51})))));
  world.assets.add_volume("/media/a/f32.bin", LUM_ASSERT_OK(asset::load_volume(test::volume_file(2, 2, 2, 4, 10, floats4))));
  world.assets.add_volume("/media/a/f1.bin", LUM_ASSERT_OK(asset::load_volume(test::volume_file(2, 2, 2, 1, 10, f1bytes))));

  auto effect = build(
      shader_of({image_pass("void mainImage(out vec4 c, in vec2 f) {\n"
                            "  int x = int(f.x);\n"
                            "  if (x == 0) c = vec4(texture(iChannel0, vec3(0, 1, 0)).r, texture(iChannel1, vec3(0, 1, 0)).r,\n"
                            "                       texture(iChannel2, vec3(0.5)).r, texture(iChannel3, vec3(0.5)).r);\n"
                            "  else c = texture(iChannel3, vec3(0.5)) + vec4(iChannelResolution[3], 0) * 0.0 +\n"
                            "           vec4(0, 0, 0, iChannelResolution[2].z);\n}",
                            {media_input(InputType::Cubemap, 0, "/media/a/c.png"),
                             media_input(InputType::Cubemap, 1, "/media/a/up.png", true),
                             media_input(InputType::Volume, 2, "/media/a/u8.bin"),
                             media_input(InputType::Volume, 3, "/media/a/f32.bin")})}),
      world, 2, 1, with_alpha());
  const auto img = render_frame(effect, world, rgba32f_target(2, 1));
  // +Y shows face 2, or face 3 when flipped; the byte volume reads 51/255.
  EXPECT_TRUE(near_rgba(img.at(0, 0), Rgba{80.f / 255.f, 120.f / 255.f, 0.2f, 0.125f}));
  // All four float channels; iChannelResolution of a volume carries its depth.
  EXPECT_TRUE(near_rgba(img.at(1, 0), Rgba{0.125f, 0.25f, 0.375f, 0.5f + 2.f}));

  auto single = build(shader_of({image_pass("void mainImage(out vec4 c, in vec2 f) { c = texture(iChannel0, vec3(0.5)); }",
                                            {media_input(InputType::Volume, 0, "/media/a/f1.bin")})}),
                       world, 1, 1, with_alpha());
  EXPECT_TRUE(near_rgba(render_frame(single, world, rgba32f_target(1, 1)).at(0, 0), Rgba{0.75f, 0, 0, 1}));
}

TEST_F(RenderPasses, MipmapFilteredReadersGetMipmappedTargetsRegeneratedEachFrame) {
  RenderWorld world;
  const std::string write_one = "void mainImage(out vec4 c, in vec2 f) { c = vec4(1); }";
  for (const Filter filter : {Filter::Linear, Filter::Nearest, Filter::Mipmap}) {
    auto effect = build(shader_of({buffer_pass(0, write_one),
                                   image_pass("void mainImage(out vec4 c, in vec2 f) {\n"
                                              "  c = textureLod(iChannel0, vec2(0.5), 2.0);\n}",
                                              {buffer_input(0, 0, filter)})}),
                        world, 4, 4);
    const bool mipmapped = filter != Filter::Linear;
    EXPECT_EQ(effect.textures[0].texture(0).levels(), mipmapped ? 3u : 1u);
    EXPECT_FALSE(effect.textures[1].texture(0).created());  // the image pass draws into its caller's target
    const auto img = render_frame(effect, world, rgba32f_target(4, 4));
    // Level 2 of a mipmapped buffer holds this frame's average, not undefined texels.
    if (mipmapped) {
      EXPECT_EQ(test::read_texture(*effect.textures[0].texture_2d(1), 2).at(0, 0), (Rgba{1, 1, 1, 1}));
    }
    EXPECT_EQ(img.at(2, 2), (Rgba{1, 1, 1, 1}));
  }
}

}  // namespace
}  // namespace lum::vfx
