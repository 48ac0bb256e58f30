#pragma once
// A headless OpenGL core context (4.3 or later) for tests: EGL surfaceless on Mesa, no display
// server needed. Every GL error the driver reports through KHR_debug fails the
// running test.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "src/platform/gl/framebuffer.hpp"
#include "src/platform/gl/texture_2d.hpp"
#include "src/platform/gl/texture_cube.hpp"
#include "src/util/error.hpp"
#include "tests/support/assert_ok.hpp"

namespace lum::test {

// Creates the process's context on first call and makes it current; later calls only
// check that it is. The context lives until the process ends.
Status ensure_headless_gl();

// Base for tests that need a context. SetUp creates it (or fails the test); TearDown
// fails the test when an error is still pending in glGetError.
class GlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

using Rgba = std::array<float, 4>;

// Pixels read back as RGBA floats, rows bottom first (GL's order).
struct RgbaImage {
  uint32_t width = 0, height = 0;
  std::vector<float> data;
  Rgba at(uint32_t x, uint32_t y) const;
};

RgbaImage read_texture(const platform::gl::Texture2D& texture, uint32_t level = 0);
RgbaImage read_cube_face(const platform::gl::TextureCube& texture, platform::gl::CubeFace face, uint32_t level = 0);

// An RGBA32F texture with a framebuffer over it, cleared to transparent black.
struct RenderTarget {
  platform::gl::Texture2D texture;
  platform::gl::Framebuffer framebuffer;

  static RenderTarget create(uint32_t width, uint32_t height);
  // Draw target and viewport for the next draws.
  void bind() const { framebuffer.bind(); }
  RgbaImage read() const { return read_texture(texture); }
};

// "(r, g, b, a)" for failure messages.
std::string to_string(const Rgba& c);
// True when every channel lies within `tolerance`.
bool near(const Rgba& a, const Rgba& b, float tolerance = 1e-3f);

}  // namespace lum::test
