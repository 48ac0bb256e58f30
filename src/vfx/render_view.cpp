/*
 * Builds the column-major 4x4 matrices that the cube renderer needs: identity, product and
 * transpose. From them it derives the six cube faces, each holding its four corner directions,
 * found by undoing that face's rotation of the unit screen square.
 */
#include "src/vfx/render_view.hpp"

namespace lum::vfx {
namespace {

// Each inner array is one column: columns[c][r] lands at row r, column c, so a literal reads
// column by column.
Mat4 from_columns(const std::array<std::array<float, 4>, 4>& columns) {
  Mat4 out;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out.at(r, c) = columns[static_cast<size_t>(c)][static_cast<size_t>(r)];
  return out;
}

}  // namespace

Mat4 mat4_identity() {
  Mat4 out;
  for (int i = 0; i < 4; ++i) out.at(i, i) = 1.f;
  return out;
}

Mat4 mat4_mul(const Mat4& a, const Mat4& b) {
  Mat4 out;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float sum = 0.f;
      for (int k = 0; k < 4; ++k) sum += a.at(r, k) * b.at(k, c);
      out.at(r, c) = sum;
    }
  return out;
}

Mat4 mat4_transpose(const Mat4& a) {
  Mat4 out;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out.at(r, c) = a.at(c, r);
  return out;
}

CubemapFaces make_cubemap_faces() {
  // The unit screen square at z = -1: top-right, top-left, bottom-left, bottom-right.
  const Mat4 corners = from_columns({{{1, 1, -1, 1}, {-1, 1, -1, 1}, {-1, -1, -1, 1}, {1, -1, -1, 1}}});
  const std::array<Mat4, 6> rotations = {
      from_columns({{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}}),
      from_columns({{{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}}}),
      from_columns({{{-1, 0, 0, 0}, {0, 0, -1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}}),
      from_columns({{{-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}}}),
      from_columns({{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}}),
      mat4_identity(),
  };
  CubemapFaces faces;
  for (size_t i = 0; i < 6; ++i)
    faces[i] = {static_cast<CubeFace>(i), mat4_mul(mat4_transpose(rotations[i]), corners)};
  return faces;
}

}  // namespace lum::vfx
