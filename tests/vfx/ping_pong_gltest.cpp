// Ping-pong pairs and the full-screen quad on a real context.
#include <gtest/gtest.h>

#include "src/platform/gl/framebuffer.hpp"
#include "src/platform/gl/program.hpp"
#include "src/vfx/fullscreen_quad.hpp"
#include "src/vfx/ping_pong.hpp"
#include "tests/support/gl/headless_gl.hpp"

namespace lum::vfx {
namespace {

using test::Rgba;

class PingPong : public test::GlTest {};

// Stands in for a pass: draws `value` into the pair's target, then flips.
void render(PingPongTexture& pair, float value) {
  // Attaches whichever texture is not current, clears it to value and flips, so that texture
  // becomes current for readers.
  auto fb = gl::Framebuffer::create();
  ASSERT_TRUE(fb.attach(*pair.texture_2d(pair.current() ^ 1), 0));
  fb.clear(value, value, value, 1.f);
  pair.flip();
}

// A fresh pair has texture 0 current and texture 1 as its target. Each render writes the target,
// which then reads back as current, while the other texture keeps the value from the render
// before.
TEST_F(PingPong, RendersAlternateAndReadersSeeTheLastOne) {
  auto pair = LUM_ASSERT_OK(PingPongTexture::new_2d(4, 2, gl::Mipmaps::One, false));
  EXPECT_EQ(pair.current(), 0);
  EXPECT_EQ(&pair.target_texture(), &pair.texture(1));
  render(pair, 0.25f);
  EXPECT_EQ(pair.current(), 1);
  EXPECT_EQ(test::read_texture(*pair.texture_2d(1)).at(0, 0), (Rgba{0.25f, 0.25f, 0.25f, 1.f}));
  EXPECT_EQ(&pair.current_texture(), &pair.texture(1));
  render(pair, 0.75f);
  EXPECT_EQ(pair.current(), 0);
  EXPECT_EQ(test::read_texture(*pair.texture_2d(0)).at(3, 1), (Rgba{0.75f, 0.75f, 0.75f, 1.f}));
  EXPECT_EQ(test::read_texture(*pair.texture_2d(1)).at(3, 1), (Rgba{0.25f, 0.25f, 0.25f, 1.f}));
}

// Both textures of a pair share size, levels and format but are separate objects. With
// Mipmaps::Full, a 1280 x 720 texture has floor(log2 1280) + 1 = 11 levels.
TEST_F(PingPong, PairsHaveEqualTexturesOfTheirKind) {
  auto flat = LUM_ASSERT_OK(PingPongTexture::new_2d(1280, 720, gl::Mipmaps::Full, true));
  EXPECT_FALSE(flat.is_cube());
  EXPECT_TRUE(flat.vflip());
  for (uint8_t i : {0, 1}) {
    EXPECT_EQ(flat.texture(i).width(), 1280u);
    EXPECT_EQ(flat.texture(i).height(), 720u);
    EXPECT_EQ(flat.texture(i).levels(), 11u);
    EXPECT_EQ(flat.texture(i).format(), gl::TextureFormat::Rgba32F);
  }
  EXPECT_NE(flat.texture(0).id(), flat.texture(1).id());
  EXPECT_EQ(flat.texture_cube(0), nullptr);

  // A 1280 x 720 output rendered as a cube map gets faces of the larger side.
  auto cube = LUM_ASSERT_OK(new_ping_pong_texture(std::max(1280u, 720u), gl::Mipmaps::One, false));
  // A cube pair exposes no 2D textures, just as a 2D pair exposes no cube ones.
  EXPECT_TRUE(cube.is_cube());
  EXPECT_EQ(cube.texture_cube(1)->size(), 1280u);
  EXPECT_EQ(cube.texture(0).levels(), 1u);
  EXPECT_EQ(cube.texture_2d(0), nullptr);
}

// Attribute locations 0 and 1 must be the quad's position and texture coordinates for uv to
// arrive.
constexpr std::string_view vertex_src = R"(#version 450
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 tex_coords;
out vec2 uv;
void main() { uv = tex_coords; gl_Position = vec4(position, 0., 1.); }
)";
constexpr std::string_view fragment_src = R"(#version 450
in vec2 uv;
out vec4 o;
void main() { o = vec4(uv, 1., 1.); }
)";

// Each pixel's colour is its interpolated uv, which must equal its centre, (x + 0.5) / w and (y +
// 0.5) / h, even on the 1 x 1 target.
TEST_F(PingPong, QuadCoversEveryPixelWithItsTexCoords) {
  // Odd sizes put pixel centres on the shared diagonal.
  for (const auto& [w, h] : {std::pair{37u, 23u}, std::pair{16u, 16u}, std::pair{1u, 1u}}) {
    auto target = test::RenderTarget::create(w, h);
    auto quad = LUM_ASSERT_OK(make_quad());
    auto prog = gl::Program::from_glsl(vertex_src, fragment_src);
    ASSERT_TRUE(prog) << prog.error().describe();
    target.bind();
    prog->use();
    quad.draw();
    const auto img = target.read();
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const Rgba want{(x + 0.5f) / w, (y + 0.5f) / h, 1.f, 1.f};
        ASSERT_TRUE(test::near(img.at(x, y), want)) << x << "," << y << ": " << test::to_string(img.at(x, y));
      }
  }
}

}  // namespace
}  // namespace lum::vfx
