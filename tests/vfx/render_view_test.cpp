// The matrix product and the six cube faces with their corner directions.
#include <gtest/gtest.h>

#include "src/vfx/render_view.hpp"

namespace lum::vfx {
namespace {

TEST(Mat4, ProductIsColumnMajorAndIdentityKeepsAMatrix) {
  Mat4 a, b;
  // a holds 1 to 16 and b cycles through -2 to 2, so the product is checked against a hand-built
  // sum rather than a special matrix.
  for (int i = 0; i < 16; ++i) a.m[size_t(i)] = float(i + 1), b.m[size_t(i)] = float(i % 5) - 2.f;
  EXPECT_EQ(mat4_mul(mat4_identity(), a), a);
  EXPECT_EQ(mat4_mul(a, mat4_identity()), a);
  const Mat4 p = mat4_mul(a, b);
  // Element (1, 2) = sum over k of a(1, k) * b(k, 2).
  float want = 0.f;
  for (int k = 0; k < 4; ++k) want += a.at(1, k) * b.at(k, 2);
  EXPECT_EQ(p.at(1, 2), want);
  // With storage column-major, element (row 1, column 2) lives at m[4 * 2 + 1] = m[9], so at() and
  // the raw array must agree.
  EXPECT_EQ(p.m[4 * 2 + 1], want);
  EXPECT_EQ(mat4_transpose(a).at(1, 2), a.at(2, 1));
}

TEST(CubeFaces, CornerDirectionsPerFace) {
  using C = std::array<std::array<float, 3>, 4>;
  // Each face's fixed axis sits at ±1 in every corner, and the other two coordinates go round the
  // face's square.
  const C corners[6] = {
      {{{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}},      // PositiveX
      {{{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}}},  // NegativeX
      {{{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}},      // PositiveY
      {{{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}}},  // NegativeY
      {{{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}},      // PositiveZ
      {{{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}}},  // NegativeZ
  };
  const CubemapFaces faces = make_cubemap_faces();
  for (size_t f = 0; f < 6; ++f) {
    // The faces come back in CubeFace order, so index f is face f.
    EXPECT_EQ(faces[f].face, static_cast<CubeFace>(f));
    for (int c = 0; c < 4; ++c) {
      const auto& want = corners[f][size_t(c)];
      // Corner c is column c of the face's corner matrix, with rows 0 to 2 holding x, y, z and row
      // 3 a w of 1.
      EXPECT_EQ((std::array<float, 4>{faces[f].corners.at(0, c), faces[f].corners.at(1, c), faces[f].corners.at(2, c),
                                      faces[f].corners.at(3, c)}),
                (std::array<float, 4>{want[0], want[1], want[2], 1.f}))
          << "face " << f << " corner " << c;
    }
  }
}

}  // namespace
}  // namespace lum::vfx
