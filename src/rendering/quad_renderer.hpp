#pragma once
// Draws a 2D texture onto a textured quad with a small GLSL 1.40 program: the
// scene uses it to put the output chain's picture into the window.
#include <array>
#include <string_view>

#include "src/platform/gl/buffer.hpp"
#include "src/platform/gl/program.hpp"
#include "src/platform/gl/sampler.hpp"
#include "src/platform/gl/texture_2d.hpp"
#include "src/platform/gl/vertex_array.hpp"
#include "src/util/error.hpp"

namespace lum::rendering {

// Column-major 4x4 matrix as the program's mat4 uniforms take it.
using QuadMatrix = std::array<float, 16>;
inline constexpr QuadMatrix quad_identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The two shader texts, byte for byte.
extern const std::string_view quad_vertex_source;
extern const std::string_view quad_fragment_source;

class QuadRenderer {
 public:
  QuadRenderer() = default;

  // Needs a current context with GLSL 1.40.
  static Result<QuadRenderer> create();

  // Draws into the bound framebuffer over its whole viewport, replacing the colour
  // (no blending, no depth or stencil test). A texture of the viewport's size under
  // identity matrices is copied texel for texel, so a NaN texel stays in its pixel.
  Status draw(const platform::gl::Texture2D& texture, float alpha_mul, const QuadMatrix& perspective = quad_identity,
              const QuadMatrix& view = quad_identity, const QuadMatrix& model = quad_identity);

  bool vflip() const { return vflip_; }
  void set_vflip(bool vflip) { vflip_ = vflip; }

 private:
  platform::gl::Buffer vertices_;
  platform::gl::Buffer indices_;
  platform::gl::VertexArray vertex_array_;
  platform::gl::Program program_;
  platform::gl::Sampler sampler_;
  platform::gl::Sampler copy_sampler_;
  bool vflip_ = false;
};

}  // namespace lum::rendering
