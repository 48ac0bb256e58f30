#pragma once
// What the pass renderer is told about the view: the matrix type, the six cube faces
// with their corner directions, and the view settings of the output render. The scene
// owns them; they live here because the renderer below the scene reads them.
#include <array>
#include <cstdint>

#include "src/platform/gl/texture_cube.hpp"

namespace lum::vfx {

// Column-major: element (row r, column c) at index 4 * c + r.
struct Mat4 {
  std::array<float, 16> m{};
  float at(int r, int c) const { return m[static_cast<size_t>(4 * c + r)]; }
  float& at(int r, int c) { return m[static_cast<size_t>(4 * c + r)]; }
  bool operator==(const Mat4&) const = default;
};

Mat4 mat4_identity();
// Column-major A * B, each element summed over k = 0..3 in order.
Mat4 mat4_mul(const Mat4& a, const Mat4& b);
Mat4 mat4_transpose(const Mat4& a);

using CubeFace = platform::gl::CubeFace;

// One face of a cube target: the world-space directions (w = 1) of its corners,
// top-right, top-left, bottom-left, bottom-right, as the columns of `corners`.
struct CubemapFace {
  CubeFace face = CubeFace::PositiveX;
  Mat4 corners;
};
using CubemapFaces = std::array<CubemapFace, 6>;

// The faces in order PositiveX..NegativeZ: transpose(R_face) * C.
CubemapFaces make_cubemap_faces();

// uRenderMode of the output render.
enum class RenderMode : int32_t { FirstPerson = 0, Equirect = 1 };
// uStereoMode.
enum class StereoMode : int32_t { Mono = 0, TopBottom = 1, LeftRight = 2, RightLeft = 3, Anaglyph = 4 };

struct ViewSettings {
  int32_t render_mode = 0;
  int32_t stereo_mode = 0;
  float fov = 1.5707964f;  // radians
  Mat4 view_matrix = mat4_identity();
  std::array<bool, 6> rotate_keys{};  // W, S, A, D, Q, E held
  float half_ipd = 0.f;
  bool recording = false;
};

}  // namespace lum::vfx
