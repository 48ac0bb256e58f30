// The compositing quad on a real context: exact shader texts, copy, flip, alpha.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "src/rendering/quad_renderer.hpp"
#include "tests/support/gl/headless_gl.hpp"

namespace lum::rendering {
namespace {

namespace gl = platform::gl;
using test::Rgba;

class QuadRendererTest : public test::GlTest {};

TEST(QuadRendererSources, HaveTheirExactLength) {
  EXPECT_EQ(quad_vertex_source.size(), 369u);
  EXPECT_EQ(quad_fragment_source.size(), 219u);
  EXPECT_TRUE(quad_vertex_source.starts_with("\n\t\t\t\t\t#version 140\n\n"));
  EXPECT_TRUE(quad_vertex_source.ends_with("\t\t\t\t\t\t}\n\t\t\t\t\t}\n\t\t\t\t"));
  EXPECT_TRUE(quad_fragment_source.ends_with("\t\t\t\t\t\tfragColor.a *= alpha_mul;\n\t\t\t\t\t}\n\t\t\t\t"));
}

// 4 x 2 texels, each a different colour with its own alpha.
Rgba source_texel(uint32_t x, uint32_t y) { return {0.1f + 0.2f * x, 0.3f + 0.5f * y, 0.25f, 0.2f + 0.1f * x + 0.4f * y}; }

gl::Texture2D source_texture() {
  auto tex = gl::Texture2D::create(4, 2, gl::TextureFormat::Rgba32F, gl::Mipmaps::One);
  EXPECT_TRUE(tex);
  std::vector<float> data;
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x)
      for (float c : source_texel(x, y)) data.push_back(c);
  EXPECT_TRUE(tex->upload(0, gl::PixelFormat::Rgba, gl::PixelType::F32, std::as_bytes(std::span(data))));
  return std::move(*tex);
}

TEST_F(QuadRendererTest, DrawsTheTextureOverTheTarget) {
  struct Case {
    const char* name;
    bool vflip;
    float alpha_mul;
  };
  const Case cases[] = {
      {"unchanged, alpha included", false, 1.0f},
      {"mirrored top to bottom", true, 1.0f},
      {"alpha halved, colour kept", false, 0.5f},
  };
  auto renderer = LUM_ASSERT_OK(QuadRenderer::create());
  const gl::Texture2D source = source_texture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = test::RenderTarget::create(4, 2);
    target.bind();
    renderer.set_vflip(c.vflip);
    LUM_ASSERT_OK(renderer.draw(source, c.alpha_mul));
    const test::RgbaImage out = target.read();
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t x = 0; x < 4; ++x) {
        Rgba want = source_texel(x, c.vflip ? 1 - y : y);
        want[3] *= c.alpha_mul;
        EXPECT_TRUE(test::near(out.at(x, y), want)) << x << "," << y << ": " << test::to_string(out.at(x, y));
      }
  }
}

TEST_F(QuadRendererTest, ModelMatrixPlacesTheQuad) {
  auto renderer = LUM_ASSERT_OK(QuadRenderer::create());
  const gl::Texture2D source = source_texture();
  auto target = test::RenderTarget::create(8, 8);
  target.bind();
  QuadMatrix half = quad_identity;
  half[0] = half[5] = 0.5f;
  LUM_ASSERT_OK(renderer.draw(source, 1.0f, quad_identity, quad_identity, half));
  const test::RgbaImage out = target.read();
  // The quad shrinks to the middle half; the border stays cleared.
  EXPECT_EQ(out.at(0, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(out.at(7, 7), (Rgba{0, 0, 0, 0}));
  EXPECT_GT(out.at(3, 3)[3], 0.0f);
}

// A NaN texel stays in its own pixel when the target has the texture's size; a scaled
// target keeps linear filtering (its pixels blend neighbouring texels).
TEST_F(QuadRendererTest, CopiesTexelsAloneOnlyWhenUnscaled) {
  auto renderer = LUM_ASSERT_OK(QuadRenderer::create());
  gl::Texture2D source = source_texture();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float nan_texel[] = {nan, nan, nan, nan};
  glTextureSubImage2D(source.id(), 0, 1, 0, 1, 1, GL_RGBA, GL_FLOAT, nan_texel);

  auto same = test::RenderTarget::create(4, 2);
  same.bind();
  LUM_ASSERT_OK(renderer.draw(source, 1.0f));
  const test::RgbaImage out = same.read();
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      if (x == 1 && y == 0) continue;
      EXPECT_EQ(out.at(x, y), source_texel(x, y)) << x << "," << y << ": " << test::to_string(out.at(x, y));
    }
  EXPECT_TRUE(std::isnan(out.at(1, 0)[0]));

  // Twice the size: pixel 5 of row 2 lies a quarter of the way from texel 2 to texel 3.
  const gl::Texture2D clean = source_texture();
  auto scaled = test::RenderTarget::create(8, 4);
  scaled.bind();
  LUM_ASSERT_OK(renderer.draw(clean, 1.0f));
  const Rgba a = source_texel(2, 1), b = source_texel(3, 1);
  EXPECT_NEAR(scaled.read().at(5, 3)[0], 0.75f * a[0] + 0.25f * b[0], 1e-3f);
}

}  // namespace
}  // namespace lum::rendering
