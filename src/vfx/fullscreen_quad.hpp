#pragma once
// The quad every pass is drawn with: four vertices (position, tex_coords) covering clip
// space from -1 to 1, drawn as a triangle strip of the indices 1, 2, 0, 3.
#include <array>
#include <cstdint>

#include "src/platform/gl/buffer.hpp"
#include "src/platform/gl/vertex_array.hpp"
#include "src/util/error.hpp"

namespace lum::vfx {

struct QuadVertex {
  std::array<float, 2> position;
  std::array<float, 2> tex_coords;
};
static_assert(sizeof(QuadVertex) == 16);

inline constexpr std::array<QuadVertex, 4> quad_vertices = {{
    {{-1.f, -1.f}, {0.f, 0.f}},
    {{-1.f, 1.f}, {0.f, 1.f}},
    {{1.f, 1.f}, {1.f, 1.f}},
    {{1.f, -1.f}, {1.f, 0.f}},
}};
inline constexpr std::array<uint8_t, 4> quad_indices = {1, 2, 0, 3};

// Attribute locations: position 0, tex_coords 1.
class FullscreenQuad {
 public:
  FullscreenQuad() = default;
  // Draws with the current program into the current framebuffer.
  void draw() const;

 private:
  friend Result<FullscreenQuad> make_quad();
  platform::gl::Buffer vertices_;
  platform::gl::Buffer indices_;
  platform::gl::VertexArray vertex_array_;
};

Result<FullscreenQuad> make_quad();

}  // namespace lum::vfx
