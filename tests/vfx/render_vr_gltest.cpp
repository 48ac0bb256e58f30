// The output chain's views of a mainVR shader: perspective and equirectangular, mono
// and every stereo mode, and cube-map output; every pixel against the view formulas.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/vfx/effect_fixture.hpp"

namespace lum::vfx {
namespace {

using namespace testing;
using test::Rgba;
using V3 = std::array<double, 3>;

class RenderVr : public test::GlTest {};

// mainVR shows 10 * ro.x (which eye) and the ray direction.
constexpr const char* vr_code =
    "void mainImage(out vec4 c, in vec2 f) { c = vec4(9.0); }\n"
    "void mainVR(out vec4 c, in vec2 f, in vec3 ro, in vec3 rd) { c = vec4(ro.x * 10.0, rd); }\n";

V3 normalize(V3 v) {
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {v[0] / n, v[1] / n, v[2] / n};
}

// The ray of a pixel: row vector times the view's 3 x 3 (columns uView0..2).
V3 ray(double fx, double fy, double w, double h, const ViewSettings& v) {
  V3 d;
  if (v.render_mode == 1) {
    const double pi = 3.1415926535897932384626433832795;
    const double theta = fx / w * -pi * 2.0, phi = (fy / h * 2.0 - 1.0) * (0.5 * pi);
    d = {std::cos(phi) * std::sin(theta), std::sin(phi), std::cos(phi) * std::cos(theta)};
  } else {
    const double px = (2.0 * fx - w) / h, py = (2.0 * fy - h) / h;
    d = normalize({px, py, -1.0 / std::tan(v.fov * 0.5)});
  }
  V3 out;
  for (int c = 0; c < 3; ++c)
    out[c] = d[0] * v.view_matrix.at(0, c) + d[1] * v.view_matrix.at(1, c) + d[2] * v.view_matrix.at(2, c);
  return out;
}

// The expected pixel (x, y) of a w x h output.
Rgba expected(uint32_t x, uint32_t y, double w, double h, const ViewSettings& v) {
  double fx = x + 0.5, fy = y + 0.5;
  double eye = 0.0;  // +1: ray origin +e (left eye), -1: -e
  switch (v.stereo_mode) {
    case 1: {
      const bool first = fy < h / 2;
      fy = (fy - (first ? 0.0 : h / 2)) * 2.0;
      eye = first ? -1.0 : 1.0;
      break;
    }
    case 2:
    case 3: {
      const bool first = fx < w / 2;
      fx = (fx - (first ? 0.0 : w / 2)) * 2.0;
      eye = (first ? 1.0 : -1.0) * (v.stereo_mode == 2 ? 1.0 : -1.0);
      break;
    }
    case 4: eye = 1.0; break;  // red from the left eye, the rest from the right
  }
  const V3 d = ray(fx, fy, w, h, v);
  // e = normalize(cross((0, 1, 0), d)) * half_ipd; its x is d.z / |(d.z, -d.x)|.
  const double ex = d[2] / std::sqrt(d[2] * d[2] + d[0] * d[0]) * v.half_ipd;
  return {float(eye * ex * 10.0), float(d[0]), float(d[1]), float(d[2])};
}

// A view turned by 30 degrees about y.
Mat4 turned_view() {
  Mat4 m = mat4_identity();
  const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
  m.at(0, 0) = c, m.at(0, 2) = s, m.at(2, 0) = -s, m.at(2, 2) = c;
  return m;
}

TEST_F(RenderVr, OutputViewsFollowTheirFormulas) {
  RenderWorld world;
  constexpr uint32_t w = 8, h = 4;
  // The views of mainVR belong to cube-map outputs; a 2D output draws mainImage.
  auto effect = build(shader_of({image_pass(vr_code)}), world, w, h, with_alpha(true, true));
  ASSERT_TRUE(effect.passes[0].m_main_equi_program);
  ASSERT_TRUE(effect.passes[0].m_main_vr_program);
  auto pair = LUM_ASSERT_OK(PingPongTexture::new_2d(w, h, gl::Mipmaps::One, false));
  for (const int32_t mode : {0, 1}) {
    for (int32_t stereo = 0; stereo <= 4; ++stereo) {
      SCOPED_TRACE(fmt::format("render mode {}, stereo mode {}", mode, stereo));
      ViewSettings view;
      view.render_mode = mode;
      view.stereo_mode = stereo;
      view.fov = 1.2f;
      view.view_matrix = turned_view();
      view.half_ipd = 0.05f;
      const auto r = render_chain_output(&effect, 1, world.inputs(), {}, pair, nullptr, false, faces(), &view);
      ASSERT_TRUE(r) << r.error().joined();
      const auto img = test::read_texture(*pair.texture_2d(pair.current()));
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
          EXPECT_TRUE(near_rgba(img.at(x, y), expected(x, y, w, h, view), 2e-4f)) << "pixel " << x << ", " << y;
    }
  }
}

TEST_F(RenderVr, CubemapOutputCastsMainVrRaysThroughEveryFace) {
  // A 4 x 2 chain drawing a cube-map output gets faces of 4 x 4.
  RenderWorld world;
  auto effect = build(shader_of({image_pass(vr_code)}), world, 4, 2, with_alpha(true, true));
  auto flat = LUM_ASSERT_OK(PingPongTexture::new_2d(4, 2, gl::Mipmaps::One, false));
  auto cube = LUM_ASSERT_OK(new_ping_pong_texture(4, gl::Mipmaps::One, false));
  ASSERT_TRUE(render_chain_output(&effect, 1, world.inputs(), {}, flat, &cube, true, faces(), nullptr));
  EXPECT_EQ(cube.current(), 1);
  EXPECT_EQ(flat.current(), 0);
  const Rgba axis[6] = {{0, 1, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}, {0, 0, 0, -1}};
  for (int f = 0; f < 6; ++f) {
    const auto img = test::read_cube_face(*cube.texture_cube(1), static_cast<CubeFace>(f));
    // The four centre texels lean equally towards the corners; their mean is the axis.
    Rgba mean{};
    for (uint32_t y : {1u, 2u})
      for (uint32_t x : {1u, 2u})
        for (int k = 0; k < 4; ++k) mean[k] += img.at(x, y)[k] / 4.f;
    const float n = std::sqrt(mean[1] * mean[1] + mean[2] * mean[2] + mean[3] * mean[3]);
    EXPECT_TRUE(near_rgba({mean[0], mean[1] / n, mean[2] / n, mean[3] / n}, axis[f], 1e-5f)) << "face " << f;
  }
}

TEST_F(RenderVr, ChainOutputOfLaterLayersReadsTheChainsResult) {
  // The last layer's input 0 is the chain's current result; sources 1-3 are the chain's.
  RenderWorld world;
  auto effect = build(shader_of({image_pass("void mainImage(out vec4 c, in vec2 f) {\n"
                                            "  c = texture(iChannel0, vec2(0.5)) + texture(iChannel1, vec2(0.5));\n}",
                                            {media_input(InputType::Keyboard, 0, ""),
                                             media_input(InputType::Keyboard, 1, "")})}),
                      world, 1, 1, with_alpha());
  // As "//! INPUT 0, 1" declares them.
  effect.passes[0].input_declarations = {InputDeclaration{0, false}, InputDeclaration{1, false}, std::nullopt,
                                         std::nullopt};
  auto pair = LUM_ASSERT_OK(PingPongTexture::new_2d(1, 1, gl::Mipmaps::One, false));
  auto other = rgba32f_target(1, 1);
  auto fb = gl::Framebuffer::create();
  ASSERT_TRUE(fb.attach(*pair.texture_2d(0), 0));
  fb.clear(0.25f, 0, 0, 0);
  ASSERT_TRUE(fb.attach(other, 0));
  fb.clear(0, 0.5f, 0, 0);
  InputSources sources{InputSource::of(other), InputSource::of(other), {}, {}};
  ASSERT_TRUE(render_chain_output(&effect, 2, world.inputs(), sources, pair, nullptr, false, faces(), nullptr));
  EXPECT_EQ(test::read_texture(*pair.texture_2d(1)).at(0, 0), (Rgba{0.25f, 0.5f, 0, 0}));
  // A single layer reads the chain's input 0 itself.
  ASSERT_TRUE(render_chain_output(&effect, 1, world.inputs(), sources, pair, nullptr, false, faces(), nullptr));
  EXPECT_EQ(test::read_texture(*pair.texture_2d(0)).at(0, 0), (Rgba{0, 1.f, 0, 0}));
}

}  // namespace
}  // namespace lum::vfx
